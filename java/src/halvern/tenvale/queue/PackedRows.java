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
 * -1 for no artwork) in an int array, and the durations in a double array; a page of the
 * play order's rows with their ids has {@link #SLOTS_WITH_IDS}, the ids in a long array.
 * The play order's edits come as four ints each: op, at, count, to.
 */
final class PackedRows {
  /** How many arrays the glue puts into a page's slots: texts, lengths, durations. */
  static final int SLOTS = 3;
  /** The slots of a page with its entry ids: the three, then the ids. */
  static final int SLOTS_WITH_IDS = 4;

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
   * @param packed the slots that the glue filled; not read when {@code n} is 0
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
    for (int i = 0; i < n; i++) {
      int l = 4 * i;
      out.add(track(texts, at, lens[l], lens[l + 1], lens[l + 2], lens[l + 3], durations[i]));
      at += bytes(lens[l]) + bytes(lens[l + 1]) + bytes(lens[l + 2]) + bytes(lens[l + 3]);
    }
    return out;
  }

  /**
   * The rows of a page of the play order, each with its entry id.
   *
   * @param packed the {@link #SLOTS_WITH_IDS} slots that the glue filled; not read when
   *     {@code n} is 0
   * @param n the number of rows that the glue packed
   * @return the {@code n} rows, in the page's order, in a new list the caller owns
   */
  static List<QueueRow> rows(Object[] packed, int n) {
    List<Track> tracks = tracks(packed, n);
    List<QueueRow> out = new ArrayList<>(n);
    if (n == 0) return out;
    long[] ids = (long[]) packed[3];
    for (int i = 0; i < n; i++) out.add(new QueueRow(ids[i], tracks.get(i)));
    return out;
  }

  /**
   * One track whose four texts follow each other in {@code texts} from {@code at}, of the
   * byte lengths given (-1: no artwork).
   */
  static Track track(byte[] texts, int at, int urlLen, int titleLen, int artistLen,
      int artworkLen, double duration) {
    int title = at + bytes(urlLen);
    int artist = title + bytes(titleLen);
    int artwork = artist + bytes(artistLen);
    return new Track(text(texts, at, urlLen), text(texts, title, titleLen),
        text(texts, artist, artistLen), text(texts, artwork, artworkLen), duration);
  }

  private static int bytes(int len) {
    return Math.max(len, 0);
  }

  private static String text(byte[] texts, int at, int len) {
    return len < 0 ? null : new String(texts, at, len, StandardCharsets.UTF_8);
  }

  /**
   * The edits of the play order.
   *
   * @param packed four ints an edit (op, at, count, to), in the order they happened;
   *     {@code null} for none
   * @return the edits, in a new list the caller owns
   * @throws IllegalStateException an op that is no {@link QueueChange.Op}'s code
   */
  static List<QueueChange> changes(int[] packed) {
    if (packed == null) return new ArrayList<>(0);
    List<QueueChange> out = new ArrayList<>(packed.length / 4);
    for (int i = 0; i + 3 < packed.length; i += 4) {
      out.add(new QueueChange(QueueChange.Op.fromCode(packed[i]), packed[i + 1], packed[i + 2],
          packed[i + 3]));
    }
    return out;
  }
}
