package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A session exported from one queue and restored into another: exact against the same
 * library, reconciled against a changed one, through the JSON and the typed library.
 */
class SessionRestoreTest {
  /** Titles outside the Basic Multilingual Plane (4-byte UTF-8) and artwork URLs. */
  static final List<Track> LIBRARY = Arrays.asList(
      new Track("file:///m/0.m4a", "Zero \uD83C\uDFB5", "Ann", "https://a.invalid/0.jpg", 180.5),
      new Track("file:///m/1.m4a", "One \uD83D\uDE00\uD83C\uDFB6", "Bo \u00e9", null, 201),
      new Track("file:///m/2.m4a", "Two", "Cy \uD834\uDD1E", "https://a.invalid/2.png", 99.25),
      new Track("file:///m/3.m4a", "Three", "Di", null, 0),
      new Track("file:///m/4.m4a", "Four \u4e2d\u6587", "Ed", "https://a.invalid/4.jpg", 240),
      new Track("file:///m/5.m4a", "Five", "Fi", null, 12.5),
      new Track("file:///m/6.m4a", "Six", "Gu", null, 305));

  static final Track GUEST =
      new Track("file:///guest/g.m4a", "Guest \uD83C\uDF89", "Pale", "https://a.invalid/g.jpg", 205);

  /** The two forms of a restore, given the session and the library as a list. */
  interface Restore {
    SessionRestore into(PlaybackQueue q, String session, List<Track> library);
  }

  static Stream<Arguments> forms() {
    return Stream.of(
        Arguments.of("restoreSessionJson",
            (Restore) (q, s, l) -> q.restoreSessionJson(s, TypedTracksTest.json(l))),
        Arguments.of("restoreSession", (Restore) PlaybackQueue::restoreSession));
  }

  /** A queue after a shuffle and edits of every kind, with all its settings changed. */
  static PlaybackQueue edited() {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracks(LIBRARY, 2, 0);
    q.setShuffle(true, -7L);
    q.playNext(GUEST);
    q.addToQueueJson("{\"streamURL\":\"file:///encore/e.m4a\",\"title\":\"Encore \uD83D\uDD25\","
        + "\"artworkURL\":\"https://a.invalid/e.jpg\",\"duration\":61}");
    q.moveUpNext(2, 0);
    q.removeUpNext(3);
    q.next();
    q.setRepeat(RepeatMode.ALL);
    q.setRate(1.25f);
    q.setSleepTimer(SleepMode.TIMED, 1800, 1766400000L);
    return q;
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("forms")
  void aSessionRestoredAgainstTheSameLibraryIsTheQueueExported(String name, Restore restore) {
    try (PlaybackQueue saved = edited(); PlaybackQueue restored = new PlaybackQueue()) {
      String session = saved.exportSessionJson(93.25);
      SessionRestore r = restore.into(restored, session, LIBRARY);
      assertTrue(r.isExact(), r.toString());
      assertEquals(SessionRestore.fromReport(SessionRestore.EXACT, 0, 0, 1, 93.25), r);
      assertEquals(saved.stateJson(), restored.stateJson());
      assertEquals(saved.exportResumeJson(93.25), restored.exportResumeJson(93.25));
      assertEquals(session, restored.exportSessionJson(93.25));
      assertEquals(saved.tracks(0, 20), restored.tracks(0, 20), "the rows, texts and all");
      assertEquals(saved.libraryTracks(0, 20), restored.libraryTracks(0, 20));
      assertEquals(saved.checkSleepTimer(1766400600L), restored.checkSleepTimer(1766400600L));
      // The same further calls give the same answers.
      for (PlaybackQueue q : new PlaybackQueue[] {saved, restored}) {
        q.setShuffle(false, 0);
        q.onTrackEnded();
      }
      assertEquals(saved.stateJson(), restored.stateJson(), "after shuffle off and an end");
    }
  }

  /** An end-of-track sleep stays armed across a restore and fires at the same track's end. */
  @Test
  void anEndOfTrackSleepStaysArmed() {
    try (PlaybackQueue saved = edited(); PlaybackQueue restored = new PlaybackQueue()) {
      saved.setSleepTimer(SleepMode.END_OF_TRACK, 0, 0);
      assertTrue(restored.restoreSessionJson(saved.exportSessionJson(12), TypedTracksTest.json(LIBRARY))
          .isExact());
      assertEquals(saved.stateJson(), restored.stateJson());
      assertEquals(Outcome.SLEEP_FIRED, saved.onTrackEnded());
      assertEquals(Outcome.SLEEP_FIRED, restored.onTrackEnded());
      assertEquals(saved.stateJson(), restored.stateJson(), "after the sleep fired");
    }
  }

  /** A restore into a queue that holds other tracks and settings replaces all of them. */
  @Test
  void aRestoreReplacesWhatTheQueueHeld() {
    try (PlaybackQueue saved = edited(); PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(ErrorsTest.TRACKS, 1, 0);
      q.setRepeat(RepeatMode.ONE);
      q.setSleepTimer(SleepMode.END_OF_TRACK, 0, 0);
      long revision = q.revision();
      assertTrue(q.restoreSessionJson(saved.exportSessionJson(0), TypedTracksTest.json(LIBRARY))
          .isExact());
      assertEquals(saved.stateJson(), q.stateJson());
      assertEquals(Arrays.asList(new QueueChange(QueueChange.Op.RESET, 0, q.queueCount(), 0)),
          q.changesSince(revision), "the rows read as a reset");
    }
  }

  static List<Track> without(List<Track> tracks, int index) {
    List<Track> out = new ArrayList<>(tracks);
    out.remove(index);
    return out;
  }

  static List<Track> with(List<Track> tracks, Track added) {
    List<Track> out = new ArrayList<>(tracks);
    out.add(added);
    return out;
  }

  static final Track NEW = new Track("file:///m/new.m4a", "New \uD83C\uDF1F", "Ho", null, 77);

  interface QueueSetup {
    void on(PlaybackQueue q);
  }

  /**
   * A queue, the library handed back to the restore, and what the restore must report:
   * dropped, added, whether the current track was kept and the resume position; each
   * through both forms.
   */
  static Stream<Arguments> reconciled() {
    Stream<Arguments> cases = Stream.of(
        Arguments.of("edited and shuffled, one deleted and one added",
            (QueueSetup) q -> {
              q.setTracks(LIBRARY, 2, 0);
              q.setShuffle(true, 11);
              q.playNext(GUEST);
            },
            with(without(LIBRARY, 5), NEW), 1, 1, true, 30.0),
        Arguments.of("the current track deleted",
            (QueueSetup) q -> {
              q.setTracks(LIBRARY, 2, 0);
              q.removeUpNext(0);
            },
            without(LIBRARY, 2), 1, 0, false, 0.0),
        Arguments.of("two added, none deleted, shuffled",
            (QueueSetup) q -> {
              q.setTracks(LIBRARY, 4, 0);
              q.setShuffle(true, 3);
            },
            with(with(LIBRARY, NEW), GUEST), 0, 2, true, 30.0),
        Arguments.of("the whole library deleted: nothing current",
            (QueueSetup) q -> {
              q.setTracks(LIBRARY, 2, 0);
              q.removeUpNext(0);
            },
            new ArrayList<Track>(), LIBRARY.size() - 1, 0, false, 0.0),
        Arguments.of("in library order, unedited: no counts",
            (QueueSetup) q -> q.setTracks(LIBRARY, 3, 0),
            with(without(LIBRARY, 0), NEW), -1, -1, true, 30.0));
    return cases.flatMap(c -> forms().map(f -> {
      Object[] a = c.get();
      return Arguments.of(a[0] + ", " + f.get()[0], f.get()[1], a[1], a[2], a[3], a[4], a[5],
          a[6]);
    }));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("reconciled")
  void aChangedLibraryReconcilesAndReportsWhatChanged(String name, Restore restore,
      QueueSetup setup, List<Track> library, int dropped, int added, boolean kept,
      double resumeAt) {
    try (PlaybackQueue saved = new PlaybackQueue(); PlaybackQueue q = new PlaybackQueue()) {
      setup.on(saved);
      String session = saved.exportSessionJson(30.0);
      String current = saved.trackAt(saved.currentIndex()).streamUrl();
      SessionRestore r = restore.into(q, session, library);
      assertFalse(r.isExact(), r.toString());
      assertEquals(SessionRestore.fromReport(SessionRestore.RECONCILED, dropped, added,
          kept ? 1 : 0, resumeAt), r);
      assertEquals(dropped >= 0, r.countsKnown());
      List<String> rows = urls(q.tracks(0, 100));
      if (r.countsKnown()) {
        List<String> gone = urls(LIBRARY);
        gone.removeAll(urls(library));
        for (String u : urls(saved.tracks(0, 100))) {
          assertEquals(!gone.contains(u), rows.contains(u), u + " is kept unless deleted");
        }
        List<String> fresh = urls(library);
        fresh.removeAll(urls(LIBRARY));
        assertTrue(rows.containsAll(fresh), "the new tracks joined the play order");
        assertEquals(saved.queueCount() - dropped + added, rows.size());
      } else {
        assertEquals(library, q.tracks(0, 100), "the play order is the new library");
      }
      assertEquals(kept, q.currentIndex() >= 0 && rows.get(q.currentIndex()).equals(current),
          "the saved current track is current");
      assertEquals(rows.isEmpty(), q.currentIndex() < 0, "a track is current unless none is left");
      assertEquals(r, restore.into(q, session, library), "a restore is reproducible");
    }
  }

  static List<String> urls(List<Track> tracks) {
    List<String> out = new ArrayList<>();
    for (Track t : tracks) out.add(t.streamUrl());
    return out;
  }

  /** The restore's result codes are pbk.h's. */
  @Test
  void theResultCodesAreTheHeaders() throws IOException {
    Map<String, Integer> codes = CodesTest.headerCodes();
    assertEquals(codes.get("PBK_SESSION_EXACT"), Integer.valueOf(SessionRestore.EXACT));
    assertEquals(codes.get("PBK_SESSION_RECONCILED"), Integer.valueOf(SessionRestore.RECONCILED));
  }

  @Test
  void theAnswerIsAValue() {
    SessionRestore exact = SessionRestore.fromReport(SessionRestore.EXACT, 0, 0, 1, 4.5);
    SessionRestore[] others = {
      SessionRestore.fromReport(SessionRestore.RECONCILED, 0, 0, 1, 4.5),
      SessionRestore.fromReport(SessionRestore.EXACT, 0, 0, 1, 4.0),
      SessionRestore.fromReport(SessionRestore.RECONCILED, 1, 0, 1, 4.5),
      SessionRestore.fromReport(SessionRestore.RECONCILED, 0, 1, 1, 4.5),
      SessionRestore.fromReport(SessionRestore.RECONCILED, 0, 0, 0, 4.5),
    };
    assertEquals(exact, SessionRestore.fromReport(SessionRestore.EXACT, 0, 0, 1, 4.5));
    assertEquals(exact.hashCode(),
        SessionRestore.fromReport(SessionRestore.EXACT, 0, 0, 1, 4.5).hashCode());
    for (SessionRestore o : others) assertNotEquals(exact, o, o.toString());
    assertEquals("exact, resume at 4.5 s", exact.toString());
    assertEquals("reconciled (2 dropped, 1 added, current dropped), resume at 0.0 s",
        SessionRestore.fromReport(SessionRestore.RECONCILED, 2, 1, 0, 0).toString());
    assertEquals("reconciled (counts unknown, current kept), resume at 3.0 s",
        SessionRestore.fromReport(SessionRestore.RECONCILED, -1, -1, 1, 3).toString());
  }
}
