package halvern.tenvale.queue;


import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;
/**
 * How a {@link SessionStore} keeps its file: what it does against a power cut (the sync
 * mode and its interval) and when it compacts the file (the checkpoint mode and its
 * threshold). A value: each {@code with} method answers a new options object, and two
 * options with the same members are equal. {@link #DEFAULTS} are the library's defaults:
 * {@link SyncMode#INTERVAL} every 1,000 ms, {@link CheckpointMode#AUTO} from 65,536 bytes.
 *
 * <p>No mode loses a call that returned to a process kill: the store writes each change
 * to the file before the call that made it returns. The modes differ only in what reaches
 * the disk itself, which a power cut or a kernel crash decides.
 */
public final class StoreOptions {
  /** What the store does against a power cut. Each constant carries the library's code. */
  public enum SyncMode implements Codes.Coded {
    /**
     * Syncs the file with the first change written an interval or more after the last
     * sync, and at a checkpoint and at the close: a power cut loses at most about the
     * last interval of changes.
     */
    INTERVAL(0),
    /** Never syncs: a power cut may lose any change the kernel had not yet written back. */
    NONE(1),
    /** Syncs after every change: a change is on the disk when the call that made it returns. */
    EACH(2);

    private final int code;

    SyncMode(int code) {
      this.code = code;
    }

    /** The library's code for this mode (PBK_STORE_SYNC_ in pbk_store.h). */
    @Override
    public int code() {
      return code;
    }
  }

  /** When the store compacts its file. Each constant carries the library's code. */
  public enum CheckpointMode implements Codes.Coded {
    /**
     * The store compacts itself once the records written after the file's own snapshot
     * (the snapshots of loads, restores and shuffle switches among them) outgrow the larger
     * of {@link #getCheckpointMinBytes()} and a quarter of the latest snapshot, or the file
     * outgrows twice the larger of its two latest snapshots plus that share, in the call
     * whose change crossed the line. The file then never exceeds twice the larger of its
     * two latest snapshots, plus that share, plus one record.
     */
    AUTO(0),
    /** Only {@link SessionStore#checkpoint(double)} compacts. */
    MANUAL(1);

    private final int code;

    CheckpointMode(int code) {
      this.code = code;
    }

    /** The library's code for this mode (PBK_STORE_CHECKPOINT_ in pbk_store.h). */
    @Override
    public int code() {
      return code;
    }
  }

  /** The library's defaults. */
  public static final @NotNull StoreOptions DEFAULTS =
      new StoreOptions(SyncMode.INTERVAL, 1000, CheckpointMode.AUTO, 65536);

  private final SyncMode syncMode;
  private final int syncIntervalMs;
  private final CheckpointMode checkpointMode;
  private final int checkpointMinBytes;

  private StoreOptions(SyncMode syncMode, int syncIntervalMs, CheckpointMode checkpointMode,
      int checkpointMinBytes) {
    this.syncMode = syncMode;
    this.syncIntervalMs = syncIntervalMs;
    this.checkpointMode = checkpointMode;
    this.checkpointMinBytes = checkpointMinBytes;
  }

  /**
   * These options with another sync mode.
   *
   * @param mode the sync mode
   * @return the new options
   * @throws NullPointerException {@code mode} is null
   */
  public @NotNull StoreOptions withSyncMode(@NotNull SyncMode mode) {
    if (mode == null) throw new NullPointerException("mode is null");
    return new StoreOptions(mode, syncIntervalMs, checkpointMode, checkpointMinBytes);
  }

  /**
   * These options with another sync interval, which only {@link SyncMode#INTERVAL} reads.
   *
   * @param ms the interval in milliseconds, above 0
   * @return the new options
   * @throws IllegalArgumentException {@code ms} is 0 or less
   */
  public @NotNull StoreOptions withSyncIntervalMs(int ms) {
    return new StoreOptions(syncMode, positive(ms, "sync interval"), checkpointMode,
        checkpointMinBytes);
  }

  /**
   * These options with another checkpoint mode.
   *
   * @param mode the checkpoint mode
   * @return the new options
   * @throws NullPointerException {@code mode} is null
   */
  public @NotNull StoreOptions withCheckpointMode(@NotNull CheckpointMode mode) {
    if (mode == null) throw new NullPointerException("mode is null");
    return new StoreOptions(syncMode, syncIntervalMs, mode, checkpointMinBytes);
  }

  /**
   * These options with another threshold of the automatic checkpoint, which only
   * {@link CheckpointMode#AUTO} reads.
   *
   * @param bytes the fewest bytes of records after the file's snapshot that make a checkpoint,
   *     above 0
   * @return the new options
   * @throws IllegalArgumentException {@code bytes} is 0 or less
   */
  public @NotNull StoreOptions withCheckpointMinBytes(int bytes) {
    return new StoreOptions(syncMode, syncIntervalMs, checkpointMode,
        positive(bytes, "checkpoint threshold"));
  }

  private static int positive(int value, String what) {
    if (value <= 0) throw new IllegalArgumentException(what + " must be above 0: " + value);
    return value;
  }

  /**
   * The sync mode.
   *
   * @return the sync mode, {@link SyncMode#INTERVAL} by default
   */
  public @NotNull SyncMode getSyncMode() {
    return syncMode;
  }

  /**
   * The sync interval of {@link SyncMode#INTERVAL}.
   *
   * @return the interval in milliseconds, 1,000 by default
   */
  public int getSyncIntervalMs() {
    return syncIntervalMs;
  }

  /**
   * The checkpoint mode.
   *
   * @return the checkpoint mode, {@link CheckpointMode#AUTO} by default
   */
  public @NotNull CheckpointMode getCheckpointMode() {
    return checkpointMode;
  }

  /**
   * The threshold of the automatic checkpoint.
   *
   * @return the fewest bytes of changes after a snapshot that make a checkpoint, 65,536 by
   *     default
   */
  public int getCheckpointMinBytes() {
    return checkpointMinBytes;
  }

  /** The members as the glue hands them to the library: pbk_store_options in its order. */
  int[] codes() {
    return new int[] {syncMode.code(), syncIntervalMs, checkpointMode.code(), checkpointMinBytes};
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (!(o instanceof StoreOptions)) return false;
    StoreOptions p = (StoreOptions) o;
    return syncMode == p.syncMode && syncIntervalMs == p.syncIntervalMs
        && checkpointMode == p.checkpointMode && checkpointMinBytes == p.checkpointMinBytes;
  }

  @Override
  public int hashCode() {
    int h = syncMode.code();
    h = 31 * h + syncIntervalMs;
    h = 31 * h + checkpointMode.code();
    return 31 * h + checkpointMinBytes;
  }

  @Override
  public @NotNull String toString() {
    return "StoreOptions{syncMode=" + syncMode + ", syncIntervalMs=" + syncIntervalMs
        + ", checkpointMode=" + checkpointMode + ", checkpointMinBytes=" + checkpointMinBytes
        + "}";
  }
}
