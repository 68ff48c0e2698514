package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * A gapless player simulated on a virtual clock, fed by a {@link PlayerWindow}: it plays
 * each item for its track's duration and goes on to its next item by itself, while a
 * second thread makes random calls on the queue. Every session checks, after each event,
 * that the playlist from the player's current item on is the queue's current entry and
 * its lookahead; that the track the player plays is the one a twin queue makes current,
 * the twin driven by the same calls and the same track ends in the same order; and that
 * no item ends with an empty next slot where the lookahead names an entry. The sink also
 * checks that the window calls it only inside the tasks it hands to the player's executor.
 *
 * <p>{@code -Dpbk.playerSessions=N} runs N sessions (default 1500, a few seconds).
 */
class SimulatedPlayerTest {
  static final int SESSIONS = Integer.getInteger("pbk.playerSessions", 1500);

  static ExecutorService playerThread;
  static ExecutorService appThread;
  /** Set while one of the window's tasks runs on the player's thread. */
  static volatile boolean inWindowTask;

  @BeforeAll
  static void threads() {
    playerThread = Executors.newSingleThreadExecutor();
    appThread = Executors.newSingleThreadExecutor();
  }

  @AfterAll
  static void stop() {
    playerThread.shutdownNow();
    appThread.shutdownNow();
  }

  /** The window's executor: the player's thread, marking its tasks. */
  static void runOnPlayer(Runnable task) {
    playerThread.execute(() -> {
      inWindowTask = true;
      try {
        task.run();
      } finally {
        inWindowTask = false;
      }
    });
  }

  static <T> T onPlayer(Callable<T> c) throws Exception {
    return get(playerThread.submit(c));
  }

  static <T> T get(Future<T> f) throws Exception {
    try {
      return f.get(20, TimeUnit.SECONDS);
    } catch (ExecutionException e) {
      if (e.getCause() instanceof Error) throw (Error) e.getCause();
      throw (Exception) e.getCause();
    }
  }

  /** The player: its playlist, the item playing and how far, or stopped at the end. */
  static final class SimPlayer implements PlaylistSink {
    final List<QueueRow> items = new ArrayList<>();
    final List<Long> mediaIds = new ArrayList<>();
    long nextMediaId = 1;
    int current = -1;
    long positionMs;
    boolean ended;
    int restarts;
    PlayerWindow window;

    private void inTask() {
      assertTrue(inWindowTask, "the window called its sink outside a task on the player");
    }

    @Override
    public void addItems(int index, List<QueueRow> rows) {
      inTask();
      assertTrue(index >= 0 && index <= items.size() && !rows.isEmpty(), "add at " + index);
      for (int i = 0; i < rows.size(); i++) {
        items.add(index + i, rows.get(i));
        mediaIds.add(index + i, nextMediaId++);
      }
      if (current < 0) {
        current = 0;
        positionMs = 0;
        ended = false;
      } else if (index <= current) {
        current += rows.size();
      }
    }

    @Override
    public void removeItems(int fromIndex, int toIndex) {
      inTask();
      assertTrue(0 <= fromIndex && fromIndex < toIndex && toIndex <= items.size(),
          "remove " + fromIndex + ".." + toIndex + " of " + items.size());
      // The playing item goes only with the whole playlist, when nothing is current.
      assertTrue(current < fromIndex || current >= toIndex
          || (fromIndex == 0 && toIndex == items.size()), "the playing item removed");
      items.subList(fromIndex, toIndex).clear();
      mediaIds.subList(fromIndex, toIndex).clear();
      if (items.isEmpty()) {
        current = -1;
      } else if (current >= toIndex) {
        current -= toIndex - fromIndex;
      } else if (current >= fromIndex) {
        // As Media3 does: the item after the range plays, from its start.
        current = Math.min(fromIndex, items.size() - 1);
        positionMs = 0;
      }
    }

    @Override
    public void moveItems(int fromIndex, int toIndex, int newIndex) {
      inTask();
      int len = toIndex - fromIndex;
      assertTrue(0 <= fromIndex && fromIndex < toIndex && toIndex <= items.size()
          && newIndex >= 0 && newIndex <= items.size() - len, "move out of range");
      long playing = mediaIds.get(current);
      moveBlock(items, fromIndex, toIndex, newIndex);
      moveBlock(mediaIds, fromIndex, toIndex, newIndex);
      current = mediaIds.indexOf(playing);
    }

    static <T> void moveBlock(List<T> list, int from, int to, int at) {
      List<T> block = new ArrayList<>(list.subList(from, to));
      list.subList(from, to).clear();
      list.addAll(at, block);
    }

    @Override
    public void seekToItem(int index) {
      inTask();
      assertTrue(index >= 0 && index < items.size(), "seek to " + index);
      if (index == current) restarts++;
      current = index;
      positionMs = 0;
      ended = false;
    }

    long durationMs() {
      return (long) (items.get(current).track.duration * 1000);
    }
  }

  /** One session's queue, its twin and the player; all calls on them through this. */
  static final class Session {
    final Random rnd;
    final PlaybackQueue queue = new PlaybackQueue();
    final PlaybackQueue twin = new PlaybackQueue();
    final SimPlayer player = new SimPlayer();
    final int ahead;
    final List<String> log = new ArrayList<>();
    PlayerWindow window;
    Object lastAnswer;
    static int playsOn;
    static int replays;

    Session(long seed) {
      rnd = new Random(seed);
      ahead = rnd.nextInt(5);
    }

    interface Call {
      Object on(PlaybackQueue q);
    }

    /** A call on the queue and its twin, in the same order as every other. */
    void both(String what, Call call) {
      synchronized (this) {
        log.add(what);
        Object a = answer(call, queue);
        Object b = answer(call, twin);
        assertEquals(b, a, "the queue and its twin answer " + what + " alike");
        lastAnswer = a;
      }
    }

    static Object answer(Call call, PlaybackQueue q) {
      try {
        return call.on(q);
      } catch (RuntimeException e) {
        return e.getClass();
      }
    }

    /** A random call of the app's, as a user's taps make them. */
    void appCall() {
      int count = queue.queueCount();
      int at = count == 0 ? 0 : rnd.nextInt(count);
      long seed = rnd.nextLong();
      Track t = track(rnd.nextInt(12));
      switch (rnd.nextInt(21)) {
        case 0: case 1: both("next", q -> q.next()); break;
        case 2: {
          double sec = rnd.nextBoolean() ? 1.0 : 5.0;
          both("previous " + sec, q -> q.previous(sec));
          break;
        }
        case 3: both("jump " + at, q -> { q.jump(at); return null; }); break;
        case 4: {
          RepeatMode m = RepeatMode.values()[rnd.nextInt(3)];
          both("repeat " + m, q -> q.setRepeat(m));
          break;
        }
        case 5: {
          boolean on = rnd.nextBoolean();
          both("shuffle " + on, q -> { q.setShuffle(on, seed); return null; });
          break;
        }
        case 6: {
          boolean on = rnd.nextBoolean();
          both("shuffle mode " + on, q -> q.setShuffleModeEnabled(on, seed));
          break;
        }
        case 7: both("play next " + t.streamUrl, q -> q.playNext(t)); break;
        case 8: both("add " + t.streamUrl, q -> q.addToQueue(t)); break;
        case 9: {
          int off = rnd.nextInt(3);
          both("remove up next " + off, q -> { q.removeUpNext(off); return null; });
          break;
        }
        case 10: {
          int from = rnd.nextInt(3);
          int to = rnd.nextInt(3);
          both("move up next " + from + " " + to, q -> { q.moveUpNext(from, to); return null; });
          break;
        }
        case 11: both("clear up next", q -> { q.clearUpNext(); return null; }); break;
        case 12: {
          SleepMode m = SleepMode.values()[rnd.nextInt(3)];
          both("sleep " + m, q -> { q.setSleepTimer(m, 600, 0); return null; });
          break;
        }
        case 13: {
          List<Track> tracks = tracks(rnd.nextInt(9));
          int start = rnd.nextInt(9);
          both("load " + tracks.size(), q -> { q.setTracks(tracks, start, seed); return null; });
          break;
        }
        case 14:
          both("restore", q -> q.restoreSession(q.exportSessionJson(1.0),
              q.libraryTracks(0, q.libraryCount())).currentKept);
          break;
        case 15: {
          // An album as play next, or at the end, or anywhere.
          List<Track> album = tracks(1 + rnd.nextInt(3));
          int where = rnd.nextInt(3) == 0 ? rnd.nextInt(count + 1)
              : Math.min(count, queue.currentIndex() + 1);
          both("insert " + album.size() + " at " + where, q -> q.insertTracks(where, album));
          break;
        }
        case 16: case 17: {
          // A swipe on a row, the playing one among them, or a run of rows.
          int from = count == 0 ? 0 : rnd.nextBoolean() ? Math.max(0, queue.currentIndex()) : at;
          int n = 1 + rnd.nextInt(3);
          both("remove range " + from + " " + n, q -> q.removeRange(from, n));
          break;
        }
        case 18: {
          // A drag of a block of rows, the playing one maybe among them.
          int n = 1 + rnd.nextInt(3);
          int to = rnd.nextInt(count + 1);
          both("move range " + at + " " + n + " " + to, q -> {
            q.moveRange(at, n, to);
            return null;
          });
          break;
        }
        default: both("next", q -> q.next()); break;
      }
    }

    /** A player event: the current item plays to its end, or the player's own controls. */
    void playerEvent(boolean settled) {
      SimPlayer p = player;
      if (p.current < 0 || p.ended) return;
      if (rnd.nextInt(8) == 0 && p.items.size() > 1) {
        int index = rnd.nextInt(p.items.size());
        if (index == p.current) return;
        p.current = index;
        p.positionMs = 0;
        long entry = window.entryIdOfItem(index);
        synchronized (this) {
          log.add("player selects " + index);
          window.onPlayerSelected(index);
          // The twin jumps to the same entry, when it is still in its play order.
          int position = positionOf(twin, entry);
          if (position >= 0) twin.jump(position);
        }
        return;
      }
      p.positionMs += p.durationMs();
      if (p.current + 1 < p.items.size()) {
        if (settled) checkNextSlot();
        p.current++;
        p.positionMs = 0;
        synchronized (this) {
          log.add("player advances");
          Outcome a = window.onPlayerAdvanced();
          assertEquals(twin.onTrackEnded(), a, "the queue and its twin end a track alike");
        }
      } else {
        if (settled) {
          assertEquals(0, lookahead(queue).length,
              "the player ended where the lookahead names an entry: " + log);
        }
        p.ended = true;
        synchronized (this) {
          log.add("player ends");
          Outcome a = window.onPlayerEnded();
          assertEquals(twin.onTrackEnded(), a, "the queue and its twin end a track alike");
        }
      }
    }

    /** At a transition, the player's next item is the lookahead's first entry. */
    void checkNextSlot() {
      int[] next = lookahead(queue);
      assertTrue(next.length > 0, "a next item where the lookahead names none: " + log);
      assertEquals(queue.entryIdAt(next[0]), window.entryIdOfItem(player.current + 1),
          "the next item is not the lookahead's: " + log);
    }

    /** After an event, with the window's tasks done: the checks of the class comment. */
    void check() {
      synchronized (this) {
        int ci = queue.currentIndex();
        assertEquals(twin.currentIndex(), ci, "the twin's current position: " + log);
        if (ci < 0) {
          assertEquals(0, player.items.size(), "items with nothing current: " + log);
          return;
        }
        assertEquals(twin.entryIdAt(ci), queue.entryIdAt(ci), "the twin's current entry");
        int[] ahead = lookahead(queue);
        assertArrayEquals(lookaheadByRules(queue, this.ahead), ahead, "the peek's positions");
        assertEquals(1 + ahead.length, player.items.size() - player.current,
            "the playlist from the current item on: " + log);
        for (int i = 0; i <= ahead.length; i++) {
          int position = i == 0 ? ci : ahead[i - 1];
          QueueRow row = queue.rows(position, 1).get(0);
          assertEquals(row.entryId, window.entryIdOfItem(player.current + i),
              "item " + i + " from the current one, entry: " + log);
          assertEquals(row.track, player.items.get(player.current + i).track,
              "item " + i + " from the current one, track: " + log);
        }
        assertEquals(twin.trackAt(ci), player.items.get(player.current).track,
            "the player plays the twin's current track: " + log);
        assertTrue(player.current <= PlayerWindow.MAX_BEFORE, "too many items kept before");
      }
    }

    /** What plays before a call, for {@link #checkPlaysOn}. */
    static final class Playing {
      long media;
      Track track;
      long entry;
      long revision;
      int restarts;
    }

    Playing playing() {
      Playing p = new Playing();
      if (player.current >= 0) {
        p.media = player.mediaIds.get(player.current);
        p.track = player.items.get(player.current).track;
      }
      int ci = queue.currentIndex();
      p.entry = ci < 0 ? 0 : queue.entryIdAt(ci);
      p.revision = queue.revision();
      p.restarts = player.restarts;
      return p;
    }

    /**
     * After one call: the same track current, as the same entry or as a new entry of a
     * replaced order (a shuffle switch, a load or a restore that kept it), plays on as the
     * same item, not restarted.
     */
    void checkPlaysOn(Playing before) {
      synchronized (this) {
        int ci = queue.currentIndex();
        if (before.track == null || ci < 0 || !before.track.equals(queue.trackAt(ci))) return;
        boolean replaced = false;
        for (QueueChange c : queue.changesSince(before.revision)) {
          replaced |= c.op == QueueChange.Op.RESET;
        }
        if (queue.entryIdAt(ci) != before.entry && !replaced) return;
        String call = log.get(log.size() - 1);
        assertEquals(before.media, (long) player.mediaIds.get(player.current),
            "the same track current after " + call + " plays on: " + log);
        if (!call.startsWith("previous")) {
          assertEquals(before.restarts, player.restarts, "a restart after " + call);
        }
        playsOn++;
      }
    }

    /**
     * A previous past 3 seconds restarts the current item, once. The restart comes on the
     * player's thread; the wait for it is bounded only to report one that never comes, as
     * generously as a loaded machine under a sanitizer needs.
     */
    void checkRestarted(Playing before) throws Exception {
      long end = System.nanoTime() + 30_000_000_000L;
      int restarts;
      while ((restarts = onPlayer(() -> player.restarts)) == before.restarts
          && System.nanoTime() < end) {
        Thread.yield();
      }
      assertEquals(before.restarts + 1, restarts, "a replay's restarts: " + log);
      replays++;
    }

    int[] lookahead(PlaybackQueue q) {
      return q.peekAhead(ahead);
    }

    /** Waits on the player's thread for the window's tasks to be done, then checks. */
    void settleAndCheck() throws Exception {
      while (!onPlayer(() -> {
        if (window.pending() || window.shownRevision() != queue.revision()) return false;
        check();
        return true;
      })) {
        Thread.yield();
      }
    }
  }

  /**
   * The play-order positions that track ends would make current, by the queue's rules,
   * which the window's updates carry: peekAhead must give the same.
   */
  static int[] lookaheadByRules(PlaybackQueue q, int max) {
    QueueStatus s = q.status();
    if (s.currentIndex < 0 || s.sleepMode == SleepMode.END_OF_TRACK) return new int[0];
    List<Integer> out = new ArrayList<>();
    int p = s.currentIndex;
    while (out.size() < max) {
      if (s.repeatMode == RepeatMode.ONE) {
        out.add(p);
        continue;
      }
      if (++p >= s.queueCount) {
        if (s.repeatMode != RepeatMode.ALL) break;
        p = 0;
      }
      out.add(p);
    }
    int[] a = new int[out.size()];
    for (int i = 0; i < a.length; i++) a[i] = out.get(i);
    return a;
  }

  static int positionOf(PlaybackQueue q, long entry) {
    int n = q.queueCount();
    for (int i = 0; i < n; i++) {
      if (q.entryIdAt(i) == entry) return i;
    }
    return -1;
  }

  static Track track(int k) {
    return new Track("file:///music/" + k + ".m4a", "Song " + k, "Band", null, 1 + k % 5);
  }

  static List<Track> tracks(int n) {
    List<Track> out = new ArrayList<>();
    for (int i = 0; i < n; i++) out.add(track(i));
    return Collections.unmodifiableList(out);
  }

  void runSession(long seed) throws Exception {
    Session s = new Session(seed);
    try {
      List<Track> start = tracks(s.rnd.nextInt(8));
      int startIndex = s.rnd.nextInt(4);
      s.both("load", q -> { q.setTracks(start, startIndex, seed); return null; });
      s.window = PlayerWindow.attach(s.queue, s.player, s.ahead, SimulatedPlayerTest::runOnPlayer);
      s.player.window = s.window;
      s.settleAndCheck();
      for (int event = 0; event < 30; event++) {
        int kind = s.rnd.nextInt(4);
        if (kind == 0) {
          // The app and the player at once: the window meets the call mid-task.
          Future<?> app = appThread.submit(() -> { s.appCall(); return null; });
          Future<?> player = playerThread.submit(() -> { s.playerEvent(false); return null; });
          get(app);
          get(player);
        } else if (kind == 1) {
          onPlayer(() -> { s.playerEvent(true); return null; });
        } else if (kind == 2) {
          Session.Playing before = onPlayer(s::playing);
          get(appThread.submit(() -> { s.appCall(); return null; }));
          s.settleAndCheck();
          onPlayer(() -> { s.checkPlaysOn(before); return null; });
          if (s.lastAnswer == Outcome.REPLAY) s.checkRestarted(before);
        } else {
          // A burst of calls that the window takes together.
          int calls = 1 + s.rnd.nextInt(3);
          get(appThread.submit(() -> {
            for (int i = 0; i < calls; i++) s.appCall();
            return null;
          }));
        }
        s.settleAndCheck();
      }
    } catch (AssertionError e) {
      throw new AssertionError("session " + seed + ": " + e.getMessage(), e);
    } finally {
      if (s.window != null) s.window.close();
      s.queue.close();
      s.twin.close();
    }
  }

  @Test
  void randomSessionsKeepThePlaylistInStep() throws Exception {
    for (int seed = 0; seed < SESSIONS; seed++) runSession(seed);
    assertTrue(Session.playsOn > SESSIONS, "too few calls kept the same track current");
    assertTrue(Session.replays > SESSIONS / 20, "too few replays: " + Session.replays);
  }
}
