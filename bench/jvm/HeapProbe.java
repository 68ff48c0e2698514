/**
 * The native heap of the calling thread, counted by the allocator wrappers that
 * {@code scripts/bench --jvm} preloads into the JVM (heap_probe_jni.cpp): the bytes that
 * malloc hands out and takes back between {@link #start} and {@link #stop}, and their peak.
 * The system property {@code pbk.heapProbe} names the preloaded object, which this class
 * loads again for its natives.
 */
final class HeapProbe {
  static {
    System.load(System.getProperty("pbk.heapProbe"));
  }

  private HeapProbe() {}

  /** Counts this thread's allocations from zero. */
  static native void start();

  /** Stops counting; the figures stay readable. */
  static native void stop();

  /** The highest count of bytes in use since {@link #start}. */
  static native long peak();

  /** Bytes allocated and not freed since {@link #start} (below 0 when older blocks went). */
  static native long inUse();
}
