package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * setShuffleModeEnabled has Media3's meaning: the mode it already has changes nothing,
 * while setShuffle keeps the C call's, which rebuilds the play order every time.
 */
class ShuffleModeTest {
  /** A queue of the library with up-next edits: a track played next, one moved. */
  static PlaybackQueue edited() {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracksJson(ThreadsTest.library(10), 2, 0);
    q.playNextJson("{\"streamURL\":\"guest\"}");
    q.moveUpNext(0, 3);
    return q;
  }

  @Test
  void theModeItHasChangesNothing() {
    try (PlaybackQueue q = edited()) {
      List<QueueUpdate> told = new ArrayList<>();
      q.addListener((queue, u) -> told.add(u));
      String state = q.stateJson();
      List<QueueRow> rows = q.rows(0, 20);
      long revision = q.revision();
      assertFalse(q.setShuffleModeEnabled(false, 5), "off already");
      assertEquals(state, q.stateJson(), "the up-next edits stay");
      assertEquals(rows, q.rows(0, 20), "the same entries, with their ids");
      assertEquals(revision, q.revision());
      assertTrue(told.isEmpty(), "no listener told");

      assertTrue(q.setShuffleModeEnabled(true, 5));
      assertTrue(q.status().isShuffled);
      assertEquals(1, told.size());
      assertEquals(QueueChange.Op.RESET, told.get(0).changes.get(0).op);
      List<QueueRow> shuffled = q.rows(0, 20);
      assertFalse(q.setShuffleModeEnabled(true, 6), "on already: not shuffled again");
      assertEquals(shuffled, q.rows(0, 20));
      assertTrue(q.setShuffleModeEnabled(false, 0));
      assertFalse(q.status().isShuffled);
      assertEquals(2, told.size());
    }
  }

  @Test
  void aSwitchIsTheCallsSwitch() {
    try (PlaybackQueue byMode = edited(); PlaybackQueue byCall = edited()) {
      byMode.setShuffleModeEnabled(true, -99);
      byCall.setShuffle(true, -99);
      assertEquals(byCall.stateJson(), byMode.stateJson(), "the same seeded order");
    }
  }

  @Test
  void setShuffleKeepsTheCallsRebuild() {
    try (PlaybackQueue q = edited()) {
      List<QueueRow> before = q.rows(0, 20);
      long revision = q.revision();
      q.setShuffle(false, 0);
      List<QueueRow> after = q.rows(0, 20);
      assertNotEquals(q.libraryTracks(0, 20), tracksOf(before), "the edits were there");
      assertEquals(q.libraryTracks(0, 20), tracksOf(after), "the redundant switch undoes them");
      for (QueueRow b : before) {
        for (QueueRow a : after) assertNotEquals(b.entryId, a.entryId, "every id is new");
      }
      assertEquals(revision + 1, q.revision());
    }
  }

  static List<Track> tracksOf(List<QueueRow> rows) {
    List<Track> tracks = new ArrayList<>();
    for (QueueRow r : rows) tracks.add(r.track);
    return tracks;
  }
}
