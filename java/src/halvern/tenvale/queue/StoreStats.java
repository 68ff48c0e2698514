package halvern.tenvale.queue;

import java.util.Arrays;

/**
 * What a {@link SessionStore} has done since it was opened, as {@link SessionStore#stats()}
 * read it: the members of the library's {@code pbk_store_figures}. A value: two stats
 * with the same members are equal.
 */
public final class StoreStats {
  /** The slots the glue fills: the members of pbk_store_figures, in their order. */
  static final int SLOTS = 7;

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
   * Whether the store has failed: a write failed, the file holds every change before it,
   * and the store records nothing more until a checkpoint succeeds (with
   * {@link StoreOptions.CheckpointMode#AUTO} the store tries one itself, at most once a
   * sync interval).
   *
   * @return true when the store records nothing
   */
  public boolean isFailed() {
    return figures[6] != 0;
  }

  @Override
  public boolean equals(Object o) {
    return o instanceof StoreStats && Arrays.equals(figures, ((StoreStats) o).figures);
  }

  @Override
  public int hashCode() {
    return Arrays.hashCode(figures);
  }

  @Override
  public String toString() {
    return "StoreStats{fileBytes=" + getFileBytes() + ", logBytes=" + getLogBytes()
        + ", logRecords=" + getLogRecords() + ", recordsWritten=" + getRecordsWritten()
        + ", syncs=" + getSyncs() + ", lastErrno=" + getLastErrno() + ", failed=" + isFailed()
        + "}";
  }
}
