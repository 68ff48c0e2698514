package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

/**
 * Listeners are told of every revision move once and in order: on one thread and from
 * several, with a listener that throws, one removed during a call, and one that changes
 * the queue itself.
 */
class ListenersTest {
  static final String TRACKS = ThreadsTest.library(12);

  /** Records every update it is given, with the thread that gave it. */
  static class Recorder implements QueueListener {
    final List<QueueUpdate> updates = Collections.synchronizedList(new ArrayList<>());
    final List<Thread> threads = Collections.synchronizedList(new ArrayList<>());

    @Override
    public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
      updates.add(update);
      threads.add(Thread.currentThread());
    }

    QueueUpdate last() {
      return updates.get(updates.size() - 1);
    }
  }

  /** The updates lead from {@code from} to {@code to}, each from where the one before ended. */
  static void assertChain(List<QueueUpdate> updates, long from, long to, String who) {
    long at = from;
    for (QueueUpdate u : updates) {
      assertEquals(at, u.sinceRevision, who + ": an update that does not go on from the last");
      assertTrue(u.revision > u.sinceRevision, who + ": an update that moves nothing");
      at = u.revision;
    }
    assertEquals(to, at, who + ": the updates end elsewhere than the queue");
  }

  static PlaybackQueue loaded() {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracksJson(TRACKS, 2, 0);
    return q;
  }

  interface Step {
    void on(PlaybackQueue q);
  }

  /** One call, and whether it moves the revision of the queue it meets. */
  static Object[] step(boolean moves, Step call) {
    return new Object[] {moves, call};
  }

  /** Calls on one thread, in order, some that move the revision and some that do not. */
  static final List<Object[]> STEPS = Arrays.asList(
      step(true, q -> q.next()),
      step(false, q -> q.setRate(1.0f)),                    // the rate it has
      step(true, q -> q.setRate(1.5f)),
      step(true, q -> q.playNextJson("{\"streamURL\":\"x\"}")),
      step(false, q -> q.jump(99)),                         // rejected
      step(true, q -> q.moveUpNext(0, 3)),
      step(false, q -> q.checkSleepTimer(0)),               // no timer
      step(false, q -> q.setShuffleModeEnabled(false, 1)),  // the mode it has
      step(true, q -> q.setShuffle(false, 1)),              // the C call's rebuild
      step(true, q -> q.removeUpNext(1)),
      step(true, q -> q.clearUpNext()),
      step(false, q -> q.next()),                           // at the end
      step(true, q -> q.setSleepTimer(SleepMode.TIMED, 5, 100)),
      step(false, q -> q.checkSleepTimer(101)),             // before expiry
      step(true, q -> q.checkSleepTimer(105)));             // expiry disarms

  static void call(PlaybackQueue q, Step c) {
    try {
      c.on(q);
    } catch (IllegalArgumentException rejected) {
      // a rejected call is a call that moved nothing
    }
  }

  @Test
  void everyMoveReachesEveryListenerOnceWithTheUpdateOfThatCall() {
    try (PlaybackQueue q = loaded()) {
      Recorder a = new Recorder();
      Recorder b = new Recorder();
      q.addListener(a);
      q.addListener(b);
      q.addListener(a);  // added already: told once
      long start = q.revision();
      for (int i = 0; i < STEPS.size(); i++) {
        long before = q.revision();
        int told = a.updates.size();
        call(q, (Step) STEPS.get(i)[1]);
        long after = q.revision();
        assertEquals(STEPS.get(i)[0], after != before, "call " + i + " moves the revision");
        if (after == before) {
          assertEquals(told, a.updates.size(), "call " + i + " moved nothing, yet told");
          continue;
        }
        assertEquals(told + 1, a.updates.size(), "call " + i + ": one update");
        QueueUpdate u = a.last();
        assertEquals(before, u.sinceRevision);
        assertEquals(after, u.revision);
        assertEquals(q.changesSince(before), u.changes, "call " + i + ": its edits");
        assertEquals(q.status(), u.status, "call " + i + ": the status after it");
        assertEquals(q.queueCount(), u.rowCount);
        assertSame(u, b.last(), "the listeners that saw the same revision share the update");
        assertEquals(Thread.currentThread(), a.threads.get(a.threads.size() - 1));
      }
      assertChain(a.updates, start, q.revision(), "a");
      assertEquals(a.updates, b.updates);
    }
  }

  /** The listeners' thread-local mark: set while this thread is inside a call of its own. */
  static final ThreadLocal<Boolean> IN_CALL = ThreadLocal.withInitial(() -> false);

  @Test
  void changesFromOtherThreadsReachEveryListenerInOrderOnTheirOwnThreads() throws Exception {
    try (PlaybackQueue q = loaded()) {
      AtomicReference<String> wrong = new AtomicReference<>();
      Recorder a = new Recorder() {
        @Override
        public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
          super.onQueueUpdate(queue, update);
          if (!IN_CALL.get()) wrong.compareAndSet(null, "told outside the changing call");
          // No other thread's change falls into a listener's call.
          if (queue.revision() != update.revision) wrong.compareAndSet(null, "the queue moved on");
          if (!queue.status().equals(update.status)) wrong.compareAndSet(null, "another status");
        }
      };
      Recorder b = new Recorder();
      q.addListener(a);
      q.addListener(b);
      long start = q.revision();
      List<Thread> threads = new ArrayList<>();
      AtomicReference<Throwable> failed = new AtomicReference<>();
      for (int t = 0; t < 4; t++) {
        final long seed = t;
        threads.add(new Thread(() -> {
          Random r = new Random(seed);
          try {
            for (int i = 0; i < 400; i++) {
              IN_CALL.set(true);
              StatusTest.randomCall(q, r);
              IN_CALL.set(false);
            }
          } catch (Throwable e) {
            failed.compareAndSet(null, e);
          }
        }));
      }
      for (Thread t : threads) t.start();
      for (Thread t : threads) t.join();
      if (failed.get() != null) throw new AssertionError("a thread failed", failed.get());
      assertEquals(null, wrong.get());
      assertChain(a.updates, start, q.revision(), "a");
      assertEquals(a.updates, b.updates, "both listeners were told the same");
      for (QueueUpdate u : a.updates) {
        assertEquals(u.sinceRevision + 1, u.revision, "one call's move an update: " + u);
      }
      for (Thread t : a.threads) assertTrue(threads.contains(t), "told on " + t);
    }
  }

  @Test
  void aListenerThatThrowsStopsNeitherTheOthersNorTheCall() {
    Thread self = Thread.currentThread();
    Thread.UncaughtExceptionHandler saved = self.getUncaughtExceptionHandler();
    List<String> events = Collections.synchronizedList(new ArrayList<>());
    try (PlaybackQueue q = loaded()) {
      q.addListener((queue, u) -> events.add("first"));
      q.addListener((queue, u) -> {
        events.add("thrower");
        throw new IllegalStateException("listener bug " + u.revision);
      });
      q.addListener((queue, u) -> {
        events.add("last");
        throw new AssertionError("an error too");
      });
      self.setUncaughtExceptionHandler((t, e) -> {
        events.add("handler " + (t == self) + " " + e.getMessage());
        if (e instanceof AssertionError) throw new RuntimeException("a handler that throws");
      });
      assertEquals(Outcome.MOVED, q.next(), "the call's answer");
      long r = q.revision();
      assertEquals(Arrays.asList("first", "thrower", "last", "handler true listener bug " + r,
          "handler true an error too"), events, "the handler after all the listeners");
      events.clear();
      q.previous(0);
      assertEquals(5, events.size(), "still registered, still told: " + events);
      assertEquals(2, q.currentIndex(), "and the queue went on");
    } finally {
      self.setUncaughtExceptionHandler(saved);
    }
  }

  @Test
  void aListenerRemovedDuringACallIsToldNoMore() {
    try (PlaybackQueue q = loaded()) {
      Recorder removed = new Recorder();
      Recorder once = new Recorder() {
        @Override
        public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
          super.onQueueUpdate(queue, update);
          queue.removeListener(this);
        }
      };
      Recorder remover = new Recorder() {
        @Override
        public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
          super.onQueueUpdate(queue, update);
          queue.removeListener(removed);
        }
      };
      q.addListener(remover);
      q.addListener(removed);  // after the remover: removed before its turn
      q.addListener(once);
      for (int i = 0; i < 3; i++) q.next();
      assertEquals(3, remover.updates.size());
      assertEquals(0, removed.updates.size(), "removed before its first update");
      assertEquals(1, once.updates.size(), "removed itself in its first");
      q.removeListener(new Recorder());  // never added: nothing changes
      q.next();
      assertEquals(4, remover.updates.size());
    }
  }

  @Test
  void aListenerThatChangesTheQueueSeesItAndEveryoneIsToldInOrder() {
    try (PlaybackQueue q = loaded()) {
      long start = q.revision();
      int[] depth = {0};
      List<String> seen = new ArrayList<>();
      Recorder editor = new Recorder() {
        @Override
        public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
          super.onQueueUpdate(queue, update);
          assertEquals(0, depth[0]++, "a listener is never told inside its own call");
          if (updates.size() == 1) {
            int before = queue.queueCount();
            queue.addToQueueJson("{\"streamURL\":\"from a listener\"}");
            seen.add("count " + before + " -> " + queue.queueCount());
          }
          depth[0]--;
        }
      };
      Recorder after = new Recorder();
      q.addListener(editor);
      q.addListener(after);
      q.next();
      assertEquals(Arrays.asList("count 12 -> 13"), seen, "the new state at once");
      assertEquals(start + 2, q.revision());
      assertChain(editor.updates, start, start + 2, "the editor");
      assertEquals(2, editor.updates.size(), "its own change after the first");
      assertChain(after.updates, start, start + 2, "the one after it");
      assertEquals(1, after.updates.size(), "both changes in one");
      assertEquals(Collections.singletonList(new QueueChange(QueueChange.Op.INSERT, 12, 1, 0)),
          after.last().changes);
      assertEquals(editor.last().status, after.last().status, "the same state at the end");
    }
  }

  @Test
  void aListenerThatClosesTheQueueEndsTheTelling() {
    PlaybackQueue q = loaded();
    Recorder after = new Recorder();
    q.addListener((queue, u) -> queue.close());
    q.addListener(after);
    assertEquals(Outcome.MOVED, q.next(), "the call that was told returns its answer");
    assertTrue(after.updates.isEmpty(), "close removed every listener at once");
    assertThrows(QueueClosedException.class, q::next);
  }

  @Test
  void aCallThatThrowsAfterMovingTheRevisionIsTold() {
    try (PlaybackQueue q = loaded()) {
      Recorder a = new Recorder();
      q.addListener(a);
      // The record's settings are applied before the library text is refused.
      assertThrows(InvalidTracksException.class, () ->
          q.restoreResumeJson("{\"repeatMode\":1,\"lastTrackURL\":\"u1\"}", "{}"));
      assertEquals(1, a.updates.size());
      assertEquals(RepeatMode.ALL, a.last().status.repeatMode);
    }
  }

  @Test
  void registrationAndClose() {
    PlaybackQueue q = loaded();
    Recorder a = new Recorder();
    Recorder late = new Recorder();
    QueueListener adder = (queue, u) -> queue.addListener(late);
    assertThrows(NullPointerException.class, () -> q.addListener(null));
    assertThrows(NullPointerException.class, () -> q.removeListener(null));
    q.addListener(a);
    q.addListener(adder);
    q.next();
    long added = q.revision();
    assertEquals(0, late.updates.size(), "added during a call: told from the next change on");
    q.next();
    assertEquals(added, late.updates.get(0).sinceRevision);
    q.close();
    assertEquals(2, a.updates.size());
    q.removeListener(a);  // after close: nothing to do, nothing thrown
    assertThrows(QueueClosedException.class, () -> q.addListener(a));
    assertThrows(QueueClosedException.class, () -> q.update(0));
    assertFalse(a.updates.isEmpty());
  }
}
