package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * What a now-playing screen shows, as {@link PlaybackQueue#status()} and every
 * {@link QueueUpdate} carry it: each member of the status text
 * ({@link PlaybackQueue#statusJson()}) as a field of the same name and meaning, read in
 * one call into the library with no text to parse. Counts are saturated at
 * {@link Integer#MAX_VALUE}, as {@link PlaybackQueue#queueCount()} is; the text writes
 * them whole. The text's null entry id and current track are {@code 0} and {@code null}
 * here.
 *
 * <p>A value: two statuses with the same fields are equal. Its fields are public and
 * final, so Kotlin reads them as properties ({@code status.currentTrack?.title}).
 */
public final class QueueStatus {
  /** "currentIndex": the play-order position of the current track, -1 when none is. */
  public final int currentIndex;
  /** "queueCount": the rows of the play order. */
  public final int queueCount;
  /** "upNextCount": the rows after the current one, 0 when no track is current. */
  public final int upNextCount;
  /** "repeatMode". */
  public final @NotNull RepeatMode repeatMode;
  /** "isShuffled": whether the play order is shuffled. */
  public final boolean isShuffled;
  /** "playbackRate": between 0.5 and 2.0. */
  public final float playbackRate;
  /** "sleepMode": the sleep timer's mode. */
  public final @NotNull SleepMode sleepMode;
  /** "hasNext": whether {@link PlaybackQueue#next()} would move (repeat all wraps). */
  public final boolean hasNext;
  /** "hasPrevious": whether there is a track before the current one (repeat all wraps). */
  public final boolean hasPrevious;
  /** "currentTrack": the current entry's track, {@code null} when no track is current. */
  public final @Nullable Track currentTrack;
  /** "revision": the queue's revision that this status shows. */
  public final long revision;
  /** "libraryCount": the tracks of the library order. */
  public final int libraryCount;
  /** "entryId": the current entry's id, 0 (never an id) when no track is current. */
  public final long entryId;

  QueueStatus(int currentIndex, int queueCount, int upNextCount, @NotNull RepeatMode repeatMode,
      boolean isShuffled, float playbackRate, @NotNull SleepMode sleepMode, boolean hasNext,
      boolean hasPrevious, @Nullable Track currentTrack, long revision, int libraryCount,
      long entryId) {
    this.currentIndex = currentIndex;
    this.queueCount = queueCount;
    this.upNextCount = upNextCount;
    this.repeatMode = repeatMode;
    this.isShuffled = isShuffled;
    this.playbackRate = playbackRate;
    this.sleepMode = sleepMode;
    this.hasNext = hasNext;
    this.hasPrevious = hasPrevious;
    this.currentTrack = currentTrack;
    this.revision = revision;
    this.libraryCount = libraryCount;
    this.entryId = entryId;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (this == o) return true;
    if (!(o instanceof QueueStatus)) return false;
    QueueStatus s = (QueueStatus) o;
    return currentIndex == s.currentIndex && queueCount == s.queueCount
        && upNextCount == s.upNextCount && repeatMode == s.repeatMode
        && isShuffled == s.isShuffled
        && Float.floatToIntBits(playbackRate) == Float.floatToIntBits(s.playbackRate)
        && sleepMode == s.sleepMode && hasNext == s.hasNext && hasPrevious == s.hasPrevious
        && (currentTrack == null ? s.currentTrack == null : currentTrack.equals(s.currentTrack))
        && revision == s.revision && libraryCount == s.libraryCount && entryId == s.entryId;
  }

  @Override
  public int hashCode() {
    int h = currentIndex;
    h = 31 * h + queueCount;
    h = 31 * h + upNextCount;
    h = 31 * h + repeatMode.hashCode();
    h = 31 * h + (isShuffled ? 1 : 0);
    h = 31 * h + Float.floatToIntBits(playbackRate);
    h = 31 * h + sleepMode.hashCode();
    h = 31 * h + (hasNext ? 1 : 0);
    h = 31 * h + (hasPrevious ? 1 : 0);
    h = 31 * h + (currentTrack != null ? currentTrack.hashCode() : 0);
    h = 31 * h + (int) (revision ^ (revision >>> 32));
    h = 31 * h + libraryCount;
    return 31 * h + (int) (entryId ^ (entryId >>> 32));
  }

  @Override
  public @NotNull String toString() {
    return "QueueStatus{currentIndex=" + currentIndex + ", queueCount=" + queueCount
        + ", upNextCount=" + upNextCount + ", repeatMode=" + repeatMode + ", isShuffled="
        + isShuffled + ", playbackRate=" + playbackRate + ", sleepMode=" + sleepMode
        + ", hasNext=" + hasNext + ", hasPrevious=" + hasPrevious + ", currentTrack="
        + currentTrack + ", revision=" + revision + ", libraryCount=" + libraryCount
        + ", entryId=" + entryId + "}";
  }
}
