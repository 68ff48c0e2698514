package halvern.tenvale.queue;

import java.util.List;
import org.jetbrains.annotations.NotNull;

/**
 * A player's playlist, as a {@link PlayerWindow} edits it: the four calls that Media3's
 * {@code Player} makes in one line each ({@code addMediaItems}, {@code removeMediaItems},
 * {@code moveMediaItems}, {@code seekTo}). Indexes are those of the playlist as it stands
 * when the call is made. The window makes every call on the executor it was attached with,
 * one at a time, and keeps its own copy of the playlist, so the playlist must change only
 * by these calls while a window is attached; and the player's own moves from item to item
 * are told to the window ({@link PlayerWindow#onPlayerAdvanced},
 * {@link PlayerWindow#onPlayerEnded}, {@link PlayerWindow#onPlayerSelected}).
 *
 * <p>Each row added is one item of its own, also when the same entry comes twice (repeat
 * one's copies of the current entry): give each a media id of its own, so that the player
 * reports a move from one copy to the next as a transition.
 */
public interface PlaylistSink {
  /**
   * Inserts one item for each row, in the rows' order, so that the first is at
   * {@code index}.
   *
   * @param index where the first new item goes: 0 to the playlist's size
   * @param rows the entries to add, with their tracks; the list is the sink's to keep
   */
  void addItems(int index, @NotNull List<QueueRow> rows);

  /**
   * Removes the items from {@code fromIndex} (inclusive) to {@code toIndex} (exclusive).
   * The window removes the item that plays only with the whole playlist, when nothing is
   * current any more; when the queue's current entry changed it first makes the new one
   * play ({@link #seekToItem}).
   *
   * @param fromIndex the first item removed
   * @param toIndex the item after the last one removed
   */
  void removeItems(int fromIndex, int toIndex);

  /**
   * Moves the items from {@code fromIndex} (inclusive) to {@code toIndex} (exclusive) so
   * that the first of them is at {@code newIndex} of the playlist that results: the meaning
   * of Media3's {@code Player.moveMediaItems}. The item that plays may be among them, or
   * around them; it plays on.
   *
   * @param fromIndex the first item moved
   * @param toIndex the item after the last one moved
   * @param newIndex the index of the first moved item afterwards
   */
  void moveItems(int fromIndex, int toIndex, int newIndex);

  /**
   * Makes the item at {@code index} the player's current item and plays it from its start,
   * also when it is already current (a restart).
   *
   * @param index an item of the playlist
   */
  void seekToItem(int index);
}
