package halvern.tenvale.queue;

import java.util.Collections;
import java.util.List;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * What changed in a queue from one revision to another, read in one call under the
 * queue's lock ({@link PlaybackQueue#update(long)}) and handed to every
 * {@link QueueListener}: the revision now, the play order's edits since, the rows now and
 * the status now, all of one moment. Another thread's change is either wholly in it or
 * not at all, so a list that held the rows of {@link #sinceRevision} and applies
 * {@link #changes} in order holds the {@link #rowCount} rows of {@link #revision}, whatever
 * other threads do; a next update from {@link #revision} goes on from there.
 *
 * <p>Reading {@link PlaybackQueue#revision()} and then {@link PlaybackQueue#changesSince}
 * instead, as two calls, lets another thread's edit fall between them: the edits then
 * reach past the revision read, and are applied once more from it.
 *
 * <p>A value: two updates with the same fields are equal. Its fields are public and final,
 * so Kotlin reads them as properties ({@code update.changes}).
 */
public final class QueueUpdate {
  /** The revision the edits start from: the one the update was asked for. */
  public final long sinceRevision;
  /** The queue's revision that the update leads to; {@link #status} shows it. */
  public final long revision;
  /**
   * The play order's edits from {@link #sinceRevision} to {@link #revision}, oldest first,
   * in a list that cannot be changed: empty when the rows did not change, or one
   * {@link QueueChange.Op#RESET} when they cannot be told as edits (the order was replaced,
   * the journal no longer reaches back that far, or the queue never had that revision).
   */
  public final @NotNull List<QueueChange> changes;
  /** The rows of the play order at {@link #revision}: {@link QueueStatus#queueCount}. */
  public final int rowCount;
  /** The status at {@link #revision}. */
  public final @NotNull QueueStatus status;
  /**
   * The play-order position of the first of {@link #rows}; -1 when there are none.
   */
  public final int rowsFrom;
  /**
   * The rows of the {@link RowWindow} that the listener named, at {@link #revision}, with
   * their entry ids, in a list that cannot be changed: the rows from {@link #rowsFrom} on.
   * Empty for a listener that named none, for a direct listener and for
   * {@link PlaybackQueue#update(long)}.
   */
  public final @NotNull List<QueueRow> rows;
  /**
   * The play-order positions that {@link PlaybackQueue#peekAhead(int)} gave at
   * {@link #revision} for the lookahead that the listener's {@link RowWindow} asked for, in
   * a list that cannot be changed; empty when it asked for none.
   */
  public final @NotNull List<Integer> lookaheadPositions;
  /**
   * The rows at {@link #lookaheadPositions}, one for each, in their order (repeat one's
   * copies of the current entry included): the entries that play after the current one
   * ({@link QueueStatus#entryId}), in a list that cannot be changed.
   */
  public final @NotNull List<QueueRow> lookahead;

  QueueUpdate(long sinceRevision, @NotNull List<QueueChange> changes,
      @NotNull QueueStatus status) {
    this(sinceRevision, changes, status, -1, Collections.<QueueRow>emptyList(),
        Collections.<Integer>emptyList(), Collections.<QueueRow>emptyList());
  }

  QueueUpdate(long sinceRevision, @NotNull List<QueueChange> changes,
      @NotNull QueueStatus status, int rowsFrom, @NotNull List<QueueRow> rows,
      @NotNull List<Integer> lookaheadPositions, @NotNull List<QueueRow> lookahead) {
    this.sinceRevision = sinceRevision;
    this.revision = status.revision;
    this.changes = changes;
    this.rowCount = status.queueCount;
    this.status = status;
    this.rowsFrom = rowsFrom;
    this.rows = rows;
    this.lookaheadPositions = lookaheadPositions;
    this.lookahead = lookahead;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (this == o) return true;
    if (!(o instanceof QueueUpdate)) return false;
    QueueUpdate u = (QueueUpdate) o;
    return sinceRevision == u.sinceRevision && changes.equals(u.changes)
        && status.equals(u.status) && rowsFrom == u.rowsFrom && rows.equals(u.rows)
        && lookaheadPositions.equals(u.lookaheadPositions) && lookahead.equals(u.lookahead);
  }

  @Override
  public int hashCode() {
    int h = (31 * (int) (sinceRevision ^ (sinceRevision >>> 32)) + changes.hashCode()) * 31
        + status.hashCode();
    return ((h * 31 + rowsFrom) * 31 + rows.hashCode()) * 31 + lookahead.hashCode();
  }

  @Override
  public @NotNull String toString() {
    return "QueueUpdate{sinceRevision=" + sinceRevision + ", revision=" + revision
        + ", changes=" + changes + ", rowCount=" + rowCount + ", status=" + status
        + (rows.isEmpty() ? "" : ", rowsFrom=" + rowsFrom + ", rows=" + rows)
        + (lookahead.isEmpty() ? "" : ", lookaheadPositions=" + lookaheadPositions
            + ", lookahead=" + lookahead) + "}";
  }
}
