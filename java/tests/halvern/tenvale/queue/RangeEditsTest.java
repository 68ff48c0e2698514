package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The queue screen's edits from Java: many tracks inserted in one change, runs removed
 * and moved anywhere, the current entry's fate in each, the failures as the binding types
 * them, and the lookahead against the track ends it foretells.
 */
class RangeEditsTest {
  @TempDir File dir;
  static final String LIBRARY = ThreadsTest.library(10);  // u0 .. u9

  static PlaybackQueue at(int current) {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracksJson(LIBRARY, current, 0);
    return q;
  }

  static List<String> urls(PlaybackQueue q) {
    List<String> out = new ArrayList<>();
    for (Track t : q.tracks(0, q.queueCount())) out.add(t.streamUrl);
    return out;
  }

  static List<Track> album(String name, int n) {
    List<Track> tracks = new ArrayList<>();
    for (int i = 0; i < n; i++) {
      tracks.add(new Track(name + i, name + " \u00e9 " + i, "Artist", null, 60 + i));
    }
    return tracks;
  }

  static String json(List<Track> tracks) {
    StringBuilder b = new StringBuilder("[");
    for (Track t : tracks) {
      if (b.length() > 1) b.append(',');
      b.append("{\"streamURL\":\"").append(t.streamUrl).append("\",\"title\":\"")
          .append(t.title).append("\",\"artist\":\"").append(t.artist)
          .append("\",\"duration\":").append(t.duration).append('}');
    }
    return b.append(']').toString();
  }

  /** Records the updates its queue tells. */
  static final class Told implements QueueListener {
    final List<QueueUpdate> updates = new ArrayList<>();

    @Override
    public void onQueueUpdate(PlaybackQueue queue, QueueUpdate update) {
      updates.add(update);
    }
  }

  @Test
  void anAlbumAsPlayNextIsOneChangeInItsOrder() {
    for (boolean typed : new boolean[] {true, false}) {
      try (PlaybackQueue q = at(3)) {
        Told told = new Told();
        q.addListener(told);
        long before = q.revision();
        long current = q.entryIdAt(3);
        List<Track> album = album("al", 12);
        boolean started = typed ? q.insertTracks(q.currentIndex() + 1, album)
            : q.insertTracksJson(q.currentIndex() + 1, json(album));
        assertFalse(started);
        assertEquals(before + 1, q.revision(), "one revision");
        assertEquals(1, told.updates.size(), "one update");
        assertEquals(Collections.singletonList(new QueueChange(QueueChange.Op.INSERT, 4, 12, 0)),
            told.updates.get(0).changes, "one edit of all twelve");
        assertEquals(3, q.currentIndex());
        assertEquals(current, q.entryIdAt(3), "the current entry stays current");
        assertEquals(album, q.tracks(4, 12), "played next in their order");
        assertEquals(22, q.libraryCount(), "each new URL joins the library");
        assertEquals(Outcome.MOVED, q.next());
        assertEquals("al0", q.status().currentTrack.streamUrl);
      }
    }
  }

  @Test
  void eachEditIsOneRecordOfAnAttachedStoreAndReopensAsItWas() throws Exception {
    File file = new File(dir, "edits.pbks");
    List<Track> library = album("lib", 10);
    String session;
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore store = SessionStore.open(q, file, library, null)) {
      q.setTracks(library, 3, 0);
      long records = store.stats().getRecordsWritten();
      q.insertTracks(4, album("al", 12));
      assertEquals(records + 1, store.stats().getRecordsWritten(), "an album: one record");
      q.removeRange(2, 5);
      q.moveRange(0, 3, 10);
      assertEquals(records + 3, store.stats().getRecordsWritten(), "a record an edit");
      session = q.exportSessionJson(0);
    }
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore store = SessionStore.open(q, file, library, null)) {
      assertEquals(StoreReport.Result.EXACT, store.report().getResult());
      assertEquals(session, q.exportSessionJson(0), "the edits replayed from the file");
    }
  }

  @Test
  void anInsertAtOrBeforeTheCurrentEntryMovesItsIndexAndAnEmptyQueueStarts() {
    try (PlaybackQueue q = at(3)) {
      q.insertTracks(0, album("x", 2));
      assertEquals(5, q.currentIndex());
      q.insertTracks(5, album("y", 3));
      assertEquals(8, q.currentIndex(), "at the current index: it moves on too");
      q.insertTracks(q.queueCount(), album("z", 1));
      assertEquals("z0", q.trackAt(q.queueCount() - 1).streamUrl, "at the count: the end");
      long r = q.revision();
      assertFalse(q.insertTracksJson(2, "[{\"title\":\"no URL\"},1]"), "nothing usable");
      assertFalse(q.insertTracks(2, Collections.<Track>emptyList()));
      assertEquals(r, q.revision(), "changed nothing");
    }
    try (PlaybackQueue q = new PlaybackQueue()) {
      assertTrue(q.insertTracks(0, album("s", 3)), "nothing was current: start playing");
      assertEquals(0, q.currentIndex());
      assertEquals("s0", q.status().currentTrack.streamUrl);
    }
  }

  @Test
  void anInsertsFailuresAreTypedAndChangeNothing() {
    try (PlaybackQueue q = at(2)) {
      String before = q.exportSessionJson(0);
      long r = q.revision();
      List<Track> one = album("f", 1);
      assertEquals("insert position out of range",
          assertThrows(IndexOutOfBoundsException.class, () -> q.insertTracks(11, one))
              .getMessage());
      assertThrows(IndexOutOfBoundsException.class, () -> q.insertTracks(-1, one));
      assertThrows(IndexOutOfBoundsException.class, () -> q.insertTracksJson(11, "[]"));
      assertEquals("invalid tracks json",
          assertThrows(InvalidTracksException.class, () -> q.insertTracksJson(0, "[{"))
              .getMessage());
      assertEquals("tracks json must be array",
          assertThrows(InvalidTracksException.class, () -> q.insertTracksJson(0, "{}"))
              .getMessage());
      assertThrows(InvalidUtf8Exception.class,
          () -> q.insertTracks(0, Collections.singletonList(new Track("a\u0000b", "", "", null, 1))));
      assertThrows(NullPointerException.class, () -> q.insertTracks(0, null));
      assertThrows(NullPointerException.class,
          () -> q.insertTracks(0, Arrays.asList(one.get(0), null)));
      assertThrows(NullPointerException.class, () -> q.insertTracksJson(0, null));
      assertEquals(r, q.revision());
      assertEquals(before, q.exportSessionJson(0));
    }
  }

  /** One removal's case: the range, what becomes of the current entry, and the order after. */
  static Object[] removal(int current, int from, int count, RemoveResult result, int after,
      String urls) {
    return new Object[] {current, from, count, result, after, urls};
  }

  @Test
  void theCurrentEntryAfterARemoval() {
    List<Object[]> cases = Arrays.asList(
        removal(5, 1, 2, RemoveResult.CURRENT_KEPT, 3, "u0 u3 u4 u5 u6 u7 u8 u9"),  // before
        removal(5, 4, 3, RemoveResult.CURRENT_REPLACED, 4, "u0 u1 u2 u3 u7 u8 u9"), // around
        removal(5, 5, 1, RemoveResult.CURRENT_REPLACED, 5, "u0 u1 u2 u3 u4 u6 u7 u8 u9"),
        removal(5, 6, 4, RemoveResult.CURRENT_KEPT, 5, "u0 u1 u2 u3 u4 u5"),        // after
        removal(5, 3, 7, RemoveResult.CURRENT_ENDED, 2, "u0 u1 u2"),                // to the end
        removal(9, 9, 1, RemoveResult.CURRENT_ENDED, 8, "u0 u1 u2 u3 u4 u5 u6 u7 u8"),
        removal(4, 0, 10, RemoveResult.CURRENT_ENDED, -1, ""));                     // all
    for (Object[] c : cases) {
      String where = Arrays.toString(c);
      try (PlaybackQueue q = at((Integer) c[0])) {
        long r = q.revision();
        int from = (Integer) c[1];
        int count = (Integer) c[2];
        assertEquals(c[3], q.removeRange(from, count), where);
        assertEquals(c[4], q.currentIndex(), where);
        assertEquals(c[5], String.join(" ", urls(q)), where);
        assertEquals(r + 1, q.revision(), where + ": one change");
        assertEquals(Collections.singletonList(new QueueChange(QueueChange.Op.REMOVE, from, count,
            0)), q.changesSince(r), where);
        assertEquals(10, q.libraryCount(), where + ": the library keeps its tracks");
      }
    }
  }

  @Test
  void aMoveOfABlockAcrossTheCurrentEntryKeepsItCurrent() {
    try (PlaybackQueue q = at(4)) {
      long current = q.entryIdAt(4);
      long r = q.revision();
      q.moveRange(3, 3, 0);  // u3 u4 u5 to the top: the current entry with them
      assertEquals("u3 u4 u5 u0 u1 u2 u6 u7 u8 u9", String.join(" ", urls(q)));
      assertEquals(1, q.currentIndex());
      assertEquals(current, q.entryIdAt(1), "the same entry, followed");
      assertEquals(Collections.singletonList(new QueueChange(QueueChange.Op.MOVE, 3, 3, 0)),
          q.changesSince(r));
      q.moveRange(6, 4, 0);  // u6 .. u9 over the current entry
      assertEquals(5, q.currentIndex());
      assertEquals(current, q.entryIdAt(5));
      long unmoved = q.revision();
      q.moveRange(2, 3, 2);
      assertEquals(unmoved, q.revision(), "to == from: no change");
      assertThrows(IndexOutOfBoundsException.class, () -> q.moveRange(8, 3, 0));
      assertThrows(IndexOutOfBoundsException.class, () -> q.moveRange(0, 3, 8));
      assertThrows(IndexOutOfBoundsException.class, () -> q.moveRange(-1, 1, 0));
      assertThrows(IllegalArgumentException.class, () -> q.moveRange(0, 0, 1));
      assertThrows(IndexOutOfBoundsException.class, () -> q.removeRange(9, 2));
      assertThrows(IndexOutOfBoundsException.class, () -> q.removeRange(-1, 1));
      assertEquals("count is 0, not 1 or more",
          assertThrows(IllegalArgumentException.class, () -> q.removeRange(0, 0)).getMessage());
      assertEquals(unmoved, q.revision(), "the failures changed nothing");
    }
  }

  /**
   * The lookahead names the positions that track ends would make current: checked
   * against a twin, restored from the queue's session, that plays them out, over random
   * states in every repeat mode and with each kind of sleep.
   */
  @Test
  void theLookaheadIsWhatTrackEndsMakeCurrent() {
    Random r = new Random(3);
    for (int round = 0; round < 60; round++) {
      try (PlaybackQueue q = at(r.nextInt(10))) {
        if (r.nextBoolean()) q.setShuffle(true, r.nextLong());
        if (r.nextInt(3) == 0) q.removeRange(r.nextInt(q.queueCount()), 1);
        if (r.nextInt(4) == 0) q.jump(q.queueCount() - 1);
        q.setRepeat(RepeatMode.values()[r.nextInt(3)]);
        SleepMode sleep = SleepMode.values()[r.nextInt(3)];
        q.setSleepTimer(sleep, 600, 0);
        int max = r.nextInt(14);
        int[] ahead = q.peekAhead(max);
        try (PlaybackQueue twin = new PlaybackQueue()) {
          twin.restoreSessionJson(q.exportSessionJson(0), LIBRARY);
          List<Integer> played = new ArrayList<>();
          while (played.size() < max) {
            Outcome o = twin.onTrackEnded();
            if (o == Outcome.NOTHING || o == Outcome.SLEEP_FIRED) break;  // playback stops
            played.add(twin.currentIndex());
          }
          int[] expected = new int[played.size()];
          for (int i = 0; i < expected.length; i++) expected[i] = played.get(i);
          assertArrayEquals(expected, ahead, "round " + round + ", " + q.status());
        }
      }
    }
    try (PlaybackQueue q = new PlaybackQueue()) {
      assertEquals(0, q.peekAhead(5).length, "nothing current: none");
      assertThrows(IllegalArgumentException.class, () -> q.peekAhead(-1));
    }
    try (PlaybackQueue q = at(9)) {
      assertEquals(0, q.peekAhead(0).length);
      assertEquals(0, q.peekAhead(3).length, "repeat off stops at the end");
      q.setRepeat(RepeatMode.ONE);
      assertArrayEquals(new int[] {9, 9, 9}, q.peekAhead(3));
      q.setRepeat(RepeatMode.ALL);
      assertArrayEquals(new int[] {0, 1}, q.peekAhead(2));
      long rev = q.revision();
      q.peekAhead(8);
      assertEquals(rev, q.revision(), "a read");
    }
  }
}
