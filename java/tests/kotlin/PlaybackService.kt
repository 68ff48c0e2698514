// The media service of docs/android.md: the queue kept in a session store from onCreate to
// onDestroy. (That page shows this file from here on; the test kotlin_example compiles it
// against the stand-ins of fake-android/ and runs PlaybackServiceCheck.kt against it.)

import android.app.Service
import android.content.Intent
import android.os.IBinder
import androidx.media3.common.MediaItem
import androidx.media3.common.Player
import androidx.media3.exoplayer.ExoPlayer
import halvern.tenvale.queue.Outcome
import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.SessionStore
import java.io.File
import java.io.IOException

class PlaybackService : Service() {
    private val queue = PlaybackQueue()
    private var store: SessionStore? = null
    private lateinit var player: ExoPlayer

    override fun onCreate() {
        super.onCreate()
        player = ExoPlayer.Builder(this).build()
        // From here on the store records every change of the queue by itself.
        store = openStore(File(filesDir, "queue.pbkstore"))
        if (queue.queueCount() == 0) queue.setTracks(MusicLibrary.tracks(this), 0, 0L)
        play(store?.resumeTime() ?: 0.0)
        player.addListener(object : Player.Listener {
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

            override fun onPlaybackStateChanged(playbackState: Int) {
                if (playbackState != Player.STATE_ENDED) return
                when (queue.onTrackEnded()) {
                    Outcome.MOVED, Outcome.REPLAY -> play(0.0)
                    else -> {}  // the end of the queue, or the sleep timer fired
                }
            }
        })
    }

    // The store with the queue it recorded, or null: the service then plays on without one.
    private fun openStore(file: File): SessionStore? {
        val library = MusicLibrary.tracks(this)
        return try {
            SessionStore.open(queue, file, library, null)
        } catch (e: IOException) {
            if (e.message != "store unreadable") return null  // "store locked", "io error: ..."
            // Not a store this version can read: keep it aside and start a new one.
            file.renameTo(File(file.path + ".unreadable"))
            try {
                SessionStore.open(queue, file, library, null)
            } catch (again: IOException) {
                null
            }
        }
    }

    private fun play(atSec: Double) {
        val index = queue.currentIndex()
        if (index < 0) return
        val track = queue.trackAt(index)
        player.setMediaItem(MediaItem.fromUri(track.streamUrl()), (atSec * 1000).toLong())
        player.prepare()
        player.play()
    }

    override fun onDestroy() {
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
