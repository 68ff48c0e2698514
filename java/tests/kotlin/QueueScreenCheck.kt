// Runs the queue screen of docs/android.md (QueueScreen.kt) as a RecyclerView would: its
// main executor's tasks run on this thread when the check says, its worker at once. After
// each gesture, scroll and edit from elsewhere, the rows that the RecyclerView holds, kept
// by the notify calls alone and bound from the screen's rows, must be the queue's.
import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.Track
import java.util.concurrent.Executor

class MainTasks : Executor {
    private val tasks = java.util.ArrayDeque<Runnable>()

    override fun execute(command: Runnable) {
        synchronized(tasks) { tasks.addLast(command) }
    }

    fun runAll() {
        while (true) {
            val next: Runnable = synchronized(tasks) { tasks.poll() } ?: return
            next.run()
        }
    }
}

// The RecyclerView's rows, as ids (null: bound to a placeholder), kept by notify calls.
class ScreenSeen(private val screen: () -> QueueScreen) : RowEvents {
    val ids = mutableListOf<Long?>()

    override fun notifyItemRangeInserted(positionStart: Int, itemCount: Int) {
        repeat(itemCount) { ids.add(positionStart, null) }
    }

    override fun notifyItemRangeRemoved(positionStart: Int, itemCount: Int) {
        ids.subList(positionStart, positionStart + itemCount).clear()
    }

    override fun notifyItemMoved(fromPosition: Int, toPosition: Int) {
        ids.add(toPosition, ids.removeAt(fromPosition))
    }

    override fun notifyItemRangeChanged(positionStart: Int, itemCount: Int, payload: Any?) {
        for (p in positionStart until positionStart + itemCount) ids[p] = screen().row(p)?.entryId
    }

    override fun notifyDataSetChanged() {
        ids.clear()
        repeat(screen().itemCount) { ids.add(null) }
    }
}

fun checkQueueScreen() {
    PlaybackQueue().use { queue ->
        val library = (0 until 60).map { Track("file:///music/$it.m4a", "T$it", "A", null, 60.0) }
        queue.setTracks(library, 10, 0L)
        val main = MainTasks()
        lateinit var screen: QueueScreen
        val seen = ScreenSeen { screen }
        screen = QueueScreen(queue, main, Executor { it.run() }, seen, visibleRows = 5)
        screen.attach()
        var stopped = 0
        val album = (1..4).map { Track("file:///album/$it.m4a", "Album $it", "B", null, 200.0) }
        val steps = listOf<() -> Unit>(
            { screen.playNext(album) },
            { screen.dragged(11, 4, 0) },                             // the album to the top
            { screen.swiped(queue.currentIndex(), { stopped++ }) },   // the playing row
            { screen.scrolledTo(40) },
            { queue.removeRange(0, 2) },                              // another thread's edit
            { screen.dragged(38, 3, 45) },
            { screen.scrolledTo(0) },
            { queue.jump(queue.queueCount() - 1) },
            { screen.scrolledTo(queue.queueCount() - 3) },            // the last rows shown
            { screen.swiped(queue.currentIndex(), { stopped++ }) })   // the last row, playing
        for ((i, step) in steps.withIndex()) {
            step()
            main.runAll()
            val now = (0 until queue.queueCount()).map { queue.entryIdAt(it) }
            expect("the screen's count after step $i", seen.ids.size == now.size)
            expect("the rows after step $i",
                seen.ids.withIndex().all { (p, id) -> id == null || id == now[p] })
            if (i == 1) {
                expect("the album played next in its order, then dragged to the top",
                    queue.tracks(0, 4).map { it.title } == album.map { it.title })
            }
            val window = (0 until now.size).filter { screen.row(it) != null }
            expect("the window's rows after step $i are bound", window.isNotEmpty() &&
                window.all { seen.ids[it] == now[it] && screen.row(it) == queue.rows(it, 1)[0] })
        }
        expect("the swipe of the last, playing row stopped the player", stopped == 1)
        screen.detach()
    }
}
