package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A window's edges, on a player thread that the test runs by hand: its arguments, the first
 * fill only on the executor, nothing after close() or the queue's close, an executor that
 * refuses, the player's own moves (an advance, an end, a pick of an entry that left the
 * queue), and a store opened on the queue.
 */
class PlayerWindowTest {
  @TempDir File dir;

  /** The player's thread: tasks run when the test says. */
  static final class HandRun implements Executor {
    final ConcurrentLinkedQueue<Runnable> tasks = new ConcurrentLinkedQueue<>();

    @Override
    public void execute(Runnable r) {
      tasks.add(r);
    }

    void run() {
      for (Runnable r; (r = tasks.poll()) != null; ) r.run();
    }
  }

  /** A playlist of entry ids and the calls made on it. */
  static final class Playlist extends PlaylistDiffTest.ListSink {
    int current = -1;

    @Override
    public void addItems(int index, List<QueueRow> rows) {
      super.addItems(index, rows);
      if (current < 0) current = 0;
      else if (index <= current) current += rows.size();
    }

    @Override
    public void removeItems(int fromIndex, int toIndex) {
      super.removeItems(fromIndex, toIndex);
      if (current >= toIndex) current -= toIndex - fromIndex;
      else if (current >= fromIndex) current = ids.isEmpty() ? -1 : Math.min(fromIndex, ids.size() - 1);
    }

    @Override
    public void seekToItem(int index) {
      calls.add("seek " + index);
      current = index;
    }

    /** The entry ids from the current item on. */
    List<Long> upcoming() {
      return current < 0 ? new ArrayList<>() : new ArrayList<>(ids.subList(current, ids.size()));
    }
  }

  /** A queue of {@code tracks}, a window of {@code ahead} on a hand-run player, filled. */
  static final class Attached implements AutoCloseable {
    final PlaybackQueue q;
    final HandRun ex = new HandRun();
    final Playlist p = new Playlist();
    final PlayerWindow w;

    Attached(int tracks, int ahead) {
      q = queue(tracks);
      w = PlayerWindow.attach(q, p, ahead, ex);
      assertEquals(0, p.calls.size(), "a call before the executor ran a task");
      ex.run();
    }

    @Override
    public void close() {
      w.close();
      q.close();
    }
  }

  static PlaybackQueue queue(int tracks) {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracksJson(ThreadsTest.library(tracks), 0, 0);
    return q;
  }

  static List<Long> ids(PlaybackQueue q, int... positions) {
    List<Long> out = new ArrayList<>();
    for (int p : positions) out.add(q.entryIdAt(p));
    return out;
  }

  @Test
  void argumentsAreChecked() {
    PlaybackQueue q = queue(3);
    HandRun ex = new HandRun();
    Playlist p = new Playlist();
    assertThrows(NullPointerException.class, () -> PlayerWindow.attach(null, p, 1, ex));
    assertThrows(NullPointerException.class, () -> PlayerWindow.attach(q, null, 1, ex));
    assertThrows(NullPointerException.class, () -> PlayerWindow.attach(q, p, 1, null));
    assertThrows(IllegalArgumentException.class, () -> PlayerWindow.attach(q, p, -1, ex));
    q.close();
    assertThrows(QueueClosedException.class, () -> PlayerWindow.attach(q, p, 1, ex));
    assertEquals(0, p.calls.size());
  }

  @Test
  void theFirstFillAndEveryEditRunOnTheExecutorUntilClose() {
    try (Attached a = new Attached(5, 2)) {
      PlaybackQueue q = a.q;
      HandRun ex = a.ex;
      Playlist p = a.p;
      PlayerWindow w = a.w;
      assertEquals(ids(q, 0, 1, 2), p.upcoming(), "the first fill");
      q.next();
      assertEquals(ids(q, 0, 1, 2), p.upcoming(), "an edit before the executor ran a task");
      ex.run();
      assertEquals(ids(q, 1, 2, 3), p.upcoming(), "after next()");
      w.close();
      int calls = p.calls.size();
      q.next();
      ex.run();
      assertEquals(calls, p.calls.size(), "an edit after close()");
      assertEquals(Outcome.NOTHING, w.onPlayerAdvanced(), "the player's advance after close()");
      w.close();  // a second close does nothing
    }
  }

  @Test
  void theQueuesCloseAndARefusingExecutorStopTheWindowQuietly() {
    PlaybackQueue q = queue(4);
    HandRun ex = new HandRun();
    Playlist p = new Playlist();
    PlayerWindow w = PlayerWindow.attach(q, p, 1, ex);
    ex.run();
    q.next();
    q.close();
    ex.run();  // a delivery of the closed queue, if any, edits nothing amiss
    assertEquals(Outcome.NOTHING, w.onPlayerEnded(), "a track end on a closed queue");
    w.onPlayerSelected(0);
    w.close();

    try (PlaybackQueue r = queue(4)) {
      Playlist none = new Playlist();
      PlayerWindow refused = PlayerWindow.attach(r, none, 1, task -> {
        throw new RejectedExecutionException("the player is gone");
      });
      r.next();  // the change returns: the window's refused task is no failure of it
      assertEquals(1, r.currentIndex());
      assertEquals(0, none.calls.size());
      refused.close();
    }
  }

  @Test
  void thePlayersOwnMovesReachTheQueue() {
    try (Attached a = new Attached(4, 1)) {
      PlaybackQueue q = a.q;
      HandRun ex = a.ex;
      Playlist p = a.p;
      PlayerWindow w = a.w;
      // The player went on by itself: the queue follows, and one more item is added.
      p.current++;
      assertEquals(Outcome.MOVED, w.onPlayerAdvanced());
      assertEquals(1, q.currentIndex());
      ex.run();
      assertEquals(ids(q, 1, 2), p.upcoming());
      // The player's own previous picks the item before: the queue jumps there.
      p.current = 0;
      w.onPlayerSelected(0);
      assertEquals(0, q.currentIndex());
      ex.run();
      assertEquals(ids(q, 0, 1), p.upcoming());
      // A pick of an item whose entry left the queue, before the window heard of it, puts
      // the player back on the current entry, and the queue stays where it was.
      long gone = p.ids.get(p.current + 1);
      q.removeRange(1, 1);
      p.current++;
      w.onPlayerSelected(p.current);
      assertEquals(0, q.currentIndex(), "the queue moved to a removed entry");
      ex.run();
      assertTrue(!p.ids.contains(gone), "the removed entry is still an item: " + p.calls);
      assertEquals(ids(q, 0, 1), p.upcoming(), "the player back on the current entry");
      // The player's last item ended with repeat one: the window restarts it.
      q.setRepeat(RepeatMode.ONE);
      ex.run();
      p.calls.clear();
      assertEquals(Outcome.REPLAY, w.onPlayerEnded());
      ex.run();
      assertTrue(p.calls.contains("seek " + p.current), "a restart: " + p.calls);
      assertEquals(Arrays.asList(q.entryIdAt(q.currentIndex()), q.entryIdAt(q.currentIndex())),
          p.upcoming(), "repeat one's copy after the current item");
      w.close();
    }
  }

  /** A store opened on a queue that a window follows: the window shows the session it kept. */
  @Test
  void aStoresOpenIsFollowed() throws Exception {
    File file = new File(dir, "queue.pbkstore");
    List<Track> library = new ArrayList<>();
    for (int i = 0; i < 6; i++) library.add(new Track("u" + i, "T" + i, "A", null, 100));
    try (PlaybackQueue before = new PlaybackQueue()) {
      SessionStore store = SessionStore.open(before, file, library, null);
      before.setTracks(library, 3, 0);
      store.close();
    }
    try (Attached a = new Attached(6, 2)) {
      assertEquals(ids(a.q, 0, 1, 2), a.p.upcoming());
      SessionStore store = SessionStore.open(a.q, file, library, null);
      a.ex.run();
      assertEquals(3, a.q.currentIndex(), "the store's session");
      assertEquals(ids(a.q, 3, 4, 5), a.p.upcoming(), "the window shows it");
      store.close();
    }
  }
}
