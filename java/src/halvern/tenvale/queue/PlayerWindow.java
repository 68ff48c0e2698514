package halvern.tenvale.queue;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.atomic.AtomicBoolean;
import org.jetbrains.annotations.NotNull;

/**
 * A small window of a queue's play order kept in a player's playlist: the current entry
 * and the entries that {@code PlaybackQueue.peekAhead} names after it, so that the next
 * track is always in the player's playlist before the current one ends and the player
 * plays on gaplessly. The window edits the playlist only through its {@link PlaylistSink},
 * and only inside tasks that it hands to the executor it was attached with: the player's
 * application thread (on Android the main thread, for Media3's ExoPlayer), the first fill
 * included.
 *
 * <ul>
 *   <li><b>After every change of the queue</b>, from any thread, the playlist from the
 *       player's current item on holds the queue's current entry and then its lookahead,
 *       entry by entry: repeat one's copies of the current entry, repeat all's wrap to the
 *       start, nothing after the current item while an end-of-track sleep is armed. The
 *       player's own repeat and shuffle modes stay off. Changes that come while a task is
 *       pending are taken together by it.
 *   <li><b>The playing item stands for the queue's current entry.</b> It is removed or
 *       replaced only when the queue's current entry changed, and then only after the
 *       player was moved to the new one ({@link PlaylistSink#seekToItem}). A change that
 *       replaces the play order but keeps the same track current (a shuffle switch, a
 *       restore of the same session) leaves the playing item as it is, and the window
 *       takes it for the new entry: the song plays on.
 *   <li><b>Before the current item</b> the window keeps the last few items played, for a
 *       quick "previous" of the player's own controls; after a change that replaced the
 *       play order it keeps none.
 *   <li><b>Few calls</b>: the playlist's items that are wanted stay, moved where the order
 *       needs them (a run at a time), the others go; a {@code next()} costs a seek and one
 *       added item.
 * </ul>
 *
 * <p>The player tells the window what it did itself, on its application thread (the
 * executor's thread): {@link #onPlayerAdvanced()}, {@link #onPlayerEnded()} and
 * {@link #onPlayerSelected(int)}. The app's own calls on the queue (next, previous, jump,
 * edits, shuffle, repeat, the sleep timer, a restore, a store's open) need nothing more:
 * the window follows them. A {@code previous} that restarts the current track, and repeat
 * one's end of the last item, seek the player to the current item's start.
 */
public final class PlayerWindow implements AutoCloseable {
  /** Items kept before the current one: trimmed to this many... */
  static final int KEEP_BEFORE = 2;
  /** ...once there are more than this many, so that most moves on need no removal. */
  static final int MAX_BEFORE = 4;

  private final PlaybackQueue queue;
  private final PlaylistSink sink;
  private final int ahead;
  private final Executor executor;
  private final QueueListener listener;
  private final Runnable task = this::sync;

  // Written by any thread, taken by the task.
  /** Whether a task is handed to the executor and has not begun. */
  private final AtomicBoolean scheduled = new AtomicBoolean();
  /** Whether a change since the last task replaced the play order. */
  private final AtomicBoolean orderReplaced = new AtomicBoolean();
  private volatile boolean closed;

  // The player thread's own: the tasks and the player's calls.
  /** The window's copy of the playlist. */
  private final ArrayList<PlaylistDiff.Item> items = new ArrayList<>();
  /** The index of the player's current item; -1 with an empty playlist. */
  private int current = -1;
  /** Whether the next task seeks the current item to its start. */
  private boolean restart;
  private final PlaylistDiff diff = new PlaylistDiff();
  /** The last task's read: the lookahead's positions, their entry ids, new items. */
  private int[] positions = new int[0];
  private long[] tail = new long[0];
  private PlaylistDiff.Item[] fresh = new PlaylistDiff.Item[0];

  private PlayerWindow(PlaybackQueue queue, PlaylistSink sink, int ahead, Executor executor) {
    this.queue = queue;
    this.sink = sink;
    this.ahead = ahead;
    this.executor = executor;
    this.listener = (q, update) -> {
      for (QueueChange c : update.changes) {
        if (c.op == QueueChange.Op.RESET) orderReplaced.set(true);
      }
      schedule();
    };
  }

  /**
   * Attaches a window to a queue and a player's playlist, which must be empty: the first
   * task fills it with the current entry and its lookahead, and the window follows every
   * change of the queue from then on, until {@link #close()}.
   *
   * @param queue the queue to follow
   * @param sink the player's playlist
   * @param ahead how many entries after the current one the playlist holds: what
   *     {@code PlaybackQueue.peekAhead} is asked for; 1 is enough for gapless playback, a
   *     few more let the player buffer ahead
   * @param playerExecutor runs the window's tasks, on the player's application thread
   * @return the window, attached
   * @throws NullPointerException an argument is null
   * @throws IllegalArgumentException {@code ahead} is negative
   * @throws QueueClosedException the queue is closed
   */
  public static @NotNull PlayerWindow attach(@NotNull PlaybackQueue queue,
      @NotNull PlaylistSink sink, int ahead, @NotNull Executor playerExecutor) {
    if (queue == null) throw new NullPointerException("queue is null");
    if (sink == null) throw new NullPointerException("sink is null");
    if (playerExecutor == null) throw new NullPointerException("playerExecutor is null");
    if (ahead < 0) throw new IllegalArgumentException("ahead is negative: " + ahead);
    PlayerWindow window = new PlayerWindow(queue, sink, ahead, playerExecutor);
    queue.addListener(window.listener);
    window.schedule();
    return window;
  }

  /**
   * The player played its current item to the end and went on to its next item by itself.
   * The window reports the track's end to the queue ({@link PlaybackQueue#onTrackEnded()})
   * and then checks, in a task, that the queue's new current entry is the item that the
   * player now plays, and slides the window on. Call it on the player's application
   * thread, for Media3 from {@code onMediaItemTransition} with
   * {@code MEDIA_ITEM_TRANSITION_REASON_AUTO}.
   *
   * @return what the queue answered: {@link Outcome#MOVED}, or {@link Outcome#REPLAY} for
   *     repeat one's next copy. Any other answer means the queue changed meanwhile and the
   *     player's next item is not what plays: {@link Outcome#SLEEP_FIRED} (an end-of-track
   *     sleep armed just before the end: pause the player) or {@link Outcome#NOTHING}; the
   *     window puts the player back on the queue's current entry. {@link Outcome#NOTHING}
   *     also after {@link #close()} or the queue's close.
   */
  public @NotNull Outcome onPlayerAdvanced() {
    if (closed) return Outcome.NOTHING;
    if (current + 1 < items.size()) current++;
    return trackEnded(false);
  }

  /**
   * The player played its last item to the end and stopped. The window reports the
   * track's end to the queue, and a task then plays what the answer says: the new current
   * entry after {@link Outcome#MOVED}, the current item from its start after
   * {@link Outcome#REPLAY}. Call it on the player's application thread, for Media3 when
   * the playback state becomes {@code STATE_ENDED}.
   *
   * @return what the queue answered; after {@link Outcome#NOTHING} (the end of the queue)
   *     and {@link Outcome#SLEEP_FIRED} (the end-of-track sleep) nothing plays.
   *     {@link Outcome#NOTHING} also after {@link #close()} or the queue's close.
   */
  public @NotNull Outcome onPlayerEnded() {
    if (closed) return Outcome.NOTHING;
    return trackEnded(true);
  }

  private Outcome trackEnded(boolean stopped) {
    Outcome o;
    try {
      o = queue.onTrackEnded();
    } catch (QueueClosedException e) {
      return Outcome.NOTHING;
    }
    if (o == Outcome.REPLAY && stopped) restart = true;
    schedule();
    return o;
  }

  /**
   * The player's own controls made item {@code index} of its playlist current (a
   * notification's "previous" or "next", a controller's pick). The window makes that
   * entry current in the queue ({@link PlaybackQueue#jump}); when the entry has left the
   * queue meanwhile, it puts the player back on the queue's current entry. The window's
   * own seeks come back here as the item it made current, and change nothing. Call it on
   * the player's application thread, for Media3 from {@code onMediaItemTransition} with
   * {@code MEDIA_ITEM_TRANSITION_REASON_SEEK}, with the player's current item index.
   *
   * @param index the player's current item now
   */
  public void onPlayerSelected(int index) {
    if (closed || index == current || index < 0 || index >= items.size()) return;
    current = index;
    PlaylistDiff.Item item = items.get(index);
    int position = -1;
    try {
      queue.queueLock.lock();
      try {
        if (queue.isClosed()) return;
        int now = queue.currentIndex();
        if (now < 0 || queue.entryIdAt(now) != item.entryId) position = positionOf(item, now);
      } finally {
        queue.queueLock.unlock();
      }
      if (position >= 0) queue.jump(position);
    } catch (QueueClosedException | IllegalArgumentException e) {
      // Closed, or the queue shrank since the look: the task below settles it.
    }
    schedule();
  }

  /** Where the item's entry is in the play order, looked for near its hint and the current. */
  private int positionOf(PlaylistDiff.Item item, int now) {
    int count = queue.queueCount();
    int[] around = {item.position, now};
    for (int centre : around) {
      for (int d = 0; d <= 16; d++) {
        for (int p : new int[] {centre - d, centre + d}) {
          if (p >= 0 && p < count && queue.entryIdAt(p) == item.entryId) return p;
        }
      }
    }
    return -1;
  }

  /**
   * Detaches the window from the queue: no task starts after this one to call the sink.
   * The player keeps its playlist. A second close does nothing.
   */
  @Override
  public void close() {
    closed = true;
    queue.removeListener(listener);
  }

  /** Whether a task is handed to the executor and has not begun (for tests). */
  boolean pending() {
    return scheduled.get();
  }

  /** The entry that the playlist's item {@code index} stands for; on the player's thread. */
  long entryIdOfItem(int index) {
    return items.get(index).entryId;
  }

  /** Hands a task to the executor, unless one is pending: it will read the latest state. */
  private void schedule() {
    if (closed || !scheduled.compareAndSet(false, true)) return;
    try {
      executor.execute(task);
    } catch (RejectedExecutionException e) {
      // The player's thread is gone: nothing more reaches the player.
      scheduled.set(false);
    }
  }

  /** What the current item does in a task. */
  private static final int KEEP = 0;
  private static final int REMAP = 1;
  private static final int SEEK = 2;
  private static final int ADD = 3;

  /**
   * The task: reads the current entry, its lookahead and the rows of the entries the
   * playlist lacks in one hold of the queue's lock, then edits the playlist outside it.
   */
  private void sync() {
    scheduled.set(false);
    if (closed) return;
    boolean replaced = orderReplaced.getAndSet(false);
    int n;
    long currentId;
    int step = KEEP;
    int found = -1;
    PlaylistDiff.Item currentItem = null;
    List<QueueRow> all = null;
    try {
      queue.queueLock.lock();
      try {
        if (queue.isClosed()) return;
        int ci = queue.currentIndex();
        n = ci < 0 ? 0 : lookahead(ci);
        currentId = ci < 0 ? 0 : queue.entryIdAt(ci);
        for (int i = 0; i < n; i++) tail[i] = queue.entryIdAt(positions[i]);
        if (ci < 0) {
          step = KEEP;
        } else if (items.isEmpty()) {
          all = new ArrayList<>(n + 1);
          all.add(row(ci));
          for (int i = 0; i < n; i++) all.add(row(positions[i]));
        } else {
          PlaylistDiff.Item playing = items.get(current);
          if (playing.entryId == currentId) {
            step = KEEP;
          } else if (replaced && playing.row.track.equals(row(ci).track)) {
            step = REMAP;
          } else {
            found = find(currentId);
            step = found >= 0 ? SEEK : ADD;
            if (found < 0) currentItem = new PlaylistDiff.Item(row(ci), ci);
          }
          int base = step == SEEK ? found + 1 : current + 1;
          if (diff.plan(items, base, tail, n) > 0) {
            for (int i = 0; i < n; i++) {
              fresh[i] = diff.isNew(i) ? new PlaylistDiff.Item(row(positions[i]), positions[i])
                  : null;
            }
          }
        }
      } finally {
        queue.queueLock.unlock();
      }
    } catch (QueueClosedException e) {
      return;
    }
    if (currentId == 0) {
      clear();
      return;
    }
    if (all != null) {
      for (int i = 0; i < all.size(); i++) {
        items.add(new PlaylistDiff.Item(all.get(i), i == 0 ? -1 : positions[i - 1]));
      }
      current = 0;
      restart = false;
      sink.addItems(0, Collections.unmodifiableList(all));
      return;
    }
    switch (step) {
      case REMAP:
        items.get(current).entryId = currentId;
        break;
      case SEEK:
        seek(found);
        break;
      case ADD:
        items.add(current + 1, currentItem);
        sink.addItems(current + 1, Collections.singletonList(currentItem.row));
        seek(current + 1);
        break;
      default:
        break;
    }
    if (restart) seek(current);
    int drop = replaced ? current : current > MAX_BEFORE ? current - KEEP_BEFORE : 0;
    if (drop > 0) {
      items.subList(0, drop).clear();
      current -= drop;
      sink.removeItems(0, drop);
    }
    diff.apply(items, current + 1, n, fresh, sink);
    for (int i = 0; i < n; i++) {
      items.get(current + 1 + i).position = positions[i];
      fresh[i] = null;
    }
  }

  /** Moves the player to item {@code index}, from its start. */
  private void seek(int index) {
    current = index;
    restart = false;
    sink.seekToItem(index);
  }

  /** Empties the playlist: nothing is current. */
  private void clear() {
    if (items.isEmpty()) return;
    int size = items.size();
    items.clear();
    current = -1;
    restart = false;
    sink.removeItems(0, size);
  }

  /** The item of entry {@code id}: the first after the current one, else the last before. */
  private int find(long id) {
    for (int i = current + 1; i < items.size(); i++) {
      if (items.get(i).entryId == id) return i;
    }
    for (int i = current - 1; i >= 0; i--) {
      if (items.get(i).entryId == id) return i;
    }
    return -1;
  }

  /** The row at a play-order position, read under the lock the caller holds. */
  private QueueRow row(int position) {
    return queue.rows(position, 1).get(0);
  }

  /**
   * Fills {@link #positions} with the lookahead of the current position {@code ci} and
   * sizes the scratch arrays; the caller holds the queue's lock.
   *
   * @return how many positions
   */
  private int lookahead(int ci) {
    QueueStatus s = queue.status();
    int count = s.queueCount;
    if (positions.length < ahead) {
      positions = new int[ahead];
      tail = new long[ahead];
      fresh = new PlaylistDiff.Item[ahead];
    }
    if (s.sleepMode == SleepMode.END_OF_TRACK) return 0;
    int n = 0;
    int p = ci;
    while (n < ahead) {
      if (s.repeatMode == RepeatMode.ONE) {
        positions[n++] = ci;
        continue;
      }
      p++;
      if (p >= count) {
        if (s.repeatMode != RepeatMode.ALL) break;
        p = 0;
      }
      positions[n++] = p;
    }
    return n;
  }
}
