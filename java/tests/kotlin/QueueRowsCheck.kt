// Runs the list example of docs/reading-the-queue.md (QueueRows.kt) against a list of row
// ids kept up to date by its notify calls alone, as a RecyclerView keeps its rows, and
// fails (an exception) when that list differs from the queue's rows.
import halvern.tenvale.queue.PlaybackQueue

class RowsSeen(private val rows: QueueRows) : RowEvents {
    val ids = mutableListOf<Long>()

    fun bindAll() {
        ids.clear()
        for (p in 0 until rows.count) ids.add(rows.rowAt(p)!!.entryId)
    }

    override fun notifyItemRangeInserted(positionStart: Int, itemCount: Int) {
        for (i in 0 until itemCount) ids.add(positionStart + i, rows.rowAt(positionStart + i)!!.entryId)
    }

    override fun notifyItemRangeRemoved(positionStart: Int, itemCount: Int) {
        for (i in 0 until itemCount) ids.removeAt(positionStart)
    }

    override fun notifyItemMoved(fromPosition: Int, toPosition: Int) {
        ids.add(toPosition, ids.removeAt(fromPosition))
    }

    override fun notifyItemRangeChanged(positionStart: Int, itemCount: Int, payload: Any?) {
        for (i in 0 until itemCount) ids[positionStart + i] = rows.rowAt(positionStart + i)!!.entryId
    }

    override fun notifyDataSetChanged() = bindAll()
}

const val ALBUM =
    "[{\"streamURL\":\"file:///music/album/1.m4a\"},{\"streamURL\":\"file:///music/album/2.m4a\"}," +
        "{\"streamURL\":\"file:///music/album/3.m4a\"}]"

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
            override fun notifyItemRangeChanged(positionStart: Int, itemCount: Int, payload: Any?) =
                seen.notifyItemRangeChanged(positionStart, itemCount, payload)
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
            { it.insertTracksJson(it.currentIndex() + 1, ALBUM) },
            { it.moveRange(1, 3, 3) },
            { it.moveRange(4, 2, 0) },
            { it.removeRange(it.currentIndex(), 1) },
            { it.next() },
            { it.setShuffle(true, 9L) },
            { it.clearUpNext() })
        for ((i, step) in steps.withIndex()) {
            step(queue)
            rows.refresh()
            expect("the rows after step $i are the queue's", seen.ids == now())
            expect("the count after step $i is the queue's", rows.count == queue.queueCount())
        }
        expect("the first row's track", rows.rowAt(0)?.track == queue.tracks(0, 1)[0])
        expect("no row past the end", rows.rowAt(rows.count) == null)
    }
}
