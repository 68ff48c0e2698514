// The media service of docs/android.md: the queue kept in a session store from onCreate to
// onDestroy, and ExoPlayer's playlist kept in step with it by a PlayerWindow, so that the
// next track is always in the player before the current one ends. (That page shows this
// file from here on; the test kotlin_example compiles it against the stand-ins of
// fake-android/ and runs PlaybackServiceCheck.kt against it.)

import android.app.Service
import android.content.Intent
import android.os.IBinder
import androidx.core.content.ContextCompat
import androidx.media3.common.MediaItem
import androidx.media3.common.Player
import androidx.media3.exoplayer.ExoPlayer
import halvern.tenvale.queue.Outcome
import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.PlayerWindow
import halvern.tenvale.queue.PlaylistSink
import halvern.tenvale.queue.QueueRow
import halvern.tenvale.queue.SessionStore
import halvern.tenvale.queue.StoreUnreadableException
import java.io.File
import java.io.IOException

// The player's playlist as the window edits it. Each item's media id is its entry's id and
// a copy number, so that repeat one's copies of a track are items of their own.
class ExoPlayerSink(private val player: Player) : PlaylistSink {
    private var copies = 0L

    override fun addItems(index: Int, rows: List<QueueRow>) {
        player.addMediaItems(index, rows.map { row ->
            MediaItem.Builder()
                .setMediaId("${row.entryId}/${copies++}")
                .setUri(row.track.streamUrl)
                .build()
        })
    }

    override fun removeItems(fromIndex: Int, toIndex: Int) =
        player.removeMediaItems(fromIndex, toIndex)

    override fun moveItems(fromIndex: Int, toIndex: Int, newIndex: Int) =
        player.moveMediaItems(fromIndex, toIndex, newIndex)

    override fun seekToItem(index: Int) = player.seekTo(index, 0L)
}

class PlaybackService : Service() {
    private val queue = PlaybackQueue()
    private var store: SessionStore? = null
    private lateinit var player: ExoPlayer
    private lateinit var window: PlayerWindow

    override fun onCreate() {
        super.onCreate()
        player = ExoPlayer.Builder(this).build()
        // From here on the store records every change of the queue by itself.
        store = openStore(File(filesDir, "queue.pbkstore"))
        if (queue.queueCount() == 0) queue.setTracks(MusicLibrary.tracks(this), 0, 0L)
        // The current track and the two after it, in the player's playlist, edited on the
        // main thread, where the player's calls and its listener are.
        val main = ContextCompat.getMainExecutor(this)
        window = PlayerWindow.attach(queue, ExoPlayerSink(player), 2, main)
        val resumeMs = ((store?.resumeTime() ?: 0.0) * 1000).toLong()
        main.execute {  // after the window's first fill
            player.seekTo(resumeMs)
            player.prepare()
            player.play()
        }
        player.addListener(object : Player.Listener {
            override fun onMediaItemTransition(mediaItem: MediaItem?, reason: Int) {
                when (reason) {
                    Player.MEDIA_ITEM_TRANSITION_REASON_AUTO ->
                        // An end-of-track sleep set just before the end: stop here.
                        if (window.onPlayerAdvanced() == Outcome.SLEEP_FIRED) player.pause()
                    Player.MEDIA_ITEM_TRANSITION_REASON_SEEK ->
                        window.onPlayerSelected(player.currentMediaItemIndex)
                }
            }

            override fun onPlaybackStateChanged(playbackState: Int) {
                // The last item ended: the window plays what the queue says comes next.
                if (playbackState == Player.STATE_ENDED) window.onPlayerEnded()
            }

            override fun onIsPlayingChanged(isPlaying: Boolean) {
                if (!isPlaying) store?.notePosition(player.currentPosition / 1000.0)
            }

            override fun onPositionDiscontinuity(
                oldPosition: Player.PositionInfo,
                newPosition: Player.PositionInfo,
                reason: Int
            ) {
                if (reason == Player.DISCONTINUITY_REASON_SEEK) {
                    store?.notePosition(newPosition.positionMs / 1000.0)
                }
            }
        })
    }

    // The store with the queue it recorded, or null: the service then plays on without one.
    private fun openStore(file: File): SessionStore? {
        val library = MusicLibrary.tracks(this)
        return try {
            SessionStore.open(queue, file, library, null)
        } catch (e: StoreUnreadableException) {
            // Not a store this version can read: keep it aside and start a new one.
            file.renameTo(File(file.path + ".unreadable"))
            try {
                SessionStore.open(queue, file, library, null)
            } catch (again: IOException) {
                null
            }
        } catch (e: IOException) {
            null  // StoreLockedException, or "io error: ..."
        }
    }

    // The buttons of the app's own screen; the window moves the player.
    fun skipToNext() = queue.next()

    fun skipToPrevious() = queue.previous(player.currentPosition / 1000.0)

    override fun onDestroy() {
        window.close()
        store?.notePosition(player.currentPosition / 1000.0)
        try {
            store?.close()  // syncs the file as the sync mode says
        } catch (e: IOException) {
            // The last sync failed: the file holds what reached the disk before it.
        }
        queue.close()
        player.release()
        super.onDestroy()
    }

    override fun onBind(intent: Intent?): IBinder? = null
}
