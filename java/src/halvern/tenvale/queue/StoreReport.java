package halvern.tenvale.queue;


import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;
/**
 * What {@link SessionStore#open} found in the file: a new store, or a recorded session
 * restored exactly or reconciled with a changed library (as
 * {@link PlaybackQueue#restoreSession} restores one), and what the recovery cut off or
 * set aside. A value: two reports with the same members are equal.
 */
public final class StoreReport {
  /** What the open made of the file. Each constant carries the library's code. */
  public enum Result implements Codes.Coded {
    /** The session restored exactly: the library is the one it was recorded against. */
    EXACT(0),
    /** The session restored and reconciled with a changed library, by stream URL. */
    RECONCILED(1),
    /**
     * No file, an empty one, or one with no state to read (a first snapshot torn as the
     * file was made, or one damaged, then kept aside): the queue stays as it was, and its
     * state is the store's first snapshot.
     */
    NEW(2);

    private static final Result[] VALUES = values();
    private final int code;

    Result(int code) {
      this.code = code;
    }

    /** The library's code (PBK_SESSION_EXACT, PBK_SESSION_RECONCILED, PBK_STORE_NEW). */
    @Override
    public int code() {
      return code;
    }
  }

  /**
   * The slots the glue fills: result, dropped, added and current kept (pbk_session_report),
   * records applied, torn bytes, corruption (the rest of pbk_store_report).
   */
  static final int SLOTS = 7;

  private final Result result;
  private final int dropped;
  private final int added;
  private final boolean currentKept;
  private final long recordsApplied;
  private final long tornBytes;
  private final boolean corruption;

  /**
   * The report of the glue's slots.
   *
   * @throws IllegalStateException a result that no open gives: the library answered what
   *     its interface does not allow
   */
  StoreReport(long[] slots) {
    result = Codes.of(Result.VALUES, (int) slots[0], "store result");
    dropped = (int) slots[1];
    added = (int) slots[2];
    // The library reports 0 for a new store, which restored no saved entry to keep.
    currentKept = result == Result.NEW || slots[3] != 0;
    recordsApplied = slots[4];
    tornBytes = slots[5];
    corruption = slots[6] != 0;
  }

  /**
   * What the open made of the file.
   *
   * @return {@link Result#NEW}, {@link Result#EXACT} or {@link Result#RECONCILED}
   */
  public @NotNull Result getResult() {
    return result;
  }

  /**
   * The recorded entries dropped because the library no longer holds their tracks, as
   * {@link SessionRestore#droppedCount()} counts them.
   *
   * @return the entries dropped: 0 for a new store or an exact restore, -1 when
   *     {@link #isCountsKnown()} is false
   */
  public int getDroppedCount() {
    return dropped;
  }

  /**
   * The tracks new to the library that joined the play order, as
   * {@link SessionRestore#addedCount()} counts them.
   *
   * @return the tracks added: 0 for a new store or an exact restore, -1 when
   *     {@link #isCountsKnown()} is false
   */
  public int getAddedCount() {
    return added;
  }

  /**
   * Whether {@link #getDroppedCount()} and {@link #getAddedCount()} are known: not after a
   * reconciled restore of a session that followed the library order
   * ({@link SessionRestore#countsKnown()}).
   *
   * @return true when the counts are known, false when both are -1
   */
  public boolean isCountsKnown() {
    return dropped >= 0 && added >= 0;
  }

  /**
   * Whether the recorded current entry is current again.
   *
   * @return true when it is, or when none was recorded (a new store); false when it was
   *     dropped and another track is current, to be played from its start
   */
  public boolean isCurrentKept() {
    return currentKept;
  }

  /**
   * The changes recorded after the file's snapshot that the recovered state holds.
   *
   * @return the number of records applied
   */
  public long getRecordsApplied() {
    return recordsApplied;
  }

  /**
   * The torn tail cut off the file: the part of a change being written when the process
   * was killed or the power cut, never of a call that returned (unless a power cut took
   * what the sync mode had not yet synced).
   *
   * @return the bytes cut off, 0 when the file ended whole
   */
  public long getTornBytes() {
    return tornBytes;
  }

  /**
   * Whether the file was found damaged and kept, byte for byte, beside the store under
   * the store's name with ".corrupt" appended: a bad record with good ones behind it (the
   * state is then the one before it), a first snapshot that fails its check (the store
   * then opens as new), or a file replaced by the store a checkpoint left at ".tmp" (kept
   * with ".tmp.corrupt" appended when that store is damaged too). The store goes on from
   * the state recovered.
   *
   * @return true when corruption was found and set aside
   */
  public boolean isCorruptionFound() {
    return corruption;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (!(o instanceof StoreReport)) return false;
    StoreReport r = (StoreReport) o;
    return result == r.result && dropped == r.dropped && added == r.added
        && currentKept == r.currentKept && recordsApplied == r.recordsApplied
        && tornBytes == r.tornBytes && corruption == r.corruption;
  }

  @Override
  public int hashCode() {
    int h = result.code();
    h = 31 * h + dropped;
    h = 31 * h + added;
    h = 31 * h + (currentKept ? 1 : 0);
    h = 31 * h + Long.valueOf(recordsApplied).hashCode();
    h = 31 * h + Long.valueOf(tornBytes).hashCode();
    return 31 * h + (corruption ? 1 : 0);
  }

  @Override
  public @NotNull String toString() {
    return "StoreReport{result=" + result + ", droppedCount=" + dropped + ", addedCount="
        + added + ", currentKept=" + currentKept + ", recordsApplied=" + recordsApplied
        + ", tornBytes=" + tornBytes + ", corruptionFound=" + corruption + "}";
  }
}
