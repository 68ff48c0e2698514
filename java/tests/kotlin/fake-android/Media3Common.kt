// Stand-ins for Media3's Player and MediaItem (androidx.media3.common), with the members,
// names and values that PlaybackService.kt uses (see AndroidApp.kt).
package androidx.media3.common

class MediaItem private constructor(val uri: String) {
    companion object {
        fun fromUri(uri: String) = MediaItem(uri)
    }
}

interface Player {
    class PositionInfo(@JvmField val positionMs: Long)

    interface Listener {
        fun onIsPlayingChanged(isPlaying: Boolean) {}

        fun onPositionDiscontinuity(
            oldPosition: PositionInfo,
            newPosition: PositionInfo,
            reason: Int
        ) {}

        fun onPlaybackStateChanged(playbackState: Int) {}
    }

    val currentPosition: Long

    fun addListener(listener: Listener)

    fun setMediaItem(mediaItem: MediaItem, startPositionMs: Long)

    fun prepare()

    fun play()

    fun release()

    companion object {
        const val DISCONTINUITY_REASON_SEEK = 1
        const val STATE_ENDED = 4
    }
}
