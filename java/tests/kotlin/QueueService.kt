// The media service of docs/android.md: it keeps the queue and hands its media session a
// page of the queue around the current track after every change. (The page shows this file
// from here on; the test kotlin_example compiles it and runs QueueServiceCheck.kt.)

import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.QueueListener
import halvern.tenvale.queue.QueueRow
import halvern.tenvale.queue.QueueStatus
import halvern.tenvale.queue.Track

// What the service hands to its media session. On Android, over a MediaSessionCompat:
//   setQueue(rows): session.setQueue(rows.map { MediaSessionCompat.QueueItem(
//       MediaDescriptionCompat.Builder().setMediaId(it.track.streamUrl)
//           .setTitle(it.track.title).setSubtitle(it.track.artist).build(), it.entryId) })
//   setNowPlaying(status): session.setMetadata(...) from status.currentTrack, and
//       session.setPlaybackState(...) with the skip actions of status.hasNext/hasPrevious
interface SessionQueue {
    fun setQueue(rows: List<QueueRow>)
    fun setNowPlaying(status: QueueStatus)
}

// A page of the play order: its first position and its rows, read together.
class QueuePage(val from: Int, val rows: List<QueueRow>)

// Made in the service's onCreate (a MediaSessionService), closed in its onDestroy; the
// session's callbacks call onSkipToNext, onSkipToPrevious and onSkipToQueueItem.
class QueueService(private val session: SessionQueue) : AutoCloseable {
    val queue = PlaybackQueue()

    @Volatile
    var page = QueuePage(0, emptyList())
        private set

    // Told on the thread that changed the queue, after its lock is released. Another
    // thread's change waits until this returns, so the page read here is of the moment
    // the update shows.
    private val listener = QueueListener { q, update ->
        session.setNowPlaying(update.status)
        val from = maxOf(0, update.status.currentIndex - BEHIND)
        if (update.changes.isNotEmpty() || from != page.from) {
            page = QueuePage(from, q.rows(from, PAGE))
            session.setQueue(page.rows)
        }
    }

    init {
        queue.addListener(listener)
    }

    fun load(library: List<Track>, startIndex: Int) = queue.setTracks(library, startIndex, 0L)

    fun onSkipToNext() {
        queue.next()
    }

    fun onSkipToPrevious(positionSec: Double) {
        queue.previous(positionSec)
    }

    // A tap on a row of the session's queue: its id is the entry's. The row is looked for
    // in the page the session was given; one that moved since is checked where it is now.
    fun onSkipToQueueItem(id: Long) {
        val shown = page
        val at = shown.rows.indexOfFirst { it.entryId == id }
        if (at < 0) return
        val position = shown.from + at
        if (queue.rows(position, 1).firstOrNull()?.entryId == id) queue.jump(position)
    }

    override fun close() = queue.close()

    companion object {
        const val PAGE = 30 // rows a session's queue holds
        const val BEHIND = 5 // of them before the current one
    }
}
