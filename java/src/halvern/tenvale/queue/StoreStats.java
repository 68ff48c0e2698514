package halvern.tenvale.queue;

import java.util.Arrays;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * What a {@link SessionStore} has done since it was opened, as {@link SessionStore#stats()}
 * read it: the members of the library's {@code pbk_store_figures}, then those of its
 * {@code pbk_store_health}. A value: two stats with the same members are equal.
 */
public final class StoreStats {
  /** Why a store failed ({@link #getFailure()}). Each constant carries the library's code. */
  public enum Failure implements Codes.Coded {
    /** The store has not failed. */
    NONE(0),
    /** A change's write or sync failed ({@link #getLastErrno()} says how). */
    WRITE(1),
    /**
     * The file's path no longer named the store's file (deleted, renamed away, replaced or
     * cut shorter), and the store could not write its state there anew.
     */
    MOVED(2),
    /** A change's record could not get its memory. */
    OUT_OF_MEMORY(3);

    static final Failure[] VALUES = values();

    private final int code;

    Failure(int code) {
      this.code = code;
    }

    /** The library's code for this failure (PBK_STORE_FAILURE_ in pbk_store.h). */
    @Override
    public int code() {
      return code;
    }
  }

  /**
   * The slots the glue fills: the members of pbk_store_figures, then those of
   * pbk_store_health, in their order.
   */
  static final int SLOTS = 12;

  private final long[] figures;

  /** The stats of the glue's slots, which it keeps. */
  StoreStats(long[] figures) {
    this.figures = figures;
  }

  /**
   * The file's size.
   *
   * @return the store file's size in bytes
   */
  public long getFileBytes() {
    return figures[0];
  }

  /**
   * The changes written behind the file's snapshot, which the next checkpoint folds in.
   *
   * @return the bytes of records after the snapshot
   */
  public long getLogBytes() {
    return figures[1];
  }

  /**
   * The records behind the file's snapshot.
   *
   * @return the number of records after the snapshot
   */
  public long getLogRecords() {
    return figures[2];
  }

  /**
   * The records written since the open: changes, positions noted, and the snapshots of
   * checkpoints.
   *
   * @return the number of records written
   */
  public long getRecordsWritten() {
    return figures[3];
  }

  /**
   * The syncs of the file since the open.
   *
   * @return the number of {@code fdatasync} calls that succeeded
   */
  public long getSyncs() {
    return figures[4];
  }

  /**
   * The system's error of the latest I/O call that failed.
   *
   * @return its {@code errno}, 0 when none has failed
   */
  public int getLastErrno() {
    return (int) figures[5];
  }

  /**
   * Whether the store has failed: a write failed, or its state could not be written anew
   * where the file's path no longer named the file ({@link #getFailure()} says which); the
   * file holds every change before it, and the store records nothing more until a
   * checkpoint succeeds (with {@link StoreOptions.CheckpointMode#AUTO} the store tries one
   * itself, at most once a sync interval, and its close tries one last).
   *
   * @return true when the store records nothing
   */
  public boolean isFailed() {
    return figures[6] != 0;
  }

  /**
   * The checkpoints written since the open: the app's, the automatic ones, and the
   * rewrites of {@link #getRewrites()}.
   *
   * @return how many checkpoints succeeded
   */
  public long getCheckpoints() {
    return figures[7];
  }

  /**
   * The checkpoints tried since the open that failed.
   *
   * @return how many checkpoints failed
   */
  public long getCheckpointsFailed() {
    return figures[8];
  }

  /**
   * How often the file's path no longer named the store's file (a cleaner deleted it, a
   * backup's restore replaced it, it was renamed away or cut shorter) and the store wrote
   * its whole state there anew, so that nothing was lost.
   *
   * @return the rewrites since the open
   */
  public long getRewrites() {
    return figures[9];
  }

  /**
   * Whether the latest automatic checkpoint failed with none succeeding since: the file
   * is then past its share of log, and the store tries again as the log grows.
   *
   * @return true while an automatic checkpoint is overdue
   */
  public boolean isCheckpointOverdue() {
    return figures[10] != 0;
  }

  /**
   * Why the store failed, while {@link #isFailed()}.
   *
   * @return the failure, {@link Failure#NONE} for a store that records
   */
  public @NotNull Failure getFailure() {
    return Codes.of(Failure.VALUES, (int) figures[11], "store failure");
  }

  @Override
  public boolean equals(@Nullable Object o) {
    return o instanceof StoreStats && Arrays.equals(figures, ((StoreStats) o).figures);
  }

  @Override
  public int hashCode() {
    return Arrays.hashCode(figures);
  }

  @Override
  public @NotNull String toString() {
    return "StoreStats{fileBytes=" + getFileBytes() + ", logBytes=" + getLogBytes()
        + ", logRecords=" + getLogRecords() + ", recordsWritten=" + getRecordsWritten()
        + ", syncs=" + getSyncs() + ", lastErrno=" + getLastErrno() + ", failed=" + isFailed()
        + ", checkpoints=" + getCheckpoints() + ", checkpointsFailed=" + getCheckpointsFailed()
        + ", rewrites=" + getRewrites() + ", checkpointOverdue=" + isCheckpointOverdue()
        + ", failure=" + getFailure() + "}";
  }
}
