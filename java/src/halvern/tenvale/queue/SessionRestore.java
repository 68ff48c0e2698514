package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * The answer of a session restore ({@link PlaybackQueue#restoreSessionJson(String, String)},
 * {@link PlaybackQueue#restoreSession(String, java.util.List)}): whether the library was
 * the one the session was saved against, what a changed library cost the saved queue,
 * and where the player resumes.
 *
 * <ul>
 *   <li>Exact ({@link #isExact()}): the queue is the one exported, entry for entry; no
 *       entry was dropped or added ({@link #droppedCount()} and {@link #addedCount()} are
 *       0) and the saved current track is current at the saved position.
 *   <li>Reconciled: the library changed since the export. Entries of tracks the library
 *       no longer holds were dropped, tracks new to it joined the play order, and when the
 *       saved current track was dropped ({@link #currentKept()} false) the next kept one is
 *       current at 0 s.
 * </ul>
 *
 * <p>A session whose play order simply followed the library order (shuffle off, no
 * up-next edits) holds no list of its tracks, so a reconciled restore of it cannot count
 * them: both counts are then -1 ({@link #countsKnown()} false), while the play order is
 * the new library's and the rest of this answer holds.
 *
 * <p>A value. Beside {@link #isExact()}, which Kotlin reads as {@code isExact}, its numbers
 * are public final fields, read as properties; the methods of the same names return the
 * same values.
 */
public final class SessionRestore {
  /** The library's result codes of a session restore (PBK_SESSION_ in pbk.h). */
  static final int EXACT = 0;
  static final int RECONCILED = 1;

  private final boolean exact;
  /** The saved entries dropped with their tracks: 0 when exact, -1 when not counted. */
  public final int droppedCount;
  /** The library's new tracks that joined the play order: 0 when exact, -1 when not counted. */
  public final int addedCount;
  /** Whether the saved current entry is current again (or none was saved). */
  public final boolean currentKept;
  /** The seconds into the current track to resume from: the saved position, or 0. */
  public final double resumeTimeSec;

  private SessionRestore(boolean exact, int dropped, int added, boolean currentKept,
      double resumeTimeSec) {
    this.exact = exact;
    this.droppedCount = dropped;
    this.addedCount = added;
    this.currentKept = currentKept;
    this.resumeTimeSec = resumeTimeSec;
  }

  /**
   * The answer from the library's report of a restore: its result ({@link #EXACT} or
   * {@link #RECONCILED}), counts and current-kept flag (0 or 1), and the resume position.
   *
   * @throws IllegalStateException any other result: the library answered what its
   *     interface does not allow
   */
  static SessionRestore fromReport(int result, int dropped, int added, int currentKept,
      double resumeTimeSec) {
    if (result != EXACT && result != RECONCILED) {
      throw new IllegalStateException("unknown session result " + result);
    }
    return new SessionRestore(result == EXACT, dropped, added, currentKept != 0,
        resumeTimeSec);
  }

  /**
   * Whether the restore was exact: the library was the one saved against, and the queue is
   * the one exported.
   *
   * @return true for an exact restore, false for a reconciled one
   */
  public boolean isExact() {
    return exact;
  }

  /**
   * The saved play-order entries that were dropped because the library no longer holds
   * their tracks.
   *
   * @return the entries dropped: 0 for an exact restore, -1 when {@link #countsKnown()} is
   *     false
   */
  public int droppedCount() {
    return droppedCount;
  }

  /**
   * The tracks new to the library since the export that joined the play order.
   *
   * @return the tracks added: 0 for an exact restore, -1 when {@link #countsKnown()} is
   *     false
   */
  public int addedCount() {
    return addedCount;
  }

  /**
   * Whether {@link #droppedCount()} and {@link #addedCount()} are known. They are not
   * only for a reconciled restore of a session that followed the library order, which
   * holds no list of saved tracks to count.
   *
   * @return true when the counts are known, false when both are -1
   */
  public boolean countsKnown() {
    return droppedCount >= 0 && addedCount >= 0;
  }

  /**
   * Whether the saved current entry is current again.
   *
   * @return true when it is (or none was saved); false when it was dropped and another
   *     track is current, to be played from its start (or none, when nothing of the play
   *     order is left)
   */
  public boolean currentKept() {
    return currentKept;
  }

  /**
   * Where to resume the current track.
   *
   * @return the seconds into the current track to resume from: the saved position, or 0
   */
  public double resumeTimeSec() {
    return resumeTimeSec;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (!(o instanceof SessionRestore)) return false;
    SessionRestore r = (SessionRestore) o;
    return exact == r.exact && droppedCount == r.droppedCount && addedCount == r.addedCount
        && currentKept == r.currentKept
        && Double.doubleToLongBits(resumeTimeSec) == Double.doubleToLongBits(r.resumeTimeSec);
  }

  @Override
  public int hashCode() {
    int h = exact ? 1 : 0;
    h = h * 31 + droppedCount;
    h = h * 31 + addedCount;
    h = h * 31 + (currentKept ? 1 : 0);
    return h * 31 + Double.valueOf(resumeTimeSec).hashCode();
  }

  @Override
  public @NotNull String toString() {
    if (exact) return "exact, resume at " + resumeTimeSec + " s";
    String counts = countsKnown() ? droppedCount + " dropped, " + addedCount + " added"
        : "counts unknown";
    return "reconciled (" + counts + ", current " + (currentKept ? "kept" : "dropped")
        + "), resume at " + resumeTimeSec + " s";
  }
}
