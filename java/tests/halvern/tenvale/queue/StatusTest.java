package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.math.BigDecimal;
import java.util.Map;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * The typed status is the status text, member for member, after every call of seeded
 * random sequences; and an update carries the same status.
 */
class StatusTest {
  static final int STEPS = 600;

  /** Checks status() against statusJson(), both read now, member for member. */
  static void assertStatusIsTheText(PlaybackQueue q, String where) {
    QueueStatus s = q.status();
    Map<String, Object> t = JsonText.object(q.statusJson());
    assertEquals(num(t, "currentIndex"), s.currentIndex, where + ": currentIndex");
    assertEquals(num(t, "queueCount"), s.queueCount, where + ": queueCount");
    assertEquals(num(t, "upNextCount"), s.upNextCount, where + ": upNextCount");
    assertEquals(num(t, "repeatMode"), s.repeatMode.code(), where + ": repeatMode");
    assertEquals(t.get("isShuffled"), s.isShuffled, where + ": isShuffled");
    assertEquals(((BigDecimal) t.get("playbackRate")).floatValue(), s.playbackRate,
        where + ": playbackRate");
    assertEquals(num(t, "sleepMode"), s.sleepMode.code(), where + ": sleepMode");
    assertEquals(t.get("hasNext"), s.hasNext, where + ": hasNext");
    assertEquals(t.get("hasPrevious"), s.hasPrevious, where + ": hasPrevious");
    assertEquals(num(t, "revision"), s.revision, where + ": revision");
    assertEquals(num(t, "libraryCount"), s.libraryCount, where + ": libraryCount");
    Object id = t.get("entryId");
    assertEquals(id == null ? 0L : ((BigDecimal) id).longValueExact(), s.entryId,
        where + ": entryId");
    @SuppressWarnings("unchecked")
    Map<String, Object> track = (Map<String, Object>) t.get("currentTrack");
    if (track == null) {
      assertNull(s.currentTrack, where + ": currentTrack");
    } else {
      assertEquals(new Track((String) track.get("streamURL"), (String) track.get("title"),
          (String) track.get("artist"), (String) track.get("artworkURL"),
          ((BigDecimal) track.get("duration")).doubleValue()), s.currentTrack,
          where + ": currentTrack");
      assertEquals(q.entryIdAt(s.currentIndex), s.entryId, where + ": the current row's id");
    }
    assertEquals(13, t.size(), where + ": the text has a member that QueueStatus lacks");
  }

  static long num(Map<String, Object> t, String key) {
    return ((BigDecimal) t.get(key)).longValueExact();
  }

  /** One call of any kind, chosen by r, that may be rejected. */
  static void randomCall(PlaybackQueue q, Random r) {
    try {
      switch (r.nextInt(14)) {
        case 0: q.setTracks(RowsTest.FIVE, r.nextInt(7) - 1, r.nextLong()); break;
        case 1: q.next(); break;
        case 2: q.onTrackEnded(); break;
        case 3: q.previous(r.nextInt(6)); break;
        case 4: q.jump(r.nextInt(8) - 1); break;
        case 5: q.setRepeat(RepeatMode.values()[r.nextInt(3)]); break;
        case 6: q.setShuffle(r.nextBoolean(), r.nextLong()); break;
        case 7: q.addToQueue(new Track("a" + r.nextInt(4), "Added \uD83C\uDFB5", "", null, 1.5)); break;
        case 8: q.playNext(RowsTest.FIVE.get(r.nextInt(5))); break;
        case 9: q.removeUpNext(r.nextInt(4)); break;
        case 10: q.moveUpNext(r.nextInt(4), r.nextInt(4)); break;
        case 11: q.clearUpNext(); break;
        case 12: q.setRate(0.25f + r.nextInt(9) * 0.25f); break;
        default:
          q.setSleepTimer(SleepMode.values()[r.nextInt(3)], r.nextInt(3), 1000);
          q.checkSleepTimer(1000 + r.nextInt(4));
          break;
      }
    } catch (IllegalArgumentException rejected) {
      // A rejected call changes nothing; the status must still be the text.
    }
  }

  @Test
  void theTypedStatusIsTheStatusTextAfterEveryCall() {
    for (long seed = 1; seed <= 4; seed++) {
      Random r = new Random(seed);
      try (PlaybackQueue q = new PlaybackQueue()) {
        assertStatusIsTheText(q, "a new queue");
        for (int step = 0; step < STEPS; step++) {
          randomCall(q, r);
          assertStatusIsTheText(q, "seed " + seed + " step " + step);
          assertEquals(q.status(), q.update(q.revision()).status, "an update's status");
        }
      }
    }
  }
}
