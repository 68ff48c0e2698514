// Kotlin reads the binding's nullability: each line marked "error" must not compile,
// for the reason its comment gives, and every other line must (kotlin-nullability.sh
// compiles this file and compares). With platform types every line would compile.
import halvern.tenvale.queue.Outcome
import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.PlayerWindow
import halvern.tenvale.queue.PlaylistSink
import halvern.tenvale.queue.QueueListener
import halvern.tenvale.queue.QueueRow
import halvern.tenvale.queue.QueueUpdate
import halvern.tenvale.queue.RemoveResult
import halvern.tenvale.queue.RowWindow
import halvern.tenvale.queue.Track
import java.util.concurrent.Executor

fun reads(queue: PlaybackQueue): String {
    val update: QueueUpdate = queue.update(0)
    val title: String = update.status.currentTrack?.title ?: ""
    val track: Track = queue.status().currentTrack // error: a current track may be null
    val art: String = queue.trackAt(0).artworkUrl // error: artwork may be null
    return title + track + art + queue.rows(0, 1)[0].track.streamUrl.length
}

fun writes(queue: PlaybackQueue, listener: QueueListener?) {
    queue.addListener { _, update -> update.changes.size }
    queue.addListener(listener) // error: a listener is never null
    queue.playNextJson(null) // error: a text is never null
}

fun window(queue: PlaybackQueue, sink: PlaylistSink, none: PlaylistSink?, main: Executor) {
    val w: PlayerWindow = PlayerWindow.attach(queue, sink, 2, main)
    val ended: Outcome = w.onPlayerEnded()
    PlayerWindow.attach(queue, none, 2, main) // error: a sink is never null
    w.close()
    ended.code()
}

// The elements of the binding's lists are platform types to Kotlin 1.3, which reads no
// type-use annotations from class files, and a list is (Mutable)List: these lines
// compile, as docs/android.md says. The binding refuses a null element when called
// (NullPointerException "track 0 is null"), and an update's list of changes any change
// (UnsupportedOperationException); the JUnit tests check both.
fun elements(queue: PlaybackQueue) {
    queue.setTracks(listOf<Track?>(null), 0, 0)
    val row: QueueRow? = queue.rows(0, 1)[0]
    queue.update(0).changes.add(null)
    queue.tracks(0, 1).add(row?.track)
}

// The listeners on an executor, with their rows, and the queue screen's edits.
fun screens(queue: PlaybackQueue, window: RowWindow?, main: Executor) {
    val screen = QueueListener { _, u -> println(u.rows.size + u.lookahead.size) }
    queue.addListener(screen, main, RowWindow.range(0, 30))
    queue.addListener(screen, main, window) // error: a window is never null
    val removed: RemoveResult = queue.removeRange(0, 1)
    val next: IntArray = queue.peekAhead(2)
    queue.insertTracksJson(0, null) // error: a text is never null
    println(removed.name + next.size + queue.insertTracks(0, listOf<Track>()))
}
