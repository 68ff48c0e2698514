package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One edit of the play order, as a list view applies it to the rows it shows (in
 * RecyclerView's terms, each maps to one {@code notify...} call):
 *
 * <ul>
 *   <li>{@link Op#INSERT}: {@code count} new rows at {@code at}
 *       ({@code notifyItemRangeInserted(at, count)});
 *   <li>{@link Op#REMOVE}: the {@code count} rows from {@code at} left
 *       ({@code notifyItemRangeRemoved(at, count)});
 *   <li>{@link Op#MOVE}: the {@code count} rows from {@code at} were taken out and put
 *       back, in their order, so that they start at {@code to} of the rows that result
 *       ({@code to} counts among the rows without them). One row ({@code count} 1, as every
 *       up-next move) is {@code notifyItemMoved(at, to)}; a block
 *       ({@link PlaybackQueue#moveRange}) is {@code count} such moves: the i-th (from 0) of
 *       row {@code at + i} to row {@code to + i} when {@code to < at}, else each of row
 *       {@code at} to row {@code to + count - 1};
 *   <li>{@link Op#RESET}: read all {@code count} rows again ({@code notifyDataSetChanged()}).
 * </ul>
 *
 * <p>A value: two edits with the same fields are equal. Its fields are public and final,
 * so Kotlin reads them as properties ({@code change.at}); the methods of the same names
 * return the same values.
 */
public final class QueueChange {
  /** The kind of edit; each carries the library's code for it (PBK_CHANGE_ in pbk.h). */
  public enum Op implements Codes.Coded {
    /** Rows were inserted: {@code count} new rows at {@code at}. */
    INSERT(1),
    /** Rows were removed: the {@code count} rows from {@code at}. */
    REMOVE(2),
    /** Rows were moved: the {@code count} rows from {@code at} now start at {@code to}. */
    MOVE(3),
    /** The rows cannot be told as edits: read all {@code count} rows again. */
    RESET(4);

    private static final Op[] VALUES = values();
    private final int code;

    Op(int code) {
      this.code = code;
    }

    /** The library's code for this kind. */
    @Override
    public int code() {
      return code;
    }

    static Op fromCode(int code) {
      return Codes.of(VALUES, code, "change op");
    }
  }

  /** The kind of edit. */
  public final @NotNull Op op;
  /** The first row inserted, removed or moved; 0 for a reset. */
  public final int at;
  /** The rows inserted, removed or moved (1 for an up-next move); the rows now for a reset. */
  public final int count;
  /**
   * The first moved row's new position, among the rows without the moved ones; 0 for the
   * other kinds.
   */
  public final int to;

  QueueChange(Op op, int at, int count, int to) {
    this.op = op;
    this.at = at;
    this.count = count;
    this.to = to;
  }

  /**
   * The kind of edit.
   *
   * @return the edit's kind
   */
  public @NotNull Op op() {
    return op;
  }

  /**
   * Where the edit happened.
   *
   * @return the first row inserted, removed or moved; 0 for a reset
   */
  public int at() {
    return at;
  }

  /**
   * How many rows the edit concerns.
   *
   * @return the rows inserted, removed or moved; the rows now for a reset
   */
  public int count() {
    return count;
  }

  /**
   * Where moved rows were put.
   *
   * @return the first moved row's new position; 0 for the other kinds
   */
  public int to() {
    return to;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (!(o instanceof QueueChange)) return false;
    QueueChange c = (QueueChange) o;
    return op == c.op && at == c.at && count == c.count && to == c.to;
  }

  @Override
  public int hashCode() {
    return ((op.hashCode() * 31 + at) * 31 + count) * 31 + to;
  }

  @Override
  public @NotNull String toString() {
    return op + "(at=" + at + ", count=" + count + ", to=" + to + ")";
  }
}
