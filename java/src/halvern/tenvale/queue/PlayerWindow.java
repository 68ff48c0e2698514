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
 * and the entries that {@link PlaybackQueue#peekAhead} names after it, so that the next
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
 *   <li><b>The playing item stands for the queue's current entry.</b> When the current
 *       entry changes, the player is moved to the new one first
 *       ({@link PlaylistSink#seekToItem}); the item that plays is removed only with the
 *       whole playlist, when nothing is current any more. A change that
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
 * <p>The window is a listener of the queue on the player's executor
 * ({@link PlaybackQueue#addListener(QueueListener, Executor, RowWindow)}) whose updates carry
 * the current entry's row and the lookahead's positions and rows, read with the rest of
 * the update, so the player's thread edits from them without waiting on the queue's lock;
 * it reads under the lock only when the player's own controls pick an item.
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
  /** The rows each update carries: the current entry's and the {@link #ahead} after it. */
  private final RowWindow rows;
  private final QueueListener listener;
  private final Runnable task = this::refresh;

  /** Whether a task of the window's own is handed to the executor and has not begun. */
  private final AtomicBoolean scheduled = new AtomicBoolean();
  private volatile boolean closed;

  // The player thread's own: the listener's calls, the tasks and the player's calls.
  /** The window's copy of the playlist. */
  private final ArrayList<PlaylistDiff.Item> items = new ArrayList<>();
  /** The index of the player's current item; -1 with an empty playlist. */
  private int current = -1;
  /** Whether the next edit seeks the current item to its start. */
  private boolean restart;
  /** The entry of a replay that the window's own track end answered: no seek for it. */
  private long ownReplay;
  /** The latest update, which a task of the window's own edits from again. */
  private QueueUpdate last;
  /** The revision that the playlist shows. */
  private long shown = -1;
  private final PlaylistDiff diff = new PlaylistDiff();
  // What one edit wants: the current entry's row, the lookahead's positions and rows.
  private QueueRow currentRow;
  private int[] positions = new int[0];
  private QueueRow[] tailRows = new QueueRow[0];
  private long[] tail = new long[0];
  private PlaylistDiff.Item[] fresh = new PlaylistDiff.Item[0];

  private PlayerWindow(PlaybackQueue queue, PlaylistSink sink, int ahead, Executor executor) {
    this.queue = queue;
    this.sink = sink;
    this.ahead = ahead;
    this.executor = executor;
    this.rows = RowWindow.aroundCurrent(0, 0).withLookahead(ahead);
    positions = new int[ahead];
    tailRows = new QueueRow[ahead];
    tail = new long[ahead];
    fresh = new PlaylistDiff.Item[ahead];
    this.listener = new QueueListener() {
      @Override
      public void onQueueUpdate(@NotNull PlaybackQueue q, @NotNull QueueUpdate update) {
        updated(update);
      }

      @Override
      public void onReplay(@NotNull PlaybackQueue q, long entryId) {
        replayed(entryId);
      }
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
   *     {@link PlaybackQueue#peekAhead} is asked for; 1 is enough for gapless playback, a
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
    queue.addListener(window.listener, playerExecutor, window.rows);
    // Naming the rows again brings an update of now, on the executor: the first fill.
    queue.setRowWindow(window.listener, window.rows);
    return window;
  }

  /**
   * The player played its current item to the end and went on to its next item by itself.
   * The window reports the track's end to the queue ({@link PlaybackQueue#onTrackEnded()}),
   * and then checks, when the update of it comes, that the queue's new current entry is
   * the item that the player now plays, and slides the window on. Call it on the player's
   * application thread, for Media3 from {@code onMediaItemTransition} with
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
   * track's end to the queue, and then plays what the answer says: the new current entry
   * after {@link Outcome#MOVED}, the current item from its start after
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
    long playing = current < 0 ? 0 : items.get(current).entryId;
    Outcome o;
    try {
      o = queue.onTrackEnded();
    } catch (QueueClosedException e) {
      return Outcome.NOTHING;
    }
    if (o == Outcome.REPLAY) {
      // The replay of the window's own call is told to its listener too: after an advance
      // the player already plays the next copy from its start, and after the end the
      // task below restarts it.
      ownReplay = playing;
      restart |= stopped;
    }
    // A move to another position brings an update. Otherwise the queue's state is the one
    // of the latest update (repeat one's replay; repeat all around a queue of one entry;
    // an end that found nothing next, or the sleep timer, while the player went on), and
    // the window edits from it again: a copy added, or the player put back.
    QueueStatus s = last == null ? null : last.status;
    boolean staysPut = s == null || s.repeatMode == RepeatMode.ONE
        || (s.repeatMode == RepeatMode.ALL && s.queueCount == 1);
    if (o != Outcome.MOVED || staysPut) schedule();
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
    // The jump's update slides the window; without one, the task puts the player back.
    if (position < 0) schedule();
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
   * Detaches the window from the queue: no edit of the playlist starts after this. The
   * player keeps its playlist. A second close does nothing.
   */
  @Override
  public void close() {
    closed = true;
    queue.removeListener(listener);
  }

  /** Whether a task of the window's own is pending (for tests). */
  boolean pending() {
    return scheduled.get();
  }

  /** The revision that the playlist shows (for tests); on the player's thread. */
  long shownRevision() {
    return shown;
  }

  /** The entry that the playlist's item {@code index} stands for; on the player's thread. */
  long entryIdOfItem(int index) {
    return items.get(index).entryId;
  }

  /** Hands a task to the executor, unless one is pending. */
  private void schedule() {
    if (closed || !scheduled.compareAndSet(false, true)) return;
    try {
      executor.execute(task);
    } catch (RejectedExecutionException e) {
      // The player's thread is gone: nothing more reaches the player.
      scheduled.set(false);
    }
  }

  /** An update, on the player's thread: edits the playlist to the state it shows. */
  private void updated(QueueUpdate update) {
    if (closed) return;
    boolean replaced = false;
    for (QueueChange c : update.changes) replaced |= c.op == QueueChange.Op.RESET;
    if (update.revision < shown) {
      // A read under the lock showed a later state already; its own update is coming.
      return;
    }
    last = update;
    if (!wantedFrom(update)) {
      refreshLocked(replaced);
      return;
    }
    shown = update.revision;
    edit(update.status.currentIndex, replaced);
  }

  /** A replay told to the listener: the current item plays again from its start. */
  private void replayed(long entryId) {
    if (closed) return;
    if (entryId == ownReplay) {
      ownReplay = 0;
      return;
    }
    if (current >= 0 && items.get(current).entryId == entryId) {
      restart = true;
      refresh();
    }
  }

  /** The window's own task: edits again from the latest state it knows. */
  private void refresh() {
    scheduled.set(false);
    if (closed) return;
    if (last != null && last.revision >= shown && wantedFrom(last)) {
      edit(last.status.currentIndex, false);
    } else {
      refreshLocked(false);
    }
  }

  /**
   * Fills what an edit wants from an update: the current row, and the lookahead's positions
   * and rows as the update carries them.
   *
   * @return false when the update lacks the current entry's row
   */
  private boolean wantedFrom(QueueUpdate u) {
    int ci = u.status.currentIndex;
    currentRow = ci < 0 ? null : rowOf(u, ci);
    if (ci >= 0 && currentRow == null) return false;
    int n = u.lookahead.size();
    for (int i = 0; i < n; i++) {
      positions[i] = u.lookaheadPositions.get(i);
      tailRows[i] = u.lookahead.get(i);
    }
    wanted = n;
    return true;
  }

  private static QueueRow rowOf(QueueUpdate u, int position) {
    int k = position - u.rowsFrom;
    return k >= 0 && k < u.rows.size() ? u.rows.get(k) : null;
  }

  /** How many entries the last {@link #wantedFrom} or {@link #refreshLocked} filled. */
  private int wanted;

  /** Reads what an edit wants under the queue's lock, then edits. */
  private void refreshLocked(boolean replaced) {
    int ci;
    queue.queueLock.lock();
    try {
      if (queue.isClosed()) return;
      ci = queue.currentIndex();
      int[] peeked = queue.peekAhead(ahead);
      int n = peeked.length;
      System.arraycopy(peeked, 0, positions, 0, n);
      currentRow = ci < 0 ? null : queue.rows(ci, 1).get(0);
      for (int i = 0; i < n; i++) tailRows[i] = queue.rows(positions[i], 1).get(0);
      wanted = n;
      if (!replaced && shown >= 0 && currentRow != null && current >= 0
          && items.get(current).entryId != currentRow.entryId) {
        // Whether the order was replaced since the state shown, which no update told yet.
        for (QueueChange c : queue.changesSince(shown)) replaced |= c.op == QueueChange.Op.RESET;
      }
      shown = queue.revision();
    } catch (QueueClosedException e) {
      return;
    } finally {
      queue.queueLock.unlock();
    }
    edit(ci, replaced);
  }

  /**
   * Edits the playlist to hold {@link #currentRow} and then {@link #tailRows}: the current
   * item first (kept, taken for the new entry, sought, or added and sought), then the
   * items before it trimmed, then the tail.
   */
  private void edit(int ci, boolean replaced) {
    int n = wanted;
    if (currentRow == null) {
      clear();
      return;
    }
    long currentId = currentRow.entryId;
    if (ownReplay != 0 && ownReplay != currentId) ownReplay = 0;
    if (items.isEmpty()) {
      List<QueueRow> all = new ArrayList<>(n + 1);
      all.add(currentRow);
      items.add(new PlaylistDiff.Item(currentRow, ci));
      for (int i = 0; i < n; i++) {
        all.add(tailRows[i]);
        items.add(new PlaylistDiff.Item(tailRows[i], positions[i]));
      }
      current = 0;
      restart = false;
      sink.addItems(0, Collections.unmodifiableList(all));
      return;
    }
    PlaylistDiff.Item playing = items.get(current);
    if (playing.entryId != currentId) {
      if (replaced && playing.row.track.equals(currentRow.track)) {
        playing.entryId = currentId;  // the song plays on, as the new entry
      } else {
        int found = find(currentId);
        if (found < 0) {
          PlaylistDiff.Item item = new PlaylistDiff.Item(currentRow, ci);
          found = current + 1;
          items.add(found, item);
          sink.addItems(found, Collections.singletonList(item.row));
        }
        seek(found);
      }
    }
    items.get(current).position = ci;
    if (restart) seek(current);
    int drop = replaced ? current : current > MAX_BEFORE ? current - KEEP_BEFORE : 0;
    if (drop > 0) {
      items.subList(0, drop).clear();
      current -= drop;
      sink.removeItems(0, drop);
    }
    for (int i = 0; i < n; i++) tail[i] = tailRows[i].entryId;
    int base = current + 1;
    if (diff.plan(items, base, tail, n) > 0) {
      for (int i = 0; i < n; i++) {
        fresh[i] = diff.isNew(i) ? new PlaylistDiff.Item(tailRows[i], positions[i]) : null;
      }
    }
    diff.apply(items, base, n, fresh, sink);
    for (int i = 0; i < n; i++) {
      items.get(base + i).position = positions[i];
      fresh[i] = null;
      tailRows[i] = null;
    }
    currentRow = null;
  }

  /** Moves the player to item {@code index}, from its start. */
  private void seek(int index) {
    current = index;
    restart = false;
    sink.seekToItem(index);
  }

  /** Empties the playlist: nothing is current. */
  private void clear() {
    restart = false;
    if (items.isEmpty()) return;
    int size = items.size();
    items.clear();
    current = -1;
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
}
