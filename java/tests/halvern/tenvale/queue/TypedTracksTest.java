package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.jupiter.api.Test;

/** Tracks as objects: a typed load and typed adds give what the JSON forms give. */
class TypedTracksTest {
  /** What the JSON forms are handed for the same tracks (empty texts left out). */
  static String json(Track t) {
    StringBuilder b = new StringBuilder("{\"streamURL\":\"").append(esc(t.streamUrl()))
        .append("\",\"title\":\"").append(esc(t.title())).append("\",\"artist\":\"")
        .append(esc(t.artist())).append('"');
    if (t.artworkUrl() != null) b.append(",\"artworkURL\":\"").append(esc(t.artworkUrl())).append('"');
    return b.append(",\"duration\":").append(t.duration()).append('}').toString();
  }

  static String json(List<Track> tracks) {
    List<String> parts = new ArrayList<>();
    for (Track t : tracks) parts.add(json(t));
    return "[" + String.join(",", parts) + "]";
  }

  static String esc(String s) {
    return s.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
  }

  static final List<Track> MIXED = Arrays.asList(
      new Track("u0", "Zero \uD83C\uDFB5\uD83C\uDFB6", "A \"q\" \\ b", "https://a.invalid/0.jpg", 180.5),
      new Track("", "skipped: no stream URL", "x", null, 1.0),
      new Track("u1", null, null, "", Double.NaN),
      new Track("u2", "line\nbreak", "\u00e9t\u00e9", null, -3.0),
      new Track("u1", "u1 again", "", null, Double.POSITIVE_INFINITY),
      new Track("u3", "\u4e2d\u6587", "", "https://a.invalid/3.jpg", 1e-300));

  @Test
  void typedLoadWritesTheSnapshotOfTheJsonLoad() {
    int[][] cases = {{0, 0}, {3, 0}, {-1, 0}, {99, 0}, {2, 1}, {0, 1}};
    for (int[] k : cases) {
      try (PlaybackQueue typed = new PlaybackQueue(); PlaybackQueue byJson = new PlaybackQueue()) {
        typed.setShuffle(k[1] == 1, 0);
        byJson.setShuffle(k[1] == 1, 0);
        typed.setTracks(MIXED, k[0], -42L);
        byJson.setTracksJson(json(MIXED), k[0], -42L);
        assertEquals(byJson.stateJson(), typed.stateJson(), "start " + k[0] + " shuffle " + k[1]);
        assertEquals(byJson.tracks(0, 10), typed.tracks(0, 10));
      }
    }
  }

  @Test
  void typedAddsAddWhatTheJsonAddsAdd() {
    Track[] adds = {new Track("u2", "known", "", null, 5), new Track("new", "", "", "a", 0)};
    for (int start : new int[] {-1, 0}) {
      for (Track t : adds) {
        try (PlaybackQueue typed = new PlaybackQueue(); PlaybackQueue byJson = new PlaybackQueue()) {
          if (start >= 0) {
            typed.setTracks(MIXED, start, 0);
            byJson.setTracksJson(json(MIXED), start, 0);
          }
          assertEquals(byJson.playNextJson(json(t)), typed.playNext(t));
          assertEquals(byJson.addToQueueJson(json(t)), typed.addToQueue(t));
          assertEquals(byJson.stateJson(), typed.stateJson());
        }
      }
    }
    try (PlaybackQueue q = new PlaybackQueue()) {
      assertTrue(q.addToQueue(MIXED.get(0)), "nothing was current: the track is started");
      assertFalse(q.playNext(MIXED.get(2)));
      IllegalArgumentException e = assertThrows(InvalidTracksException.class,
          () -> q.playNext(new Track("", "t", "a", null, 0)));
      assertEquals("missing streamURL", e.getMessage());
    }
  }

  @Test
  void textsThatNoUtf8CanSayAreRefusedWithTheirPlace() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracks(MIXED, 0, 0);
      String before = q.stateJson();
      List<Track> bad = new ArrayList<>(MIXED);
      bad.set(3, new Track("u9", "lone \uD800 surrogate", "", null, 0));
      IllegalArgumentException e =
          assertThrows(InvalidUtf8Exception.class, () -> q.setTracks(bad, 0, 0));
      assertEquals("track 3 title holds an unpaired surrogate at index 5", e.getMessage());
      e = assertThrows(InvalidUtf8Exception.class,
          () -> q.addToQueue(new Track("u\u0000x", "", "", null, 0)));
      assertEquals("track 0 streamUrl holds U+0000 at index 1", e.getMessage());
      assertThrows(NullPointerException.class, () -> q.setTracks(null, 0, 0));
      NullPointerException npe = assertThrows(NullPointerException.class,
          () -> q.setTracks(Arrays.asList(MIXED.get(0), null), 0, 0));
      assertEquals("track 1 is null", npe.getMessage());
      assertThrows(NullPointerException.class, () -> q.playNext(null));
      assertEquals(before, q.stateJson(), "a refused call changed nothing");
      q.setTracks(Collections.<Track>emptyList(), 0, 0);
      assertEquals(0, q.queueCount());
    }
  }
}
