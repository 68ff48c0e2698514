package halvern.tenvale.queue;

import java.io.IOException;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.Executor;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One playback queue: the tracks in library order and in play order, the current track,
 * the repeat and shuffle modes, the playback rate and a sleep timer, kept by the native
 * library {@code libhalvern-tenvale-queue-playback-state.so}.
 *
 * <p>Each method forwards to the C function of the same name (without {@code pbk_}, in
 * lowerCamelCase); the reads of {@link #update(long)}, {@link #status()} and
 * {@link #rows(int, int)}, the listeners and {@link #setShuffleModeEnabled} are the
 * binding's own. Texts go both ways as standard UTF-8. Failures are exceptions:
 *
 * <ul>
 *   <li>{@link IllegalArgumentException}: a text or position that the library rejects,
 *       with the library's message where it gives one ("invalid tracks json", "missing
 *       streamURL", "jump index out of range", ...), and a Java string that cannot reach
 *       the library as the text it is (one holding U+0000 or an unpaired surrogate). The
 *       failures a caller acts on throw subclasses of it: {@link InvalidSessionException}
 *       and {@link UnsupportedSessionVersionException} (a session text),
 *       {@link InvalidTracksException} (a tracks or track text, a track to add) and
 *       {@link InvalidUtf8Exception} (a text that is no UTF-8);
 *   <li>{@link NullPointerException}: a {@code null} argument, before anything reaches the
 *       library;
 *   <li>{@link OutOfMemoryError}: the library or this binding ran out of memory;
 *   <li>{@link QueueClosedException}, an {@link IllegalStateException}: any call after
 *       {@link #close()} but {@link #close()} and {@link #removeListener}.
 * </ul>
 *
 * <p>Answers that are data (an {@link Outcome}, "nothing to resume", the seconds left of a
 * sleep) are return values. Calls from several threads are serialised on the queue's own
 * lock (a private one: a caller's {@code synchronized (queue)} does not take it), so a
 * {@link #close()} waits for a running call; each call is atomic, and
 * {@link #update(long)} reads in one call what a list needs. {@link QueueListener}s are
 * told of every change, on the thread that made it, after the lock is released. A queue
 * that is never closed is released when it is collected; a context is released exactly
 * once.
 *
 * <p>{@link SessionStore#open} attaches a session store to the queue, which then records
 * every change of the queue in a file; the store's calls are serialised on the queue's
 * lock too, and {@link #close()} closes the store with the queue.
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

  /** The listeners on executors, whose updates the lock's release reads. */
  private final ExecutorListeners executors = new ExecutorListeners(this);

  /** The queue's lock: every call into the library holds it. */
  final QueueLock queueLock = new QueueLock(executors);

  /** The native context; 0 once released. Guarded by {@link #queueLock}. */
  private long ctx;

  /** The listeners, and the turn that changes take while there are any. */
  private final Listeners listeners = new Listeners();

  /**
   * How many times the queue restarted its current entry (a {@link Outcome#REPLAY}, which
   * moves no revision), and the entry it restarted last. Written under {@link #queueLock}.
   */
  private volatile Replay replay = Replay.NONE;

  /** A count of replays and the entry of the last; replaced whole. */
  static final class Replay {
    static final Replay NONE = new Replay(0, 0);
    final long count;
    final long entryId;

    Replay(long count, long entryId) {
      this.count = count;
      this.entryId = entryId;
    }
  }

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
  public static @NotNull String version() {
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
   * @throws InvalidTracksException the text is not JSON or not an array
   */
  public void setTracksJson(@NotNull String tracksJson, int startIndex, long seed) {
    change(c -> {
      nSetTracksJson(c, Utf8.encode(tracksJson, "tracksJson"), startIndex, seed);
      return null;
    });
  }

  /**
   * Advances to the next track.
   *
   * @return {@link Outcome#MOVED} or {@link Outcome#NOTHING}
   */
  public @NotNull Outcome next() {
    return change(c -> Outcome.fromCode(nNext(c)));
  }

  /**
   * Reports that the current track played to its end.
   *
   * @return what the player is to do next: any {@link Outcome}
   */
  public @NotNull Outcome onTrackEnded() {
    return change(c -> replayed(c, Outcome.fromCode(nOnTrackEnded(c))));
  }

  /**
   * Goes back a track, or restarts the current one when more than 3 seconds of it have
   * played.
   *
   * @param currentTimeSec how far the current track has played, in seconds
   * @return {@link Outcome#MOVED}, {@link Outcome#REPLAY} (restart the current track) or
   *     {@link Outcome#NOTHING}
   */
  public @NotNull Outcome previous(double currentTimeSec) {
    return change(c -> replayed(c, Outcome.fromCode(nPrevious(c, currentTimeSec))));
  }

  /**
   * Counts a {@link Outcome#REPLAY}, which moves no revision, so that the listeners are
   * told of it ({@link QueueListener#onReplay}); under the lock.
   */
  private Outcome replayed(long c, Outcome outcome) {
    if (outcome == Outcome.REPLAY) {
      replay = new Replay(replay.count + 1, nEntryIdAt(c, nCurrentIndex(c)));
    }
    return outcome;
  }

  /**
   * Makes the play-order position {@code index} current.
   *
   * @param index a position of the play order
   * @throws IllegalArgumentException "jump index out of range"
   */
  public void jump(int index) {
    change(c -> {
      nJump(c, index);
      return null;
    });
  }

  /**
   * Sets the repeat mode.
   *
   * @param mode the mode to set
   * @return the mode now stored
   * @throws NullPointerException {@code mode} is null
   */
  public @NotNull RepeatMode setRepeat(@NotNull RepeatMode mode) {
    return change(c -> {
      if (mode == null) throw new NullPointerException("mode is null");
      return RepeatMode.fromCode(nSetRepeat(c, mode.code()));
    });
  }

  /**
   * Steps the repeat mode on: off, all, one, off.
   *
   * @return the new mode
   */
  public @NotNull RepeatMode cycleRepeat() {
    return change(c -> RepeatMode.fromCode(nCycleRepeat(c)));
  }

  /**
   * Switches shuffle on (the current track stays current and first, the rest is shuffled
   * with all 64 bits of {@code seed}) or off (library order around the current track), as
   * the C call does: also when the mode is already the one asked for. Then switching on
   * shuffles the play order again, and switching off rebuilds it from the library order,
   * which drops the up-next edits and the tracks added to the play order alone; either way
   * every row gets a new entry id and the revision moves. A player that mirrors a media
   * controller, which sends the mode it wants whether or not it changed, calls
   * {@link #setShuffleModeEnabled} instead.
   *
   * @param enabled true to switch shuffle on, false to switch it off
   * @param seed the shuffle's seed when switching on
   */
  public void setShuffle(boolean enabled, long seed) {
    change(c -> {
      nSetShuffle(c, enabled, seed);
      return null;
    });
  }

  /**
   * Sets the shuffle mode with the meaning of Media3's
   * {@code Player.setShuffleModeEnabled}: when the queue's mode is already {@code enabled}
   * nothing happens (no new order, no new ids, no revision move, no listener told);
   * otherwise it switches as {@link #setShuffle} does. Unlike {@link #setShuffle} and the C
   * call {@code pbk_set_shuffle}, a redundant switch off keeps the up-next edits, and a
   * redundant switch on does not shuffle again.
   *
   * @param enabled true for shuffle on, false for off
   * @param seed the shuffle's seed when switching on
   * @return true when the mode changed, false when it already was {@code enabled}
   */
  public boolean setShuffleModeEnabled(boolean enabled, long seed) {
    return change(c -> nSetShuffleModeEnabled(c, enabled, seed));
  }

  /**
   * Inserts a JSON track object right after the current track.
   *
   * @param trackJson a JSON track object with its "streamURL"
   * @return true when nothing was current and the new track was made current: start
   *     playing it
   * @throws InvalidTracksException "invalid track json" or "missing streamURL"
   */
  public boolean playNextJson(@NotNull String trackJson) {
    return change(c -> nPlayNextJson(c, Utf8.encode(trackJson, "trackJson")) == 1);
  }

  /**
   * Appends a JSON track object to the play order.
   *
   * @param trackJson a JSON track object with its "streamURL"
   * @return true when nothing was current and the new track was made current
   * @throws InvalidTracksException "invalid track json" or "missing streamURL"
   */
  public boolean addToQueueJson(@NotNull String trackJson) {
    return change(c -> nAddToQueueJson(c, Utf8.encode(trackJson, "trackJson")) == 1);
  }

  /**
   * Removes the up-next track at {@code upNextOffset} (0: the track after the current).
   *
   * @param upNextOffset the track's offset among the up-next tracks
   * @throws IllegalArgumentException no up-next track at that offset
   */
  public void removeUpNext(int upNextOffset) {
    change(c -> {
      nRemoveUpNext(c, upNextOffset);
      return null;
    });
  }

  /**
   * Moves the up-next track at {@code fromOffset} to {@code toOffset}.
   *
   * @param fromOffset the offset among the up-next tracks of the track to move
   * @param toOffset the offset among the up-next tracks that it moves to
   * @throws IllegalArgumentException an offset names no up-next track
   */
  public void moveUpNext(int fromOffset, int toOffset) {
    change(c -> {
      nMoveUpNext(c, fromOffset, toOffset);
      return null;
    });
  }

  /** Removes every track after the current one. */
  public void clearUpNext() {
    change(c -> {
      nClearUpNext(c);
      return null;
    });
  }

  /**
   * Stores the playback rate, clamped to 0.5..2.0 (NaN and infinities: 0.5).
   *
   * @param rate the rate to store
   * @return the rate now stored
   */
  public float setRate(float rate) {
    return change(c -> nSetRate(c, rate));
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
  public void setSleepTimer(@NotNull SleepMode mode, long durationSec, long nowEpoch) {
    change(c -> {
      if (mode == null) throw new NullPointerException("mode is null");
      nSetSleepTimer(c, mode.code(), durationSec, nowEpoch);
      return null;
    });
  }

  /**
   * The seconds left of a timed sleep at {@code nowEpoch}; at expiry the timer is
   * disarmed.
   *
   * @param nowEpoch the host's clock now, in seconds
   * @return the seconds left, 0 once at expiry (stop playback), -1 when no timed sleep
   *     runs
   */
  public long checkSleepTimer(long nowEpoch) {
    return change(c -> nCheckSleepTimer(c, nowEpoch));
  }

  /**
   * The whole state as compact JSON, for the user interface.
   *
   * @return the state snapshot
   */
  public @NotNull String stateJson() {
    return text(c -> nStateJson(c));
  }

  /**
   * The resume record, compact JSON for the host to store: the current track's stream URL,
   * {@code currentTimeSec}, the repeat mode, the shuffle flag and the rate.
   *
   * @param currentTimeSec how far the current track has played, in seconds
   * @return the resume record, for {@link #restoreResumeJson}
   */
  public @NotNull String exportResumeJson(double currentTimeSec) {
    return text(c -> nExportResumeJson(c, currentTimeSec));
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
   *     JSON array ("invalid resume record or tracks json"); an
   *     {@link InvalidTracksException} when it is the library (the record's settings stay
   *     applied, and the record may be good)
   * @throws OutOfMemoryError memory ran out; the record itself may be good, so keep it
   */
  public @NotNull RestoreResult restoreResumeJson(@NotNull String resumeJson,
      @NotNull String libraryTracksJson) {
    return change(c -> {
      byte[] record = Utf8.encode(resumeJson, "resumeJson");
      byte[] library = Utf8.encode(libraryTracksJson, "libraryTracksJson");
      double[] at = new double[1];
      return nRestoreResumeJson(c, record, library, at) == 0
          ? RestoreResult.restoredAt(at[0])
          : RestoreResult.nothingToResume();
    });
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
   * @throws InvalidUtf8Exception a text holds U+0000 or an unpaired surrogate
   * @throws InvalidTracksException a text longer than the library holds
   */
  public void setTracks(@NotNull List<Track> tracks, int startIndex, long seed) {
    change(c -> {
      PackedTracks p = PackedTracks.of(tracks);
      nSetTracks(c, p.texts, p.offsets, p.durations, startIndex, seed);
      return null;
    });
  }

  /**
   * Inserts {@code track} right after the current track, as {@link #playNextJson} does.
   *
   * @param track the track to insert
   * @return true when nothing was current and the new track was made current
   * @throws InvalidTracksException "missing streamURL" (an empty stream URL)
   * @throws InvalidUtf8Exception a text that holds U+0000 or an unpaired surrogate
   */
  public boolean playNext(@NotNull Track track) {
    return change(c -> addTrack(c, track, false));
  }

  /**
   * Appends {@code track} to the play order, as {@link #addToQueueJson} does.
   *
   * @param track the track to append
   * @return true when nothing was current and the new track was made current
   * @throws InvalidTracksException "missing streamURL" (an empty stream URL)
   * @throws InvalidUtf8Exception a text that holds U+0000 or an unpaired surrogate
   */
  public boolean addToQueue(@NotNull Track track) {
    return change(c -> addTrack(c, track, true));
  }

  private boolean addTrack(long c, Track track, boolean atEnd) {
    if (track == null) throw new NullPointerException("track is null");
    PackedTracks p = PackedTracks.of(Collections.singletonList(track));
    return nAddTrack(c, p.texts, p.offsets, p.durations, atEnd) == 1;
  }

  // ---- editing the queue as a queue screen does: many tracks, runs of rows ----

  /**
   * Inserts the usable tracks of a JSON tracks array (read as {@link #setTracksJson} reads
   * one: unusable elements are skipped) at play-order position {@code at}, in array order,
   * as one change: one revision, one edit ({@link QueueChange.Op#INSERT} of them all), one
   * store record, one listener update. {@code at = currentIndex() + 1} plays them next in
   * their order (an album as "play next"); {@code at = queueCount()} adds them to the
   * queue. Each track joins the library order as {@link #playNextJson} adds one: while a
   * track is current it is appended unless a library track has its stream URL; while none
   * is, it is always appended. The current entry stays current, its index moved on when
   * {@code at} is at or before it; with nothing current, the first inserted track becomes
   * current. An array without a usable track changes nothing.
   *
   * @param at the play-order position of the first inserted track, 0 to
   *     {@link #queueCount()}
   * @param tracksJson a JSON array of track objects, each with its "streamURL"
   * @return true when nothing was current and the first inserted track was made current:
   *     start playing it
   * @throws IndexOutOfBoundsException "insert position out of range"
   * @throws InvalidTracksException "invalid tracks json" or "tracks json must be array"
   */
  public boolean insertTracksJson(int at, @NotNull String tracksJson) {
    return change(c -> nInsertTracksJson(c, at, Utf8.encode(tracksJson, "tracksJson")) == 1);
  }

  /**
   * Inserts {@code tracks} at play-order position {@code at}, as {@link #insertTracksJson}
   * does with a tracks array of the same tracks: one change, in list order, a track with
   * an empty stream URL skipped. The whole list crosses into the library in one call,
   * packed as UTF-8.
   *
   * @param at the play-order position of the first inserted track, 0 to
   *     {@link #queueCount()}
   * @param tracks the tracks, in the order they are to play
   * @return true when nothing was current and the first inserted track was made current
   * @throws IndexOutOfBoundsException "insert position out of range"
   * @throws NullPointerException the list or one of its tracks is null
   * @throws InvalidUtf8Exception a text holds U+0000 or an unpaired surrogate
   * @throws InvalidTracksException a text longer than the library holds
   */
  public boolean insertTracks(int at, @NotNull List<Track> tracks) {
    return change(c -> {
      PackedTracks p = PackedTracks.of(tracks);
      return nInsertTracks(c, at, p.texts, p.offsets, p.durations) == 1;
    });
  }

  /**
   * Removes the {@code count} entries from play-order position {@code from} on, anywhere
   * in the play order, the current entry included, as one change (one
   * {@link QueueChange.Op#REMOVE}). The library order keeps their tracks, as
   * {@link #removeUpNext} leaves it. A swipe on the playing row is
   * {@code removeRange(currentIndex(), 1)}.
   *
   * @param from the first position removed
   * @param count how many entries, 1 or more
   * @return what became of the current entry: {@link RemoveResult#CURRENT_KEPT}, or
   *     {@link RemoveResult#CURRENT_REPLACED} (play the new current entry from its start)
   *     or {@link RemoveResult#CURRENT_ENDED} (stop)
   * @throws IllegalArgumentException {@code count} is below 1
   * @throws IndexOutOfBoundsException "position out of range": the range is not within
   *     the play order
   */
  public @NotNull RemoveResult removeRange(int from, int count) {
    checkCount(count);
    return change(c -> RemoveResult.fromCode(nRemoveRange(c, from, count)));
  }

  /**
   * Moves the {@code count} entries from play-order position {@code from} on so that they
   * start, in their order, at position {@code to} of the play order that results:
   * anywhere, the current entry included, as one change (one {@link QueueChange.Op#MOVE}
   * of {@code count}). The current entry stays current; its index follows it. A drag of
   * a selected block; {@code to == from} changes nothing.
   *
   * @param from the first position moved
   * @param count how many entries, 1 or more
   * @param to where the first of them stands after the move, 0 to
   *     {@code queueCount() - count}
   * @throws IllegalArgumentException {@code count} is below 1
   * @throws IndexOutOfBoundsException "position out of range"
   */
  public void moveRange(int from, int count, int to) {
    checkCount(count);
    change(c -> {
      nMoveRange(c, from, count, to);
      return null;
    });
  }

  private static void checkCount(int count) {
    if (count < 1) throw new IllegalArgumentException("count is " + count + ", not 1 or more");
  }

  /**
   * The play-order positions that successive {@link #onTrackEnded()} calls would make
   * current if nothing else changed, starting with the one after the current track ends:
   * what a gapless player keeps in its playlist behind the current item. Repeat one gives
   * the current position again and again, repeat all wraps after the last position (a
   * one-entry queue gives that entry again), repeat off stops at the end; an armed
   * end-of-track sleep gives none (it stops playback), a timed sleep is not looked at;
   * with nothing current it gives none. Changes nothing; constant time a position.
   *
   * @param max the most positions
   * @return up to {@code max} positions, in a new array the caller owns
   * @throws IllegalArgumentException {@code max} is negative
   */
  public int @NotNull [] peekAhead(int max) {
    if (max < 0) throw new IllegalArgumentException("max is negative: " + max);
    int[] positions = new int[max];
    int n = read(c -> nPeekAhead(c, positions));
    return n == max ? positions : Arrays.copyOf(positions, n);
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
  public @NotNull String exportSessionJson(double currentTimeSec) {
    return text(c -> nExportSessionJson(c, currentTimeSec));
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
   * @throws InvalidSessionException "invalid session json": not a session, or a damaged
   *     one; discard it
   * @throws UnsupportedSessionVersionException "unsupported session version": written by a
   *     later version of the library
   * @throws InvalidTracksException "invalid tracks json" or "tracks json must be array"
   * @throws OutOfMemoryError memory ran out; the session may be good, so keep it
   */
  public @NotNull SessionRestore restoreSessionJson(@NotNull String sessionJson,
      @NotNull String libraryTracksJson) {
    return change(c -> {
      byte[] session = Utf8.encode(sessionJson, "sessionJson");
      byte[] library = Utf8.encode(libraryTracksJson, "libraryTracksJson");
      SessionAnswer answer = new SessionAnswer();
      nRestoreSessionJson(c, session, library, answer.report, answer.resumeTimeSec);
      return answer.restore();
    });
  }

  /**
   * {@link #restoreSessionJson} with the library as tracks, read as {@link #setTracks}
   * reads them: the whole list crosses into the library in one call, packed as UTF-8.
   *
   * @param sessionJson a session of {@link #exportSessionJson}
   * @param library the host's library, in its order
   * @return how the session was restored, and where to resume the current track
   * @throws NullPointerException {@code sessionJson}, the list or one of its tracks is null
   * @throws InvalidSessionException "invalid session json", as for
   *     {@link #restoreSessionJson}
   * @throws UnsupportedSessionVersionException "unsupported session version"
   * @throws InvalidTracksException "track text too long"
   * @throws InvalidUtf8Exception a text that holds U+0000 or an unpaired surrogate
   * @throws OutOfMemoryError memory ran out; the session may be good, so keep it
   */
  public @NotNull SessionRestore restoreSession(@NotNull String sessionJson,
      @NotNull List<Track> library) {
    return change(c -> {
      byte[] session = Utf8.encode(sessionJson, "sessionJson");
      if (library == null) throw new NullPointerException("library is null");
      PackedTracks p = PackedTracks.of(library);
      SessionAnswer answer = new SessionAnswer();
      nRestoreSession(c, session, p.texts, p.offsets, p.durations, answer.report,
          answer.resumeTimeSec);
      return answer.restore();
    });
  }

  // ---- reading the queue row by row, as a list UI does ----

  /**
   * The play-order position of the current track.
   *
   * @return the position, -1 when no track is current
   */
  public int currentIndex() {
    queueLock.lock();
    try {
      return nCurrentIndex(live());
    } finally {
      queueLock.unlock();
    }
  }

  /**
   * The number of tracks in the play order: the rows of a queue list.
   *
   * @return the play order's length
   */
  public int queueCount() {
    queueLock.lock();
    try {
      return nQueueCount(live());
    } finally {
      queueLock.unlock();
    }
  }

  /**
   * The number of tracks in the library order.
   *
   * @return the library's length
   */
  public int libraryCount() {
    queueLock.lock();
    try {
      return nLibraryCount(live());
    } finally {
      queueLock.unlock();
    }
  }

  /**
   * A number that changes whenever anything that {@link #stateJson()} shows changes, and
   * only then: a screen that saw this revision need not redraw.
   *
   * @return the revision of the state now
   */
  public long revision() {
    queueLock.lock();
    try {
      return nRevision(live());
    } finally {
      queueLock.unlock();
    }
  }

  /**
   * What a list view that drew the rows at {@code revision} must do to draw the rows of
   * now: the play order's edits since, in the order they happened, none when the rows did
   * not change, or one {@link QueueChange.Op#RESET} when they cannot be told as edits (the
   * order was replaced, the journal no longer reaches back that far, or the queue never
   * had that revision).
   *
   * <p>A list view that reads {@link #revision()} and then this, as two calls, can meet
   * another thread's edit between them, which it would then apply twice: a list reads
   * {@link #update(long)} instead, which gives both of one moment.
   *
   * @param revision a {@link #revision()} of this queue that the rows were drawn at
   * @return the edits, in a new list the caller owns
   */
  public @NotNull List<QueueChange> changesSince(long revision) {
    return PackedRows.changes(read(c -> nChangesSince(c, revision)));
  }

  /**
   * The state snapshot's members but "queue", then "revision", "libraryCount" and the
   * current "entryId": what a now-playing screen reads, in constant time.
   *
   * @return the status snapshot as compact JSON
   */
  public @NotNull String statusJson() {
    return text(c -> nStatusJson(c));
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
  public @NotNull String queueWindowJson(int from, int count) {
    return text(c -> nQueueWindowJson(c, from, count));
  }

  /**
   * The track at a play-order position.
   *
   * @param index a position of the play order
   * @return the track at {@code index}
   * @throws IndexOutOfBoundsException {@code index} is not a row of the play order
   */
  public @NotNull Track trackAt(int index) {
    List<Track> row = tracks(false, index, 1);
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
  public long entryIdAt(int index) {
    long id;
    queueLock.lock();
    try {
      id = nEntryIdAt(live(), index);
    } finally {
      queueLock.unlock();
    }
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
  public @NotNull List<Track> tracks(int from, int count) {
    return tracks(false, from, count);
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
  public @NotNull List<Track> libraryTracks(int from, int count) {
    return tracks(true, from, count);
  }

  /** A page of either order, in one call into the glue, unpacked by {@link PackedRows}. */
  private List<Track> tracks(boolean library, int from, int count) {
    Object[] packed = new Object[PackedRows.SLOTS];
    return PackedRows.tracks(packed, page(library, from, count, packed));
  }

  /** Fills {@code packed} with a page of either order; the number of its rows. */
  private int page(boolean library, int from, int count, Object[] packed) {
    queueLock.lock();
    try {
      long c = live();
      PackedRows.checkPage(from, count);
      return nRows(c, library, from, count, packed);
    } finally {
      queueLock.unlock();
    }
  }

  /**
   * One page of the play order with the rows' entry ids: the rows at positions
   * {@code from} to {@code from + count - 1}, fewer where the play order ends first, each
   * an id and its track, in one call into the library whatever the page's size. What a
   * list view binds, and what a media session's queue takes, a page at a time.
   *
   * @param from the first play-order position of the page
   * @param count the most rows the page holds
   * @return the page's rows, in a new list the caller owns
   * @throws IndexOutOfBoundsException {@code from} is negative
   * @throws IllegalArgumentException {@code count} is negative
   */
  public @NotNull List<QueueRow> rows(int from, int count) {
    Object[] packed = new Object[PackedRows.SLOTS_WITH_IDS];
    return PackedRows.rows(packed, page(false, from, count, packed));
  }

  /**
   * The status, as {@link #statusJson()} tells it but typed: every member of that text as a
   * field of a {@link QueueStatus}, with the current entry's id and track, read in one
   * call into the library, in constant time, with nothing to parse.
   *
   * @return the status now
   */
  public @NotNull QueueStatus status() {
    long[] fields = new long[PackedStatus.FIELDS];
    byte[] texts;
    queueLock.lock();
    try {
      texts = nStatus(live(), fields);
    } finally {
      queueLock.unlock();
    }
    return PackedStatus.status(fields, texts);
  }

  /**
   * What a list that holds the rows of {@code sinceRevision} needs to hold the rows of
   * now, read in one call under the queue's lock: the revision now, the play order's edits
   * since (or one {@link QueueChange.Op#RESET}, as {@link #changesSince} answers), the row
   * count and the status, all of one moment. Applying the edits of every update in turn,
   * each from the revision of the one before, keeps a list that never disagrees with the
   * queue, whatever other threads do. {@code update(0)} is a reset: how a list starts.
   *
   * @param sinceRevision the revision of the rows the list holds (the {@code revision} of
   *     the update it applied last), or 0 for none
   * @return the update from {@code sinceRevision} to now
   */
  public @NotNull QueueUpdate update(long sinceRevision) {
    long[] fields = new long[PackedStatus.FIELDS];
    Object[] slots = new Object[PackedStatus.UPDATE_SLOTS];
    queueLock.lock();
    try {
      nUpdate(live(), sinceRevision, false, fields, slots);
    } finally {
      queueLock.unlock();
    }
    return PackedStatus.update(sinceRevision, fields, slots);
  }

  /**
   * The update from {@code seen} for a listener: {@code null} when the queue is still at
   * that revision, or closed.
   */
  @Nullable QueueUpdate updateIfMoved(long seen) {
    long[] fields = new long[PackedStatus.FIELDS];
    Object[] slots = new Object[PackedStatus.UPDATE_SLOTS];
    queueLock.lock();
    try {
      if (ctx == 0 || !nUpdate(ctx, seen, true, fields, slots)) return null;
    } finally {
      queueLock.unlock();
    }
    return PackedStatus.update(seen, fields, slots);
  }

  /** The replays counted so far, for a listener that is told of them. */
  @NotNull Replay replay() {
    return replay;
  }

  /** The revision, for a caller that holds the lock on a live queue. */
  long revisionHeld() {
    return nRevision(ctx);
  }

  /** The replays counted, for a caller that holds the lock. */
  long replaysHeld() {
    return replay.count;
  }

  /**
   * The update of a listener on an executor, read by a caller that holds the lock: the
   * edits and the status from {@code since}, the rows of {@code window}, and the entry
   * restarted since {@code sinceReplays} when it is current still. Null once closed.
   *
   * @param force whether the update is due with the revision unmoved (a new window)
   */
  @Nullable ExecutorListeners.Read readUpdate(long since, long sinceReplays,
      @NotNull RowWindow window, boolean force) {
    if (ctx == 0) return null;
    long[] fields = new long[PackedStatus.FIELDS];
    Object[] slots = new Object[PackedStatus.UPDATE_SLOTS];
    nUpdate(ctx, since, false, fields, slots);
    int current = (int) fields[PackedStatus.CURRENT_INDEX];
    int count = (int) fields[PackedStatus.QUEUE_COUNT];
    int from = window.start(current, count);
    int n = window.rowsFrom(from, current, count);
    Object[] rows = null;
    if (n > 0) {
      rows = new Object[PackedRows.SLOTS_WITH_IDS];
      n = nRows(ctx, false, from, n, rows);
    }
    int[] ahead = null;
    Object[][] aheadRows = null;
    if (window.ahead > 0) {
      ahead = new int[window.ahead];
      int m = nPeekAhead(ctx, ahead);
      if (m < ahead.length) ahead = Arrays.copyOf(ahead, m);
      aheadRows = new Object[m][];
      for (int i = 0; i < m; i++) {
        aheadRows[i] = new Object[PackedRows.SLOTS_WITH_IDS];
        nRows(ctx, false, ahead[i], 1, aheadRows[i]);
      }
    }
    Replay r = replay;
    long replayed = r.count != sinceReplays && r.entryId == fields[PackedStatus.ENTRY_ID]
        ? r.entryId : 0;
    return new ExecutorListeners.Read(since, sinceReplays, r.count, force, fields, slots,
        from, n, rows, ahead, aheadRows, replayed);
  }

  // ---- listeners ----

  /**
   * Adds a listener, told from now on of every change of this queue, from any thread, as
   * {@link QueueListener} says: its first update starts at the revision of now. A listener
   * added already stays as it is (it is told once).
   *
   * @param listener the listener to add
   * @throws NullPointerException {@code listener} is null
   */
  public void addListener(@NotNull QueueListener listener) {
    queueLock.lock();
    try {
      long c = live();
      if (listener == null) throw new NullPointerException("listener is null");
      if (executors.has(listener)) return;
      listeners.add(listener, nRevision(c), replay.count);
    } finally {
      queueLock.unlock();
    }
  }

  /**
   * Adds a listener that is called on {@code executor}, as
   * {@link #addListener(QueueListener, Executor, RowWindow)} with {@link RowWindow#NONE}:
   * its updates carry no rows.
   *
   * @param listener the listener to add
   * @param executor where the listener is called: a user interface's main thread
   *     ({@code ContextCompat.getMainExecutor(context)} on Android)
   * @throws NullPointerException {@code listener} or {@code executor} is null
   */
  public void addListener(@NotNull QueueListener listener, @NotNull Executor executor) {
    addListener(listener, executor, RowWindow.NONE);
  }

  /**
   * Adds a listener that is called on {@code executor} with updates that carry the rows of
   * {@code window}, as {@link QueueListener} says of listeners on an executor: the thread
   * that changes the queue never waits for it, changes coalesce while a delivery is
   * pending, and its thread never waits on the queue's lock, so a user interface draws
   * from its updates alone. Its first update starts at the revision of now. A listener
   * added already, either way, stays as it is.
   *
   * @param listener the listener to add
   * @param executor where the listener is called: a user interface's main thread
   *     ({@code ContextCompat.getMainExecutor(context)} on Android)
   * @param window the rows each update carries ({@link QueueUpdate#rows})
   * @throws NullPointerException an argument is null
   */
  public void addListener(@NotNull QueueListener listener, @NotNull Executor executor,
      @NotNull RowWindow window) {
    queueLock.lock();
    try {
      long c = live();
      if (listener == null) throw new NullPointerException("listener is null");
      if (executor == null) throw new NullPointerException("executor is null");
      if (window == null) throw new NullPointerException("window is null");
      if (listeners.has(listener)) return;
      executors.add(listener, executor, window, nRevision(c), replay.count);
    } finally {
      queueLock.unlock();
    }
  }

  /**
   * Names the rows that a listener on an executor gets from now on: the rows a list shows
   * after a scroll. An update that carries them follows soon, also when the queue does not
   * change (its {@code revision} is then its {@code sinceRevision}, with no edits), read as
   * every update is, so the listener's thread does not wait for it.
   *
   * @param listener a listener added with an executor
   * @param window the rows its updates carry from now on
   * @return false when {@code listener} is not a listener of this queue on an executor (or
   *     the queue is closed)
   * @throws NullPointerException an argument is null
   */
  public boolean setRowWindow(@NotNull QueueListener listener, @NotNull RowWindow window) {
    if (listener == null) throw new NullPointerException("listener is null");
    if (window == null) throw new NullPointerException("window is null");
    if (!executors.setWindow(listener, window)) return false;
    // The lock's release reads the update: this one's when the lock is free, else that of
    // the call holding it. Only tried, so that a user interface's thread never waits.
    if (queueLock.tryLock()) queueLock.unlock();
    return true;
  }

  /**
   * Removes a listener: from now on no update starts to reach it, also when this is called
   * from inside a listener's call. One that was not added changes nothing, and so does a
   * call after {@link #close()}, which removes them all.
   *
   * @param listener the listener to remove
   * @throws NullPointerException {@code listener} is null
   */
  public void removeListener(@NotNull QueueListener listener) {
    if (listener == null) throw new NullPointerException("listener is null");
    if (!executors.remove(listener)) listeners.remove(listener);
  }

  /**
   * Releases the native context, closes a session store attached to it (syncing its file
   * as its mode says) and removes every listener; later calls throw
   * {@link QueueClosedException}. A second close does nothing.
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

  private void release() {
    queueLock.lock();
    try {
      if (ctx == 0) return;
      nDestroy(ctx);
      ctx = 0;
    } finally {
      queueLock.unlock();
    }
    listeners.clear();
    executors.clear();
    synchronized (RELEASES_LOCK) {
      releases++;
    }
  }

  /** The context; the caller holds {@link #queueLock} (a SessionStore's calls too). */
  long live() {
    if (ctx == 0) throw new QueueClosedException("PlaybackQueue is closed");
    return ctx;
  }

  /** Whether the context is released, for a caller holding the queue's lock. */
  boolean isClosed() {
    return ctx == 0;
  }

  /** A call into the library, made under the queue's lock on the live context. */
  interface Call<T> {
    T on(long ctx);
  }

  /** Runs a call that changes nothing under the queue's lock. */
  <T> T read(Call<T> call) {
    queueLock.lock();
    try {
      return call.on(live());
    } finally {
      queueLock.unlock();
    }
  }

  /** A text that the library writes, read under the lock and decoded outside it. */
  private String text(Call<byte[]> call) {
    return Utf8.decode(read(call));
  }

  /**
   * Runs a change under the queue's lock and, once the lock is released, tells the
   * listeners of it (see {@link Listeners}), whether the change returned or threw: a call
   * that throws may have moved the revision (a resume record's settings). A change made
   * while any listener is registered holds the listeners' turn; should the first one be
   * added between the look and the lock, the change lets go of the lock and takes the turn
   * first.
   */
  <T> T change(Call<T> change) {
    boolean turn = listeners.enter();
    try {
      while (true) {
        queueLock.lock();
        try {
          if (turn || !listeners.any()) {
            executors.changed();
            return change.on(live());
          }
        } finally {
          queueLock.unlock();
        }
        turn = listeners.enter();
      }
    } finally {
      listeners.leave(turn, this);
    }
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

  private native boolean nSetShuffleModeEnabled(long ctx, boolean enabled, long seed);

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

  private native int nInsertTracksJson(long ctx, int at, byte[] tracksJson);

  private native int nInsertTracks(long ctx, int at, byte[] texts, int[] offsets,
      double[] durations);

  private native int nRemoveRange(long ctx, int from, int count);

  private native void nMoveRange(long ctx, int from, int count, int to);

  private native int nPeekAhead(long ctx, int[] positions);

  // The read-out (jni/queue_rows.cpp); nRows fills the slots of packed, PackedRows.SLOTS or
  // PackedRows.SLOTS_WITH_IDS of them.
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

  // The session store (jni/queue_store.cpp), for SessionStore, which calls them under
  // this queue's lock (read and change). A store is a handle of its own, valid until it is closed or this
  // queue is. nStoreOpen writes a StoreReport's slots and the resume time, or throws.
  native long nStoreOpen(long ctx, byte[] path, byte[] texts, int[] offsets,
      double[] durations, int[] options, long[] report, double[] resumeTimeSec)
      throws IOException;

  native boolean nStoreNotePosition(long store, double currentTimeSec);

  native void nStoreSync(long store) throws IOException;

  native void nStoreCheckpoint(long store, double currentTimeSec) throws IOException;

  native void nStoreStats(long store, long[] figures);

  native void nStoreClose(long store) throws IOException;

  // The typed status and a list's update (jni/queue_updates.cpp), packed as PackedStatus
  // reads them. nUpdate answers false, writing nothing, when ifMoved is set and the queue
  // is still at since.
  private native byte[] nStatus(long ctx, long[] fields);

  private native boolean nUpdate(long ctx, long since, boolean ifMoved, long[] fields,
      Object[] slots);
}
