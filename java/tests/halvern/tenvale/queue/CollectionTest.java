package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/** Queues dropped without close() are released when collected, and released once. */
class CollectionTest {
  static final int DROPPED = 200;
  static final int CLOSED = 20;

  static void collectGarbage() throws InterruptedException {
    System.gc();
    System.runFinalization();
    Thread.sleep(5);
  }

  @Test
  void droppedQueuesAreReleasedOnceWhenCollected() throws Exception {
    for (int i = 0; i < 3; i++) collectGarbage();  // whatever earlier tests left behind
    long before = PlaybackQueue.nativeReleases();
    for (int i = 0; i < DROPPED; i++) {
      new PlaybackQueue().setTracksJson("[{\"streamURL\":\"dropped" + i + "\"}]", 0, 0);
    }
    for (int i = 0; i < CLOSED; i++) {
      PlaybackQueue q = new PlaybackQueue();
      q.close();  // released now; its collection later must not release it again
    }
    long deadline = System.nanoTime() + 60_000_000_000L;
    while (PlaybackQueue.nativeReleases() < before + DROPPED + CLOSED
        && System.nanoTime() < deadline) {
      collectGarbage();
    }
    for (int i = 0; i < 3; i++) collectGarbage();
    assertEquals(before + DROPPED + CLOSED, PlaybackQueue.nativeReleases());
  }
}
