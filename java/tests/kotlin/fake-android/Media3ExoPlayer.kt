// A stand-in for Media3's ExoPlayer (androidx.media3.exoplayer; see AndroidApp.kt): a
// player that plays nothing, whose events the test makes happen, and which remembers what
// it was asked to play.
package androidx.media3.exoplayer

import android.content.Context
import androidx.media3.common.MediaItem
import androidx.media3.common.Player

interface ExoPlayer : Player {
    class Builder(@Suppress("UNUSED_PARAMETER") context: Context) {
        fun build(): ExoPlayer = FakeExoPlayer().also { FakeExoPlayer.built.add(it) }
    }
}

class FakeExoPlayer : ExoPlayer {
    private val listeners = mutableListOf<Player.Listener>()

    override var currentPosition = 0L
        private set

    // What setMediaItem was given last: the stream URL and the start position.
    var item: Pair<String, Long>? = null
        private set

    var released = false
        private set

    override fun addListener(listener: Player.Listener) {
        listeners.add(listener)
    }

    override fun setMediaItem(mediaItem: MediaItem, startPositionMs: Long) {
        item = mediaItem.uri to startPositionMs
        currentPosition = startPositionMs
    }

    override fun prepare() {}

    override fun play() {}

    override fun release() {
        released = true
    }

    // The listener's events, as the player would raise them.
    fun pauseAt(positionMs: Long) {
        currentPosition = positionMs
        listeners.forEach { it.onIsPlayingChanged(false) }
    }

    fun seekTo(positionMs: Long) {
        val old = Player.PositionInfo(currentPosition)
        currentPosition = positionMs
        listeners.forEach {
            it.onPositionDiscontinuity(
                old, Player.PositionInfo(positionMs), Player.DISCONTINUITY_REASON_SEEK)
        }
    }

    fun end() {
        listeners.forEach { it.onPlaybackStateChanged(Player.STATE_ENDED) }
    }

    companion object {
        val built = mutableListOf<FakeExoPlayer>()
    }
}
