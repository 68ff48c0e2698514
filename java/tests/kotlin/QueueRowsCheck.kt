// Runs the list example of docs/reading-the-queue.md (QueueRows.kt) against a list of row
// ids kept up to date by its notify calls alone, as a RecyclerView keeps its rows, and
// fails (an exception) when that list differs from the queue's rows.
import halvern.tenvale.queue.PlaybackQueue

class RowsSeen(private val rows: QueueRows) : RowEvents {
    val ids = mutableListOf<Long>()

    fun bindAll() {
        ids.clear()
        for (p in 0 until rows.count) ids.add(rows.idAt(p))
    }

    override fun notifyItemRangeInserted(positionStart: Int, itemCount: Int) {
        for (i in 0 until itemCount) ids.add(positionStart + i, rows.idAt(positionStart + i))
    }

    override fun notifyItemRangeRemoved(positionStart: Int, itemCount: Int) {
        for (i in 0 until itemCount) ids.removeAt(positionStart)
    }

    override fun notifyItemMoved(fromPosition: Int, toPosition: Int) {
        ids.add(toPosition, ids.removeAt(fromPosition))
    }

    override fun notifyDataSetChanged() = bindAll()
}

fun checkQueueRows() {
    PlaybackQueue().use { queue ->
        queue.setTracksJson(TRACKS, 0, 0L)
        lateinit var seen: RowsSeen
        val rows = QueueRows(queue, object : RowEvents {
            override fun notifyItemRangeInserted(positionStart: Int, itemCount: Int) =
                seen.notifyItemRangeInserted(positionStart, itemCount)
            override fun notifyItemRangeRemoved(positionStart: Int, itemCount: Int) =
                seen.notifyItemRangeRemoved(positionStart, itemCount)
            override fun notifyItemMoved(fromPosition: Int, toPosition: Int) =
                seen.notifyItemMoved(fromPosition, toPosition)
            override fun notifyDataSetChanged() = seen.notifyDataSetChanged()
        })
        seen = RowsSeen(rows)
        seen.bindAll()
        val now = { (0 until queue.queueCount()).map { queue.entryIdAt(it) } }
        val steps = listOf<(PlaybackQueue) -> Unit>(
            { it.addToQueueJson("{\"streamURL\":\"file:///music/c.m4a\"}") },
            { it.playNextJson("{\"streamURL\":\"file:///music/a.m4a\"}") },
            { it.moveUpNext(0, 2) },
            { it.removeUpNext(1) },
            { it.next() },
            { it.setShuffle(true, 9L) },
            { it.clearUpNext() })
        for ((i, step) in steps.withIndex()) {
            step(queue)
            rows.refresh()
            expect("the rows after step $i are the queue's", seen.ids == now())
        }
        expect("the first row's track", rows.trackAt(0).streamUrl() == queue.tracks(0, 1)[0].streamUrl())
    }
}
