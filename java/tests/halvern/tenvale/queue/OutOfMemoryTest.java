package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Running out of memory in the library or the glue throws OutOfMemoryError, and the
 * queue works on afterwards. The allocations fail through the preloaded shim, which a
 * sanitizer build has not: there these cases are skipped.
 */
class OutOfMemoryTest {
  static final String TRACKS = "[{\"streamURL\":\"u0\"},{\"streamURL\":\"u1\"}]";

  @BeforeAll
  static void shim() {
    assumeTrue(FailingAlloc.available(), "no allocator shim in this JVM");
  }

  static Stream<Arguments> failures() {
    return Stream.of(
        Arguments.of("creating a queue", FailingAlloc.CORE,
            (ErrorsTest.Call) q -> new PlaybackQueue()),
        Arguments.of("the library growing its track list", FailingAlloc.CORE | FailingAlloc.REALLOC_ONLY,
            (ErrorsTest.Call) q -> q.setTracksJson(TRACKS, 0, 0)),
        Arguments.of("the glue copying a text in", FailingAlloc.GLUE,
            (ErrorsTest.Call) q -> q.setTracksJson(TRACKS, 0, 0)),
        Arguments.of("writing the snapshot", FailingAlloc.CORE | FailingAlloc.YYJSON,
            (ErrorsTest.Call) PlaybackQueue::stateJson),
        Arguments.of("writing the resume record", FailingAlloc.CORE | FailingAlloc.YYJSON,
            (ErrorsTest.Call) q -> q.exportResumeJson(1.0)),
        Arguments.of("the glue setting up a typed load", FailingAlloc.GLUE,
            (ErrorsTest.Call) q -> q.setTracks(TypedTracksTest.MIXED, 0, 0)),
        Arguments.of("the library storing typed tracks", FailingAlloc.CORE,
            (ErrorsTest.Call) q -> q.setTracks(TypedTracksTest.MIXED, 0, 0)),
        Arguments.of("the library storing a typed add", FailingAlloc.CORE,
            (ErrorsTest.Call) q -> q.addToQueue(TypedTracksTest.MIXED.get(0))),
        Arguments.of("writing the status", FailingAlloc.CORE,
            (ErrorsTest.Call) PlaybackQueue::statusJson),
        Arguments.of("writing the session", FailingAlloc.CORE | FailingAlloc.YYJSON,
            (ErrorsTest.Call) q -> q.exportSessionJson(1.0)));
  }

  /** A call made with one of its allocations failing. */
  static final class Attempt<T> {
    /** The call's answer; null when it threw OutOfMemoryError. */
    final T answer;
    /** Whether the call made the allocation that was to fail. */
    final boolean reached;

    Attempt(T answer, boolean reached) {
      this.answer = answer;
      this.reached = reached;
    }
  }

  /**
   * Runs {@code call} with only the k-th allocation (from 1) of the glue, yyjson and the
   * library failing; an OutOfMemoryError it throws must say "out of memory".
   */
  static <T> Attempt<T> failingAllocation(long k, Supplier<T> call) {
    T answer = null;
    long attempts;
    try {
      assertTrue(FailingAlloc.failAt(FailingAlloc.CORE | FailingAlloc.YYJSON
          | FailingAlloc.GLUE, k) > 0, "the shim found the objects");
      try {
        answer = call.get();
      } catch (OutOfMemoryError e) {
        assertEquals("out of memory", e.getMessage(), "allocation " + k);
      }
    } finally {
      attempts = FailingAlloc.attempts();
      FailingAlloc.fail(0);
    }
    return new Attempt<>(answer, attempts >= k);
  }

  static Stream<Arguments> sessionRestores() {
    return Stream.of(
        Arguments.of("restoreSessionJson", (SessionRestoreTest.Restore) (q, s, l) ->
            q.restoreSessionJson(s, TypedTracksTest.json(l))),
        Arguments.of("restoreSession",
            (SessionRestoreTest.Restore) PlaybackQueue::restoreSession));
  }

  /**
   * A restore of a session of a shuffled and edited queue, with each of its allocations
   * failing in turn (the glue's, yyjson's and the library's): every failure is an
   * OutOfMemoryError and leaves the queue as it was, and the same restore then is exact.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("sessionRestores")
  void everyAllocationFailureOfASessionRestoreIsOutOfMemoryErrorAndChangesNothing(String name,
      SessionRestoreTest.Restore restore) {
    String session;
    String expected;
    try (PlaybackQueue saved = SessionRestoreTest.edited()) {
      session = saved.exportSessionJson(12.0);
      expected = saved.stateJson();
    }
    long k = 1;
    for (;; k++) {
      try (PlaybackQueue q = new PlaybackQueue()) {
        q.setTracksJson(TRACKS, 1, 0);
        q.setRepeat(RepeatMode.ONE);
        String before = q.stateJson();
        String beforeSession = q.exportSessionJson(0);
        Attempt<SessionRestore> a =
            failingAllocation(k, () -> restore.into(q, session, SessionRestoreTest.LIBRARY));
        if (!a.reached) {
          assertTrue(a.answer != null && a.answer.isExact(), "no allocation failed: " + a.answer);
          assertEquals(expected, q.stateJson());
          break;
        }
        assertEquals(null, a.answer, "allocation " + k + " failed but the restore succeeded");
        assertEquals(before, q.stateJson(), "allocation " + k + " changed the queue");
        assertEquals(beforeSession, q.exportSessionJson(0), "allocation " + k);
        assertTrue(restore.into(q, session, SessionRestoreTest.LIBRARY).isExact(),
            "the retry after allocation " + k);
        assertEquals(expected, q.stateJson(), "the retry after allocation " + k);
      }
    }
    assertTrue(k > 5, "the restore allocated only " + (k - 1) + " times");
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("failures")
  void outOfMemoryThrowsOutOfMemoryError(String name, int mask, ErrorsTest.Call call) {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(TRACKS, 1, 0);
      String before = q.stateJson();
      OutOfMemoryError e;
      try {
        assertTrue(FailingAlloc.fail(mask) > 0, "the shim found the objects");
        e = assertThrows(OutOfMemoryError.class, () -> call.on(q));
      } finally {
        FailingAlloc.fail(0);
      }
      assertEquals("out of memory", e.getMessage());
      assertEquals(before, q.stateJson(), "the queue works on, unchanged");
    }
  }

  /**
   * A restore of a good record and library, with each of its allocations failing in
   * turn (the glue's, yyjson's and the library's): every failure is an OutOfMemoryError,
   * never the IllegalArgumentException of a bad record, and the same restore then works.
   */
  @Test
  void everyAllocationFailureOfARestoreIsOutOfMemoryError() {
    String record = "{\"lastTrackURL\":\"u1\",\"lastTrackTime\":7.5,\"repeatMode\":2}";
    long k = 1;
    for (;; k++) {
      try (PlaybackQueue q = new PlaybackQueue()) {
        Attempt<RestoreResult> a = failingAllocation(k, () -> q.restoreResumeJson(record, TRACKS));
        if (!a.reached) {
          assertEquals(RestoreResult.restoredAt(7.5), a.answer, "no allocation failed");
          break;
        }
        assertEquals(null, a.answer, "allocation " + k + " failed but the restore succeeded");
        assertEquals(RestoreResult.restoredAt(7.5), q.restoreResumeJson(record, TRACKS),
            "the retry after allocation " + k);
      }
    }
    assertTrue(k > 5, "the restore allocated only " + (k - 1) + " times");
  }

  @Test
  void switchingShuffleOffThatRunsOutOfMemoryThrowsOutOfMemoryError() {
    // Sixteen tracks fill the first capacities; with one up-next track replaced by a new
    // one the library order outgrows both its URL index and the play order's array, so
    // switching shuffle off must allocate.
    StringBuilder tracks = new StringBuilder("[");
    for (int i = 0; i < 16; i++) {
      tracks.append(i > 0 ? "," : "").append("{\"streamURL\":\"f").append(i).append("\"}");
    }
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(tracks.append("]").toString(), 5, 0);
      q.removeUpNext(0);
      q.addToQueueJson("{\"streamURL\":\"f16\"}");
      String before = q.stateJson();
      OutOfMemoryError e;
      try {
        assertTrue(FailingAlloc.fail(FailingAlloc.CORE) > 0, "the shim found the objects");
        e = assertThrows(OutOfMemoryError.class, () -> q.setShuffle(false, 0));
      } finally {
        FailingAlloc.fail(0);
      }
      assertEquals("out of memory", e.getMessage());
      assertEquals(before, q.stateJson(), "a failed switch changes nothing");
      q.setShuffle(false, 0);
      assertTrue(q.stateJson().contains("\"queueCount\":17,"), "the retry switches off");
    }
  }

  static SessionStore openStore(PlaybackQueue q, File file) {
    try {
      return SessionStore.open(q, file, StoreMain.LIBRARY, null);
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }

  /**
   * An open of a store, with each of its allocations failing in turn (the glue's, yyjson's
   * and the library's), of a file that holds a session and of a new file: every failure
   * is an OutOfMemoryError that leaves the queue as it was and the file free, as it was
   * (a new one empty), and the same open then gives what it gives with no failure.
   */
  @ParameterizedTest(name = "a file that holds a session: {0}")
  @ValueSource(booleans = {true, false})
  void everyAllocationFailureOfAStoreOpenIsOutOfMemoryErrorAndChangesNothing(boolean recorded,
      @TempDir File dir) throws IOException {
    File file = new File(dir, "queue.pbkstore");
    String session = "";
    if (recorded) {
      try (PlaybackQueue q = new PlaybackQueue(); SessionStore s = openStore(q, file)) {
        StoreMain.play(q);
        s.notePosition(StoreMain.POSITION);
        session = q.exportSessionJson(StoreMain.POSITION);
      }
    }
    byte[] bytes = recorded ? Files.readAllBytes(file.toPath()) : new byte[0];
    StoreReport.Result result = recorded ? StoreReport.Result.EXACT : StoreReport.Result.NEW;
    long k = 1;
    for (;; k++) {
      try (PlaybackQueue q = new PlaybackQueue()) {
        q.setRate(0.5f);
        String before = q.stateJson();
        Attempt<SessionStore> a = failingAllocation(k, () -> openStore(q, file));
        if (!a.reached) {
          assertTrue(a.answer != null && a.answer.report().getResult() == result,
              "no allocation failed: " + (a.answer != null ? a.answer.report() : null));
          a.answer.close();
          break;
        }
        assertEquals(null, a.answer, "allocation " + k + " failed but the open succeeded");
        assertEquals(before, q.stateJson(), "allocation " + k + " changed the queue");
        if (file.exists()) {
          assertArrayEquals(bytes, Files.readAllBytes(file.toPath()), "allocation " + k);
        }
        try (SessionStore retry = openStore(q, file)) {
          assertEquals(result, retry.report().getResult(), "the retry after allocation " + k);
          if (recorded) assertEquals(session, q.exportSessionJson(retry.resumeTime()));
        }
        if (!recorded) assertTrue(file.delete());
      }
    }
    assertTrue(k > 5, "the open allocated only " + (k - 1) + " times");
  }
}
