package halvern.tenvale.queue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;

/**
 * The listeners of one queue that are called on executors
 * ({@link PlaybackQueue#addListener(QueueListener, Executor, RowWindow)}), and how their
 * updates reach them without the changing thread waiting for them and without their
 * executor's thread waiting on the queue's lock.
 *
 * <p>Every update is read under the queue's lock, by a thread that holds it anyway: at the
 * outermost release of the lock ({@link QueueLock#unlock}), the releasing thread reads the
 * update of each listener that is due one, then releases the lock and hands the listeners
 * their delivery tasks. A listener is due an update when the queue moved (its revision, or
 * a replay) past the revision of the last update read for it, and no delivery of it is
 * queued or running: changes coalesce while a delivery is pending. When the delivery runs
 * and finds that the queue moved again since its update was read, it tries the lock: got,
 * it reads one update covering both; busy, it delivers what it has, asks for the rest
 * ({@code wanted}), and the lock's holder reads that at its release. The request is made
 * before the try, and a releasing thread looks for requests after its release, so no
 * request is left without a reader.
 *
 * <p>Each listener's updates are read in revision order under the lock, each from the
 * revision of the one before ({@code base}), and delivered by one task at a time: a task
 * that finds more to deliver when it ends queues itself again. So they chain, whatever the
 * executor's threads.
 *
 * <p>Locks, in order: the queue's lock, then a delivery's monitor, held only for a few
 * field reads and writes and never while reading, submitting or calling the listener. An
 * executor's thread takes a delivery's monitor and tries the queue's lock, and so never
 * waits on a caller of the queue.
 */
final class ExecutorListeners {
  /** One listener on an executor, and the state of its deliveries; itself the task. */
  static final class Delivery implements Runnable {
    final QueueListener listener;
    final Executor executor;
    final ExecutorListeners owner;
    /** The rows its updates carry. Guarded by this. */
    RowWindow window;
    /** The revision and the replay count that the next update starts from. */
    long base;
    long baseReplays;
    /** The update read and not yet delivered; null for none. */
    Read ready;
    /** The queue moved past {@link #base}, or the window changed: an update is due. */
    boolean stale;
    /** The window changed since the last read: the next update is due even unmoved. */
    boolean newWindow;
    /** The update due was asked of the lock's holder. */
    boolean wanted;
    /** The task is in the executor's hands and has not started. */
    boolean queued;
    /** The task is running. */
    boolean running;
    /**
     * {@link #queued} or {@link #running}, for a change that marks the delivery without its
     * monitor. Written under this, read by changes under the queue's lock.
     */
    volatile boolean busy;
    /**
     * A change was made while the delivery was busy: the task takes it as {@link #stale}.
     * Written by changes, without this monitor; a change writes it and then reads
     * {@link #busy}, a task's end clears {@link #busy} and then reads it, so that one of the
     * two always sees the other.
     */
    volatile boolean dirty;
    /** Removed, or its queue closed: no update starts to reach it after. */
    volatile boolean removed;

    Delivery(QueueListener listener, Executor executor, RowWindow window,
        ExecutorListeners owner, long revision, long replays) {
      this.listener = listener;
      this.executor = executor;
      this.window = window;
      this.owner = owner;
      this.base = revision;
      this.baseReplays = replays;
    }

    /**
     * Reads this listener's update under the queue's lock when one is due and no delivery
     * will take it otherwise; the caller holds the lock.
     *
     * @param checked whether the queue may have moved, to {@code revision} and
     *     {@code replays}
     * @return whether the task is to be submitted
     */
    boolean serve(boolean checked, long revision, long replays) {
      synchronized (this) {
        if (removed) return false;
        if (dirty) {
          dirty = false;
          if (queued || running || revision != base || replays != baseReplays) stale = true;
        }
        if (checked && (revision != base || replays != baseReplays)) stale = true;
        if (!stale || !(wanted || (!queued && !running))) return false;
        claim(ready);  // an update read and not delivered yet is read again with the rest
      }
      Read r = readClaimed();
      synchronized (this) {
        if (removed || r == null) return false;  // r: closed meanwhile
        ready = r;
        base = r.revision;
        baseReplays = r.replays;
        if (queued || running) return false;  // the running task queues itself again
        queued = true;
        busy = true;
        return true;
      }
    }

    /** Where the read claimed starts, and what it reads. Guarded by the queue's lock. */
    private long claimedFrom;
    private long claimedFromReplays;
    private RowWindow claimedWindow;
    private boolean claimedForce;

    /**
     * Claims the update due for a read under the queue's lock, from where {@code pending}
     * (an update read and not delivered, which the read replaces) starts, or from
     * {@link #base}; the caller holds the queue's lock and this monitor.
     */
    private void claim(Read pending) {
      stale = false;
      wanted = false;
      claimedFrom = pending != null ? pending.since : base;
      claimedFromReplays = pending != null ? pending.sinceReplays : baseReplays;
      claimedForce = newWindow || (pending != null && pending.forced);
      claimedWindow = window;
      newWindow = false;
    }

    /**
     * Reads the update claimed; the caller holds the queue's lock, not this monitor. A
     * read that fails (out of memory) leaves the update due. Null once the queue is closed.
     */
    private Read readClaimed() {
      try {
        return owner.queue.readUpdate(claimedFrom, claimedFromReplays, claimedWindow,
            claimedForce);
      } catch (RuntimeException | Error t) {
        synchronized (this) {
          stale = true;
          newWindow |= claimedForce;
        }
        throw t;
      }
    }

    /** Hands the task to the executor; a refusal leaves the update due, unread. */
    void submit() {
      boolean done = false;
      try {
        executor.execute(this);
        done = true;
      } catch (RejectedExecutionException refused) {
        // Tried again at the queue's next change, from the update before this one.
      } finally {
        if (!done) {
          synchronized (this) {
            queued = false;
            busy = running;
            if (ready != null) {
              base = ready.since;
              baseReplays = ready.sinceReplays;
              newWindow |= ready.forced;
              ready = null;
            }
            stale = true;
          }
        }
      }
    }

    /** The delivery, on the executor: never waits on the queue's lock. */
    @Override
    public void run() {
      Read r;
      boolean more;
      synchronized (this) {
        queued = false;
        if (removed) {
          ready = null;
          return;
        }
        running = true;
        r = ready;
        ready = null;
        if (dirty) {
          dirty = false;
          stale = true;
        }
        more = stale;
        if (more) {
          wanted = true;  // asked before the try: a holder that releases later reads it
          owner.wanted = true;
        }
      }
      try {
        QueueLock lock = owner.queue.queueLock;
        // A lock that is held is not even tried: its holder reads the update at its release,
        // and a change burst is never made to wait for this thread's read.
        if (more && !lock.isLocked() && lock.tryLock()) {
          try {
            r = readCovering(r);
          } finally {
            lock.unlock();
          }
        }
        if (r != null) deliver(r);
      } finally {
        boolean again;
        synchronized (this) {
          running = false;
          busy = queued;
          boolean changed = dirty;  // after busy's write: see dirty's comment
          again = !removed && (ready != null || ((stale || changed) && !wanted));
          if (again) {
            queued = true;
            busy = true;
          }
        }
        if (again) submit();
      }
    }

    /**
     * With the queue's lock held: one update from where {@code r} starts (or from
     * {@link #base} without one) to now, unless a holder read the update due meanwhile.
     */
    private Read readCovering(Read r) {
      synchronized (this) {
        if (removed || !wanted) return r;  // read by a holder already: delivered after r
        claim(r);
      }
      Read fresh = readClaimed();
      if (fresh == null) return null;  // closed
      synchronized (this) {
        base = fresh.revision;
        baseReplays = fresh.replays;
      }
      return fresh;
    }

    private void deliver(Read r) {
      PlaybackQueue queue = owner.queue;
      QueueUpdate u = r.update();
      if (u != null && !removed) listener.onQueueUpdate(queue, u);
      if (r.replayedEntryId != 0 && !removed) listener.onReplay(queue, r.replayedEntryId);
    }
  }

  /**
   * An update as read under the lock, made into a {@link QueueUpdate} by the delivery: the
   * glue's numbers and arrays, the window's rows packed, and the replay it tells.
   */
  static final class Read {
    final long since;
    final long sinceReplays;
    final long revision;
    final long replays;
    /** Whether the update is due with the revision unmoved: its window is new. */
    final boolean forced;
    final long[] fields;
    final Object[] slots;
    final int rowsFrom;
    final int rowCount;
    final Object[] rows;
    /** The lookahead's positions and each one's row packed; null when none was asked. */
    final int[] ahead;
    final Object[][] aheadRows;
    /** The entry restarted since {@link #sinceReplays} and current still; 0 for none. */
    final long replayedEntryId;

    Read(long since, long sinceReplays, long replays, boolean forced, long[] fields,
        Object[] slots, int rowsFrom, int rowCount, Object[] rows, int[] ahead,
        Object[][] aheadRows, long replayedEntryId) {
      this.since = since;
      this.sinceReplays = sinceReplays;
      this.revision = fields[PackedStatus.REVISION];
      this.replays = replays;
      this.forced = forced;
      this.fields = fields;
      this.slots = slots;
      this.rowsFrom = rowsFrom;
      this.rowCount = rowCount;
      this.rows = rows;
      this.ahead = ahead;
      this.aheadRows = aheadRows;
      this.replayedEntryId = replayedEntryId;
    }

    /** The update; null when only a replay happened. */
    QueueUpdate update() {
      if (revision == since && !forced) return null;
      QueueUpdate u = PackedStatus.update(since, fields, slots);
      int m = ahead == null ? 0 : ahead.length;
      if (rowCount == 0 && m == 0) return u;
      List<QueueRow> window = rowCount == 0 ? Collections.<QueueRow>emptyList()
          : Collections.unmodifiableList(PackedRows.rows(rows, rowCount));
      List<Integer> positions = new ArrayList<>(m);
      List<QueueRow> next = new ArrayList<>(m);
      for (int i = 0; i < m; i++) {
        positions.add(ahead[i]);
        next.add(PackedRows.rows(aheadRows[i], 1).get(0));
      }
      return new QueueUpdate(since, u.changes, u.status, rowCount == 0 ? -1 : rowsFrom, window,
          Collections.unmodifiableList(positions), Collections.unmodifiableList(next));
    }
  }

  private static final Delivery[] NONE = new Delivery[0];

  final PlaybackQueue queue;
  /** The registrations in the order added; replaced whole, under {@code this}. */
  private volatile Delivery[] registered = NONE;
  /** A change was made since the last release. Guarded by the queue's lock. */
  private boolean changed;
  /** A delivery asked the lock's holder for its update. */
  volatile boolean wanted;

  ExecutorListeners(PlaybackQueue queue) {
    this.queue = queue;
  }

  /** Whether any listener on an executor is registered. */
  boolean any() {
    return registered.length != 0;
  }

  /**
   * Notes a change about to be made; the caller holds the queue's lock. A delivery that is
   * busy only gets marked, which its task takes up: a burst of changes while a delivery is
   * pending costs a flag a change. One that is idle makes the lock's release read its
   * update.
   */
  void changed() {
    Delivery[] now = registered;
    for (Delivery d : now) {
      if (!d.dirty) d.dirty = true;  // read first: a burst leaves the line shared
      if (!d.busy) changed = true;
    }
  }

  /** Whether the lock's release has updates to read; the caller holds the lock. */
  boolean due() {
    return registered.length != 0 && (changed || wanted);
  }

  /**
   * Registers a listener as having seen {@code revision} and {@code replays}; called under
   * the queue's lock. One registered already, either way, stays as it is.
   *
   * @return false when it was registered already
   */
  synchronized boolean add(QueueListener listener, Executor executor, RowWindow window,
      long revision, long replays) {
    if (has(listener)) return false;
    registered = with(registered,
        new Delivery(listener, executor, window, this, revision, replays));
    return true;
  }

  /** Whether {@code listener} is registered here. */
  boolean has(QueueListener listener) {
    for (Delivery d : registered) {
      if (d.listener == listener) return true;
    }
    return false;
  }

  /**
   * Gives a registered listener a new window and makes an update due that carries its
   * rows; the caller holds the queue's lock, whose release reads it.
   *
   * @return false when the listener is not registered here
   */
  boolean setWindow(QueueListener listener, RowWindow window) {
    for (Delivery d : registered) {
      if (d.listener != listener) continue;
      synchronized (d) {
        d.window = window;
        d.stale = true;
        d.newWindow = true;
      }
      wanted = true;
      return true;
    }
    return false;
  }

  /** Unregisters {@code listener}; one that is not registered changes nothing. */
  synchronized boolean remove(QueueListener listener) {
    Delivery[] now = registered;
    for (int i = 0; i < now.length; i++) {
      if (now[i].listener != listener) continue;
      now[i].removed = true;
      registered = without(now, i);
      return true;
    }
    return false;
  }

  /** A copy of {@code array} with {@code item} added at its end. */
  static <T> T[] with(T[] array, T item) {
    T[] next = Arrays.copyOf(array, array.length + 1);
    next[array.length] = item;
    return next;
  }

  /** A copy of {@code array} without its element {@code i}. */
  static <T> T[] without(T[] array, int i) {
    T[] next = Arrays.copyOf(array, array.length - 1);
    System.arraycopy(array, i + 1, next, i, array.length - i - 1);
    return next;
  }

  /** Unregisters every listener: the queue is closed; pending deliveries do nothing. */
  synchronized void clear() {
    for (Delivery d : registered) d.removed = true;
    registered = NONE;
  }

  /**
   * The outermost release of the queue's lock while updates are due: reads them, releases
   * the lock, submits their deliveries, and goes round again while a delivery asked for an
   * update meanwhile and the lock is free.
   */
  void release(QueueLock lock) {
    while (true) {
      List<Delivery> submit = null;
      Throwable[] failed = {null};
      try {
        submit = serve(failed);
      } finally {
        lock.unlockOnly();
        if (submit != null) {
          for (Delivery d : submit) d.submit();
        }
      }
      if (failed[0] != null) rethrow(failed[0]);
      if (!wanted || !lock.tryLock()) return;  // a later holder reads at its release
      if (!due()) {
        lock.unlockOnly();
        return;
      }
    }
  }

  /** Reads the updates that are due; the caller holds the queue's lock. */
  private List<Delivery> serve(Throwable[] failed) {
    Delivery[] now = registered;
    boolean checked = changed;
    changed = false;
    wanted = false;
    if (now.length == 0 || queue.isClosed()) return null;
    long revision = 0;
    long replays = 0;
    if (checked) {
      revision = queue.revisionHeld();
      replays = queue.replaysHeld();
    }
    List<Delivery> submit = null;
    for (Delivery d : now) {
      try {
        if (!d.serve(checked, revision, replays)) continue;
      } catch (RuntimeException | Error t) {
        if (failed[0] == null) failed[0] = t;
        wanted = true;  // the next release tries again
        continue;
      }
      if (submit == null) submit = new ArrayList<>(now.length);
      submit.add(d);
    }
    return submit;
  }

  /** Throws what a read threw (out of memory, above all), once the lock is released. */
  private static void rethrow(Throwable t) {
    if (t instanceof Error) throw (Error) t;
    throw (RuntimeException) t;
  }
}
