package halvern.tenvale.queue;

import java.io.IOException;
import java.util.Collections;
import java.util.List;

/**
 * One playback queue: the tracks in library order and in play order, the current track,
 * the repeat and shuffle modes, the playback rate and a sleep timer, kept by the native
 * library {@code libhalvern-tenvale-queue-playback-state.so}.
 *
 * <p>Each method forwards to the C function of the same name (without {@code pbk_}, in
 * lowerCamelCase). Texts go both ways as standard UTF-8. Failures are exceptions:
 *
 * <ul>
 *   <li>{@link IllegalArgumentException}: a text or position that the library rejects,
 *       with the library's message where it gives one ("invalid tracks json", "missing
 *       streamURL", "jump index out of range", ...), and a Java string that cannot reach
 *       the library as the text it is (one holding U+0000 or an unpaired surrogate);
 *   <li>{@link NullPointerException}: a {@code null} argument, before anything reaches the
 *       library;
 *   <li>{@link OutOfMemoryError}: the library or this binding ran out of memory;
 *   <li>{@link IllegalStateException}: any call after {@link #close()}.
 * </ul>
 *
 * <p>Answers that are data (an {@link Outcome}, "nothing to resume", the seconds left of a
 * sleep) are return values. Calls from several threads are serialised on this object, so
 * a {@link #close()} waits for a running call. A queue that is never closed is released
 * when it is collected; a context is released exactly once.
 *
 * <p>{@link SessionStore#open} attaches a session store to the queue, which then records
 * every change of the queue in a file; the store's calls are serialised on this object
 * too, and {@link #close()} closes the store with the queue.
 *
 * <p>The native libraries are loaded at the first use (a new queue, {@link #version()},
 * {@link #abiVersion()}, {@link #selftest()}), not with this class, the core before the
 * glue. Nothing is loaded when the app has loaded both itself with {@code System.load};
 * else each comes from the path in the system property
 * {@code halvern.tenvale.queue.library.core} or {@code halvern.tenvale.queue.library.jni},
 * else from the folder in {@code halvern.tenvale.queue.library.dir}, else from
 * {@code java.library.path}. When they cannot be loaded, that use throws an
 * {@link UnsatisfiedLinkError} saying where they were looked for, and the next use tries
 * again.
 */
public final class PlaybackQueue implements AutoCloseable {
  private static final Object RELEASES_LOCK = new Object();
  private static long releases;

  /** The native context; 0 once released. Guarded by {@code this}. */
  private long ctx;

  /**
   * A new, empty queue: no tracks, repeat off, shuffle off, rate 1.0, no sleep timer.
   *
   * @throws UnsatisfiedLinkError the native libraries cannot be loaded (see the class
   *     comment)
   * @throws OutOfMemoryError the library ran out of memory
   */
  public PlaybackQueue() {
    NativeLibraries.ensureLoaded();
    ctx = nCreate();
  }

  /**
   * The library's version text.
   *
   * @return "1.0.0" for this interface
   * @throws UnsatisfiedLinkError the native libraries cannot be loaded
   */
  public static String version() {
    NativeLibraries.ensureLoaded();
    return Utf8.decode(nVersion());
  }

  /**
   * The ABI version of the C interface.
   *
   * @return 1 for this interface
   * @throws UnsatisfiedLinkError the native libraries cannot be loaded
   */
  public static int abiVersion() {
    NativeLibraries.ensureLoaded();
    return nAbiVersion();
  }

  /**
   * Runs the library's built-in check.
   *
   * @return 0 when it passed, else the number of the step that failed
   * @throws UnsatisfiedLinkError the native libraries cannot be loaded
   */
  public static int selftest() {
    NativeLibraries.ensureLoaded();
    return nSelftest();
  }

  /**
   * Replaces the library with a JSON tracks array and makes the track at {@code startIndex}
   * current (clamped into the array; with shuffle on the start track comes first and the
   * rest is shuffled with {@code seed}, all 64 bits of which are used).
   *
   * @param tracksJson a JSON array of track objects, each with its "streamURL"
   * @param startIndex the library position of the track to make current
   * @param seed the shuffle's seed, all 64 bits of it
   * @throws IllegalArgumentException the text is not JSON or not an array
   */
  public synchronized void setTracksJson(String tracksJson, int startIndex, long seed) {
    long c = live();
    nSetTracksJson(c, Utf8.encode(tracksJson, "tracksJson"), startIndex, seed);
  }

  /**
   * Advances to the next track.
   *
   * @return {@link Outcome#MOVED} or {@link Outcome#NOTHING}
   */
  public synchronized Outcome next() {
    return Outcome.fromCode(nNext(live()));
  }

  /**
   * Reports that the current track played to its end.
   *
   * @return what the player is to do next: any {@link Outcome}
   */
  public synchronized Outcome onTrackEnded() {
    return Outcome.fromCode(nOnTrackEnded(live()));
  }

  /**
   * Goes back a track, or restarts the current one when more than 3 seconds of it have
   * played.
   *
   * @param currentTimeSec how far the current track has played, in seconds
   * @return {@link Outcome#MOVED}, {@link Outcome#REPLAY} (restart the current track) or
   *     {@link Outcome#NOTHING}
   */
  public synchronized Outcome previous(double currentTimeSec) {
    return Outcome.fromCode(nPrevious(live(), currentTimeSec));
  }

  /**
   * Makes the play-order position {@code index} current.
   *
   * @param index a position of the play order
   * @throws IllegalArgumentException "jump index out of range"
   */
  public synchronized void jump(int index) {
    nJump(live(), index);
  }

  /**
   * Sets the repeat mode.
   *
   * @param mode the mode to set
   * @return the mode now stored
   * @throws NullPointerException {@code mode} is null
   */
  public synchronized RepeatMode setRepeat(RepeatMode mode) {
    long c = live();
    if (mode == null) throw new NullPointerException("mode is null");
    return RepeatMode.fromCode(nSetRepeat(c, mode.code()));
  }

  /**
   * Steps the repeat mode on: off, all, one, off.
   *
   * @return the new mode
   */
  public synchronized RepeatMode cycleRepeat() {
    return RepeatMode.fromCode(nCycleRepeat(live()));
  }

  /**
   * Switches shuffle on (the current track stays current and first, the rest is shuffled
   * with all 64 bits of {@code seed}) or off (library order around the current track).
   *
   * @param enabled true to switch shuffle on, false to switch it off
   * @param seed the shuffle's seed when switching on
   */
  public synchronized void setShuffle(boolean enabled, long seed) {
    nSetShuffle(live(), enabled, seed);
  }

  /**
   * Inserts a JSON track object right after the current track.
   *
   * @param trackJson a JSON track object with its "streamURL"
   * @return true when nothing was current and the new track was made current: start
   *     playing it
   * @throws IllegalArgumentException "invalid track json" or "missing streamURL"
   */
  public synchronized boolean playNextJson(String trackJson) {
    long c = live();
    return nPlayNextJson(c, Utf8.encode(trackJson, "trackJson")) == 1;
  }

  /**
   * Appends a JSON track object to the play order.
   *
   * @param trackJson a JSON track object with its "streamURL"
   * @return true when nothing was current and the new track was made current
   * @throws IllegalArgumentException "invalid track json" or "missing streamURL"
   */
  public synchronized boolean addToQueueJson(String trackJson) {
    long c = live();
    return nAddToQueueJson(c, Utf8.encode(trackJson, "trackJson")) == 1;
  }

  /**
   * Removes the up-next track at {@code upNextOffset} (0: the track after the current).
   *
   * @param upNextOffset the track's offset among the up-next tracks
   * @throws IllegalArgumentException no up-next track at that offset
   */
  public synchronized void removeUpNext(int upNextOffset) {
    nRemoveUpNext(live(), upNextOffset);
  }

  /**
   * Moves the up-next track at {@code fromOffset} to {@code toOffset}.
   *
   * @param fromOffset the offset among the up-next tracks of the track to move
   * @param toOffset the offset among the up-next tracks that it moves to
   * @throws IllegalArgumentException an offset names no up-next track
   */
  public synchronized void moveUpNext(int fromOffset, int toOffset) {
    nMoveUpNext(live(), fromOffset, toOffset);
  }

  /** Removes every track after the current one. */
  public synchronized void clearUpNext() {
    nClearUpNext(live());
  }

  /**
   * Stores the playback rate, clamped to 0.5..2.0 (NaN and infinities: 0.5).
   *
   * @param rate the rate to store
   * @return the rate now stored
   */
  public synchronized float setRate(float rate) {
    return nSetRate(live(), rate);
  }

  /**
   * Arms or disarms the sleep timer. {@link SleepMode#TIMED} expires {@code durationSec}
   * seconds after {@code nowEpoch} on the host's clock; the other modes ignore both.
   *
   * @param mode the timer's mode
   * @param durationSec the seconds until a timed sleep expires
   * @param nowEpoch the host's clock now, in seconds
   * @throws NullPointerException {@code mode} is null
   * @throws IllegalArgumentException a timed sleep with a duration of 0 or less
   */
  public synchronized void setSleepTimer(SleepMode mode, long durationSec, long nowEpoch) {
    long c = live();
    if (mode == null) throw new NullPointerException("mode is null");
    nSetSleepTimer(c, mode.code(), durationSec, nowEpoch);
  }

  /**
   * The seconds left of a timed sleep at {@code nowEpoch}; at expiry the timer is
   * disarmed.
   *
   * @param nowEpoch the host's clock now, in seconds
   * @return the seconds left, 0 once at expiry (stop playback), -1 when no timed sleep
   *     runs
   */
  public synchronized long checkSleepTimer(long nowEpoch) {
    return nCheckSleepTimer(live(), nowEpoch);
  }

  /**
   * The whole state as compact JSON, for the user interface.
   *
   * @return the state snapshot
   */
  public synchronized String stateJson() {
    return Utf8.decode(nStateJson(live()));
  }

  /**
   * The resume record, compact JSON for the host to store: the current track's stream URL,
   * {@code currentTimeSec}, the repeat mode, the shuffle flag and the rate.
   *
   * @param currentTimeSec how far the current track has played, in seconds
   * @return the resume record, for {@link #restoreResumeJson}
   */
  public synchronized String exportResumeJson(double currentTimeSec) {
    return Utf8.decode(nExportResumeJson(live(), currentTimeSec));
  }

  /**
   * Applies a resume record and reloads {@code libraryTracksJson} with the saved track
   * current. The record's settings are applied also when the saved track is not found.
   *
   * <p>The settings (repeat mode, shuffle flag, rate) are applied as soon as the record
   * has been read, and they stay applied when the call then throws: when the library
   * text is rejected, and when memory runs out after the record was read. Only a record
   * that is not a JSON object, and a {@code null} or closed-queue error, leave the queue
   * as it was. The tracks change only when the call returns.
   *
   * @param resumeJson a resume record of {@link #exportResumeJson}
   * @param libraryTracksJson the host's library, a JSON tracks array
   * @return whether the saved track was found, and where to resume it
   * @throws IllegalArgumentException the record is not a JSON object or the library not a
   *     JSON array ("invalid resume record or tracks json")
   * @throws OutOfMemoryError memory ran out; the record itself may be good, so keep it
   */
  public synchronized RestoreResult restoreResumeJson(String resumeJson,
      String libraryTracksJson) {
    long c = live();
    byte[] record = Utf8.encode(resumeJson, "resumeJson");
    byte[] library = Utf8.encode(libraryTracksJson, "libraryTracksJson");
    double[] at = new double[1];
    return nRestoreResumeJson(c, record, library, at) == 0
        ? RestoreResult.restoredAt(at[0])
        : RestoreResult.nothingToResume();
  }

  // ---- tracks as objects, not as JSON ----

  /**
   * Replaces the library with {@code tracks}, as {@link #setTracksJson} does with a tracks
   * array of the same tracks: the same play order, current track, shuffle and seed. A track
   * with an empty stream URL is skipped. The whole list crosses into the library in one
   * call, packed as UTF-8.
   *
   * @param tracks the library, in its order
   * @param startIndex the library position of the track to make current
   * @param seed the shuffle's seed, all 64 bits of it
   * @throws NullPointerException the list or one of its tracks is null
   * @throws IllegalArgumentException a text holds U+0000 or an unpaired surrogate
   */
  public synchronized void setTracks(List<Track> tracks, int startIndex, long seed) {
    long c = live();
    PackedTracks p = PackedTracks.of(tracks);
    nSetTracks(c, p.texts, p.offsets, p.durations, startIndex, seed);
  }

  /**
   * Inserts {@code track} right after the current track, as {@link #playNextJson} does.
   *
   * @param track the track to insert
   * @return true when nothing was current and the new track was made current
   * @throws IllegalArgumentException "missing streamURL" (an empty stream URL), or a text
   *     that holds U+0000 or an unpaired surrogate
   */
  public synchronized boolean playNext(Track track) {
    return addTrack(live(), track, false);
  }

  /**
   * Appends {@code track} to the play order, as {@link #addToQueueJson} does.
   *
   * @param track the track to append
   * @return true when nothing was current and the new track was made current
   * @throws IllegalArgumentException as {@link #playNext(Track)}
   */
  public synchronized boolean addToQueue(Track track) {
    return addTrack(live(), track, true);
  }

  private boolean addTrack(long c, Track track, boolean atEnd) {
    if (track == null) throw new NullPointerException("track is null");
    PackedTracks p = PackedTracks.of(Collections.singletonList(track));
    return nAddTrack(c, p.texts, p.offsets, p.durations, atEnd) == 1;
  }

  // ---- saving and restoring the whole session ----

  /**
   * The session, compact JSON for the host to store, with {@code currentTimeSec} as the
   * position in the current track (kept when finite and above 0, else 0). Unlike the
   * resume record it rebuilds the queue exactly: it holds the play order as it stands
   * (shuffled, with its up-next edits and the tracks added to it one at a time), the
   * current entry and the position, the repeat mode, the shuffle flag, the rate and the
   * sleep timer with its wall-clock deadline. It does not hold the library: it knows the
   * library's tracks by the hashes of their stream URLs and by their positions, and a
   * restore is handed the library again. An unshuffled, unedited queue takes a few
   * hundred bytes whatever the library's size; otherwise about 11 bytes a library track
   * and 3 a queue entry, and the added tracks' own objects.
   *
   * @param currentTimeSec how far the current track has played, in seconds
   * @return the session, for {@link #restoreSessionJson} and {@link #restoreSession}
   */
  public synchronized String exportSessionJson(double currentTimeSec) {
    return Utf8.decode(nExportSessionJson(live(), currentTimeSec));
  }

  /**
   * Rebuilds this queue from a session of {@link #exportSessionJson} and the host's
   * library, a JSON tracks array read as {@link #setTracksJson} reads it. All or nothing:
   * when the call throws, the queue is as it was.
   *
   * <p>When the library holds the stream URLs it held at the export, in the same order,
   * the restore is exact ({@link SessionRestore#isExact()}): the queue is the one exported,
   * with the same snapshot, resume record, session and rows (the titles, artists, artwork
   * and durations are the library's now). Otherwise it is reconciled by stream URL: the
   * saved entries whose tracks are gone are dropped, the others keep their order, tracks
   * new to the library join the play order (at its end with shuffle off, shuffled in among
   * the up-next with shuffle on), and the {@link SessionRestore} counts what changed. Entry
   * ids are new, and {@link #changesSince} reads the restore as a reset.
   *
   * @param sessionJson a session of {@link #exportSessionJson}
   * @param libraryTracksJson the host's library, a JSON tracks array
   * @return how the session was restored, and where to resume the current track
   * @throws IllegalArgumentException "invalid session json" (not a session, or a damaged
   *     one: discard it), "unsupported session version" (written by a later version of the
   *     library), "invalid tracks json" or "tracks json must be array"
   * @throws OutOfMemoryError memory ran out; the session may be good, so keep it
   */
  public synchronized SessionRestore restoreSessionJson(String sessionJson,
      String libraryTracksJson) {
    long c = live();
    byte[] session = Utf8.encode(sessionJson, "sessionJson");
    byte[] library = Utf8.encode(libraryTracksJson, "libraryTracksJson");
    SessionAnswer answer = new SessionAnswer();
    nRestoreSessionJson(c, session, library, answer.report, answer.resumeTimeSec);
    return answer.restore();
  }

  /**
   * {@link #restoreSessionJson} with the library as tracks, read as {@link #setTracks}
   * reads them: the whole list crosses into the library in one call, packed as UTF-8.
   *
   * @param sessionJson a session of {@link #exportSessionJson}
   * @param library the host's library, in its order
   * @return how the session was restored, and where to resume the current track
   * @throws NullPointerException {@code sessionJson}, the list or one of its tracks is null
   * @throws IllegalArgumentException the messages of {@link #restoreSessionJson} for the
   *     session, "track text too long", or a text that holds U+0000 or an unpaired
   *     surrogate
   * @throws OutOfMemoryError memory ran out; the session may be good, so keep it
   */
  public synchronized SessionRestore restoreSession(String sessionJson, List<Track> library) {
    long c = live();
    byte[] session = Utf8.encode(sessionJson, "sessionJson");
    if (library == null) throw new NullPointerException("library is null");
    PackedTracks p = PackedTracks.of(library);
    SessionAnswer answer = new SessionAnswer();
    nRestoreSession(c, session, p.texts, p.offsets, p.durations, answer.report,
        answer.resumeTimeSec);
    return answer.restore();
  }

  // ---- reading the queue row by row, as a list UI does ----

  /**
   * The play-order position of the current track.
   *
   * @return the position, -1 when no track is current
   */
  public synchronized int currentIndex() {
    return nCurrentIndex(live());
  }

  /**
   * The number of tracks in the play order: the rows of a queue list.
   *
   * @return the play order's length
   */
  public synchronized int queueCount() {
    return nQueueCount(live());
  }

  /**
   * The number of tracks in the library order.
   *
   * @return the library's length
   */
  public synchronized int libraryCount() {
    return nLibraryCount(live());
  }

  /**
   * A number that changes whenever anything that {@link #stateJson()} shows changes, and
   * only then: a screen that saw this revision need not redraw.
   *
   * @return the revision of the state now
   */
  public synchronized long revision() {
    return nRevision(live());
  }

  /**
   * What a list view that drew the rows at {@code revision} must do to draw the rows of
   * now: the play order's edits since, in the order they happened, none when the rows did
   * not change, or one {@link QueueChange.Op#RESET} when they cannot be told as edits (the
   * order was replaced, the journal no longer reaches back that far, or the queue never
   * had that revision).
   *
   * @param revision a {@link #revision()} of this queue that the rows were drawn at
   * @return the edits, in a new list the caller owns
   */
  public synchronized List<QueueChange> changesSince(long revision) {
    return PackedRows.changes(nChangesSince(live(), revision));
  }

  /**
   * The state snapshot's members but "queue", then "revision", "libraryCount" and the
   * current "entryId": what a now-playing screen reads, in constant time.
   *
   * @return the status snapshot as compact JSON
   */
  public synchronized String statusJson() {
    return Utf8.decode(nStatusJson(live()));
  }

  /**
   * The track objects of play-order positions {@code from} to {@code from + count - 1},
   * clamped to the play order, each with its "entryId", as a JSON array: a bounded export
   * for a media session's queue.
   *
   * @param from the first play-order position of the window
   * @param count the most tracks the window holds
   * @return the window's tracks as a JSON array
   */
  public synchronized String queueWindowJson(int from, int count) {
    return Utf8.decode(nQueueWindowJson(live(), from, count));
  }

  /**
   * The track at a play-order position.
   *
   * @param index a position of the play order
   * @return the track at {@code index}
   * @throws IndexOutOfBoundsException {@code index} is not a row of the play order
   */
  public synchronized Track trackAt(int index) {
    List<Track> row = rows(live(), false, index, 1);
    if (row.isEmpty()) throw new IndexOutOfBoundsException("no row " + index);
    return row.get(0);
  }

  /**
   * The stable id of the play-order entry at {@code index}, for
   * {@code RecyclerView.Adapter.getItemId}: never 0, unique within this queue for its
   * whole life, and kept by the entry while it stays in the play order.
   *
   * @param index a position of the play order
   * @return the id of the entry at {@code index}
   * @throws IndexOutOfBoundsException {@code index} is not a row of the play order
   */
  public synchronized long entryIdAt(int index) {
    long id = nEntryIdAt(live(), index);
    if (id == 0) throw new IndexOutOfBoundsException("no row " + index);
    return id;
  }

  /**
   * One page of the play order: the tracks at positions {@code from} to
   * {@code from + count - 1}, fewer where the play order ends first, in one call into the
   * library whatever the page's size.
   *
   * @param from the first play-order position of the page
   * @param count the most tracks the page holds
   * @return the page's tracks, in a new list the caller owns
   * @throws IndexOutOfBoundsException {@code from} is negative
   * @throws IllegalArgumentException {@code count} is negative
   */
  public synchronized List<Track> tracks(int from, int count) {
    return rows(live(), false, from, count);
  }

  /**
   * One page of the library order, as {@link #tracks(int, int)} reads the play order.
   *
   * @param from the first library position of the page
   * @param count the most tracks the page holds
   * @return the page's tracks, in a new list the caller owns
   * @throws IndexOutOfBoundsException {@code from} is negative
   * @throws IllegalArgumentException {@code count} is negative
   */
  public synchronized List<Track> libraryTracks(int from, int count) {
    return rows(live(), true, from, count);
  }

  /** A page of either order, in one call into the glue, unpacked by {@link PackedRows}. */
  private List<Track> rows(long c, boolean library, int from, int count) {
    PackedRows.checkPage(from, count);
    Object[] packed = new Object[PackedRows.SLOTS];
    return PackedRows.tracks(packed, nRows(c, library, from, count, packed));
  }

  /**
   * Releases the native context, and closes a session store attached to it (syncing its
   * file as its mode says); later calls throw {@link IllegalStateException}.
   */
  @Override
  public void close() {
    release();
  }

  /** Releases a queue that was never closed; the finalizer runs on every targeted JVM. */
  @Override
  protected void finalize() throws Throwable {
    try {
      release();
    } finally {
      super.finalize();
    }
  }

  /** How many native contexts this process has released, by close or by collection. */
  static long nativeReleases() {
    synchronized (RELEASES_LOCK) {
      return releases;
    }
  }

  /**
   * Whether the glue's natives are registered: a cheap native answers, or throws
   * {@link UnsatisfiedLinkError} before the glue is loaded.
   */
  static boolean nativesRegistered() {
    try {
      nAbiVersion();
      return true;
    } catch (UnsatisfiedLinkError e) {
      return false;
    }
  }

  private synchronized void release() {
    if (ctx == 0) return;
    nDestroy(ctx);
    ctx = 0;
    synchronized (RELEASES_LOCK) {
      releases++;
    }
  }

  /** The native context, for a call made holding this queue's lock (a SessionStore's too). */
  long live() {
    if (ctx == 0) throw new IllegalStateException("PlaybackQueue is closed");
    return ctx;
  }

  /** Whether the context is released, for a caller holding this queue's lock. */
  boolean isClosed() {
    return ctx == 0;
  }

  // The natives are registered by the glue's JNI_OnLoad, all of them or none, so a shrinker
  // must keep every one under its name (java/consumer-rules.pro, carried in the jar). The
  // instance ones take the context as an argument; being instance methods keeps this
  // object reachable (and so unfinalized) while the library works on its context. They
  // stand in the glue's order: its queue calls, read-out, session and store, one file each.

  // The queue's calls (jni/queue_calls.cpp).
  private static native long nCreate();

  private static native void nDestroy(long ctx);

  private static native byte[] nVersion();

  private static native int nAbiVersion();

  private static native int nSelftest();

  private native void nSetTracksJson(long ctx, byte[] tracksJson, int startIndex, long seed);

  private native void nSetTracks(long ctx, byte[] texts, int[] offsets, double[] durations,
      int startIndex, long seed);

  private native int nNext(long ctx);

  private native int nOnTrackEnded(long ctx);

  private native int nPrevious(long ctx, double currentTimeSec);

  private native void nJump(long ctx, int index);

  private native int nSetRepeat(long ctx, int mode);

  private native int nCycleRepeat(long ctx);

  private native void nSetShuffle(long ctx, boolean enabled, long seed);

  private native int nPlayNextJson(long ctx, byte[] trackJson);

  private native int nAddToQueueJson(long ctx, byte[] trackJson);

  private native int nAddTrack(long ctx, byte[] texts, int[] offsets, double[] durations,
      boolean atEnd);

  private native void nRemoveUpNext(long ctx, int upNextOffset);

  private native void nMoveUpNext(long ctx, int fromOffset, int toOffset);

  private native void nClearUpNext(long ctx);

  private native float nSetRate(long ctx, float rate);

  private native void nSetSleepTimer(long ctx, int mode, long durationSec, long nowEpoch);

  private native long nCheckSleepTimer(long ctx, long nowEpoch);

  private native byte[] nStateJson(long ctx);

  // The read-out (jni/queue_rows.cpp); nRows fills the PackedRows.SLOTS slots of packed.
  private native int nCurrentIndex(long ctx);

  private native int nQueueCount(long ctx);

  private native int nLibraryCount(long ctx);

  private native long nRevision(long ctx);

  private native long nEntryIdAt(long ctx, int index);

  private native int nRows(long ctx, boolean library, int from, int count, Object[] packed);

  private native int[] nChangesSince(long ctx, long revision);

  private native byte[] nStatusJson(long ctx);

  private native byte[] nQueueWindowJson(long ctx, int from, int count);

  // The resume record and the session (jni/queue_session.cpp). Both session restores write
  // a SessionAnswer's arrays, or throw.
  private native byte[] nExportResumeJson(long ctx, double currentTimeSec);

  private native int nRestoreResumeJson(long ctx, byte[] resumeJson, byte[] libraryTracksJson,
      double[] resumeTimeSec);

  private native byte[] nExportSessionJson(long ctx, double currentTimeSec);

  private native void nRestoreSessionJson(long ctx, byte[] sessionJson,
      byte[] libraryTracksJson, int[] report, double[] resumeTimeSec);

  private native void nRestoreSession(long ctx, byte[] sessionJson, byte[] texts,
      int[] offsets, double[] durations, int[] report, double[] resumeTimeSec);

  // The session store (jni/queue_store.cpp), for SessionStore, which calls them holding
  // this queue's lock. A store is a handle of its own, valid until it is closed or this
  // queue is. nStoreOpen writes a StoreReport's slots and the resume time, or throws.
  native long nStoreOpen(long ctx, byte[] path, byte[] texts, int[] offsets,
      double[] durations, int[] options, long[] report, double[] resumeTimeSec)
      throws IOException;

  native boolean nStoreNotePosition(long store, double currentTimeSec);

  native void nStoreSync(long store) throws IOException;

  native void nStoreCheckpoint(long store, double currentTimeSec) throws IOException;

  native void nStoreStats(long store, long[] figures);

  native void nStoreClose(long store) throws IOException;
}
