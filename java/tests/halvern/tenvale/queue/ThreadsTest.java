package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

/**
 * Eight threads share one queue, with a listener on it, while a ninth closes it: every
 * call either completes with a valid answer or is refused with IllegalStateException,
 * and nothing crashes.
 */
class ThreadsTest {
  static final int WORKERS = 8;
  static final String LIBRARY = library(50);

  static String library(int n) {
    StringBuilder tracks = new StringBuilder("[");
    for (int i = 0; i < n; i++) {
      tracks.append(i == 0 ? "" : ",").append("{\"streamURL\":\"u").append(i).append("\"}");
    }
    return tracks.append("]").toString();
  }

  @Test
  void eightThreadsShareOneQueueWhileANinthClosesIt() throws Exception {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracksJson(LIBRARY, 0, 0);
    q.setRepeat(RepeatMode.ALL);
    AtomicInteger told = new AtomicInteger();
    q.addListener((queue, u) -> told.incrementAndGet());

    CountDownLatch warmedUp = new CountDownLatch(WORKERS);
    AtomicReference<Throwable> unexpected = new AtomicReference<>();
    AtomicInteger refused = new AtomicInteger();
    AtomicInteger done = new AtomicInteger();
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < WORKERS; t++) {
      final int id = t;
      threads.add(new Thread(() -> {
        int refusals = 0;
        int i = 0;
        for (; refusals < 50 && unexpected.get() == null; i++) {
          try {
            call(q, id + i);
            done.incrementAndGet();
          } catch (IllegalStateException e) {
            if (!"PlaybackQueue is closed".equals(e.getMessage())) unexpected.compareAndSet(null, e);
            refusals++;
            refused.incrementAndGet();
          } catch (Throwable e) {
            unexpected.compareAndSet(null, e);
          }
          if (i == 200) warmedUp.countDown();
        }
        // A worker stopped early by a failure lets the closer go, so that the failure is
        // reported rather than a stuck thread.
        if (i <= 200) warmedUp.countDown();
      }));
    }
    Thread closer = new Thread(() -> {
      try {
        warmedUp.await();
        q.close();
      } catch (InterruptedException e) {
        unexpected.compareAndSet(null, e);
      }
    });
    threads.add(closer);
    for (Thread t : threads) t.start();
    for (Thread t : threads) t.join(TimeUnit.MINUTES.toMillis(2));
    for (Thread t : threads) assertTrue(!t.isAlive(), "a thread is stuck");
    if (unexpected.get() != null) throw new AssertionError("unexpected", unexpected.get());
    assertTrue(done.get() >= WORKERS * 200, "calls done before the close: " + done.get());
    assertEquals(WORKERS * 50, refused.get(), "calls refused after it");
    assertThrows(IllegalStateException.class, q::stateJson);
    assertTrue(told.get() > 0, "the listener was told");
  }

  /** One of the calls that cannot be rejected on a loaded queue, checking its answer. */
  static void call(PlaybackQueue q, int n) {
    switch (n % 15) {
      case 0:
        q.next();
        break;
      case 1:
        q.previous(n % 5);
        break;
      case 2:
        assertTrue(q.stateJson().startsWith("{\"currentIndex\":"));
        break;
      case 3:
        q.playNextJson("{\"streamURL\":\"extra" + n + "\"}");
        break;
      case 4:
        q.clearUpNext();
        break;
      case 5:
        q.setShuffle(n % 3 == 0, n);
        break;
      case 6:
        assertTrue(q.exportResumeJson(n).startsWith("{\"lastTrackURL\":"));
        break;
      case 7:
        // A page of rows and their ids, read while others edit the queue.
        List<Track> page = q.tracks(0, 5);
        assertTrue(!page.isEmpty() && page.size() <= 5, "a page of " + page.size());
        assertTrue(q.entryIdAt(0) != 0);
        break;
      case 8:
        assertTrue(q.statusJson().startsWith("{\"currentIndex\":"));
        // Other threads may change the queue between two calls: the revision only grows.
        long seen = q.revision();
        q.changesSince(seen);
        assertTrue(q.revision() >= seen, "the revision went back");
        break;
      case 9:
        // The library is never reloaded, so whatever others did in between, the session
        // is of this library: the restore is exact.
        String session = q.exportSessionJson(n);
        assertTrue(q.restoreSessionJson(session, LIBRARY).isExact(), "a session of this library");
        break;
      case 10: {
        // An update's parts are of one moment, whatever the others do meanwhile.
        QueueUpdate u = q.update(n % 3 == 0 ? 0 : q.revision() - 2);
        assertEquals(u.rowCount, u.status.queueCount);
        assertTrue(u.status.currentIndex < u.rowCount, "current " + u.status.currentIndex);
        break;
      }
      case 11: {
        // The library grows with the tracks played next; the status counts it.
        QueueStatus status = q.status();
        assertTrue(status.libraryCount >= 50 && status.currentTrack != null, status.toString());
        break;
      }
      case 12: {
        List<QueueRow> rows = q.rows(0, 4);
        assertTrue(!rows.isEmpty() && rows.get(0).entryId != 0, "a page of " + rows.size());
        break;
      }
      case 13:
        q.setShuffleModeEnabled(n % 2 == 0, n);
        break;
      default:
        q.jump(0);
        assertEquals(Outcome.MOVED, q.onTrackEnded());
        break;
    }
  }
}
