package halvern.tenvale.queue;

import java.util.Collections;
import java.util.List;

/**
 * The status and a list's update as the glue hands them over (jni/queue_updates.cpp),
 * unpacked into a {@link QueueStatus} and a {@link QueueUpdate}: the status's numbers in
 * a long array of {@link #FIELDS} slots, in the order of the constants below, and the
 * current track's four texts in one UTF-8 byte array ({@code null} when no track is
 * current); an update adds its edits, four ints each.
 */
final class PackedStatus {
  static final int REVISION = 0;
  static final int ENTRY_ID = 1;
  static final int CURRENT_INDEX = 2;
  static final int QUEUE_COUNT = 3;
  static final int UP_NEXT_COUNT = 4;
  static final int LIBRARY_COUNT = 5;
  static final int REPEAT_MODE = 6;
  static final int SLEEP_MODE = 7;
  static final int IS_SHUFFLED = 8;
  static final int HAS_NEXT = 9;
  static final int HAS_PREVIOUS = 10;
  /** The rate's bits, {@link Float#floatToRawIntBits}. */
  static final int RATE_BITS = 11;
  /** The current track's duration's bits, {@link Double#doubleToRawLongBits}. */
  static final int DURATION_BITS = 12;
  /** The byte lengths of the current track's stream URL, title, artist and artwork URL. */
  static final int TEXT_LENGTHS = 13;
  /** The slots of the long array. */
  static final int FIELDS = TEXT_LENGTHS + 4;

  /** The slots of an update's objects: its edits, and the current track's texts. */
  static final int UPDATE_SLOTS = 2;

  private PackedStatus() {}

  /**
   * The status that the glue wrote.
   *
   * @param f the {@link #FIELDS} numbers
   * @param texts the current track's texts, {@code null} when no track is current
   * @throws IllegalStateException a mode that the library's interface does not have
   */
  static QueueStatus status(long[] f, byte[] texts) {
    Track current = texts == null ? null
        : PackedRows.track(texts, 0, (int) f[TEXT_LENGTHS], (int) f[TEXT_LENGTHS + 1],
            (int) f[TEXT_LENGTHS + 2], (int) f[TEXT_LENGTHS + 3],
            Double.longBitsToDouble(f[DURATION_BITS]));
    return new QueueStatus((int) f[CURRENT_INDEX], (int) f[QUEUE_COUNT],
        (int) f[UP_NEXT_COUNT], RepeatMode.fromCode((int) f[REPEAT_MODE]),
        f[IS_SHUFFLED] != 0, Float.intBitsToFloat((int) f[RATE_BITS]),
        SleepMode.fromCode((int) f[SLEEP_MODE]), f[HAS_NEXT] != 0, f[HAS_PREVIOUS] != 0,
        current, f[REVISION], (int) f[LIBRARY_COUNT], f[ENTRY_ID]);
  }

  /**
   * The update from {@code since} that the glue wrote.
   *
   * @param since the revision the update was asked from
   * @param f the {@link #FIELDS} numbers
   * @param slots the {@link #UPDATE_SLOTS} objects: the edits ({@code null}: none) and the
   *     current track's texts
   */
  static QueueUpdate update(long since, long[] f, Object[] slots) {
    List<QueueChange> changes = slots[0] == null ? Collections.<QueueChange>emptyList()
        : Collections.unmodifiableList(PackedRows.changes((int[]) slots[0]));
    return new QueueUpdate(since, changes, status(f, (byte[]) slots[1]));
  }
}
