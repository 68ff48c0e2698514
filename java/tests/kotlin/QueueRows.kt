// The list example of docs/reading-the-queue.md: the play order as the rows of a
// RecyclerView. (That page shows this file from here on; the test kotlin_example compiles
// it and runs QueueRowsCheck.kt against it.)

import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.QueueChange
import halvern.tenvale.queue.Track

// RecyclerView.Adapter's own notify methods: an adapter that implements this interface
// gets them from its superclass, so `class QueueAdapter : RecyclerView.Adapter<Holder>(),
// RowEvents` needs no code for it.
interface RowEvents {
    fun notifyItemRangeInserted(positionStart: Int, itemCount: Int)
    fun notifyItemRangeRemoved(positionStart: Int, itemCount: Int)
    fun notifyItemMoved(fromPosition: Int, toPosition: Int)
    fun notifyDataSetChanged()
}

// What the adapter delegates to: setHasStableIds(true), then
//   getItemCount() = rows.count
//   getItemId(position) = rows.idAt(position)
//   onBindViewHolder(holder, position): holder.show(rows.trackAt(position))
// and rows.refresh() on the main thread after each change of the queue.
class QueueRows(private val queue: PlaybackQueue, private val events: RowEvents) {
    private var shown = queue.revision()

    val count: Int get() = queue.queueCount()
    fun idAt(position: Int): Long = queue.entryIdAt(position)
    fun trackAt(position: Int): Track = queue.trackAt(position)

    // Tells the list view how to get from the rows it shows to the rows of now.
    fun refresh() {
        val now = queue.revision()
        if (now == shown) return
        for (change in queue.changesSince(shown)) {
            when (change.op()) {
                QueueChange.Op.INSERT -> events.notifyItemRangeInserted(change.at(), change.count())
                QueueChange.Op.REMOVE -> events.notifyItemRangeRemoved(change.at(), change.count())
                QueueChange.Op.MOVE -> events.notifyItemMoved(change.at(), change.to())
                else -> events.notifyDataSetChanged()
            }
        }
        shown = now
    }
}
