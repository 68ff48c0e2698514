package halvern.tenvale.queue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.locks.ReentrantLock;

/**
 * The listeners of one queue and the door that every change of the queue passes, so that
 * each listener is told of every revision move once and in order (the contract is
 * {@link QueueListener}'s).
 *
 * <p>Two locks, always taken in this order: the turn, held by the thread whose change is
 * being told (for its change and the listeners' calls), and the queue's own lock, held by
 * every call into the library. A change made while any listener is registered holds the
 * turn; it is told, after the queue's lock is released, by pulling each listener's update
 * from the revision it last saw. So a change of another thread waits until the listeners
 * have returned, while reads go on; and a change that a listener makes on the thread that
 * holds the turn is told by another pass of the same round.
 *
 * <p>The registrations are copied on every add and remove (there are few, and changes
 * are many): a round reads a snapshot of them, and a removed one is marked, so that it is
 * skipped at once.
 */
final class Listeners {
  /** One listener and the revision it has seen. */
  private static final class Registration {
    final QueueListener listener;
    /** The revision of the latest update it was given, or of its adding. Guarded by the turn. */
    long seen;
    /** The queue's replay count when it was last told of one, or at its adding. Ditto. */
    long seenReplays;
    /** Set by its removal: no update starts to reach it after. */
    volatile boolean removed;

    Registration(QueueListener listener, long seen, long seenReplays) {
      this.listener = listener;
      this.seen = seen;
      this.seenReplays = seenReplays;
    }
  }

  private static final Registration[] NONE = new Registration[0];

  /** The registrations in the order added; replaced whole, under {@code this}. */
  private volatile Registration[] registered = NONE;
  /** The turn: held around a change and the telling of it, while any listener is there. */
  private final ReentrantLock turn = new ReentrantLock();
  /** Whether this thread is telling a change (a listener is running). Guarded by the turn. */
  private boolean telling;
  /** Whether a listener changed the queue during the current pass. Guarded by the turn. */
  private boolean again;

  /** Whether any listener is registered. */
  boolean any() {
    return registered.length != 0;
  }

  /**
   * Takes the turn for a change when any listener is registered.
   *
   * @return whether the turn was taken, for {@link #leave}
   */
  boolean enter() {
    if (registered.length == 0) return false;
    turn.lock();
    return true;
  }

  /**
   * Registers {@code listener} as having seen {@code revision}; called under the queue's
   * lock, so that no change falls between the revision read and the registration. A
   * listener registered already stays as it is.
   */
  synchronized void add(QueueListener listener, long revision, long replays) {
    if (has(listener)) return;
    registered = ExecutorListeners.with(registered,
        new Registration(listener, revision, replays));
  }

  /** Whether {@code listener} is registered here. */
  boolean has(QueueListener listener) {
    for (Registration r : registered) {
      if (r.listener == listener) return true;
    }
    return false;
  }

  /** Unregisters {@code listener}; one that is not registered changes nothing. */
  synchronized void remove(QueueListener listener) {
    Registration[] now = registered;
    for (int i = 0; i < now.length; i++) {
      if (now[i].listener != listener) continue;
      now[i].removed = true;
      registered = ExecutorListeners.without(now, i);
      return;
    }
  }

  /** Unregisters every listener: the queue is closed. */
  synchronized void clear() {
    for (Registration r : registered) r.removed = true;
    registered = NONE;
  }

  /**
   * Ends a change begun with {@link #enter}: tells it to every listener, once the queue's
   * lock is released, and gives the turn back; then hands what the listeners threw to this
   * thread's uncaught-exception handler.
   *
   * @param entered what {@link #enter} answered
   * @param queue the queue that changed
   */
  void leave(boolean entered, PlaybackQueue queue) {
    if (!entered) return;
    List<Throwable> thrown;
    try {
      thrown = tell(queue);
    } finally {
      turn.unlock();
    }
    if (thrown == null) return;
    Thread self = Thread.currentThread();
    for (Throwable t : thrown) {
      try {
        self.getUncaughtExceptionHandler().uncaughtException(self, t);
      } catch (Throwable ignored) {
        // Dropped, as the JVM drops what the handler of a dying thread throws.
      }
    }
  }

  /**
   * Tells every listener what changed since it last saw the queue, pass after pass while
   * listeners change the queue. Nested in a listener's call (the turn is this thread's)
   * it only asks the running round for another pass.
   *
   * @return what the listeners threw, in order; {@code null} for nothing
   */
  private List<Throwable> tell(PlaybackQueue queue) {
    if (telling) {
      again = true;
      return null;
    }
    telling = true;
    List<Throwable> thrown = null;
    try {
      do {
        again = false;
        QueueUpdate shared = null;
        for (Registration r : registered) {
          if (r.removed) continue;
          // The listeners that saw the same revision share one update, unless one of them
          // changed the queue since it was read.
          QueueUpdate u = shared != null && shared.sinceRevision == r.seen && !again
              ? shared : queue.updateIfMoved(r.seen);
          if (u != null) {
            shared = u;
            r.seen = u.revision;
            try {
              r.listener.onQueueUpdate(queue, u);
            } catch (Throwable t) {
              if (thrown == null) thrown = new ArrayList<>(1);
              thrown.add(t);
            }
          }
          PlaybackQueue.Replay replay = queue.replay();
          if (replay.count == r.seenReplays || r.removed) continue;
          r.seenReplays = replay.count;
          try {
            r.listener.onReplay(queue, replay.entryId);
          } catch (Throwable t) {
            if (thrown == null) thrown = new ArrayList<>(1);
            thrown.add(t);
          }
        }
      } while (again);
    } finally {
      telling = false;
    }
    return thrown;
  }
}
