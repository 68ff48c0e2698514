// The queue screen of docs/android.md: a RecyclerView adapter that takes its updates from a
// listener on the main thread's executor, with the rows it shows in each, and the screen's
// gestures. (The page shows this file from here on; the test kotlin_example compiles it and
// runs QueueScreenCheck.kt against it.)

import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.QueueListener
import halvern.tenvale.queue.QueueRow
import halvern.tenvale.queue.QueueUpdate
import halvern.tenvale.queue.RemoveResult
import halvern.tenvale.queue.RowWindow
import halvern.tenvale.queue.Track
import java.util.concurrent.Executor

// On Android: class QueueScreen(...) : RecyclerView.Adapter<RowHolder>(), whose notify
// methods (RowEvents, and its tell(), of QueueRows.kt) come from its superclass, with
//   main = ContextCompat.getMainExecutor(context), worker = Executors.newSingleThreadExecutor()
//   getItemCount() = itemCount, onBindViewHolder(holder, position): holder.show(row(position))
//   an OnScrollListener that calls scrolledTo(layoutManager.findFirstVisibleItemPosition())
class QueueScreen(
    private val queue: PlaybackQueue,
    private val main: Executor,
    private val worker: Executor,
    private val events: RowEvents,
    private val visibleRows: Int = 20
) {
    // The update the RecyclerView has been told: its count, and the rows of its window.
    private var shown: QueueUpdate? = null
    private var window = RowWindow.range(0, 2 * visibleRows)

    // On the main thread. The update was read at its revision, with the window's rows, by a
    // thread that held the queue's lock anyway: the main thread never waits on the lock,
    // not even while a worker loads a long library with a session store attached.
    private val listener = QueueListener { _, update -> show(update) }

    val itemCount: Int get() = shown?.rowCount ?: 0

    // The row at a position as the last update brought it; null outside its window (a
    // placeholder, until the update that the scroll asked for brings the row).
    fun row(position: Int): QueueRow? {
        val update = shown ?: return null
        return update.rows.getOrNull(position - update.rowsFrom)
    }

    fun attach() {
        queue.addListener(listener, main, window)
        queue.setRowWindow(listener, window)  // the first update, with its rows, at once
    }

    fun detach() = queue.removeListener(listener)

    // The list scrolled: the rows around the visible ones come with the next update.
    fun scrolledTo(firstVisible: Int) {
        val wanted = RowWindow.range(maxOf(0, firstVisible - visibleRows / 2), 2 * visibleRows)
        if (wanted == window) return
        window = wanted
        queue.setRowWindow(listener, wanted)
    }

    private fun show(update: QueueUpdate) {
        // The data first, then the notices, as RecyclerView wants them. The updates chain:
        // each one's edits apply to the rows of the one before.
        val first = shown == null
        shown = update
        if (first) events.notifyDataSetChanged() else events.tell(update.changes)
        if (update.rows.isNotEmpty()) {
            events.notifyItemRangeChanged(update.rowsFrom, update.rows.size, QueueRows.REBIND)
        }
    }

    // The gestures change the queue, so they run on the worker: a change takes the queue's
    // lock, which a long call elsewhere may hold. Positions are those of the update shown;
    // the entry's id tells whether the queue has moved the row since.

    // An album tapped as "play next": one change and one update, the album in its order.
    fun playNext(album: List<Track>) = worker.execute {
        queue.insertTracks(queue.currentIndex() + 1, album)
    }

    // A row swiped away, the playing one too: onStop when nothing is left to play.
    fun swiped(position: Int, onStop: () -> Unit) {
        val id = row(position)?.entryId ?: return
        worker.execute {
            try {
                if (queue.entryIdAt(position) != id) return@execute  // moved meanwhile
                // CURRENT_REPLACED: the next row is current, and a PlayerWindow plays it.
                if (queue.removeRange(position, 1) == RemoveResult.CURRENT_ENDED) onStop()
            } catch (gone: IndexOutOfBoundsException) {
                // the row was removed meanwhile
            }
        }
    }

    // A block of selected rows dragged so that it starts at row `to` once dropped.
    fun dragged(from: Int, count: Int, to: Int) = worker.execute {
        try {
            queue.moveRange(from, count, to)
        } catch (moved: IndexOutOfBoundsException) {
            // the queue shrank meanwhile: the next update shows it
        }
    }
}
