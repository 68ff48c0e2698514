package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;

/**
 * Told of every change of a {@link PlaybackQueue} that it was added to, as Media3's
 * {@code Player.Listener} is told of a player's: after every call that moved the queue's
 * revision, from any thread, each listener gets the {@link QueueUpdate} from the revision
 * it last saw (at first, the revision when it was added) to the revision now, and
 * {@link #onReplay} after a replay, which moves no revision.
 *
 * <p><b>Direct</b> ({@link PlaybackQueue#addListener(QueueListener)}):
 *
 * <ul>
 *   <li><b>Which thread.</b> The listener is called on the thread that made the change,
 *       inside the queue's method that made it (which returns once every listener has
 *       returned), after the queue's lock is released: never while it is held, so the
 *       listener may call the queue, and other threads read it meanwhile.
 *   <li><b>Once and in order.</b> Each listener gets every revision move exactly once, in
 *       the order the queue made them: each update starts where the one before ended
 *       ({@code update.sinceRevision} is the revision of the update before). While
 *       listeners are being called for one change, a change from another thread waits
 *       until they have returned, so the queue that a listener reads during its call is
 *       the one its update shows, unless a listener changes it itself.
 *   <li><b>A listener that changes the queue</b> sees the new state at once. The update
 *       of its change reaches every listener after the update being delivered has
 *       reached them all, on the same thread; a listener later in line gets both in one.
 *   <li><b>A listener that throws</b> does not stop the others, nor change the queue or
 *       the answer of the call that changed it. Once all listeners have been called, each
 *       exception is handed to the calling thread's
 *       {@link Thread.UncaughtExceptionHandler} (its own, else its thread group's, which
 *       passes it to the default handler: on Android, the app's crash), in the order
 *       thrown, and the call returns as usual. An exception that the handler throws in
 *       turn is dropped, as the JVM drops it for a dying thread.
 *   <li><b>Removing</b> ({@link PlaybackQueue#removeListener(QueueListener)}), also from
 *       inside a call: from then on no update starts to reach the listener, not even one
 *       already on its way to the listeners after the one calling; a call already running
 *       on another thread finishes.
 * </ul>
 *
 * <p>A listener must return quickly and must not wait for another thread that may change
 * the queue: that thread waits for it. A user interface adds its listener with its main
 * thread's executor instead.
 *
 * <p><b>On an executor</b>
 * ({@link PlaybackQueue#addListener(QueueListener, java.util.concurrent.Executor, RowWindow)}),
 * the listener is called on that executor, and:
 *
 * <ul>
 *   <li><b>Nobody waits.</b> The thread that changed the queue never waits for the
 *       listener, and the listener's own thread never waits on the queue's lock: each
 *       update is read under the lock by a thread that holds it anyway (the one that made
 *       the change, or the one holding the lock when the delivery ran), and carries the
 *       rows of the listener's {@link RowWindow} ({@link QueueUpdate#rows}), so the
 *       listener draws from it with no read of its own.
 *   <li><b>Coalesced, in order.</b> While a delivery is pending, changes coalesce: the
 *       next update covers all of them, with edits that apply in order from the revision
 *       of the update before ({@code update.sinceRevision}). The updates chain, one at a
 *       time, whatever the executor's threads; one of a burst may show a revision that
 *       the queue has already left, and the next goes on from it.
 *   <li><b>A new window</b> ({@link PlaybackQueue#setRowWindow}) brings an update with its
 *       rows, also when the queue did not move: its {@code revision} is then its
 *       {@code sinceRevision}, with no edits.
 *   <li><b>Removing</b> it, or closing the queue: no update starts to reach it after, not
 *       even one whose delivery is pending; one running finishes.
 *   <li><b>An executor that refuses</b> a delivery ({@code RejectedExecutionException})
 *       makes no call fail: the update stays due, and the queue's next change hands the
 *       executor one that covers it.
 *   <li>What the listener throws is its executor's to handle, as for any task.
 * </ul>
 *
 * <pre>{@code
 * queue.addListener((q, update) -> adapter.apply(update),   // on the main thread
 *     ContextCompat.getMainExecutor(context), RowWindow.range(firstVisible, 20));
 * }</pre>
 *
 * <p>An interface of one abstract method, so Kotlin passes a lambda:
 * {@code queue.addListener { _, update -> ... }}.
 */
public interface QueueListener {
  /**
   * The queue changed.
   *
   * @param queue the queue that changed, which this listener was added to
   * @param update what changed since the revision this listener last saw, and the state
   *     after it
   */
  void onQueueUpdate(@NotNull PlaybackQueue queue, @NotNull QueueUpdate update);

  /**
   * The queue restarted its current entry, which a {@link Outcome#REPLAY} of
   * {@link PlaybackQueue#previous(double)} (past 3 seconds) or of
   * {@link PlaybackQueue#onTrackEnded()} (repeat one) answers: a player seeks the item to
   * its start. A replay moves no revision, so no update tells it. A direct listener is
   * told on the thread of the call, after the updates of that call; a listener on an
   * executor after the update that shows the entry current, and only while it is current
   * at that update's revision (a replay that a later move overtook is moot), several
   * replays of one delivery as one. Does nothing unless overridden.
   *
   * @param queue the queue, which this listener was added to
   * @param entryId the id of the entry restarted: the current entry
   */
  default void onReplay(@NotNull PlaybackQueue queue, long entryId) {}
}
