package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;

/** The queue read row by row: counts, tracks, pages, stable entry ids and the revision. */
class RowsTest {
  /** Five tracks: an emoji and escapes in the texts, artwork on some, real durations. */
  static final List<Track> FIVE = Arrays.asList(
      new Track("u0", "Zero \uD83C\uDFB5", "A \"quoted\"", "https://a.invalid/0.jpg", 180.5),
      new Track("u1", "One", "", null, 0.0),
      new Track("u2", "Zw\u00f6lf", "B\\slash", "", 61.0),
      new Track("u3", "", "C", null, 1e-300),
      new Track("u4", "Four", "D", "https://a.invalid/4.jpg", 240.0));

  static String json(List<Track> tracks) {
    StringBuilder b = new StringBuilder("[");
    for (Track t : tracks) {
      if (b.length() > 1) b.append(',');
      b.append("{\"streamURL\":\"").append(t.streamUrl()).append("\",\"title\":\"")
          .append(t.title()).append("\",\"artist\":\"")
          .append(t.artist().replace("\\", "\\\\").replace("\"", "\\\""))
          .append('"');
      if (t.artworkUrl() != null) b.append(",\"artworkURL\":\"").append(t.artworkUrl()).append('"');
      b.append(",\"duration\":").append(t.duration()).append('}');
    }
    return b.append(']').toString();
  }

  /** An empty artwork URL loads as none, as the loader reads it. */
  static Track asLoaded(Track t) {
    String art = t.artworkUrl() != null && t.artworkUrl().isEmpty() ? null : t.artworkUrl();
    return new Track(t.streamUrl(), t.title(), t.artist(), art, t.duration());
  }

  @Test
  void rowsAreTheTracksOfThePlayOrder() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      assertEquals(0, q.queueCount());
      assertEquals(-1, q.currentIndex());
      q.setTracksJson(json(FIVE), 2, 0);
      assertEquals(5, q.queueCount());
      assertEquals(5, q.libraryCount());
      assertEquals(2, q.currentIndex());
      List<Track> want = new ArrayList<>();
      for (Track t : FIVE) want.add(asLoaded(t));
      for (int i = 0; i < 5; i++) assertEquals(want.get(i), q.trackAt(i), "row " + i);
      assertEquals(want, q.tracks(0, 5));
      assertEquals(want, q.libraryTracks(0, 100));
    }
  }

  @Test
  void aPageEndsWhereThePlayOrderEnds() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(json(FIVE), 0, 0);
      int[][] pages = {{0, 0, 0}, {3, 10, 2}, {4, 1, 1}, {5, 3, 0}, {7, 3, 0},
          {0, Integer.MAX_VALUE, 5}, {Integer.MAX_VALUE, Integer.MAX_VALUE, 0}};
      for (int[] p : pages) {
        List<Track> page = q.tracks(p[0], p[1]);
        assertEquals(p[2], page.size(), "tracks(" + p[0] + ", " + p[1] + ")");
        for (int i = 0; i < page.size(); i++) assertEquals(q.trackAt(p[0] + i), page.get(i));
      }
      assertThrows(IndexOutOfBoundsException.class, () -> q.tracks(-1, 2));
      assertThrows(IllegalArgumentException.class, () -> q.tracks(0, -1));
      for (int bad : new int[] {-1, 5, Integer.MAX_VALUE, Integer.MIN_VALUE}) {
        assertThrows(IndexOutOfBoundsException.class, () -> q.trackAt(bad));
        assertThrows(IndexOutOfBoundsException.class, () -> q.entryIdAt(bad));
      }
    }
  }

  @Test
  void entryIdsStayWithTheirEntries() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(json(FIVE), 1, 0);
      long[] before = new long[5];
      Set<Long> seen = new HashSet<>();
      for (int i = 0; i < 5; i++) {
        before[i] = q.entryIdAt(i);
        assertNotEquals(0L, before[i]);
        assertTrue(seen.add(before[i]), "ids are unique");
      }
      // A play-next of a URL already queued inserts a second entry of that URL after the
      // current one: every entry keeps its id, the new one gets a new id.
      q.playNextJson("{\"streamURL\":\"u0\"}");
      assertEquals("u0", q.trackAt(2).streamUrl());
      long added = q.entryIdAt(2);
      assertTrue(seen.add(added), "the new entry's id is new");
      assertEquals(before[0], q.entryIdAt(0));
      assertEquals(before[1], q.entryIdAt(1));
      for (int i = 2; i < 5; i++) assertEquals(before[i], q.entryIdAt(i + 1));
      q.moveUpNext(0, 3);
      assertEquals(added, q.entryIdAt(5));
      q.removeUpNext(0);
      assertEquals(before[3], q.entryIdAt(2));
    }
  }

  /** The rows a list view shows, kept up to date with changesSince only. */
  static List<Long> applied(List<Long> shown, List<QueueChange> changes, PlaybackQueue q) {
    List<Long> rows = new ArrayList<>(shown);
    for (QueueChange c : changes) {
      switch (c.op()) {
        case INSERT:
          for (int i = 0; i < c.count(); i++) rows.add(c.at() + i, -1L);  // bound below
          break;
        case REMOVE:
          rows.subList(c.at(), c.at() + c.count()).clear();
          break;
        case MOVE:
          rows.add(c.to(), rows.remove(c.at()));
          break;
        default:
          rows.clear();
          for (int i = 0; i < c.count(); i++) rows.add(-1L);
      }
    }
    // A new or reset row is bound to what the queue now holds at its position.
    for (int i = 0; i < rows.size(); i++) {
      if (rows.get(i) == -1L) rows.set(i, q.entryIdAt(i));
    }
    return rows;
  }

  static List<Long> ids(PlaybackQueue q) {
    List<Long> out = new ArrayList<>();
    for (int i = 0; i < q.queueCount(); i++) out.add(q.entryIdAt(i));
    return out;
  }

  @Test
  void aListKeptByTheChangesShowsTheRowsOfNow() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(json(FIVE), 1, 0);
      long seen = q.revision();
      List<Long> shown = ids(q);
      assertEquals(Collections.<QueueChange>emptyList(), q.changesSince(seen));
      q.playNextJson("{\"streamURL\":\"x\"}");
      q.addToQueueJson("{\"streamURL\":\"y\"}");
      q.moveUpNext(0, 2);
      q.removeUpNext(1);
      q.next();
      List<QueueChange> changes = q.changesSince(seen);
      assertEquals(4, changes.size(), changes.toString());
      assertEquals(new QueueChange(QueueChange.Op.INSERT, 2, 1, 0), changes.get(0));
      assertEquals(ids(q), applied(shown, changes, q));
      seen = q.revision();
      shown = ids(q);
      q.setShuffle(true, 3);
      changes = q.changesSince(seen);
      assertEquals(Collections.singletonList(
          new QueueChange(QueueChange.Op.RESET, 0, q.queueCount(), 0)), changes);
      assertEquals(ids(q), applied(shown, changes, q));
      assertEquals(QueueChange.Op.RESET, q.changesSince(q.revision() + 5).get(0).op(),
          "a revision the queue never had");
    }
  }

  @Test
  void statusAndWindowAreTheSnapshotsParts() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(json(FIVE), 1, 0);
      String state = q.stateJson();
      String head = state.substring(0, state.lastIndexOf(",\"queue\":["));
      assertEquals(head + ",\"revision\":" + q.revision() + ",\"libraryCount\":5,\"entryId\":"
          + q.entryIdAt(1) + "}", q.statusJson());
      String window = q.queueWindowJson(3, 10);
      assertTrue(window.startsWith("[{\"streamURL\":\"u3\""), window);
      assertTrue(window.endsWith(",\"entryId\":" + q.entryIdAt(4) + "}]"), window);
      assertEquals("[]", q.queueWindowJson(5, 1));
    }
  }

  @Test
  void theRevisionMovesWithWhatTheSnapshotShows() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(json(FIVE), 0, 0);
      long r = q.revision();
      q.stateJson();
      q.trackAt(0);
      q.tracks(0, 5);
      assertEquals(r, q.revision(), "reads change nothing");
      assertThrows(IllegalArgumentException.class, () -> q.jump(9));
      assertEquals(r, q.revision(), "a rejected call changes nothing");
      q.next();
      assertNotEquals(r, q.revision());
      r = q.revision();
      q.setRate(1.0f);
      assertEquals(r, q.revision(), "the rate it already had");
      q.setRate(1.5f);
      assertNotEquals(r, q.revision());
    }
  }

  @Test
  void rowsArePagesOfTracksWithTheirIds() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(json(FIVE), 1, 0);
      q.playNextJson("{\"streamURL\":\"u0\"}");
      int[][] pages = {{0, 6}, {2, 3}, {5, 9}, {6, 1}, {0, 0}, {3, Integer.MAX_VALUE}};
      for (int[] p : pages) {
        List<QueueRow> want = new ArrayList<>();
        for (int i = p[0]; i < Math.min(6, p[0] + (long) p[1]); i++) {
          want.add(new QueueRow(q.entryIdAt(i), q.trackAt(i)));
        }
        List<QueueRow> rows = q.rows(p[0], p[1]);
        assertEquals(want, rows, "rows(" + p[0] + ", " + p[1] + ")");
        List<Track> tracks = new ArrayList<>();
        for (QueueRow r : rows) tracks.add(r.track);
        assertEquals(q.tracks(p[0], p[1]), tracks);
      }
      assertThrows(IndexOutOfBoundsException.class, () -> q.rows(-1, 2));
      assertThrows(IllegalArgumentException.class, () -> q.rows(0, -1));
    }
  }

  @Test
  void anUpdateIsTheEditsTheCountAndTheStatusOfOneMoment() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(json(FIVE), 1, 0);
      long seen = q.revision();
      List<Long> shown = ids(q);
      QueueUpdate none = q.update(seen);
      assertEquals(Collections.<QueueChange>emptyList(), none.changes, "nothing since");
      assertEquals(seen, none.revision);
      q.playNextJson("{\"streamURL\":\"x\"}");
      q.addToQueueJson("{\"streamURL\":\"y\"}");
      q.moveUpNext(0, 2);
      q.removeUpNext(1);
      q.next();
      QueueUpdate u = q.update(seen);
      assertEquals(seen, u.sinceRevision);
      assertEquals(q.revision(), u.revision);
      assertEquals(q.changesSince(seen), u.changes);
      assertEquals(q.queueCount(), u.rowCount);
      assertEquals(q.status(), u.status);
      assertEquals(ids(q), applied(shown, u.changes, q));
      assertThrows(UnsupportedOperationException.class, () -> u.changes.clear());
      assertEquals(u, q.update(seen), "a value: the same update read again");
      QueueUpdate start = q.update(0);
      assertEquals(Collections.singletonList(
          new QueueChange(QueueChange.Op.RESET, 0, q.queueCount(), 0)), start.changes,
          "update(0) is how a list starts");
    }
  }
}
