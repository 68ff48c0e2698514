package halvern.tenvale.queue;

import static halvern.tenvale.queue.StoreMain.LIBRARY;
import static halvern.tenvale.queue.StoreMain.POSITION;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import halvern.tenvale.queue.StoreOptions.CheckpointMode;
import halvern.tenvale.queue.StoreOptions.SyncMode;
import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.RandomAccessFile;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The session store from Java: what a reopen recovers, in this JVM and after another JVM
 * wrote the file and was killed, what the options do, the lock, and every failure.
 */
class StoreTest {
  static final StoreOptions MANUAL =
      StoreOptions.DEFAULTS.withCheckpointMode(CheckpointMode.MANUAL);

  @TempDir File dir;

  File file() {
    return new File(dir, "queue.pbkstore");
  }

  /** The report of a new store. */
  static StoreReport newStore() {
    return new StoreReport(new long[] {2, 0, 0, 0, 0, 0, 0});
  }

  /** The report of an exact restore that applied {@code records} records. */
  static StoreReport exact(long records) {
    return new StoreReport(new long[] {0, 0, 0, 1, records, 0, 0});
  }

  interface Ending {
    void end(PlaybackQueue q, SessionStore s) throws IOException;
  }

  static Stream<Arguments> endings() {
    return Stream.of(
        Arguments.of("the defaults, the store closed", null, (Ending) (q, s) -> s.close()),
        Arguments.of("no syncs, manual checkpoints, closed with its queue",
            MANUAL.withSyncMode(SyncMode.NONE), (Ending) (q, s) -> q.close()),
        Arguments.of("a sync after each change, a checkpoint from 64 bytes",
            StoreOptions.DEFAULTS.withSyncMode(SyncMode.EACH).withCheckpointMinBytes(64),
            (Ending) (q, s) -> s.close()),
        Arguments.of("a manual checkpoint last, closed with its queue", MANUAL,
            (Ending) (q, s) -> {
              s.checkpoint(POSITION);
              q.close();
            }));
  }

  /**
   * A new store takes the queue as it is; every change after it and the position noted
   * come back in a new queue, exactly, however the store ended.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("endings")
  void aReopenedStoreHoldsTheQueueAndThePositionNoted(String name, StoreOptions options,
      Ending ending) throws IOException {
    String session;
    String state;
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setRate(0.75f);
      String before = q.stateJson();
      SessionStore s = SessionStore.open(q, file(), LIBRARY, options);
      assertEquals(newStore(), s.report());
      assertEquals(0.0, s.resumeTime());
      assertEquals(before, q.stateJson(), "a new store leaves the queue as it is");
      StoreMain.play(q);
      assertTrue(s.notePosition(POSITION));
      session = q.exportSessionJson(POSITION);
      state = q.stateJson();
      ending.end(q, s);
      assertFalse(s.isOpen());
    }
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, options)) {
      assertEquals(StoreReport.Result.EXACT, s.report().getResult());
      assertEquals(0, s.report().getTornBytes());
      assertFalse(s.report().isCorruptionFound());
      assertEquals(POSITION, s.resumeTime());
      assertEquals(session, q.exportSessionJson(s.resumeTime()));
      assertEquals(state, q.stateJson());
    }
  }

  /** A reopened store goes on recording, from the state it recovered. */
  @Test
  void aReopenedStoreRecordsOn() throws IOException {
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      StoreMain.play(q);
      s.notePosition(5.0);
    }
    String session;
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      assertEquals(exact(s.report().getRecordsApplied()), s.report());
      assertTrue(s.report().getRecordsApplied() > 5, s.report().toString());
      q.next();
      q.removeUpNext(0);
      s.notePosition(12.0);
      session = q.exportSessionJson(12.0);
    }
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      assertEquals(12.0, s.resumeTime());
      assertEquals(session, q.exportSessionJson(12.0));
    }
  }

  /** After the store's close the queue works on, and its changes are no longer recorded. */
  @Test
  void aClosedStoreRecordsNothingMore() throws IOException {
    String session;
    try (PlaybackQueue q = new PlaybackQueue()) {
      SessionStore s = SessionStore.open(q, file(), LIBRARY, null);
      StoreMain.play(q);
      s.notePosition(POSITION);
      session = q.exportSessionJson(POSITION);
      s.close();
      q.next();
      q.clearUpNext();
    }
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, null)) {
      assertEquals(session, q.exportSessionJson(s.resumeTime()));
    }
  }

  /**
   * A changed library reconciles the recorded queue as a session restore does, and the
   * store goes on from the reconciled queue: the next open with that library is exact.
   */
  @Test
  void aChangedLibraryIsReconciledAndRecordedSo() throws IOException {
    Track current;
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, null)) {
      StoreMain.play(q);
      s.notePosition(POSITION);
      current = q.trackAt(q.currentIndex());
    }
    List<Track> without = new ArrayList<>(LIBRARY);
    assertTrue(without.remove(current), "the current track is one of the library");
    String session;
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), without, null)) {
      StoreReport r = s.report();
      assertEquals(StoreReport.Result.RECONCILED, r.getResult());
      assertEquals(1, r.getDroppedCount());
      assertEquals(0, r.getAddedCount());
      assertTrue(r.isCountsKnown());
      assertFalse(r.isCurrentKept());
      assertEquals(0.0, s.resumeTime(), "another track is current, from its start");
      session = q.exportSessionJson(0);
    }
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), without, null)) {
      assertEquals(StoreReport.Result.EXACT, s.report().getResult());
      assertEquals(session, q.exportSessionJson(s.resumeTime()));
    }
  }

  static Stream<Arguments> syncModes() {
    return Stream.of(
        Arguments.of(SyncMode.NONE, 1000, 1, 0),
        Arguments.of(SyncMode.EACH, 1000, 1, 1),
        Arguments.of(SyncMode.INTERVAL, 1, 1, 1),
        Arguments.of(SyncMode.INTERVAL, Integer.MAX_VALUE, 1, 0));
  }

  /**
   * The syncs each mode makes: one for the new file in every mode, then one for
   * each change written an interval after the last sync (EACH: every change), and
   * {@link SessionStore#sync()} one whatever the mode. Each position noted is a record.
   */
  @ParameterizedTest(name = "{0} every {1} ms")
  @MethodSource("syncModes")
  void eachSyncModeSyncsAsItSays(SyncMode mode, int intervalMs, int created, int perRecord)
      throws IOException, InterruptedException {
    StoreOptions options = MANUAL.withSyncMode(mode).withSyncIntervalMs(intervalMs);
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, options)) {
      StoreStats fresh = s.stats();
      assertEquals(created, fresh.getSyncs(), fresh.toString());
      assertEquals(1, fresh.getRecordsWritten(), "the first snapshot");
      assertEquals(0, fresh.getLogRecords());
      assertEquals(0, fresh.getLogBytes());
      assertEquals(file().length(), fresh.getFileBytes());
      for (int i = 1; i <= 3; i++) {
        Thread.sleep(20);  // longer than the short interval
        assertTrue(s.notePosition(i));
      }
      StoreStats noted = s.stats();
      assertEquals(created + 3 * perRecord, noted.getSyncs(), noted.toString());
      assertEquals(4, noted.getRecordsWritten());
      assertEquals(3, noted.getLogRecords());
      assertEquals(fresh.getFileBytes() + noted.getLogBytes(), noted.getFileBytes());
      assertEquals(file().length(), noted.getFileBytes());
      assertFalse(noted.isFailed());
      assertEquals(0, noted.getLastErrno());
      s.sync();
      assertEquals(noted.getSyncs() + 1, s.stats().getSyncs());
    }
  }

  /**
   * A manual store's log grows until its checkpoint, which folds it into a new snapshot;
   * an automatic one with a small threshold checkpoints by itself.
   */
  @Test
  void checkpointsFoldTheLogManuallyOrByThemselves() throws IOException {
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      q.setTracks(LIBRARY, 0, 0);
      for (int i = 0; i < 40; i++) s.notePosition(i);
      StoreStats grown = s.stats();
      assertEquals(41, grown.getLogRecords(), "the load's snapshot and the positions noted after it");
      s.checkpoint(3.0);
      StoreStats folded = s.stats();
      assertEquals(0, folded.getLogRecords());
      assertEquals(0, folded.getLogBytes());
      assertTrue(folded.getFileBytes() < grown.getFileBytes(), folded + " after " + grown);
      assertEquals(grown.getRecordsWritten() + 1, folded.getRecordsWritten());
    }
    // The file the checkpoint replaced, kept beside the store for the next one, goes with
    // the close.
    assertFalse(new File(dir, "queue.pbkstore.tmp").exists());
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      assertEquals(exact(0), s.report());
      assertEquals(3.0, s.resumeTime());
    }
    StoreOptions small = StoreOptions.DEFAULTS.withCheckpointMinBytes(64);
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, new File(dir, "auto.pbkstore"), LIBRARY, small)) {
      for (int i = 0; i < 40; i++) s.notePosition(i);
      StoreStats st = s.stats();
      assertTrue(st.getLogRecords() < 40 && st.getRecordsWritten() > 41, st.toString());
    }
  }

  /**
   * The options are values: the defaults are the library's, each {@code with} answers new
   * options and leaves the old ones, and a value out of range is refused.
   */
  @Test
  void optionsAreValuesWithTheLibrarysDefaults() {
    StoreOptions d = StoreOptions.DEFAULTS;
    assertEquals(SyncMode.INTERVAL, d.getSyncMode());
    assertEquals(1000, d.getSyncIntervalMs());
    assertEquals(CheckpointMode.AUTO, d.getCheckpointMode());
    assertEquals(65536, d.getCheckpointMinBytes());
    StoreOptions o = d.withSyncMode(SyncMode.EACH).withSyncIntervalMs(250)
        .withCheckpointMode(CheckpointMode.MANUAL).withCheckpointMinBytes(4096);
    assertEquals("StoreOptions{syncMode=EACH, syncIntervalMs=250, checkpointMode=MANUAL, "
        + "checkpointMinBytes=4096}", o.toString());
    assertEquals(StoreOptions.DEFAULTS, d, "the defaults are as they were");
    StoreOptions same = d.withCheckpointMinBytes(4096).withSyncIntervalMs(250)
        .withCheckpointMode(CheckpointMode.MANUAL).withSyncMode(SyncMode.EACH);
    assertEquals(o, same);
    assertEquals(o.hashCode(), same.hashCode());
    assertFalse(o.equals(same.withSyncIntervalMs(251)));
    assertEquals("sync interval must be above 0: 0",
        assertThrows(IllegalArgumentException.class, () -> d.withSyncIntervalMs(0)).getMessage());
    assertEquals("checkpoint threshold must be above 0: -1",
        assertThrows(IllegalArgumentException.class, () -> d.withCheckpointMinBytes(-1))
            .getMessage());
    assertThrows(NullPointerException.class, () -> d.withSyncMode(null));
    assertThrows(NullPointerException.class, () -> d.withCheckpointMode(null));
  }

  interface Open {
    SessionStore open(PlaybackQueue q, File dir) throws IOException;
  }

  static Arguments failure(String name, Class<? extends Throwable> type, String message,
      Open open) {
    return Arguments.of(name, type, message, open);
  }

  static Stream<Arguments> failures() {
    List<Track> withNull = new ArrayList<>(LIBRARY);
    withNull.add(1, null);
    List<Track> withNul = new ArrayList<>(LIBRARY);
    withNul.set(0, new Track("file:///music/0.m4a", "S\u0000ng", "", null, 1));
    return Stream.of(
        failure("a null queue", NullPointerException.class, "queue is null",
            (q, d) -> SessionStore.open(null, new File(d, "s"), LIBRARY, null)),
        failure("a null file", NullPointerException.class, "file is null",
            (q, d) -> SessionStore.open(q, null, LIBRARY, null)),
        failure("a null library", NullPointerException.class, "library is null",
            (q, d) -> SessionStore.open(q, new File(d, "s"), null, null)),
        failure("a null track", NullPointerException.class, "track 1 is null",
            (q, d) -> SessionStore.open(q, new File(d, "s"), withNull, null)),
        failure("a title holding U+0000", IllegalArgumentException.class,
            "track 0 title holds U+0000 at index 1",
            (q, d) -> SessionStore.open(q, new File(d, "s"), withNul, null)),
        failure("a path holding U+0000, which would name another file",
            IllegalArgumentException.class,
            "file holds U+0000 at index " + new File("s").getAbsolutePath().length(),
            (q, d) -> SessionStore.open(q, new File("s\u0000x"), LIBRARY, null)),
        failure("a file that is not a store", StoreUnreadableException.class, "store unreadable",
            (q, d) -> SessionStore.open(q, garbage(d), LIBRARY, null)),
        failure("a folder", StoreUnreadableException.class, "store unreadable",
            (q, d) -> SessionStore.open(q, d, LIBRARY, null)),
        failure("a file in no folder", IOException.class, "io error: No such file or directory",
            (q, d) -> SessionStore.open(q, new File(d, "none/s"), LIBRARY, null)),
        failure("a file another queue's store holds", StoreLockedException.class, "store locked",
            (q, d) -> {
              try (PlaybackQueue other = new PlaybackQueue();
                  SessionStore held = SessionStore.open(other, new File(d, "s"), LIBRARY, null)) {
                assertTrue(held.isOpen());
                return SessionStore.open(q, new File(d, "s"), LIBRARY, null);
              }
            }),
        failure("a queue that has a store", StoreLockedException.class, "store locked",
            (q, d) -> {
              try (SessionStore first = SessionStore.open(q, new File(d, "first"), LIBRARY, null)) {
                assertTrue(first.isOpen());
                return SessionStore.open(q, new File(d, "second"), LIBRARY, null);
              }
            }),
        failure("a closed queue, before any other check", IllegalStateException.class,
            "PlaybackQueue is closed",
            (q, d) -> {
              PlaybackQueue closed = new PlaybackQueue();
              closed.close();
              return SessionStore.open(closed, null, null, null);
            }));
  }

  static final String NOTES = "these are not the droids\n";

  /** A file of text that no store begins with, in d; its bytes must survive the open. */
  static File garbage(File d) throws IOException {
    File f = new File(d, "notes.txt");
    Files.write(f.toPath(), NOTES.getBytes(StandardCharsets.UTF_8));
    return f;
  }

  /**
   * Each failure throws its exception with its message, and leaves the queue as it was
   * (with its changes unrecorded but by a store it had before) and a file that is not a
   * store untouched.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("failures")
  void anOpenThatFailsThrowsAndChangesNothing(String name, Class<? extends Throwable> type,
      String message, Open open) throws IOException {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracks(LIBRARY, 3, 0);
      String before = q.stateJson();
      Throwable e = assertThrows(type, () -> open.open(q, dir));
      assertEquals(message, e.getMessage());
      assertEquals(before, q.stateJson());
    }
    File notes = new File(dir, "notes.txt");
    if (notes.exists()) {
      assertEquals(NOTES, new String(Files.readAllBytes(notes.toPath()), StandardCharsets.UTF_8));
    }
  }

  interface StoreCall {
    void on(SessionStore s) throws IOException;
  }

  static Stream<Arguments> storeCalls() {
    return Stream.of(
        Arguments.of("notePosition", (StoreCall) s -> s.notePosition(1.0)),
        Arguments.of("sync", (StoreCall) SessionStore::sync),
        Arguments.of("checkpoint", (StoreCall) s -> s.checkpoint(1.0)),
        Arguments.of("stats", (StoreCall) SessionStore::stats));
  }

  /**
   * Every call on a closed store throws IllegalStateException, whether the store or its
   * queue was closed; a close after either does nothing, the report and the resume time
   * are still answered, and the file is free for another store.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("storeCalls")
  void aClosedStoreThrowsIllegalStateExceptionAndClosesHarmlessly(String name, StoreCall call)
      throws IOException {
    PlaybackQueue q = new PlaybackQueue();
    q.setTracks(LIBRARY, 1, 0);
    SessionStore byItself = SessionStore.open(q, file(), LIBRARY, null);
    byItself.close();
    byItself.close();
    assertFalse(byItself.isOpen());
    assertEquals("SessionStore is closed",
        assertThrows(IllegalStateException.class, () -> call.on(byItself)).getMessage());
    assertEquals(newStore(), byItself.report());

    SessionStore withQueue = SessionStore.open(q, file(), LIBRARY, null);
    assertTrue(withQueue.isOpen());
    q.close();
    assertFalse(withQueue.isOpen());
    assertEquals("SessionStore is closed: its PlaybackQueue is closed",
        assertThrows(IllegalStateException.class, () -> call.on(withQueue)).getMessage());
    withQueue.close();
    withQueue.close();
    assertEquals(StoreReport.Result.EXACT, withQueue.report().getResult());

    try (PlaybackQueue again = new PlaybackQueue();
        SessionStore s = SessionStore.open(again, file(), LIBRARY, null)) {
      assertEquals(StoreReport.Result.EXACT, s.report().getResult());
    }
  }

  /**
   * A tail torn off a record is cut, and the state is whole; a record damaged in the
   * middle of the log ends the state before it, and the damaged file is kept beside the
   * store as it was.
   */
  @Test
  void aTornTailIsCutAndADamagedRecordIsSetAside() throws IOException {
    long[] ends = new long[4];  // the file's end after the load and after each position
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      q.setTracks(LIBRARY, 1, 0);
      ends[0] = s.stats().getFileBytes();
      for (int i = 1; i <= 3; i++) {
        s.notePosition(10.0 * i);
        ends[i] = s.stats().getFileBytes();
      }
    }
    byte[] whole = Files.readAllBytes(file().toPath());
    assertEquals(ends[3], whole.length);

    byte[] torn = Arrays.copyOf(whole, whole.length + 3);
    Arrays.fill(torn, whole.length, torn.length, (byte) 0x5a);
    Files.write(file().toPath(), torn);
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      assertEquals(new StoreReport(new long[] {0, 0, 0, 1, 4, 3, 0}), s.report());
      assertEquals(30.0, s.resumeTime());
    }
    assertArrayEquals(whole, Files.readAllBytes(file().toPath()), "the tail was cut");

    byte[] damaged = whole.clone();
    int at = (int) (ends[1] + (ends[2] - ends[1]) / 2);  // inside the second position's record
    damaged[at] ^= 0x01;
    Files.write(file().toPath(), damaged);
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL)) {
      assertEquals(new StoreReport(new long[] {0, 0, 0, 1, 2, ends[3] - ends[1], 1}),
          s.report());
      assertEquals(10.0, s.resumeTime(), "the state before the damaged record");
      assertEquals(ends[1], s.stats().getFileBytes());
    }
    File aside = new File(dir, "queue.pbkstore.corrupt");
    assertArrayEquals(damaged, Files.readAllBytes(aside.toPath()), "the damaged file, kept");
    try (RandomAccessFile f = new RandomAccessFile(file(), "r")) {
      assertEquals(ends[1], f.length(), "the store ends at the last good record");
    }
  }

  /**
   * Store calls on one thread and queue calls on another never interleave inside the
   * library: every record of both comes back whole, and the reopen is exact.
   */
  @Test
  @Timeout(60)
  void storeCallsAndQueueCallsOnTwoThreadsRecordWhole() throws Exception {
    String session;
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, null)) {
      q.setTracks(LIBRARY, 0, 0);
      AtomicReference<Throwable> failed = new AtomicReference<>();
      Thread editor = new Thread(() -> {
        try {
          for (int i = 0; i < 3000; i++) {
            if (i % 50 == 0) q.clearUpNext();
            q.addToQueue(LIBRARY.get(i % LIBRARY.size()));
            q.playNext(LIBRARY.get((i + 3) % LIBRARY.size()));
            q.moveUpNext(0, 1);
            q.next();
          }
        } catch (Throwable t) {
          failed.set(t);
        }
      });
      editor.start();
      for (int i = 0; editor.isAlive(); i++) {
        s.notePosition(i % 300);
        if (i % 500 == 0) s.stats();
      }
      editor.join();
      assertEquals(null, failed.get(), "the editor's calls");
      s.notePosition(7.0);
      assertFalse(s.stats().isFailed());
      session = q.exportSessionJson(7.0);
    }
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore s = SessionStore.open(q, file(), LIBRARY, null)) {
      assertEquals(0, s.report().getTornBytes());
      assertFalse(s.report().isCorruptionFound());
      assertEquals(7.0, s.resumeTime());
      assertEquals(session, q.exportSessionJson(7.0));
    }
  }

  /**
   * A store written by another JVM: while that JVM holds it open, an open here finds it
   * locked and changes nothing; once that JVM is killed (no close, no sync) or has closed
   * the store, the open here recovers its queue and position exactly.
   */
  @ParameterizedTest(name = "the other JVM {0}")
  @ValueSource(strings = {"is killed", "closes the store"})
  @Timeout(120)
  void aStoreOfAnotherJvmIsLockedWhileHeldAndRecoveredAfter(String end)
      throws IOException, InterruptedException, URISyntaxException {
    Process child = startStoreMain(file());
    List<String> out = new ArrayList<>();
    try {
      BufferedReader lines = new BufferedReader(
          new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8));
      String session = readUntil(lines, out, "session ");
      assertEquals("held", lines.readLine());
      try (PlaybackQueue q = new PlaybackQueue()) {
        q.setTracks(LIBRARY, 4, 0);
        String before = q.stateJson();
        IOException e = assertThrows(StoreLockedException.class,
            () -> SessionStore.open(q, file(), LIBRARY, null));
        assertEquals("store locked", e.getMessage());
        assertEquals(before, q.stateJson());
      }
      if (end.equals("is killed")) {
        // SIGKILL: the store is neither synced nor closed. The kill closes the streams too,
        // so the output checked is what came before it.
        child.destroyForcibly();
        child.waitFor();
      } else {
        child.getOutputStream().close();
        assertEquals("", readUntil(lines, out, "closed"), "the other JVM closed the store");
        for (String line; (line = lines.readLine()) != null; ) out.add(line);
        assertEquals(0, child.waitFor());
      }
      assertFalse(String.join("\n", out).contains("WARNING"), String.join("\n", out));
      try (PlaybackQueue q = new PlaybackQueue();
          SessionStore s = SessionStore.open(q, file(), LIBRARY, null)) {
        assertEquals(StoreReport.Result.EXACT, s.report().getResult());
        assertEquals(0, s.report().getTornBytes());
        assertEquals(POSITION, s.resumeTime());
        assertEquals(session, q.exportSessionJson(s.resumeTime()));
      }
    } finally {
      child.destroyForcibly();
    }
  }

  /**
   * A store file deleted under the open store (as clearing the app's data does) is written
   * anew at the next sync, and the stats count it; a folder deleted with the file leaves
   * nowhere to write, so the store fails, says why, and its close throws.
   */
  @Test
  void aFileDeletedUnderneathIsWrittenAnewOrTheCloseThrows() throws IOException {
    try (PlaybackQueue q = new PlaybackQueue()) {
      SessionStore s = SessionStore.open(q, file(), LIBRARY, MANUAL);
      q.setTracks(LIBRARY, 2, 0);
      assertTrue(s.notePosition(12.5));
      String session = q.exportSessionJson(12.5);
      assertTrue(file().delete());
      s.sync();
      StoreStats st = s.stats();
      assertEquals(1, st.getRewrites(), st.toString());
      assertEquals(1, st.getCheckpoints());
      assertFalse(st.isFailed());
      assertEquals(StoreStats.Failure.NONE, st.getFailure());
      s.close();
      try (PlaybackQueue again = new PlaybackQueue();
          SessionStore reopened = SessionStore.open(again, file(), LIBRARY, MANUAL)) {
        assertEquals(12.5, reopened.resumeTime());
        assertEquals(session, again.exportSessionJson(12.5));
      }

      File folder = new File(dir, "gone");
      assertTrue(folder.mkdir());
      File inFolder = new File(folder, "queue.pbkstore");
      SessionStore doomed = SessionStore.open(q, inFolder, LIBRARY, MANUAL);
      assertTrue(inFolder.delete());
      assertTrue(folder.delete());
      IOException e = assertThrows(IOException.class, doomed::sync);
      assertEquals("io error: No such file or directory", e.getMessage());
      StoreStats failed = doomed.stats();
      assertTrue(failed.isFailed(), failed.toString());
      assertEquals(StoreStats.Failure.MOVED, failed.getFailure());
      assertFalse(doomed.notePosition(3.0), "a failed store records nothing");
      e = assertThrows(IOException.class, doomed::close);
      assertEquals("io error: No such file or directory", e.getMessage());
      assertFalse(doomed.isOpen(), "the store is closed all the same");
    }
  }

  /** StoreMain on {@code file} in a new JVM with this one's class path and natives. */
  static Process startStoreMain(File file) throws IOException, URISyntaxException {
    List<String> command = new ArrayList<>();
    command.add(new File(System.getProperty("java.home"), "bin/java").getPath());
    command.add("-Xcheck:jni");
    command.add("-Djava.library.path=" + LoadingTest.LIB);
    command.add("-cp");
    command.add(LoadingTest.codeSource(PlaybackQueue.class) + File.pathSeparator
        + LoadingTest.codeSource(StoreMain.class));
    command.add(StoreMain.class.getName());
    command.add(file.getPath());
    // The environment goes on to the child: a sanitizer's preloaded runtime with it.
    return new ProcessBuilder(command).redirectErrorStream(true).start();
  }

  /**
   * Reads lines into out until one starts with prefix, and answers the rest of it; fails
   * when the output ends first.
   */
  static String readUntil(BufferedReader lines, List<String> out, String prefix)
      throws IOException {
    for (String line; (line = lines.readLine()) != null; ) {
      if (line.startsWith(prefix)) return line.substring(prefix.length());
      out.add(line);
    }
    throw new AssertionError("no line \"" + prefix + "...\" from the other JVM:\n"
        + String.join("\n", out));
  }
}
