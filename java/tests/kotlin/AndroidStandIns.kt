// Stand-ins for the few Android classes that the examples of docs/android.md use, so that
// they compile and run on the JVM, where Android is not: each has the name and the members
// of the real one that the examples call.
import java.util.concurrent.LinkedBlockingQueue
import java.util.concurrent.TimeUnit

// android.os.Handler on the main looper: post() hands a Runnable to the main thread. Here
// the main thread is whoever calls runPosted(), as a Looper runs its queue.
class Handler {
    private val posted = LinkedBlockingQueue<Runnable>()

    fun post(r: Runnable): Boolean = posted.add(r)

    // Runs what was posted, waiting up to waitMs for the first; how many ran.
    fun runPosted(waitMs: Long): Int {
        var ran = 0
        var next = posted.poll(waitMs, TimeUnit.MILLISECONDS)
        while (next != null) {
            next.run()
            ran++
            next = posted.poll()
        }
        return ran
    }
}

// androidx.recyclerview.widget.RecyclerView's constant for a row without a stable id.
object RecyclerView {
    const val NO_ID = -1L
}
