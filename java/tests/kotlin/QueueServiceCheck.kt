// Runs the media service of docs/android.md (QueueService.kt) against a media session that
// records what it is handed: after a load, a skip, a tap on a queue row and an edit from
// another thread, the session holds the page around the current track, as the queue holds
// it, and the current track. Fails with an exception on any difference.
import halvern.tenvale.queue.QueueRow
import halvern.tenvale.queue.QueueStatus
import halvern.tenvale.queue.Track
import kotlin.concurrent.thread

class SessionSeen : SessionQueue {
    @Volatile var rows: List<QueueRow> = emptyList()
    @Volatile var status: QueueStatus? = null
    @Volatile var queueThread: Thread? = null

    override fun setQueue(rows: List<QueueRow>) {
        this.rows = rows
        queueThread = Thread.currentThread()
    }

    override fun setNowPlaying(status: QueueStatus) {
        this.status = status
    }
}

fun checkQueueService() {
    val session = SessionSeen()
    val library = (0 until 100).map { Track("file:///music/$it.m4a", "Song $it", "Band", null, 180.0) }
    QueueService(session).use { service ->
        val q = service.queue
        fun pageIsTheQueues(what: String) {
            val from = maxOf(0, q.currentIndex() - QueueService.BEHIND)
            expect("$what: the session's page is the queue's", session.rows == q.rows(from, QueueService.PAGE))
            expect("$what: the session's status is the queue's", session.status == q.status())
        }
        service.load(library, 50)
        pageIsTheQueues("after the load")
        expect("a page of 30 rows", session.rows.size == 30)
        expect("the current track", session.status?.currentTrack == library[50])

        service.onSkipToNext()
        pageIsTheQueues("after a skip")
        val tapped = session.rows[12]
        service.onSkipToQueueItem(tapped.entryId)
        expect("the tapped row is current", q.status().entryId == tapped.entryId)
        pageIsTheQueues("after a tap")

        val other = thread { q.playNext(Track("file:///music/guest.m4a", "Guest", "", null, 0.0)) }
        other.join()
        pageIsTheQueues("after an edit of another thread")
        expect("handed over on the thread that edited", session.queueThread == other)
        expect("the guest track is next", session.rows[QueueService.BEHIND + 1].track.title == "Guest")
        service.onSkipToQueueItem(-5L)
        expect("an id of no row changes nothing", q.status().entryId == tapped.entryId)
    }
}
