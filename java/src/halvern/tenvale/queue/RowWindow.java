package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * The rows of the play order that a listener on an executor wants in each of its updates
 * ({@link PlaybackQueue#addListener(QueueListener, java.util.concurrent.Executor, RowWindow)}):
 * the rows a list shows, or those around the current entry. Each update then carries them
 * as {@link QueueUpdate#rows}, read at the update's revision with the rest of it, so that a
 * user interface draws them without a read of its own, and so without waiting on the
 * queue's lock.
 *
 * <p>A window is clamped to the play order as it stands at each update: one that reaches
 * past its end holds the rows up to the end, one that starts past it holds none.
 *
 * <p>A window may also ask for the lookahead ({@link #lookahead(int)},
 * {@link #withLookahead(int)}): the rows of the entries that
 * {@link PlaybackQueue#peekAhead(int)} names, which the update carries as
 * {@link QueueUpdate#lookahead}, beside the current entry of its status. What a player's
 * playlist holds after its current item, read with the rest of the update.
 *
 * <p>A value: two windows of the same kind, bounds and lookahead are equal.
 */
public final class RowWindow {
  /** No rows: the updates carry the edits and the status alone. */
  public static final @NotNull RowWindow NONE = new RowWindow(false, 0, 0, 0);

  /** Whether {@link #first} counts from the current entry. */
  private final boolean fromCurrent;
  /** The first position, or for a window around the current entry minus the rows before it. */
  private final int first;
  /** The most rows the window holds. */
  private final int count;
  /** The most positions of the lookahead asked for. */
  final int ahead;

  private RowWindow(boolean fromCurrent, int first, int count, int ahead) {
    this.fromCurrent = fromCurrent;
    this.first = first;
    this.count = count;
    this.ahead = ahead;
  }

  /**
   * The rows at play-order positions {@code from} to {@code from + count - 1}: the visible
   * rows of a list.
   *
   * @param from the first position
   * @param count the most rows
   * @return the window
   * @throws IndexOutOfBoundsException {@code from} is negative
   * @throws IllegalArgumentException {@code count} is negative
   */
  public static @NotNull RowWindow range(int from, int count) {
    PackedRows.checkPage(from, count);
    return count == 0 ? NONE : new RowWindow(false, from, count, 0);
  }

  /**
   * The current entry's row with up to {@code before} rows before it and {@code after}
   * after it: what a now-playing strip shows. It holds no rows while no entry is current.
   *
   * @param before the most rows before the current one
   * @param after the most rows after the current one
   * @return the window
   * @throws IllegalArgumentException {@code before} or {@code after} is negative, or the
   *     window would hold more than {@link Integer#MAX_VALUE} rows
   */
  public static @NotNull RowWindow aroundCurrent(int before, int after) {
    if (before < 0 || after < 0) {
      throw new IllegalArgumentException("before " + before + ", after " + after);
    }
    if ((long) before + after + 1 > Integer.MAX_VALUE) {
      throw new IllegalArgumentException("a window of more than 2^31 - 1 rows");
    }
    return new RowWindow(true, -before, before + after + 1, 0);
  }

  /**
   * No rows, and the lookahead of up to {@code ahead} positions
   * ({@link QueueUpdate#lookahead}): what a player's window follows.
   *
   * @param ahead the most positions, as {@link PlaybackQueue#peekAhead(int)} takes them
   * @return the window
   * @throws IllegalArgumentException {@code ahead} is negative
   */
  public static @NotNull RowWindow lookahead(int ahead) {
    return NONE.withLookahead(ahead);
  }

  /**
   * This window's rows, and the lookahead of up to {@code ahead} positions.
   *
   * @param ahead the most positions, as {@link PlaybackQueue#peekAhead(int)} takes them; 0
   *     for none
   * @return the window
   * @throws IllegalArgumentException {@code ahead} is negative
   */
  public @NotNull RowWindow withLookahead(int ahead) {
    if (ahead < 0) throw new IllegalArgumentException("ahead is negative: " + ahead);
    return ahead == this.ahead ? this : new RowWindow(fromCurrent, first, count, ahead);
  }

  /**
   * The play-order position the window starts at, in a queue whose current index and
   * length are those given; -1 when it holds no rows there.
   */
  int start(int currentIndex, int queueCount) {
    if (count == 0) return -1;
    long at = first;
    if (fromCurrent) {
      if (currentIndex < 0) return -1;
      at = Math.max(0L, (long) currentIndex + first);
    }
    return at < queueCount ? (int) at : -1;
  }

  /** How many rows the window holds from {@code start} in a queue of that length. */
  int rowsFrom(int start, int currentIndex, int queueCount) {
    if (start < 0) return 0;
    long end = fromCurrent ? (long) currentIndex + first + count : (long) first + count;
    return (int) Math.min(end, queueCount) - start;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (!(o instanceof RowWindow)) return false;
    RowWindow w = (RowWindow) o;
    return fromCurrent == w.fromCurrent && first == w.first && count == w.count
        && ahead == w.ahead;
  }

  @Override
  public int hashCode() {
    return (((fromCurrent ? 1 : 0) * 31 + first) * 31 + count) * 31 + ahead;
  }

  @Override
  public @NotNull String toString() {
    String rows = count == 0 ? "RowWindow.NONE"
        : fromCurrent ? "RowWindow.aroundCurrent(" + -first + ", " + (count + first - 1) + ")"
        : "RowWindow.range(" + first + ", " + count + ")";
    return ahead == 0 ? rows : rows + ".withLookahead(" + ahead + ")";
  }
}
