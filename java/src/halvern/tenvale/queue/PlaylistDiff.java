package halvern.tenvale.queue;

import java.util.ArrayList;
import java.util.List;

/**
 * The edit of a playlist's tail: the items from one index on, known by their entry ids,
 * turned into a wanted list of entry ids with few calls of a {@link PlaylistSink}. Items
 * of the same entry are matched in order (repeat one's copies of an entry stay where they
 * are); an item with no match is removed, a wanted entry with no match is added, and the
 * matched items are put in the wanted order by moving those outside a longest run already
 * in order, a block of them at a time where they follow one another. Calls go in that
 * order: removals (from the end), moves, additions, each contiguous run in one call.
 *
 * <p>One instance per window, used on its thread: the scratch arrays are kept between
 * calls, so that an edit that changes little allocates nothing.
 */
final class PlaylistDiff {
  /** The window's copy of one item of the playlist. */
  static final class Item {
    /** The entry the item stands for; a shuffle switch may give it a new one. */
    long entryId;
    /** The row the item was added with: the sink holds it. */
    final QueueRow row;
    /** The play-order position where the entry was last seen: a hint, not kept exact. */
    int position;

    Item(QueueRow row, int position) {
      this.entryId = row.entryId;
      this.row = row;
      this.position = position;
    }

    @Override
    public String toString() {
      return Long.toString(entryId);
    }
  }

  /** For each wanted entry, the tail item matched to it (relative to the base), or -1. */
  private int[] matchOf = new int[8];
  /** For each tail item, the wanted entry matched to it, or -1: to be removed. */
  private int[] rankOf = new int[8];
  /** The LIS's scratch: tails of runs, and each element's predecessor. */
  private int[] tails = new int[8];
  private int[] before = new int[8];
  /** Which remaining items stay where they are (the longest run in wanted order). */
  private boolean[] stays = new boolean[8];
  private int unmatched;

  /**
   * Matches the items from {@code base} on with {@code wanted[0..n)}; afterwards
   * {@link #isNew} tells the wanted entries that need a new item.
   *
   * @return how many wanted entries have no item
   */
  int plan(List<Item> items, int base, long[] wanted, int n) {
    int m = items.size() - base;
    matchOf = room(matchOf, n);
    rankOf = room(rankOf, m);
    for (int j = 0; j < m; j++) rankOf[j] = -1;
    unmatched = 0;
    for (int i = 0; i < n; i++) {
      int found = -1;
      for (int j = 0; j < m; j++) {
        if (rankOf[j] < 0 && items.get(base + j).entryId == wanted[i]) {
          found = j;
          break;
        }
      }
      matchOf[i] = found;
      if (found >= 0) {
        rankOf[found] = i;
      } else {
        unmatched++;
      }
    }
    return unmatched;
  }

  /** Whether wanted entry {@code i} of the last {@link #plan} has no item. */
  boolean isNew(int i) {
    return matchOf[i] < 0;
  }

  /**
   * Applies the last {@link #plan}: afterwards the items from {@code base} on are those of
   * {@code wanted[0..n)}, in its order, and the sink holds the same.
   *
   * @param fresh for each wanted entry that {@link #isNew}, its new item
   * @return the calls made
   */
  int apply(ArrayList<Item> items, int base, int n, Item[] fresh, PlaylistSink sink) {
    int calls = 0;
    // Removals, each run of unmatched items in one call, from the end so that the indexes
    // of the runs before stay as planned.
    int m = items.size() - base;
    for (int j = m - 1; j >= 0; ) {
      if (rankOf[j] >= 0) {
        j--;
        continue;
      }
      int end = j + 1;
      while (j >= 0 && rankOf[j] < 0) j--;
      int start = j + 1;
      sink.removeItems(base + start, base + end);
      items.subList(base + start, base + end).clear();
      System.arraycopy(rankOf, end, rankOf, start, m - end);
      m -= end - start;
      calls++;
    }
    calls += order(items, base, m, sink);
    // Additions: each run of new entries in one call, left to right, so that each lands at
    // its wanted index.
    for (int i = 0; i < n; ) {
      if (!isNew(i)) {
        i++;
        continue;
      }
      int start = i;
      while (i < n && isNew(i)) i++;
      List<QueueRow> rows = new ArrayList<>(i - start);
      for (int k = start; k < i; k++) {
        rows.add(fresh[k].row);
        items.add(base + k, fresh[k]);
      }
      sink.addItems(base + start, rows);
      calls++;
    }
    return calls;
  }

  /**
   * Puts the {@code m} items from {@code base} on, whose wanted ranks are
   * {@code rankOf[0..m)} (all matched), in rank order: the items outside a longest
   * increasing run of ranks move, in rank order, each right after the item of the rank
   * before, a block at a time where the ranks that follow sit right behind it.
   */
  private int order(ArrayList<Item> items, int base, int m, PlaylistSink sink) {
    boolean inOrder = true;
    for (int k = 1; k < m && inOrder; k++) inOrder = rankOf[k - 1] < rankOf[k];
    if (inOrder) return 0;
    markLongestRun(m);
    // pos[r]: where the item of rank-order r sits now. The ranks of the matched items are
    // their wanted indexes, with the new entries' indexes missing: compact them.
    int[] order = compactRanks(m);
    int calls = 0;
    int r = 0;
    while (r < m) {
      int p = indexOfRank(order, m, r);
      if (stays[p]) {
        r++;
        continue;
      }
      int len = 1;
      while (p + len < m && !stays[p + len] && order[p + len] == r + len) len++;
      int target;
      if (r == 0) {
        target = 0;
      } else {
        int q = indexOfRank(order, m, r - 1);
        target = p > q ? q + 1 : q - len + 1;
      }
      if (target != p) {
        sink.moveItems(base + p, base + p + len, base + target);
        moveBlock(items, base + p, len, base + target);
        moveBlock(order, p, len, target, m, new int[len]);
        moveBlock(stays, p, len, target, m, new boolean[len]);
        calls++;
      }
      // The moved block now sits in rank order after its predecessor: treat it as placed.
      for (int k = 0; k < len; k++) stays[target + k] = true;
      r += len;
    }
    return calls;
  }

  /** The ranks of the m items as 0..m-1, in the order of their wanted indexes. */
  private int[] compactRanks(int m) {
    // rankOf holds distinct wanted indexes; replace each with its place among them.
    int[] order = new int[m];
    for (int a = 0; a < m; a++) {
      int below = 0;
      for (int b = 0; b < m; b++) {
        if (rankOf[b] < rankOf[a]) below++;
      }
      order[a] = below;
    }
    return order;
  }

  private static int indexOfRank(int[] order, int m, int r) {
    for (int k = 0; k < m; k++) {
      if (order[k] == r) return k;
    }
    throw new IllegalStateException("no item of rank " + r);
  }

  /** Marks in {@link #stays} one longest strictly increasing run of rankOf[0..m). */
  private void markLongestRun(int m) {
    tails = room(tails, m);
    before = room(before, m);
    if (stays.length < m) stays = new boolean[Math.max(m, 2 * stays.length)];
    int length = 0;
    for (int k = 0; k < m; k++) {
      int lo = 0;
      int hi = length;
      while (lo < hi) {
        int mid = (lo + hi) >>> 1;
        if (rankOf[tails[mid]] < rankOf[k]) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      before[k] = lo > 0 ? tails[lo - 1] : -1;
      tails[lo] = k;
      if (lo == length) length++;
      stays[k] = false;
    }
    for (int k = length > 0 ? tails[length - 1] : -1; k >= 0; k = before[k]) stays[k] = true;
  }

  private static void moveBlock(ArrayList<Item> items, int from, int len, int to) {
    List<Item> block = new ArrayList<>(items.subList(from, from + len));
    items.subList(from, from + len).clear();
    items.addAll(to, block);
  }

  /** Moves a[from..from+len) to start at {@code to} among a's first m; scratch holds len. */
  private static void moveBlock(Object a, int from, int len, int to, int m, Object scratch) {
    System.arraycopy(a, from, scratch, 0, len);
    System.arraycopy(a, from + len, a, from, m - from - len);
    System.arraycopy(a, to, a, to + len, m - len - to);
    System.arraycopy(scratch, 0, a, to, len);
  }

  private static int[] room(int[] a, int n) {
    return a.length >= n ? a : new int[Math.max(n, 2 * a.length)];
  }
}
