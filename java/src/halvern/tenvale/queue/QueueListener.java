package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;

/**
 * Told of every change of a {@link PlaybackQueue} that it was added to
 * ({@link PlaybackQueue#addListener(QueueListener)}), as Media3's {@code Player.Listener}
 * is told of a player's: after every call that moved the queue's revision, from any
 * thread, each listener gets the {@link QueueUpdate} from the revision it last saw (at
 * first, the revision when it was added) to the revision now.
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
 * the queue: that thread waits for it. A user interface hops to its main thread instead,
 * and reads there what it shows, with one call:
 *
 * <pre>{@code
 * Handler main = new Handler(Looper.getMainLooper());
 * queue.addListener((q, update) -> main.post(() -> adapter.refresh()));
 * // on the main thread, in adapter.refresh():
 * QueueUpdate u = queue.update(shownRevision);  // edits, rows and status of one moment
 * }</pre>
 *
 * <p>An interface of one method, so Kotlin passes a lambda:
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
}
