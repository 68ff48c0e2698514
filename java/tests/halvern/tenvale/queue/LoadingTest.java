package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.net.URISyntaxException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * How the binding finds its native libraries, each way in a JVM of its own (a library
 * loads once per process) running LoadingMain under -Xcheck:jni. Each JVM is given only
 * the way it tests: its java.library.path is a folder that does not exist unless that
 * is the way.
 */
class LoadingTest {
  static final String CORE_FILE = "libhalvern-tenvale-queue-playback-state.so";
  static final String JNI_FILE = "libhalvern-tenvale-queue-playback-state-jni.so";
  static final String DIR = "halvern.tenvale.queue.library.dir";
  static final String CORE = "halvern.tenvale.queue.library.core";
  static final String JNI = "halvern.tenvale.queue.library.jni";
  /** The first uses, one line each, as LoadingMain prints them when they work. */
  static final List<String> WORKING = Arrays.asList(
      "version: ok 1.0.0", "abiVersion: ok 1", "selftest: ok 0", "queue: ok MOVED true");

  /** The folder of the built libraries, which this test run has as java.library.path. */
  static final File LIB = new File(CInterface.property("java.library.path"));
  static final File NOWHERE = new File(LIB, "no-such-folder");

  static String option(String property, Object value) {
    return "-D" + property + "=" + value;
  }

  static String in(File dir, String file) {
    return new File(dir, file).getAbsolutePath();
  }

  static Stream<Arguments> ways() {
    String noPath = option("java.library.path", NOWHERE);
    return Stream.of(
        Arguments.of("the app loaded both with System.load", true, Arrays.asList(noPath)),
        Arguments.of("the folder property", false, Arrays.asList(noPath, option(DIR, LIB))),
        Arguments.of("the two file properties, which win over the folder property", false,
            Arrays.asList(noPath, option(DIR, NOWHERE), option(CORE, in(LIB, CORE_FILE)),
                option(JNI, in(LIB, JNI_FILE)))),
        Arguments.of("java.library.path", false, Arrays.asList(option("java.library.path", LIB))));
  }

  /** Each way works from the first use on. */
  @ParameterizedTest(name = "{0}")
  @MethodSource("ways")
  void eachWayLoadsTheNatives(String name, boolean appLoads, List<String> options)
      throws IOException, InterruptedException, URISyntaxException {
    List<String> expected = new ArrayList<>();
    if (appLoads) expected.add("load: ok");
    expected.addAll(WORKING);
    assertEquals(expected, runJvm(options, appLoads ? "load use" : "use"));
  }

  static Stream<Arguments> failures() {
    String noPath = option("java.library.path", NOWHERE);
    return Stream.of(
        Arguments.of("found nowhere", Arrays.asList(noPath),
            Arrays.asList(DIR + "=(not set)", CORE + "=(not set)", JNI + "=(not set)",
                "java.library.path=\"" + NOWHERE + "\"",
                "no halvern-tenvale-queue-playback-state in java.library.path")),
        Arguments.of("the folder property names a folder without them, java.library.path holds them",
            Arrays.asList(option("java.library.path", LIB), option(DIR, NOWHERE)),
            Arrays.asList(DIR + "=\"" + NOWHERE + "\"", in(NOWHERE, CORE_FILE))),
        Arguments.of("the glue's file property names no file",
            Arrays.asList(noPath, option(CORE, in(LIB, CORE_FILE)), option(JNI, in(NOWHERE, JNI_FILE))),
            Arrays.asList(CORE + "=\"" + in(LIB, CORE_FILE) + "\"", in(NOWHERE, JNI_FILE))));
  }

  /**
   * When a way fails, every first use throws an UnsatisfiedLinkError that names both
   * files, the places looked in and the loader's own error; a second use throws the same
   * again (the class stays usable: no NoClassDefFoundError), and once the app has loaded
   * the libraries itself the uses work.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("failures")
  void aFailedLoadSaysWhereItLookedAndIsTriedAgain(String name, List<String> options,
      List<String> mentions) throws IOException, InterruptedException, URISyntaxException {
    List<String> out = runJvm(options, "use use load use");
    int n = WORKING.size();
    assertEquals(3 * n + 1, out.size(), String.join("\n", out));
    for (int i = 0; i < n; i++) {
      String use = WORKING.get(i).substring(0, WORKING.get(i).indexOf(':'));
      String line = out.get(i);
      assertTrue(line.startsWith(use + ": java.lang.UnsatisfiedLinkError: "), line);
      List<String> expected = new ArrayList<>(Arrays.asList(CORE_FILE, JNI_FILE));
      expected.addAll(mentions);
      for (String text : expected) {
        assertTrue(line.contains(text), "no \"" + text + "\" in " + line);
      }
      assertEquals(line, out.get(n + i), "the second use");
    }
    List<String> afterLoad = new ArrayList<>(Arrays.asList("load: ok"));
    afterLoad.addAll(WORKING);
    assertEquals(afterLoad, out.subList(2 * n, out.size()));
  }

  /**
   * Runs LoadingMain in a new JVM with these options and steps (space-separated) and
   * returns its output lines; fails on a non-zero exit or any JVM warning.
   */
  static List<String> runJvm(List<String> options, String steps)
      throws IOException, InterruptedException, URISyntaxException {
    List<String> command = new ArrayList<>();
    command.add(new File(System.getProperty("java.home"), "bin/java").getPath());
    command.add("-Xcheck:jni");
    command.addAll(options);
    command.add("-cp");
    command.add(codeSource(PlaybackQueue.class) + File.pathSeparator
        + codeSource(LoadingMain.class));
    command.add(LoadingMain.class.getName());
    command.add(LIB.getPath());
    command.addAll(Arrays.asList(steps.split(" ")));
    // The environment goes on to the child: a sanitizer's preloaded runtime with it.
    Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
    p.getOutputStream().close();
    String out = CInterface.readAll(p.getInputStream());
    assertEquals(0, p.waitFor(), "the JVM failed:\n" + out);
    assertFalse(out.contains("WARNING"), "the JVM warned:\n" + out);
    return Arrays.asList(out.split("\n"));
  }

  static String codeSource(Class<?> c) throws URISyntaxException {
    return new File(c.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
  }
}
