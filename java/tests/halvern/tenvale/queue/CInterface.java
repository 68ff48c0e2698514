package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The C interface's own answers, from the command-line host pbk-queue (which calls the
 * library directly) run in this test run on a script given line by line.
 */
final class CInterface {
  private CInterface() {}

  static File examples() {
    return new File(property("pbk.examples"));
  }

  static String property(String name) {
    String value = System.getProperty(name);
    if (value == null) throw new IllegalStateException("system property " + name + " is not set");
    return value;
  }

  /**
   * Runs pbk-queue --echo on these script lines in {@code dir} (relative file names are
   * taken from there) and returns its standard output as lines; fails the test when any
   * line failed.
   */
  static List<String> run(File dir, List<String> script) throws IOException, InterruptedException {
    File errors = File.createTempFile("pbk-queue", ".err");
    try {
      ProcessBuilder pb = new ProcessBuilder(property("pbk.queueTool"), "--echo").directory(dir);
      pb.redirectError(errors);
      // A sanitizer runtime preloaded into this JVM is not for pbk-queue, which links
      // its own in a sanitizer build.
      pb.environment().remove("LD_PRELOAD");
      Process p = pb.start();
      try (OutputStream in = p.getOutputStream()) {
        in.write((String.join("\n", script) + "\n").getBytes(StandardCharsets.UTF_8));
      }
      String out = readAll(p.getInputStream());
      assertEquals(0, p.waitFor(), "pbk-queue failed:\n" + readFile(errors));
      List<String> lines = new ArrayList<>(Arrays.asList(out.split("\n", -1)));
      lines.remove(lines.size() - 1);  // after the last newline
      return lines;
    } finally {
      errors.delete();
    }
  }

  /** The JSON texts (lines starting with '{') that pbk-queue printed for a script. */
  static List<String> jsonTexts(File dir, List<String> script)
      throws IOException, InterruptedException {
    List<String> texts = new ArrayList<>();
    for (String line : run(dir, script)) {
      if (line.startsWith("{")) texts.add(line);
    }
    return texts;
  }

  static String readAll(InputStream in) throws IOException {
    ByteArrayOutputStream buf = new ByteArrayOutputStream();
    byte[] chunk = new byte[8192];
    for (int n; (n = in.read(chunk)) > 0; ) buf.write(chunk, 0, n);
    return new String(buf.toByteArray(), StandardCharsets.UTF_8);
  }

  static String readFile(File f) throws IOException {
    try (InputStream in = new java.io.FileInputStream(f)) {
      return readAll(in);
    }
  }
}
