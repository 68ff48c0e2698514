package halvern.tenvale.queue;

/**
 * The tests' allocator shim (tests/native/failing_alloc.c), preloaded into this JVM and
 * named by the system property pbk.failingAlloc; absent under a sanitizer.
 */
final class FailingAlloc {
  static final int CORE = 1;
  static final int YYJSON = 2;
  static final int GLUE = 4;
  /** Added to a mask: only realloc fails. */
  static final int REALLOC_ONLY = 8;

  private FailingAlloc() {}

  /** True when the shim is preloaded, and then loaded here. */
  static boolean available() {
    String path = System.getProperty("pbk.failingAlloc");
    if (path == null) return false;
    System.load(path);
    return true;
  }

  /**
   * Makes the allocations of the objects in {@code mask} fail, or none for 0; returns how
   * many code segments now fail.
   */
  static native int fail(int mask);

  /**
   * Makes only the {@code k}-th allocation (counting from 1) of the objects in {@code
   * mask} fail, and restarts the count; returns how many code segments are watched.
   */
  static native int failAt(int mask, long k);

  /** How many allocations the watched objects attempted since the last arming. */
  static native long attempts();
}
