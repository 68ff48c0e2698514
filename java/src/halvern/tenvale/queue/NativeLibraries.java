package halvern.tenvale.queue;

import java.io.File;

/**
 * Finds and loads the two native libraries behind {@link PlaybackQueue}: the core,
 * {@code libhalvern-tenvale-queue-playback-state.so}, and the JNI glue,
 * {@code libhalvern-tenvale-queue-playback-state-jni.so}, whose {@code JNI_OnLoad}
 * registers the natives. This happens at the first use of the binding (a new queue,
 * {@code version()}, {@code abiVersion()} or {@code selftest()}), not when the class is
 * loaded, and in this order:
 *
 * <ol>
 *   <li>The app has loaded both libraries itself ({@code System.load} with absolute paths,
 *       as a desktop app does after unpacking them, or a ReLinker-style loader on
 *       Android): the natives answer, and nothing more is loaded.
 *   <li>Else each library is loaded, the core first, from the first of these that is set:
 *       <ul>
 *         <li>the system property {@value #CORE_PROPERTY} (for the core) or
 *             {@value #JNI_PROPERTY} (for the glue): the path of its file;
 *         <li>the system property {@value #DIR_PROPERTY}: a folder holding both files,
 *             under their platform names ({@link System#mapLibraryName});
 *         <li>{@code java.library.path}, through {@link System#loadLibrary} (on Android the
 *             app's own {@code jniLibs}).
 *       </ul>
 *       A path that the properties give is used as it is, with no fall-back to
 *       {@code java.library.path}; a relative one is taken from the working directory.
 * </ol>
 *
 * <p>The core comes first because Android before API 23 does not look for a library's
 * dependencies in the app's own folder: the glue would not load on its own there.
 *
 * <p>When the libraries cannot be loaded, the use throws an {@link UnsatisfiedLinkError}
 * naming both files, the places looked in and the loader's own message; the next use
 * tries again, so an app may load them after a failed attempt. Once loaded, a use costs
 * one volatile read.
 */
final class NativeLibraries {
  static final String CORE = "halvern-tenvale-queue-playback-state";
  static final String JNI = "halvern-tenvale-queue-playback-state-jni";
  static final String DIR_PROPERTY = "halvern.tenvale.queue.library.dir";
  static final String CORE_PROPERTY = "halvern.tenvale.queue.library.core";
  static final String JNI_PROPERTY = "halvern.tenvale.queue.library.jni";

  private static final Object LOCK = new Object();
  private static volatile boolean loaded;

  private NativeLibraries() {}

  /** Makes sure that the natives are registered; see the class comment. */
  static void ensureLoaded() {
    if (loaded) return;
    synchronized (LOCK) {
      if (loaded) return;
      if (!PlaybackQueue.nativesRegistered()) {
        // Read once, so that a failure reports the values that were used.
        String dir = System.getProperty(DIR_PROPERTY);
        String core = System.getProperty(CORE_PROPERTY);
        String jni = System.getProperty(JNI_PROPERTY);
        try {
          load(CORE, core, dir);
          load(JNI, jni, dir);
        } catch (UnsatisfiedLinkError e) {
          UnsatisfiedLinkError error = new UnsatisfiedLinkError("halvern.tenvale.queue needs "
              + System.mapLibraryName(CORE) + " and then " + System.mapLibraryName(JNI)
              + ", which the app had not loaded; looked in " + DIR_PROPERTY + "=" + shown(dir)
              + ", " + CORE_PROPERTY + "=" + shown(core) + ", " + JNI_PROPERTY + "="
              + shown(jni) + ", java.library.path="
              + shown(System.getProperty("java.library.path")) + "; " + e.getMessage());
          error.initCause(e);
          throw error;
        }
      }
      loaded = true;
    }
  }

  /**
   * Loads one library from {@code file} when set, else from {@code dir} when set, else
   * from java.library.path. An error other than {@link UnsatisfiedLinkError} (the glue's
   * registration failing: a {@link NoSuchMethodError} when a shrinker removed a native)
   * goes on as it is.
   */
  private static void load(String name, String file, String dir) {
    if (file != null) {
      System.load(new File(file).getAbsolutePath());
    } else if (dir != null) {
      System.load(new File(dir, System.mapLibraryName(name)).getAbsolutePath());
    } else {
      System.loadLibrary(name);
    }
  }

  private static String shown(String value) {
    return value == null ? "(not set)" : "\"" + value + "\"";
  }
}
