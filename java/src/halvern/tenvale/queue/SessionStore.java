package halvern.tenvale.queue;

import java.io.File;
import java.io.IOException;
import java.util.List;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * The session of a {@link PlaybackQueue} kept in one file by the native library, which
 * records every change of the queue before the call that made it returns, so that a
 * process kill at any moment loses no call that returned. The file holds a snapshot of
 * the session (the text of {@link PlaybackQueue#exportSessionJson}) and a log of small
 * checksummed records behind it, one a change and one a position noted; checkpoints fold
 * the log into a new snapshot. What reaches the disk itself, against a power cut, is the
 * {@link StoreOptions.SyncMode}'s choice.
 *
 * <p>{@link #open} attaches a store to a queue: from then on every call of the queue that
 * changes it is recorded by the library itself, with nothing to do for the app but
 * {@link #notePosition} (on pause, on seek, and every few seconds while playing). A queue
 * has one store at a time, and a file one open store: the file is locked ({@code flock})
 * against every other open, in this process and in any other, until the store is closed.
 *
 * <p>Calls on a store are serialised with the calls on its queue: each takes the queue's
 * lock, as the queue's own calls do, so a store may be used from any thread, a call on it
 * waits for a running queue call, and the other way round. {@link #close()} closes the
 * store and leaves the queue open; {@link PlaybackQueue#close()} closes the queue and its
 * store with it, and the store's calls then throw {@link IllegalStateException}. A store
 * that is never closed stays attached, recording, until its queue is closed or collected.
 *
 * <p>Failures are exceptions, as the queue's are:
 *
 * <ul>
 *   <li>{@link IOException}: what the file says or the system answered, with the library's
 *       message: "store locked" (another open store holds the file, or the queue already
 *       has a store), "store unreadable" (not a store, a damaged header, a later format,
 *       or a recorded session the restore refuses; the file is left as it was), or
 *       "io error: " and the system's text of the call that failed;
 *   <li>{@link NullPointerException}: a {@code null} argument, before anything reaches the
 *       library;
 *   <li>{@link IllegalArgumentException}: a track text that cannot reach the library as
 *       the text it is, or that the library refuses ("track text too long");
 *   <li>{@link OutOfMemoryError}: the library or this binding ran out of memory;
 *   <li>{@link IllegalStateException}: a call on a closed store, or on a store whose queue
 *       was closed, and an open on a closed queue.
 * </ul>
 */
public final class SessionStore implements AutoCloseable {
  private final PlaybackQueue queue;
  private final StoreReport report;
  private final double resumeTime;

  /** The native store; 0 once closed. Guarded by {@code queue}'s lock. */
  private long store;

  private SessionStore(PlaybackQueue queue, long store, StoreReport report, double resumeTime) {
    this.queue = queue;
    this.store = store;
    this.report = report;
    this.resumeTime = resumeTime;
  }

  /**
   * Opens or creates the store file and attaches it to {@code queue}.
   *
   * <ul>
   *   <li>A file that holds a session: the queue is rebuilt, all or nothing, from the
   *       latest state the file recorded and {@code library}, by the rules of
   *       {@link PlaybackQueue#restoreSession}: exactly when the library holds the stream
   *       URLs it held, in the same order, else reconciled by stream URL.
   *       {@link #resumeTime()} is the position last noted in the current entry.
   *   <li>No file, an empty one, or one with no state to read (torn as it was made, or a
   *       damaged first snapshot, kept aside): the queue stays as it is, its state is the
   *       store's first snapshot, and {@link #resumeTime()} is 0.
   * </ul>
   *
   * <p>A torn tail (the change being written when a process was killed) is cut off, and
   * a file damaged in the middle is recovered up to the damage and kept aside
   * ({@link StoreReport#isCorruptionFound()}). Nothing damaged is thrown away: it is
   * copied to the store's name with ".corrupt" appended before the store writes. When the open throws, the queue is as it
   * was and the file too (a file the open created stays empty, which a later open reads
   * as new).
   *
   * @param queue the queue to attach the store to
   * @param file the store's file; a relative one is taken from the working directory
   * @param library the host's library, in its order, as {@link PlaybackQueue#setTracks}
   *     reads it
   * @param options how the store keeps the file, or {@code null} for
   *     {@link StoreOptions#DEFAULTS}
   * @return the open store, attached to {@code queue}
   * @throws StoreLockedException "store locked": another open store holds the file, or the
   *     queue has a store attached already
   * @throws StoreUnreadableException "store unreadable": the file is no store this library
   *     reads; it is left untouched
   * @throws IOException "io error: " and the system's text
   * @throws NullPointerException {@code queue}, {@code file}, {@code library} or one of its
   *     tracks is null
   * @throws IllegalArgumentException a text (of a track, or the file's path) holds U+0000
   *     or an unpaired surrogate, or the library refuses a track ("track text too long")
   * @throws IllegalStateException {@code queue} is closed
   * @throws OutOfMemoryError memory ran out; the file may be good, so keep it
   */
  public static @NotNull SessionStore open(@NotNull PlaybackQueue queue, @NotNull File file,
      @NotNull List<Track> library, @Nullable StoreOptions options) throws IOException {
    if (queue == null) throw new NullPointerException("queue is null");
    // The open may rebuild the queue from the file: a change, told to its listeners.
    IOException[] failure = new IOException[1];
    SessionStore opened = queue.change(ctx -> {
      try {
        return open(queue, ctx, file, library, options);
      } catch (IOException e) {
        failure[0] = e;
        return null;
      }
    });
    if (failure[0] != null) throw failure[0];
    return opened;
  }

  /** The open, under the queue's lock on its live context. */
  private static SessionStore open(PlaybackQueue queue, long ctx, File file,
      List<Track> library, StoreOptions options) throws IOException {
    if (file == null) throw new NullPointerException("file is null");
    byte[] path = Utf8.encode(file.getAbsolutePath(), "file");
    if (library == null) throw new NullPointerException("library is null");
    PackedTracks p = PackedTracks.of(library);
    int[] codes = (options != null ? options : StoreOptions.DEFAULTS).codes();
    long[] slots = new long[StoreReport.SLOTS];
    double[] at = new double[1];
    long store = queue.nStoreOpen(ctx, path, p.texts, p.offsets, p.durations, codes, slots, at);
    try {
      return new SessionStore(queue, store, new StoreReport(slots), at[0]);
    } catch (RuntimeException | Error e) {
      // A report no open gives, or no memory for the answer: the store goes again, so
      // that nothing the app cannot reach holds the queue and the file.
      try {
        queue.nStoreClose(store);
      } catch (IOException closing) {
        e.addSuppressed(closing);
      }
      throw e;
    }
  }

  /**
   * Records {@code seconds} as the position in the current entry (kept when finite and
   * above 0, else 0), which a later open gives as {@link #resumeTime()}. A change of the
   * current entry records the position 0 by itself.
   *
   * @param seconds how far the current track has played, in seconds
   * @return true when the position was recorded; false when the store has failed
   *     ({@link StoreStats#isFailed()}) and nothing was recorded
   * @throws IllegalStateException the store or its queue is closed
   */
  public boolean notePosition(double seconds) {
    queue.queueLock.lock();
    try {
      return queue.nStoreNotePosition(live(), seconds);
    } finally {
      queue.queueLock.unlock();
    }
  }

  /**
   * Makes every change before it durable now, whatever the sync mode: {@code fdatasync} of
   * the file, and of its folder while the file's name may not be on the disk yet. A file
   * whose path no longer names it (deleted, renamed away, replaced or cut shorter under
   * the store) is written there anew ({@link StoreStats#getRewrites()}).
   *
   * @throws IOException "io error: " and the system's text of the failure: of this sync,
   *     of the write that failed the store, or of the rewrite that could not be made
   *     ({@link StoreStats.Failure#MOVED})
   * @throws IllegalStateException the store or its queue is closed
   */
  public void sync() throws IOException {
    queue.queueLock.lock();
    try {
      queue.nStoreSync(live());
    } finally {
      queue.queueLock.unlock();
    }
  }

  /**
   * Compacts the file: a new one holding a snapshot of the queue now, with
   * {@code seconds} as the position, is written beside it, synced (unless the sync mode is
   * {@link StoreOptions.SyncMode#NONE}) and renamed over it. A store that had failed
   * records again after a checkpoint that succeeds. With
   * {@link StoreOptions.CheckpointMode#MANUAL} this is the only compaction: call it from
   * a worker thread when the queue is idle, since it writes the whole session (the call
   * holds the queue's lock meanwhile, as every store call does).
   *
   * @param seconds how far the current track has played, in seconds
   * @throws IOException "io error: " and the system's text; the store is then as it was
   * @throws IllegalStateException the store or its queue is closed
   */
  public void checkpoint(double seconds) throws IOException {
    queue.queueLock.lock();
    try {
      queue.nStoreCheckpoint(live(), seconds);
    } finally {
      queue.queueLock.unlock();
    }
  }

  /**
   * What the store has done since it was opened.
   *
   * @return the store's figures now
   * @throws IllegalStateException the store or its queue is closed
   */
  public @NotNull StoreStats stats() {
    long[] figures = new long[StoreStats.SLOTS];
    queue.queueLock.lock();
    try {
      queue.nStoreStats(live(), figures);
    } finally {
      queue.queueLock.unlock();
    }
    return new StoreStats(figures);
  }

  /**
   * What the open found in the file; answered also after the close.
   *
   * @return the open's report
   */
  public @NotNull StoreReport report() {
    return report;
  }

  /**
   * Where to resume the current track, as the open recovered it; answered also after the
   * close.
   *
   * @return the seconds into the current track: the position last noted in the current
   *     entry, or 0 (a new store, or another track current after a reconciled restore)
   */
  public double resumeTime() {
    return resumeTime;
  }

  /**
   * Whether the store records the queue's changes: neither it nor its queue is closed.
   *
   * @return true while the store is open
   */
  public boolean isOpen() {
    queue.queueLock.lock();
    try {
      return store != 0 && !queue.isClosed();
    } finally {
      queue.queueLock.unlock();
    }
  }

  /**
   * Makes the file whole and syncs it as the sync mode says, detaches the store from its
   * queue, which stays open, and releases the file's lock. A store that has failed
   * ({@link StoreStats#isFailed()}), or whose file's path no longer names its file, is
   * first made whole by a checkpoint at the position last noted. A second close, and a
   * close after the queue's, does nothing.
   *
   * @throws IOException "io error: " and the system's text of the checkpoint or sync that
   *     failed: the changes since the store failed may be lost; the store is closed all the
   *     same
   */
  @Override
  public void close() throws IOException {
    queue.queueLock.lock();
    try {
      long s = store;
      store = 0;
      // A closed queue has closed its store already: the handle names freed memory.
      if (s != 0 && !queue.isClosed()) queue.nStoreClose(s);
    } finally {
      queue.queueLock.unlock();
    }
  }

  /** The native store, for a call made holding the queue's lock. */
  private long live() {
    if (store == 0) throw new IllegalStateException("SessionStore is closed");
    if (queue.isClosed()) {
      throw new QueueClosedException("SessionStore is closed: its PlaybackQueue is closed");
    }
    return store;
  }
}
