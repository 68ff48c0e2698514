package halvern.tenvale.queue;

import java.util.concurrent.locks.ReentrantLock;

/**
 * The queue's lock, held by every call into the library: a {@link ReentrantLock} whose
 * outermost release first reads, for the listeners on executors, the updates that are due
 * ({@link ExecutorListeners#release}). So an update is read by the thread that holds the
 * lock anyway, at the end of its call, and a listener's executor only ever tries the lock
 * ({@link #tryLock()}), never waits for it.
 */
final class QueueLock extends ReentrantLock {
  private static final long serialVersionUID = 1L;

  /** The listeners on executors of the queue this lock is the lock of. */
  private final transient ExecutorListeners executors;

  QueueLock(ExecutorListeners executors) {
    this.executors = executors;
  }

  @Override
  public void unlock() {
    if (getHoldCount() != 1 || !executors.due()) {
      super.unlock();
      return;
    }
    executors.release(this);
  }

  /** Releases the lock without reading anything: for {@link ExecutorListeners#release}. */
  void unlockOnly() {
    super.unlock();
  }
}
