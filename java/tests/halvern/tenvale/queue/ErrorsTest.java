package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Every way a call fails: which exception, with which message, and what it leaves. */
class ErrorsTest {
  static final String TRACKS =
      "[{\"streamURL\":\"u0\"},{\"streamURL\":\"u1\"},{\"streamURL\":\"u2\"}]";
  /** A record with the settings of a fresh queue, so that applying it changes nothing. */
  static final String PLAIN_RECORD =
      "{\"lastTrackURL\":\"u1\",\"lastTrackTime\":5.0,\"repeatMode\":0,"
          + "\"isShuffled\":false,\"playbackRate\":1.0}";

  /** The session of a queue that holds TRACKS from its second track, made afresh. */
  static String session() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(TRACKS, 1, 0);
      return q.exportSessionJson(5.0);
    }
  }

  /** A session text of a format version later than any this library reads. */
  static String laterSession() {
    return session().replace("\"version\":1,", "\"version\":2,");
  }

  interface Call {
    void on(PlaybackQueue q);
  }

  static Arguments call(String name, Call call, String message) {
    return Arguments.of(name, call, message);
  }

  /**
   * The exception class of a rejection with the library's message: the binding's subclass
   * of IllegalArgumentException for the failures a caller acts on, that class itself for
   * the rest.
   */
  static Class<? extends IllegalArgumentException> classOf(String message) {
    switch (message) {
      case "invalid session json":
        return InvalidSessionException.class;
      case "unsupported session version":
        return UnsupportedSessionVersionException.class;
      case "invalid tracks json":
      case "tracks json must be array":
      case "invalid track json":
      case "missing streamURL":
        return InvalidTracksException.class;
      default:
        return IllegalArgumentException.class;
    }
  }

  static Arguments rejection(String name, Call call, String message) {
    return rejection(name, call, message, classOf(message));
  }

  static Arguments rejection(String name, Call call, String message,
      Class<? extends IllegalArgumentException> type) {
    return Arguments.of(name, call, message, type);
  }

  /** Rejected inputs, the message each must carry, none of them changing the queue. */
  static Stream<Arguments> rejections() {
    return Stream.of(
        rejection("load of text that is not JSON", q -> q.setTracksJson("[1,", 0, 0),
            "invalid tracks json"),
        rejection("load of an empty text", q -> q.setTracksJson("", 0, 0), "invalid tracks json"),
        rejection("load of an object", q -> q.setTracksJson("{}", 0, 0), "tracks json must be array"),
        rejection("play next of text that is not JSON", q -> q.playNextJson("not json"),
            "invalid track json"),
        rejection("add of a track without a stream URL", q -> q.addToQueueJson("{\"title\":\"t\"}"),
            "missing streamURL"),
        rejection("play next of an array", q -> q.playNextJson("[]"), "missing streamURL"),
        rejection("jump past the end", q -> q.jump(3), "jump index out of range"),
        rejection("jump to -1", q -> q.jump(-1), "jump index out of range"),
        rejection("remove past the up-next", q -> q.removeUpNext(2), "no up-next track at that offset"),
        rejection("remove at -1", q -> q.removeUpNext(-1), "no up-next track at that offset"),
        rejection("move past the up-next", q -> q.moveUpNext(0, 2), "up-next offset out of range"),
        rejection("timed sleep of 0 s", q -> q.setSleepTimer(SleepMode.TIMED, 0, 1000),
            "a timed sleep needs a duration above 0"),
        rejection("restore of a record that is an array", q -> q.restoreResumeJson("[]", TRACKS),
            "invalid resume record or tracks json"),
        rejection("restore of a record that is not JSON", q -> q.restoreResumeJson("{", TRACKS),
            "invalid resume record or tracks json"),
        rejection("restore against a library that is an object",
            q -> q.restoreResumeJson(PLAIN_RECORD, "{}"), "invalid resume record or tracks json",
            InvalidTracksException.class),
        rejection("session restore of a text that is not JSON", q -> q.restoreSessionJson("{", TRACKS),
            "invalid session json"),
        rejection("session restore of a resume record",
            q -> q.restoreSessionJson(PLAIN_RECORD, TRACKS), "invalid session json"),
        rejection("session restore of a session whose current entry is out of range",
            q -> q.restoreSessionJson(session().replace("\"current\":1,", "\"current\":99,"),
                TRACKS), "invalid session json"),
        rejection("session restore of a later version", q -> q.restoreSessionJson(laterSession(),
            TRACKS), "unsupported session version"),
        rejection("session restore against a library that is not JSON",
            q -> q.restoreSessionJson(session(), "[{"), "invalid tracks json"),
        rejection("session restore against a library that is an object",
            q -> q.restoreSessionJson(session(), "{}"), "tracks json must be array"),
        rejection("typed session restore of a text that is not a session",
            q -> q.restoreSession("[]", TypedTracksTest.MIXED), "invalid session json"),
        rejection("typed session restore of a later version",
            q -> q.restoreSession(laterSession(), TypedTracksTest.MIXED),
            "unsupported session version"));
  }

  /**
   * Before each case a failing jump leaves its message in this thread's buffer, and a
   * failing load a different one: a case must report its own message, never that stale
   * one.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("rejections")
  void rejectedInputThrowsIllegalArgumentWithItsMessage(String name, Call call, String message,
      Class<? extends IllegalArgumentException> type) {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(TRACKS, 0, 0);
      for (String stale : new String[] {"[", "{}"}) {
        assertThrows(IllegalArgumentException.class, () -> q.setTracksJson(stale, 0, 0));
        String before = q.stateJson();
        String session = q.exportSessionJson(1.0);
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> call.on(q));
        assertEquals(message, e.getMessage());
        assertEquals(type, e.getClass(), "the failure's own class");
        assertEquals(before, q.stateJson(), "the rejected call changed nothing");
        assertEquals(session, q.exportSessionJson(1.0), "nor anything the session holds");
      }
    }
  }

  /** Every argument that can be null, with the call given it. */
  static Stream<Arguments> nullArguments() {
    return Stream.of(
        call("setTracksJson", q -> q.setTracksJson(null, 0, 0), "tracksJson is null"),
        call("playNextJson", q -> q.playNextJson(null), "trackJson is null"),
        call("addToQueueJson", q -> q.addToQueueJson(null), "trackJson is null"),
        call("restoreResumeJson record", q -> q.restoreResumeJson(null, TRACKS),
            "resumeJson is null"),
        // A record that would switch repeat on: the null library must stop the call
        // before the record's settings are applied.
        call("restoreResumeJson library",
            q -> q.restoreResumeJson("{\"repeatMode\":1,\"lastTrackURL\":\"u1\"}", null),
            "libraryTracksJson is null"),
        call("setRepeat", q -> q.setRepeat(null), "mode is null"),
        call("setSleepTimer", q -> q.setSleepTimer(null, 60, 0), "mode is null"),
        call("restoreSessionJson session", q -> q.restoreSessionJson(null, TRACKS),
            "sessionJson is null"),
        call("restoreSessionJson library", q -> q.restoreSessionJson(session(), null),
            "libraryTracksJson is null"),
        call("restoreSession session", q -> q.restoreSession(null, TypedTracksTest.MIXED),
            "sessionJson is null"),
        call("restoreSession library", q -> q.restoreSession(session(), null),
            "library is null"),
        call("restoreSession track",
            q -> q.restoreSession(session(), Arrays.asList(TypedTracksTest.MIXED.get(0), null)),
            "track 1 is null"),
        call("setTracks", q -> q.setTracks(null, 0, 0), "tracks is null"),
        call("playNext", q -> q.playNext(null), "track is null"),
        call("addToQueue", q -> q.addToQueue(null), "track is null"),
        call("addListener", q -> q.addListener(null), "listener is null"));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("nullArguments")
  void nullArgumentThrowsBeforeReachingTheLibrary(String name, Call call, String message) {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(TRACKS, 1, 0);
      String before = q.stateJson();
      NullPointerException e = assertThrows(NullPointerException.class, () -> call.on(q));
      assertEquals(message, e.getMessage());
      assertEquals(before, q.stateJson());
    }
  }

  /** Closed comes first: a closed queue throws IllegalStateException even for null. */
  @ParameterizedTest(name = "{0}")
  @MethodSource("nullArguments")
  void nullArgumentOnAClosedQueueThrowsIllegalState(String name, Call call, String unused) {
    PlaybackQueue q = new PlaybackQueue();
    q.close();
    IllegalStateException e = assertThrows(IllegalStateException.class, () -> call.on(q));
    assertEquals("PlaybackQueue is closed", e.getMessage());
    assertEquals(QueueClosedException.class, e.getClass());
  }

  /** Each method of a queue, called with arguments that would work on an open queue. */
  static Stream<Arguments> everyMethod() {
    return Stream.of(
        call("setTracksJson", q -> q.setTracksJson(TRACKS, 0, 0), null),
        call("next", PlaybackQueue::next, null),
        call("onTrackEnded", PlaybackQueue::onTrackEnded, null),
        call("previous", q -> q.previous(1.0), null),
        call("jump", q -> q.jump(0), null),
        call("setRepeat", q -> q.setRepeat(RepeatMode.ALL), null),
        call("cycleRepeat", PlaybackQueue::cycleRepeat, null),
        call("setShuffle", q -> q.setShuffle(true, 7), null),
        call("playNextJson", q -> q.playNextJson("{\"streamURL\":\"x\"}"), null),
        call("addToQueueJson", q -> q.addToQueueJson("{\"streamURL\":\"x\"}"), null),
        call("removeUpNext", q -> q.removeUpNext(0), null),
        call("moveUpNext", q -> q.moveUpNext(0, 1), null),
        call("clearUpNext", PlaybackQueue::clearUpNext, null),
        call("setRate", q -> q.setRate(1.5f), null),
        call("setSleepTimer", q -> q.setSleepTimer(SleepMode.END_OF_TRACK, 0, 0), null),
        call("checkSleepTimer", q -> q.checkSleepTimer(0), null),
        call("stateJson", PlaybackQueue::stateJson, null),
        call("exportResumeJson", q -> q.exportResumeJson(3.0), null),
        call("restoreResumeJson", q -> q.restoreResumeJson(PLAIN_RECORD, TRACKS), null),
        call("currentIndex", PlaybackQueue::currentIndex, null),
        call("queueCount", PlaybackQueue::queueCount, null),
        call("libraryCount", PlaybackQueue::libraryCount, null),
        call("revision", PlaybackQueue::revision, null),
        call("trackAt", q -> q.trackAt(0), null),
        call("entryIdAt", q -> q.entryIdAt(0), null),
        call("tracks", q -> q.tracks(0, 2), null),
        call("libraryTracks", q -> q.libraryTracks(0, 2), null),
        call("changesSince", q -> q.changesSince(1), null),
        call("statusJson", PlaybackQueue::statusJson, null),
        call("queueWindowJson", q -> q.queueWindowJson(0, 2), null),
        call("setTracks", q -> q.setTracks(TypedTracksTest.MIXED, 0, 0), null),
        call("playNext", q -> q.playNext(TypedTracksTest.MIXED.get(0)), null),
        call("addToQueue", q -> q.addToQueue(TypedTracksTest.MIXED.get(0)), null),
        call("exportSessionJson", q -> q.exportSessionJson(3.0), null),
        call("restoreSessionJson", q -> q.restoreSessionJson(session(), TRACKS), null),
        call("restoreSession", q -> q.restoreSession(session(), TypedTracksTest.MIXED), null),
        call("setShuffleModeEnabled", q -> q.setShuffleModeEnabled(true, 7), null),
        call("status", PlaybackQueue::status, null),
        call("update", q -> q.update(1), null),
        call("rows", q -> q.rows(0, 2), null),
        call("addListener", q -> q.addListener((queue, u) -> { }), null));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("everyMethod")
  void everyMethodWorksOpenAndThrowsIllegalStateAfterClose(String name, Call call, String unused) {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracksJson(TRACKS, 0, 0);
    call.on(q);
    q.close();
    IllegalStateException e = assertThrows(IllegalStateException.class, () -> call.on(q));
    assertEquals("PlaybackQueue is closed", e.getMessage());
    assertEquals(QueueClosedException.class, e.getClass());
    q.close();  // a second close is harmless
    assertThrows(IllegalStateException.class, () -> call.on(q));
  }

  @Test
  void closeTwiceReleasesOnce() {
    long before = PlaybackQueue.nativeReleases();
    PlaybackQueue q = new PlaybackQueue();
    q.close();
    q.close();
    assertEquals(before + 1, PlaybackQueue.nativeReleases());
  }

  /** Answers that are data come back as values: nothing here throws. */
  @Test
  void dataAnswersAreReturnValues() {
    try (PlaybackQueue q = new PlaybackQueue()) {
      assertEquals(Outcome.NOTHING, q.next(), "no current track");
      assertEquals(-1, q.checkSleepTimer(0), "no timed sleep");
      assertEquals(RestoreResult.nothingToResume(),
          q.restoreResumeJson("{\"lastTrackURL\":\"absent\",\"repeatMode\":2}", TRACKS));
      assertEquals(RepeatMode.OFF, q.cycleRepeat(), "the record's repeat one was applied");
      assertEquals(0.5f, q.setRate(Float.NaN));
      q.setTracksJson(TRACKS, 2, 0);
      assertEquals(Outcome.NOTHING, q.next(), "at the end of the play order");
      assertEquals(Outcome.REPLAY, q.previous(3.5));
      q.setSleepTimer(SleepMode.TIMED, 10, 100);
      assertEquals(4, q.checkSleepTimer(106));
      assertEquals(0, q.checkSleepTimer(110));
      q.setSleepTimer(SleepMode.END_OF_TRACK, 0, 0);
      assertEquals(Outcome.SLEEP_FIRED, q.onTrackEnded());
      assertEquals(RestoreResult.restoredAt(5.0), q.restoreResumeJson(PLAIN_RECORD, TRACKS));
    }
  }
}
