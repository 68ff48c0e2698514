package halvern.tenvale.queue;

import java.io.File;
import java.util.concurrent.Callable;

/**
 * A fresh JVM's first steps with the binding, for LoadingTest, which starts it with the
 * system properties of one way of finding the native libraries. Each step prints lines:
 * "use" tries every first use of the binding, one line each ("NAME: ok VALUE", or
 * "NAME: " and what it threw); "load" loads both libraries from LIBRARY_DIR as an app
 * does itself, with {@code System.load}, and prints "load: ok".
 *
 * <p>Usage: {@code LoadingMain LIBRARY_DIR STEP...}
 */
final class LoadingMain {
  private LoadingMain() {}

  public static void main(String[] args) {
    File dir = new File(args[0]);
    for (int i = 1; i < args.length; i++) {
      if (args[i].equals("load")) {
        System.load(new File(dir, System.mapLibraryName(NativeLibraries.CORE)).getAbsolutePath());
        System.load(new File(dir, System.mapLibraryName(NativeLibraries.JNI)).getAbsolutePath());
        System.out.println("load: ok");
      } else {
        use();
      }
    }
  }

  private static void use() {
    print("version", PlaybackQueue::version);
    print("abiVersion", PlaybackQueue::abiVersion);
    print("selftest", PlaybackQueue::selftest);
    print("queue", () -> {
      try (PlaybackQueue q = new PlaybackQueue()) {
        q.setTracksJson("[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 0L);
        return q.next() + " " + q.stateJson().contains("\"currentIndex\":1");
      }
    });
  }

  private static void print(String name, Callable<Object> use) {
    try {
      System.out.println(name + ": ok " + use.call());
    } catch (Throwable t) {
      System.out.println(name + ": " + t);
    }
  }
}
