// The queue list of docs/android.md: a RecyclerView adapter driven by a listener, which
// reads with update() on the main thread. (The page shows this file from here on; the test
// kotlin_example compiles it with the stand-ins of AndroidStandIns.kt and runs
// QueueAdapterCheck.kt against it.)

import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.QueueListener
import halvern.tenvale.queue.QueueRow
import halvern.tenvale.queue.QueueUpdate
import java.util.concurrent.atomic.AtomicBoolean

// On Android: class QueueAdapter(...) : RecyclerView.Adapter<RowHolder>(), whose notify
// methods (RowEvents, and its tell(), of QueueRows.kt) come from its superclass, with
//   main = Handler(Looper.getMainLooper())
//   getItemCount() = itemCount, getItemId(position) = itemId(position) (setHasStableIds)
//   onBindViewHolder(holder, position): holder.show(row(position), position == current)
//   onAttachedToRecyclerView: attach(), onDetachedFromRecyclerView: detach()
class QueueAdapter(
    private val queue: PlaybackQueue,
    private val main: Handler,
    private val events: RowEvents
) {
    // The update that the RecyclerView has been told: its row count and current row.
    private var shown: QueueUpdate = queue.update(0)
    private var rebind = false
    private val posted = AtomicBoolean(false)

    // Called on whichever thread changed the queue (the player's, a controller's), after
    // the queue's lock is released: it hops to the main thread, once for a burst.
    private val listener = QueueListener { _, _ ->
        if (posted.compareAndSet(false, true)) main.post(Runnable { refresh() })
    }

    val itemCount: Int get() = shown.rowCount
    val current: Int get() = shown.status.currentIndex

    // The row as the queue holds it now, null past its end. Read before the revision, so
    // that a row of a queue that moved on since the update shown is always noticed: the
    // refresh on its way then binds the rows again.
    fun row(position: Int): QueueRow? {
        val row = queue.rows(position, 1).firstOrNull()
        if (queue.revision() != shown.revision) rebind = true
        return row
    }

    fun itemId(position: Int): Long = row(position)?.entryId ?: RecyclerView.NO_ID

    fun attach() {
        queue.addListener(listener)
        refresh()
    }

    fun detach() = queue.removeListener(listener)

    // On the main thread: one read gives the edits since the rows shown, and the count and
    // status they lead to, of one moment, whatever other threads do meanwhile.
    private fun refresh() {
        posted.set(false)
        val update = queue.update(shown.revision)
        if (update.revision == shown.revision) return
        val was = current
        events.tell(update.changes)
        shown = update
        // Rows bound from a queue ahead of the list, or a current row's mark that moved:
        // the rows on screen are bound again (RecyclerView rebinds the visible ones).
        if (rebind || current != was) {
            rebind = false
            events.notifyItemRangeChanged(0, itemCount, QueueRows.REBIND)
        }
    }
}
