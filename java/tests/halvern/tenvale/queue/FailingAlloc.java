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
}
