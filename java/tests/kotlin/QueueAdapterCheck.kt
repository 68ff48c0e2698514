// Runs the adapter of docs/android.md (QueueAdapter.kt) as a RecyclerView would use it,
// while another thread edits the queue: the main thread runs what the listener posts, and
// after every refresh the RecyclerView's row count, kept by its notify calls alone, must be
// the adapter's, and every notify must fit the rows it has (RecyclerView's "Inconsistency
// detected" otherwise). Once the editing stops, the rows it bound are the queue's.
import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.Track
import java.util.Random
import java.util.concurrent.locks.LockSupport
import kotlin.concurrent.thread

// The RecyclerView's side: the rows it holds, as the ids it bound them with, kept by the
// notify calls alone. As in RecyclerView, a data-set change is read at the next layout and
// the item notices before it are folded into it, and a layout binds the rows that are
// new or changed (here every row is on screen).
class ListSeen(private val adapter: () -> QueueAdapter) : RowEvents {
    val ids = mutableListOf<Long>()
    var misfits = 0
    private var changed = true

    override fun notifyItemRangeInserted(positionStart: Int, itemCount: Int) {
        if (changed) return
        if (positionStart > ids.size) misfits++ else repeat(itemCount) { ids.add(positionStart, UNBOUND) }
    }

    override fun notifyItemRangeRemoved(positionStart: Int, itemCount: Int) {
        if (changed) return
        if (positionStart + itemCount > ids.size) misfits++
        else ids.subList(positionStart, positionStart + itemCount).clear()
    }

    override fun notifyItemMoved(fromPosition: Int, toPosition: Int) {
        if (changed) return
        if (fromPosition >= ids.size || toPosition >= ids.size) misfits++
        else ids.add(toPosition, ids.removeAt(fromPosition))
    }

    override fun notifyItemRangeChanged(positionStart: Int, itemCount: Int, payload: Any?) {
        if (changed) return
        if (positionStart + itemCount > ids.size) misfits++
        else for (p in positionStart until positionStart + itemCount) ids[p] = UNBOUND
    }

    override fun notifyDataSetChanged() {
        changed = true
    }

    // A layout pass: the rows read again after a data-set change, and those not bound.
    fun layout() {
        if (changed) {
            changed = false
            ids.clear()
            repeat(adapter().itemCount) { ids.add(UNBOUND) }
        }
        for (p in ids.indices) if (ids[p] == UNBOUND) ids[p] = adapter().itemId(p)
    }

    companion object {
        const val UNBOUND = -2L
    }
}

fun checkQueueAdapter() {
    PlaybackQueue().use { queue ->
        val library = (0 until 20).map { Track("file:///music/$it.m4a", "Song $it", "Band", null, 200.0) }
        queue.setTracks(library, 3, 0L)
        val main = Handler()
        lateinit var adapter: QueueAdapter
        val seen = ListSeen { adapter }
        adapter = QueueAdapter(queue, main, seen)
        adapter.attach()
        seen.layout()
        val editor = thread {
            val r = Random(5)
            repeat(3000) {
                // A pause now and then, as a player's edits come, so that they fall among
                // the main thread's refreshes and layouts.
                if (it % 4 == 0) LockSupport.parkNanos(20_000)
                try {
                    when (r.nextInt(6)) {
                        0 -> queue.addToQueueJson("{\"streamURL\":\"file:///music/new$it.m4a\"}")
                        1 -> queue.playNext(library[r.nextInt(20)])
                        2 -> queue.removeUpNext(r.nextInt(4))
                        3 -> queue.moveUpNext(r.nextInt(4), r.nextInt(4))
                        4 -> queue.next()
                        else -> queue.previous(0.0)
                    }
                } catch (e: IllegalArgumentException) {
                    // an offset past the up-next: refused, nothing changed
                }
            }
        }
        var refreshes = 0
        while (editor.isAlive) {
            refreshes += main.runPosted(1)
            seen.layout()
            expect("the RecyclerView's count is the adapter's", seen.ids.size == adapter.itemCount)
        }
        editor.join()
        refreshes += main.runPosted(0)
        seen.layout()
        expect("refreshes ran on the main thread", refreshes > 0)
        expect("no notify misfit the rows", seen.misfits == 0)
        expect("the rows bound are the queue's", seen.ids == queue.rows(0, queue.queueCount()).map { it.entryId })
        expect("the current row is the queue's", adapter.current == queue.currentIndex())
        adapter.detach()
        queue.addToQueueJson("{\"streamURL\":\"file:///music/after.m4a\"}")
        expect("a detached adapter is told nothing", main.runPosted(0) == 0)
    }
}
