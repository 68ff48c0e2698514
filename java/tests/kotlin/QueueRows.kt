// The list example of docs/reading-the-queue.md: the play order as the rows of a
// RecyclerView. (The page shows this file from here on; the test kotlin_example compiles
// it and runs QueueRowsCheck.kt against it.)

import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.QueueChange
import halvern.tenvale.queue.QueueRow
import halvern.tenvale.queue.QueueUpdate

// RecyclerView.Adapter's own notify methods: an adapter that implements this interface
// gets them from its superclass, so `class QueueAdapter : RecyclerView.Adapter<Holder>(),
// RowEvents` needs no code for it.
interface RowEvents {
    fun notifyItemRangeInserted(positionStart: Int, itemCount: Int)
    fun notifyItemRangeRemoved(positionStart: Int, itemCount: Int)
    fun notifyItemMoved(fromPosition: Int, toPosition: Int)
    fun notifyItemRangeChanged(positionStart: Int, itemCount: Int, payload: Any?)
    fun notifyDataSetChanged()
}

// Each edit of the play order as the notify calls that tell a RecyclerView of it. A move
// of a block (moveRange) is one item move a row: the block's rows in their order, each to
// where it ends up.
fun RowEvents.tell(changes: List<QueueChange>) {
    for (change in changes) {
        when (change.op) {
            QueueChange.Op.INSERT -> notifyItemRangeInserted(change.at, change.count)
            QueueChange.Op.REMOVE -> notifyItemRangeRemoved(change.at, change.count)
            QueueChange.Op.MOVE -> for (i in 0 until change.count) {
                if (change.to < change.at) notifyItemMoved(change.at + i, change.to + i)
                else notifyItemMoved(change.at, change.to + change.count - 1)
            }
            else -> notifyDataSetChanged()
        }
    }
}

// What the adapter delegates to: setHasStableIds(true), then
//   getItemCount() = rows.count
//   getItemId(position) = rows.rowAt(position)?.entryId ?: RecyclerView.NO_ID
//   onBindViewHolder(holder, position): holder.show(rows.rowAt(position)?.track)
// and rows.refresh() on the main thread after each change of the queue.
class QueueRows(private val queue: PlaybackQueue, private val events: RowEvents) {
    // The update the list shows: its count and its revision are of one moment.
    private var shown: QueueUpdate = queue.update(0)

    // Set when a row was read from a queue that had moved on from the update shown.
    private var rebind = false

    val count: Int get() = shown.rowCount

    // The row at a position as the queue holds it now; null past its end. When the queue
    // has moved on since the update shown (another thread's edit, whose refresh is on its
    // way), the row may not be the one the list has at that position: that refresh binds
    // the rows again. Read the row first and the revision after, so that no edit between
    // them goes unseen.
    fun rowAt(position: Int): QueueRow? {
        val row = queue.rows(position, 1).firstOrNull()
        if (queue.revision() != shown.revision) rebind = true
        return row
    }

    // Tells the list view how to get from the rows it shows to the rows of now, with one
    // read: update() gives the edits and the revision they lead to together. Read as two
    // calls, revision() and then changesSince(), an edit of another thread falling between
    // them would be in the edits applied now and again in the next refresh.
    fun refresh() {
        val update = queue.update(shown.revision)
        if (update.revision == shown.revision) return
        events.tell(update.changes)
        shown = update
        if (rebind) {
            rebind = false
            events.notifyItemRangeChanged(0, update.rowCount, REBIND)
        }
    }

    companion object {
        // The payload of a rebind: the rows are the same entries, shown anew.
        val REBIND = Any()
    }
}
