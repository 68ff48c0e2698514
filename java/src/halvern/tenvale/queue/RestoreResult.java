package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * The answer of {@link PlaybackQueue#restoreResumeJson(String, String)}: either the
 * saved track was found and is now current, to be resumed at {@link #resumeTimeSec()},
 * or no saved track was found, in which case the record's repeat mode, shuffle flag
 * and rate were applied and the tracks were left as they were. A value, its fields public
 * and final for Kotlin's properties; the methods of the same names return the same values.
 */
public final class RestoreResult {
  private static final RestoreResult NOTHING_TO_RESUME = new RestoreResult(false, 0.0);

  /** Whether the saved track was found and made current. */
  public final boolean restored;
  /** The seconds into the restored track to resume from; 0 when nothing was restored. */
  public final double resumeTimeSec;

  private RestoreResult(boolean restored, double resumeTimeSec) {
    this.restored = restored;
    this.resumeTimeSec = resumeTimeSec;
  }

  static RestoreResult restoredAt(double resumeTimeSec) {
    return new RestoreResult(true, resumeTimeSec);
  }

  static RestoreResult nothingToResume() {
    return NOTHING_TO_RESUME;
  }

  /**
   * Whether the saved track was found.
   *
   * @return true when the saved track was found and made current
   */
  public boolean restored() {
    return restored;
  }

  /**
   * Where to resume the restored track.
   *
   * @return the seconds into the restored track to resume from; 0 when nothing was
   *     restored
   */
  public double resumeTimeSec() {
    return resumeTimeSec;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (!(o instanceof RestoreResult)) return false;
    RestoreResult r = (RestoreResult) o;
    return restored == r.restored
        && Double.doubleToLongBits(resumeTimeSec) == Double.doubleToLongBits(r.resumeTimeSec);
  }

  @Override
  public int hashCode() {
    return (restored ? 31 : 0) ^ Double.valueOf(resumeTimeSec).hashCode();
  }

  @Override
  public @NotNull String toString() {
    return restored ? "restored at " + resumeTimeSec + " s" : "nothing to resume";
  }
}
