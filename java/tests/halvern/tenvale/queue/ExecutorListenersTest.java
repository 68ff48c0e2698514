package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.junit.jupiter.api.io.TempDir;

/**
 * Listeners on executors: their updates coalesce while a delivery is pending and chain in
 * order, with the rows of their window read at the update's revision; removing, closing
 * and an executor that refuses leave nothing half told; and their thread never waits on
 * the queue's lock, also while another thread holds it for a long load.
 */
class ExecutorListenersTest {
  @TempDir File dir;

  /** An executor that keeps its tasks until the test runs them. */
  static final class Held implements Executor {
    final List<Runnable> tasks = new ArrayList<>();
    int submitted;
    boolean refusing;

    @Override
    public synchronized void execute(Runnable task) {
      if (refusing) throw new RejectedExecutionException("refusing");
      submitted++;
      tasks.add(task);
    }

    /** Runs the tasks held, and those they submit, until none is left. */
    void runAll() {
      while (true) {
        Runnable next;
        synchronized (this) {
          if (tasks.isEmpty()) return;
          next = tasks.remove(0);
        }
        next.run();
      }
    }

    synchronized int held() {
      return tasks.size();
    }
  }

  /** Records the updates and the replays, in the order told. */
  static class Recorder implements QueueListener {
    final List<QueueUpdate> updates = Collections.synchronizedList(new ArrayList<>());
    final List<String> events = Collections.synchronizedList(new ArrayList<>());

    @Override
    public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
      updates.add(update);
      events.add("update " + update.sinceRevision + "-" + update.revision);
    }

    @Override
    public void onReplay(PlaybackQueue queue, long entryId) {
      events.add("replay " + entryId);
    }

    QueueUpdate last() {
      return updates.get(updates.size() - 1);
    }
  }

  static PlaybackQueue loaded(int tracks) {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracksJson(ThreadsTest.library(tracks), 2, 0);
    return q;
  }

  static List<Long> ids(List<QueueRow> rows) {
    List<Long> ids = new ArrayList<>(rows.size());
    for (QueueRow r : rows) ids.add(r.entryId);
    return ids;
  }

  @Test
  void aBurstWhileADeliveryIsPendingComesAsOneUpdateWithItsWindowsRows() {
    try (PlaybackQueue q = loaded(30)) {
      Held ui = new Held();
      Recorder r = new Recorder();
      long start = q.revision();
      q.addListener(r, ui, RowWindow.aroundCurrent(1, 3));
      q.next();
      assertEquals(1, ui.submitted, "the first change hands the executor a delivery");
      q.playNextJson("{\"streamURL\":\"next\"}");
      q.moveUpNext(0, 2);
      for (int i = 0; i < 5; i++) q.next();
      assertEquals(1, ui.submitted, "the others coalesce into the pending one");
      assertTrue(r.updates.isEmpty(), "nothing before the executor runs it");
      ui.runAll();
      assertEquals(1, r.updates.size(), "one update: " + r.events);
      QueueUpdate u = r.last();
      assertEquals(start, u.sinceRevision);
      assertEquals(q.revision(), u.revision);
      assertEquals(q.changesSince(start), u.changes, "the edits of the whole burst, in order");
      assertEquals(q.status(), u.status);
      assertEquals(q.currentIndex() - 1, u.rowsFrom);
      assertEquals(q.rows(q.currentIndex() - 1, 5), u.rows, "the window at the revision");
      assertThrows(UnsupportedOperationException.class, () -> u.rows.clear());

      q.setRate(1.0f);  // the rate it has: no move, nothing to tell
      ui.runAll();
      assertEquals(1, r.updates.size());
      q.next();
      ui.runAll();
      assertEquals(2, r.updates.size());
      assertEquals(u.revision, r.last().sinceRevision, "the next goes on from the last");
    }
  }

  /**
   * The order of edits across bursts: two threads change the queue while the listener's
   * executor (one thread, or a pool of four) takes its updates. A list kept by applying
   * each update's edits to the rows of the one before holds, at every update, the rows
   * the update carries.
   */
  @ParameterizedTest
  @ValueSource(ints = {1, 4})
  void editsAcrossBurstsApplyInOrderToTheRowsOfTheUpdateBefore(int threads) throws Exception {
    ExecutorService ui = Executors.newFixedThreadPool(threads);
    try (PlaybackQueue q = loaded(20)) {
      AtomicReference<String> wrong = new AtomicReference<>();
      List<Long> kept = new ArrayList<>(ids(q.rows(0, 100)));
      AtomicLong keptRevision = new AtomicLong(q.revision());
      int[] told = {0};
      QueueListener keeper = (queue, u) -> {
        told[0]++;
        if (u.sinceRevision != keptRevision.get()) {
          wrong.compareAndSet(null, "an update from " + u.sinceRevision + " after "
              + keptRevision.get());
        }
        List<Long> after = new ArrayList<>(kept);
        if (!applyEdits(after, u.changes) || !matches(after, ids(u.rows))) {
          wrong.compareAndSet(null, "edits " + u.changes + " on " + kept + " give " + after
              + ", not " + ids(u.rows));
        }
        if (u.rowsFrom != (u.rows.isEmpty() ? -1 : 0) || u.rows.size() != u.rowCount) {
          wrong.compareAndSet(null, "not the whole order: " + u);
        }
        kept.clear();
        kept.addAll(ids(u.rows));
        keptRevision.set(u.revision);
      };
      q.addListener(keeper, ui, RowWindow.range(0, 1000));
      AtomicReference<Throwable> failed = new AtomicReference<>();
      Thread second = new Thread(() -> {
        try {
          bursts(q, new Random(8));
        } catch (Throwable t) {
          failed.set(t);
        }
      });
      second.start();
      bursts(q, new Random(7));
      second.join();
      if (failed.get() != null) throw new AssertionError("the second thread", failed.get());
      long end = q.revision();
      awaitTold(keptRevision, end);
      assertNull(wrong.get());
      assertEquals(end, keptRevision.get(), "the last update reaches the last revision");
      assertEquals(ids(q.rows(0, 1000)), kept);
      assertTrue(told[0] > 0 && told[0] <= end, "told " + told[0]);
    } finally {
      ui.shutdownNow();
    }
  }

  static void bursts(PlaybackQueue q, Random rnd) {
    for (int burst = 0; burst < 150; burst++) {
      int calls = rnd.nextInt(20);
      for (int i = 0; i < calls; i++) editCall(q, rnd);
      if (rnd.nextInt(4) == 0) Thread.yield();
    }
  }

  /** An edit of any kind, or a load; a rejected one changes nothing. */
  static void editCall(PlaybackQueue q, Random r) {
    try {
      switch (r.nextInt(12)) {
        case 9: q.insertTracksJson(r.nextInt(q.queueCount() + 1),
            "[{\"streamURL\":\"i1\"},{\"streamURL\":\"i" + r.nextInt(9) + "\"}]"); break;
        case 10: q.removeRange(r.nextInt(q.queueCount() + 1), 1 + r.nextInt(3)); break;
        case 11: q.moveRange(r.nextInt(q.queueCount() + 1), 1 + r.nextInt(3),
            r.nextInt(q.queueCount() + 1)); break;
        case 0: q.playNextJson("{\"streamURL\":\"n" + r.nextInt(50) + "\"}"); break;
        case 1: q.addToQueueJson("{\"streamURL\":\"a" + r.nextInt(50) + "\"}"); break;
        case 2: q.removeUpNext(r.nextInt(6)); break;
        case 3: q.moveUpNext(r.nextInt(6), r.nextInt(6)); break;
        case 4: q.next(); break;
        case 5: q.previous(r.nextInt(6)); break;
        case 6: if (r.nextInt(20) == 0) q.setTracksJson(ThreadsTest.library(5 + r.nextInt(20)),
            r.nextInt(5), r.nextLong()); break;
        case 7: if (r.nextInt(10) == 0) q.clearUpNext(); break;
        default: q.jump(r.nextInt(25)); break;
      }
    } catch (IllegalArgumentException | IndexOutOfBoundsException rejected) {
      // moved nothing
    }
  }

  /** Applies the edits; an inserted row is a null, which any id matches. */
  static boolean applyEdits(List<Long> rows, List<QueueChange> changes) {
    for (QueueChange c : changes) {
      switch (c.op) {
        case INSERT:
          if (c.at > rows.size()) return false;
          rows.addAll(c.at, Collections.nCopies(c.count, (Long) null));
          break;
        case REMOVE:
          if (c.at + c.count > rows.size()) return false;
          rows.subList(c.at, c.at + c.count).clear();
          break;
        case MOVE:
          if (c.at + c.count > rows.size() || c.to + c.count > rows.size()) return false;
          List<Long> block = new ArrayList<>(rows.subList(c.at, c.at + c.count));
          rows.subList(c.at, c.at + c.count).clear();
          rows.addAll(c.to, block);
          break;
        default:
          rows.clear();
          rows.addAll(Collections.nCopies(c.count, (Long) null));
          break;
      }
    }
    return true;
  }

  static boolean matches(List<Long> kept, List<Long> read) {
    if (kept.size() != read.size()) return false;
    for (int i = 0; i < kept.size(); i++) {
      if (kept.get(i) != null && !kept.get(i).equals(read.get(i))) return false;
    }
    return true;
  }

  /**
   * Waits, with no call on the queue, until the listener has been told of revision
   * {@code end}: no update may be left waiting for a reader.
   */
  static void awaitTold(AtomicLong told, long end) throws Exception {
    long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
    while (told.get() != end) {
      assertTrue(System.nanoTime() < deadline, "told up to " + told.get() + " of " + end);
      Thread.sleep(1);
    }
  }

  @Test
  void aListenerRemovedWhileItsDeliveryIsPendingIsToldNothing() {
    try (PlaybackQueue q = loaded(12)) {
      Held ui = new Held();
      Recorder removed = new Recorder();
      Recorder stays = new Recorder();
      q.addListener(removed, ui);
      q.addListener(stays, ui);
      q.next();
      assertEquals(2, ui.held());
      q.removeListener(removed);
      q.next();
      ui.runAll();
      assertTrue(removed.updates.isEmpty(), "removed before its delivery ran");
      assertEquals(1, stays.updates.size());
      q.next();
      ui.runAll();
      assertTrue(removed.updates.isEmpty());
      assertEquals(2, stays.updates.size());

      // Removed from inside its own call: the delivery that follows tells it nothing.
      Recorder once = new Recorder() {
        @Override
        public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
          super.onQueueUpdate(queue, update);
          queue.removeListener(this);
          queue.next();  // a change after the removal
        }
      };
      q.addListener(once, ui);
      q.previous(0);
      ui.runAll();
      assertEquals(1, once.updates.size());
    }
  }

  @Test
  void closingTheQueueWithADeliveryPendingDropsIt() {
    PlaybackQueue q = loaded(12);
    Held ui = new Held();
    Recorder r = new Recorder();
    q.addListener(r, ui);
    q.next();
    q.next();
    q.close();
    ui.runAll();  // nothing to tell, nothing thrown
    assertTrue(r.updates.isEmpty());
    q.removeListener(r);  // after close: nothing to do
    assertFalse(q.setRowWindow(r, RowWindow.range(0, 3)), "a closed queue has no listeners");
    assertThrows(QueueClosedException.class, () -> q.addListener(r, ui));
  }

  @Test
  void anExecutorThatRefusesFailsNoCallAndTheNextDeliveryCoversTheRefusedOne() {
    try (PlaybackQueue q = loaded(12)) {
      Held ui = new Held();
      Recorder r = new Recorder();
      Recorder direct = new Recorder();
      long start = q.revision();
      q.addListener(r, ui, RowWindow.range(0, 2));
      q.addListener(direct);
      ui.refusing = true;
      assertEquals(Outcome.MOVED, q.next(), "the call's answer, whatever the executor does");
      q.next();
      assertEquals(2, direct.updates.size(), "the other listeners are told");
      ui.refusing = false;
      ui.runAll();
      assertTrue(r.updates.isEmpty());
      q.playNextJson("{\"streamURL\":\"x\"}");
      ui.runAll();
      assertEquals(1, r.updates.size(), r.events.toString());
      assertEquals(start, r.last().sinceRevision, "from the last revision it was given");
      assertEquals(q.revision(), r.last().revision);
      assertEquals(q.changesSince(start), r.last().changes);
      assertEquals(q.rows(0, 2), r.last().rows);
    }
  }

  @Test
  void addingTwiceEitherWayKeepsTheFirstAndRemoveTakesEither() {
    try (PlaybackQueue q = loaded(12)) {
      Held ui = new Held();
      Recorder r = new Recorder();
      q.addListener(r, ui);
      q.addListener(r);  // added already: stays on its executor
      q.addListener(r, new Held(), RowWindow.range(0, 5));
      q.next();
      assertEquals(1, ui.held());
      ui.runAll();
      assertEquals(1, r.updates.size());
      assertTrue(r.last().rows.isEmpty(), "the first window: none");
      q.removeListener(r);
      q.next();
      ui.runAll();
      assertEquals(1, r.updates.size());
      assertThrows(NullPointerException.class, () -> q.addListener(r, null));
      assertThrows(NullPointerException.class, () -> q.addListener(r, ui, null));
      assertThrows(NullPointerException.class, () -> q.addListener(null, ui));
      assertThrows(IndexOutOfBoundsException.class, () -> RowWindow.range(-1, 3));
      assertThrows(IllegalArgumentException.class, () -> RowWindow.aroundCurrent(0, -1));
    }
  }

  @Test
  void aNewWindowBringsItsRowsWithoutAMove() {
    try (PlaybackQueue q = loaded(40)) {
      Held ui = new Held();
      Recorder r = new Recorder();
      q.addListener(r, ui, RowWindow.range(0, 4));
      long at = q.revision();
      assertTrue(q.setRowWindow(r, RowWindow.range(30, 20)));
      ui.runAll();
      assertEquals(1, r.updates.size());
      QueueUpdate u = r.last();
      assertEquals(at, u.sinceRevision);
      assertEquals(at, u.revision, "nothing moved");
      assertTrue(u.changes.isEmpty());
      assertEquals(30, u.rowsFrom);
      assertEquals(q.rows(30, 10), u.rows, "clamped to the order's end");
      assertFalse(q.setRowWindow(new Recorder(), RowWindow.NONE), "not a listener here");

      // A scroll while a delivery is pending: the pending one brings the new window.
      q.next();
      q.setRowWindow(r, RowWindow.range(5, 2));
      ui.runAll();
      assertEquals(2, r.updates.size(), r.events.toString());
      assertEquals(q.rows(5, 2), r.last().rows);
      assertEquals(q.revision(), r.last().revision);
    }
  }

  @Test
  void theLookaheadComesWithTheUpdateInEveryMode() {
    try (PlaybackQueue q = loaded(6)) {
      Held player = new Held();
      Recorder r = new Recorder();
      q.addListener(r, player, RowWindow.range(0, 2).withLookahead(3));
      List<Step> steps = Arrays.asList(
          x -> x.next(),
          x -> x.jump(5),                              // the end, repeat off: none
          x -> x.setRepeat(RepeatMode.ALL),            // wraps
          x -> x.setRepeat(RepeatMode.ONE),            // the current entry again and again
          x -> x.setSleepTimer(SleepMode.END_OF_TRACK, 0, 0),  // none: playback stops
          x -> x.setSleepTimer(SleepMode.OFF, 0, 0),
          x -> x.removeRange(0, 6));                   // nothing current: none
      for (Step step : steps) {
        step.on(q);
        player.runAll();
        QueueUpdate u = r.last();
        assertEquals(q.revision(), u.revision);
        List<Integer> positions = new ArrayList<>();
        List<QueueRow> rows = new ArrayList<>();
        for (int p : q.peekAhead(3)) {
          positions.add(p);
          rows.add(q.rows(p, 1).get(0));
        }
        assertEquals(positions, u.lookaheadPositions, u.toString());
        assertEquals(rows, u.lookahead);
        assertEquals(q.rows(0, 2), u.rows, "the rows as well");
      }
      assertTrue(r.last().lookahead.isEmpty() && r.last().rows.isEmpty());
      assertEquals(RowWindow.lookahead(2), RowWindow.NONE.withLookahead(2));
      assertThrows(IllegalArgumentException.class, () -> RowWindow.lookahead(-1));
    }
  }

  interface Step {
    void on(PlaybackQueue q);
  }

  @Test
  void aReplayIsToldAfterTheUpdateThatShowsItsEntryCurrent() {
    try (PlaybackQueue q = loaded(12)) {
      Held ui = new Held();
      Recorder onExecutor = new Recorder();
      Recorder direct = new Recorder();
      q.addListener(onExecutor, ui);
      q.addListener(direct);
      long current = q.entryIdAt(q.currentIndex());
      long at = q.revision();
      assertEquals(Outcome.REPLAY, q.previous(3.5));
      assertEquals(at, q.revision(), "a replay moves no revision");
      assertEquals(Arrays.asList("replay " + current), direct.events, "no update, a replay");
      ui.runAll();
      assertEquals(Arrays.asList("replay " + current), onExecutor.events);

      // Repeat one's end, after a move in the same delivery: the update, then the replay.
      q.next();
      q.setRepeat(RepeatMode.ONE);
      long next = q.entryIdAt(q.currentIndex());
      assertEquals(Outcome.REPLAY, q.onTrackEnded());
      assertEquals(Outcome.REPLAY, q.onTrackEnded());
      ui.runAll();
      assertEquals(Arrays.asList("replay " + current, "update " + at + "-" + q.revision(),
          "replay " + next), onExecutor.events, "two replays of one delivery as one");

      // A replay that a later move overtook is moot.
      onExecutor.events.clear();
      long before = q.revision();
      q.previous(3.5);
      q.next();
      ui.runAll();
      assertEquals(Arrays.asList("update " + before + "-" + q.revision()), onExecutor.events);
    }
  }

  /**
   * The listener's thread never waits on the queue's lock: with the lock held by another
   * thread, a pending delivery still delivers the update it has and returns; the rest
   * follows when the holder releases the lock.
   */
  @Test
  void aDeliveryDoesNotWaitForTheLocksHolder() throws Exception {
    ExecutorService ui = Executors.newSingleThreadExecutor();
    try (PlaybackQueue q = loaded(12)) {
      BlockingQueue<QueueUpdate> told = new ArrayBlockingQueue<>(10);
      CountDownLatch uiFree = new CountDownLatch(1);
      ui.execute(() -> {
        try {
          uiFree.await();
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
        }
      });
      long start = q.revision();
      QueueListener listener = (queue, u) -> told.add(u);
      q.addListener(listener, ui);
      q.next();  // read at once, its delivery queued behind the busy UI
      long first = q.revision();
      q.next();  // coalesced
      q.queueLock.lock();  // a long call elsewhere
      try {
        uiFree.countDown();
        QueueUpdate u = told.poll(30, TimeUnit.SECONDS);
        assertEquals(start, u.sinceRevision);
        assertEquals(first, u.revision, "what was read, delivered at once");
        CountDownLatch setWindow = new CountDownLatch(1);
        ui.execute(() -> {
          q.setRowWindow(listener, RowWindow.range(0, 2));  // tries the lock only
          setWindow.countDown();
        });
        assertTrue(setWindow.await(30, TimeUnit.SECONDS), "the UI thread waited");
        assertNull(told.poll(50, TimeUnit.MILLISECONDS), "the rest waits for the release");
      } finally {
        q.queueLock.unlock();  // reads the rest for the delivery that asked
      }
      QueueUpdate rest = told.poll(30, TimeUnit.SECONDS);
      assertEquals(first, rest.sinceRevision);
      assertEquals(q.revision(), rest.revision);
      assertEquals(q.rows(0, 2), rest.rows, "with the window named meanwhile");
    } finally {
      ui.shutdownNow();
    }
  }

  /**
   * A user interface's thread taking its updates while another thread loads a long
   * library into a queue with a session store: a third thread watches the queue's lock
   * throughout, and never sees the UI thread among its waiters. (How long it spends in the binding is measured by
   * the JVM bench, where no other test competes for the processors.)
   */
  @Test
  void theUiThreadNeverWaitsForALoad() throws Exception {
    int tracks = Integer.getInteger("halvern.tenvale.queue.test.loadTracks", 100_000);
    List<Track> library = new ArrayList<>(tracks);
    for (int i = 0; i < tracks; i++) {
      library.add(new Track("https://example.invalid/t" + i + ".m4a", "T" + i, "A", null, 1));
    }
    Thread[] uiThread = {null};
    ExecutorService ui = Executors.newSingleThreadExecutor(task -> {
      uiThread[0] = new Thread(task, "ui");
      return uiThread[0];
    });
    File file = new File(dir, "session.pbks");
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore store = SessionStore.open(q, file, library, null)) {
      assertTrue(store.isOpen(), "every load is recorded in the file");
      AtomicLong told = new AtomicLong();
      AtomicReference<String> wrong = new AtomicReference<>();
      q.addListener((queue, u) -> {
        told.incrementAndGet();
        if (u.rows.size() != Math.min(30, u.rowCount)) wrong.compareAndSet(null, u.toString());
      }, ui, RowWindow.range(0, 30));
      ui.submit(() -> { }).get();  // the UI thread is made
      AtomicLong waits = new AtomicLong();
      AtomicLong looks = new AtomicLong();
      AtomicReference<Boolean> loading = new AtomicReference<>(true);
      Thread watcher = new Thread(() -> {
        while (loading.get()) {
          looks.incrementAndGet();
          if (q.queueLock.hasQueuedThread(uiThread[0])) waits.incrementAndGet();
        }
      });
      watcher.start();
      q.setRepeat(RepeatMode.ALL);
      for (int i = 0; i < 6; i++) {
        q.setTracks(library, i, i);
        for (int k = 0; k < 200; k++) q.next();
      }
      loading.set(false);
      watcher.join();
      ui.submit(() -> { }).get();
      assertNull(wrong.get());
      assertEquals(0, waits.get(), "the UI thread waited on the lock (" + looks.get()
          + " looks)");
      assertTrue(told.get() > 0);
    } finally {
      ui.shutdownNow();
    }
  }
}
