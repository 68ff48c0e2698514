package halvern.tenvale.queue;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * Rows of the read-out as the glue hands them over, unpacked into the binding's values.
 *
 * <p>A page of tracks comes in {@link #SLOTS} arrays, so that it costs one native call
 * whatever its size and no object is made on the native side: the texts of all its rows
 * in one UTF-8 byte array, four lengths a row (stream URL, title, artist, artwork URL;
 * -1 for no artwork) in an int array, and the durations in a double array. The play
 * order's edits come as four ints each: op, at, count, to.
 */
final class PackedRows {
  /** How many arrays the glue puts into a page's slots: texts, lengths, durations. */
  static final int SLOTS = 3;

  private PackedRows() {}

  /**
   * Refuses the bounds of a page that the glue does not take: it clamps a page to the
   * order's end, but reads neither bound negative.
   *
   * @param from the first position of the page
   * @param count the most rows the page holds
   * @throws IndexOutOfBoundsException {@code from} is negative
   * @throws IllegalArgumentException {@code count} is negative
   */
  static void checkPage(int from, int count) {
    if (from < 0) throw new IndexOutOfBoundsException("from is " + from);
    if (count < 0) throw new IllegalArgumentException("count is " + count);
  }

  /**
   * The tracks of a page.
   *
   * @param packed the {@link #SLOTS} slots that the glue filled; not read when {@code n}
   *     is 0
   * @param n the number of rows that the glue packed
   * @return the {@code n} tracks, in the page's order, in a new list the caller owns
   */
  static List<Track> tracks(Object[] packed, int n) {
    List<Track> out = new ArrayList<>(n);
    if (n == 0) return out;
    byte[] texts = (byte[]) packed[0];
    int[] lens = (int[]) packed[1];
    double[] durations = (double[]) packed[2];
    int at = 0;
    String[] fields = new String[4];
    for (int i = 0; i < n; i++) {
      for (int f = 0; f < 4; f++) {
        int len = lens[4 * i + f];
        fields[f] = len < 0 ? null : new String(texts, at, len, StandardCharsets.UTF_8);
        at += Math.max(len, 0);
      }
      out.add(new Track(fields[0], fields[1], fields[2], fields[3], durations[i]));
    }
    return out;
  }

  /**
   * The edits of the play order.
   *
   * @param packed four ints an edit (op, at, count, to), in the order they happened
   * @return the edits, in a new list the caller owns
   * @throws IllegalStateException an op that is no {@link QueueChange.Op}'s code
   */
  static List<QueueChange> changes(int[] packed) {
    List<QueueChange> out = new ArrayList<>(packed.length / 4);
    for (int i = 0; i + 3 < packed.length; i += 4) {
      out.add(new QueueChange(QueueChange.Op.fromCode(packed[i]), packed[i + 1], packed[i + 2],
          packed[i + 3]));
    }
    return out;
  }
}
