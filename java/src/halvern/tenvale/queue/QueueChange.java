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
 *   <li>{@link Op#MOVE}: the row at {@code at} was taken out and put in at {@code to}
 *       ({@code notifyItemMoved(at, to)});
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
    /** A row was moved: the row at {@code at} was taken out and put in at {@code to}. */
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
  /** The first row inserted or removed, or the row moved; 0 for a reset. */
  public final int at;
  /** The rows inserted or removed; 1 for a move; the rows now for a reset. */
  public final int count;
  /** The moved row's new position, among the rows without it; 0 for the other kinds. */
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
   * @return the first row inserted or removed, or the row moved; 0 for a reset
   */
  public int at() {
    return at;
  }

  /**
   * How many rows the edit concerns.
   *
   * @return the rows inserted or removed; 1 for a move; the rows now for a reset
   */
  public int count() {
    return count;
  }

  /**
   * Where a moved row was put.
   *
   * @return the moved row's new position; 0 for the other kinds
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
