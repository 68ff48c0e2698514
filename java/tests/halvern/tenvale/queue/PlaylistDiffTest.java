package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * The edit of a playlist's tail: the sink ends with the wanted entries in the wanted order,
 * the items that stay are the same objects, and the calls are as few as the table says for
 * the edits a queue makes (a next, a play-next, a removal, a block moved, a shuffle).
 */
class PlaylistDiffTest {
  /** A playlist of entry ids that applies the calls as Media3's Player does, and counts them. */
  static class ListSink implements PlaylistSink {
    final List<Long> ids = new ArrayList<>();
    final List<String> calls = new ArrayList<>();

    @Override
    public void addItems(int index, List<QueueRow> rows) {
      assertTrue(index >= 0 && index <= ids.size(), "add at " + index + " of " + ids.size());
      for (int i = 0; i < rows.size(); i++) ids.add(index + i, rows.get(i).entryId);
      calls.add("add " + index + "+" + rows.size());
    }

    @Override
    public void removeItems(int fromIndex, int toIndex) {
      assertTrue(0 <= fromIndex && fromIndex < toIndex && toIndex <= ids.size(),
          "remove " + fromIndex + ".." + toIndex + " of " + ids.size());
      ids.subList(fromIndex, toIndex).clear();
      calls.add("remove " + fromIndex + ".." + toIndex);
    }

    @Override
    public void moveItems(int fromIndex, int toIndex, int newIndex) {
      assertTrue(0 <= fromIndex && fromIndex < toIndex && toIndex <= ids.size(),
          "move " + fromIndex + ".." + toIndex + " of " + ids.size());
      int len = toIndex - fromIndex;
      assertTrue(newIndex >= 0 && newIndex <= ids.size() - len, "move to " + newIndex);
      List<Long> block = new ArrayList<>(ids.subList(fromIndex, toIndex));
      ids.subList(fromIndex, toIndex).clear();
      ids.addAll(newIndex, block);
      calls.add("move " + fromIndex + ".." + toIndex + "->" + newIndex);
    }

    @Override
    public void seekToItem(int index) {
      throw new AssertionError("the tail's edit seeks nothing");
    }
  }

  static final Track TRACK = new Track("file:///t.m4a", "T", "A", null, 1.0);

  static PlaylistDiff.Item item(long id) {
    return new PlaylistDiff.Item(new QueueRow(id, TRACK), 0);
  }

  /** Edits the tail from {@code base} of a playlist holding {@code old} into {@code wanted}. */
  static ListSink edit(long[] old, int base, long[] wanted) {
    ListSink sink = new ListSink();
    ArrayList<PlaylistDiff.Item> items = new ArrayList<>();
    for (long id : old) {
      items.add(item(id));
      sink.ids.add(id);
    }
    List<PlaylistDiff.Item> kept = new ArrayList<>(items);
    PlaylistDiff diff = new PlaylistDiff();
    int n = wanted.length;
    int unmatched = diff.plan(items, base, wanted, n);
    PlaylistDiff.Item[] fresh = new PlaylistDiff.Item[n];
    int counted = 0;
    for (int i = 0; i < n; i++) {
      if (diff.isNew(i)) {
        fresh[i] = item(wanted[i]);
        counted++;
      }
    }
    assertEquals(counted, unmatched, "plan's count of new entries");
    int calls = diff.apply(items, base, n, fresh, sink);
    assertEquals(sink.calls.size(), calls, "calls counted");
    List<Long> expected = new ArrayList<>();
    for (int i = 0; i < base; i++) expected.add(old[i]);
    for (long id : wanted) expected.add(id);
    assertEquals(expected, sink.ids, "the sink's playlist");
    List<Long> mine = new ArrayList<>();
    for (PlaylistDiff.Item it : items) mine.add(it.entryId);
    assertEquals(expected, mine, "the window's copy");
    // An item that stays is the same object: the player keeps it, buffered.
    for (int i = 0; i < base; i++) assertTrue(items.get(i) == kept.get(i), "a head item kept");
    return sink;
  }

  static long[] ids(long... ids) {
    return ids;
  }

  @Test
  void queueEditsTakeTheFewestCalls() {
    Object[][] cases = {
        // what, the tail held, the tail wanted, the calls
        {"nothing changed", ids(2, 3, 4), ids(2, 3, 4), new String[] {}},
        {"a next: one added at the end", ids(3, 4), ids(3, 4, 5), new String[] {"add 3+1"}},
        {"a play next: one in front, the last out", ids(2, 3, 4), ids(9, 2, 3),
            new String[] {"remove 3..4", "add 1+1"}},
        {"an album as play next", ids(2, 3, 4), ids(7, 8, 9),
            new String[] {"remove 1..4", "add 1+3"}},
        {"an up-next removal", ids(2, 3, 4), ids(2, 4, 5),
            new String[] {"remove 2..3", "add 3+1"}},
        {"a block dragged to the front", ids(2, 3, 4, 5, 6), ids(5, 6, 2, 3, 4),
            new String[] {"move 4..6->1"}},
        {"a block dragged to the end", ids(2, 3, 4, 5, 6), ids(4, 5, 6, 2, 3),
            new String[] {"move 1..3->4"}},
        {"the last to the front", ids(2, 3, 4, 5), ids(5, 2, 3, 4),
            new String[] {"move 4..5->1"}},
        {"two swapped", ids(2, 3), ids(3, 2), new String[] {"move 1..2->2"}},
        {"a shuffle: every entry new", ids(2, 3, 4), ids(12, 13, 14),
            new String[] {"remove 1..4", "add 1+3"}},
        {"the sleep timer: nothing ahead", ids(2, 3, 4), ids(), new String[] {"remove 1..4"}},
        {"repeat one: copies of the current", ids(2, 3), ids(1, 1, 1),
            new String[] {"remove 1..3", "add 1+3"}},
        {"repeat one slides: one more copy", ids(1, 1), ids(1, 1, 1), new String[] {"add 3+1"}},
        {"repeat all wraps a short queue", ids(2, 1), ids(2, 1, 2), new String[] {"add 3+1"}},
        {"a first fill", ids(), ids(2, 3), new String[] {"add 1+2"}},
    };
    for (Object[] c : cases) {
      long[] tail = (long[]) c[1];
      long[] old = new long[tail.length + 1];
      old[0] = 1;  // the playing item, before the tail
      System.arraycopy(tail, 0, old, 1, tail.length);
      ListSink sink = edit(old, 1, (long[]) c[2]);
      assertEquals(Arrays.asList((String[]) c[3]), sink.calls, (String) c[0]);
    }
  }

  /**
   * The matched items (each wanted entry takes the first unused item of its id) less a
   * longest run of them already in wanted order: the single-item moves that are needed.
   */
  static int movesNeeded(long[] old, int base, long[] wanted) {
    boolean[] used = new boolean[old.length];
    int[] rank = new int[old.length];
    Arrays.fill(rank, -1);
    for (int i = 0; i < wanted.length; i++) {
      for (int j = base; j < old.length; j++) {
        if (!used[j] && old[j] == wanted[i]) {
          used[j] = true;
          rank[j] = i;
          break;
        }
      }
    }
    List<Integer> ranks = new ArrayList<>();
    for (int j = base; j < old.length; j++) {
      if (rank[j] >= 0) ranks.add(rank[j]);
    }
    int[] run = new int[ranks.size()];
    int longest = 0;
    for (int a = 0; a < run.length; a++) {
      run[a] = 1;
      for (int b = 0; b < a; b++) {
        if (ranks.get(b) < ranks.get(a)) run[a] = Math.max(run[a], run[b] + 1);
      }
      longest = Math.max(longest, run[a]);
    }
    return ranks.size() - longest;
  }

  /**
   * Random tails from a small alphabet (so that entries repeat): the result is right, and
   * the calls are no more than a removal per run of unmatched items, an addition per run
   * of new entries, and a move per matched item outside a longest run in order.
   */
  @Test
  void randomTailsEndAsWantedWithinTheBound() {
    Random rnd = new Random(7);
    for (int round = 0; round < 20000; round++) {
      int base = rnd.nextInt(3);
      long[] old = new long[base + rnd.nextInt(8)];
      for (int i = 0; i < old.length; i++) old[i] = 1 + rnd.nextInt(6);
      long[] wanted = new long[rnd.nextInt(8)];
      for (int i = 0; i < wanted.length; i++) wanted[i] = 1 + rnd.nextInt(6);
      ListSink sink = edit(old, base, wanted);
      int moves = 0;
      for (String call : sink.calls) {
        if (call.startsWith("move")) moves++;
      }
      assertTrue(moves <= movesNeeded(old, base, wanted), Arrays.toString(old) + " -> "
          + Arrays.toString(wanted) + ": " + sink.calls);
      assertTrue(sink.calls.size() <= (old.length - base) + wanted.length,
          Arrays.toString(old) + " -> " + Arrays.toString(wanted) + ": " + sink.calls);
    }
  }
}
