package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One row of the play order as {@link PlaybackQueue#rows(int, int)} reads it: the entry's
 * id and its track. The id is the row's stable id for a list view
 * ({@code RecyclerView.Adapter.getItemId}): never 0, unique within its queue for the
 * queue's whole life, and kept while the entry stays in the play order, when it moves and
 * when rows are inserted or removed around it.
 *
 * <p>A value: two rows with the same id and track are equal. Its fields are public and
 * final, so Kotlin reads them as properties ({@code row.entryId}, {@code row.track}).
 */
public final class QueueRow {
  /** The entry's id: never 0. */
  public final long entryId;
  /** The entry's track. */
  public final @NotNull Track track;

  /**
   * A row.
   *
   * @param entryId the entry's id
   * @param track the entry's track
   * @throws NullPointerException {@code track} is null
   */
  public QueueRow(long entryId, @NotNull Track track) {
    if (track == null) throw new NullPointerException("track is null");
    this.entryId = entryId;
    this.track = track;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (this == o) return true;
    if (!(o instanceof QueueRow)) return false;
    QueueRow r = (QueueRow) o;
    return entryId == r.entryId && track.equals(r.track);
  }

  @Override
  public int hashCode() {
    return 31 * (int) (entryId ^ (entryId >>> 32)) + track.hashCode();
  }

  @Override
  public @NotNull String toString() {
    return "QueueRow{entryId=" + entryId + ", track=" + track + "}";
  }
}
