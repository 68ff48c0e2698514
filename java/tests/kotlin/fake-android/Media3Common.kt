// Stand-ins for Media3's Player and MediaItem (androidx.media3.common): the members that
// PlaybackService.kt uses, with Media3's names, types and values, and no more (see
// AndroidApp.kt). StandInsCheck.kt compares every public member declared here with the
// signatures of a Media3 release (java/tests/media3/media3-signatures.txt).
package androidx.media3.common

import android.net.Uri

class MediaItem private constructor(
    @JvmField val mediaId: String,
    @JvmField val localConfiguration: LocalConfiguration?
) {
    class LocalConfiguration private constructor(@JvmField val uri: Uri) {
        companion object {
            internal fun of(uri: Uri) = LocalConfiguration(uri)
        }
    }

    class Builder {
        private var mediaId = ""
        private var uri: String? = null

        fun setMediaId(mediaId: String): Builder {
            this.mediaId = mediaId
            return this
        }

        fun setUri(uri: String?): Builder {
            this.uri = uri
            return this
        }

        fun build() = MediaItem(mediaId, uri?.let { LocalConfiguration.of(Uri.parse(it)) })
    }
}

interface Player {
    class PositionInfo(
        @Suppress("UNUSED_PARAMETER") windowUid: Any?,
        @JvmField val mediaItemIndex: Int,
        @JvmField val mediaItem: MediaItem?,
        @Suppress("UNUSED_PARAMETER") periodUid: Any?,
        @JvmField val periodIndex: Int,
        @JvmField val positionMs: Long,
        @JvmField val contentPositionMs: Long,
        @JvmField val adGroupIndex: Int,
        @JvmField val adIndexInAdGroup: Int
    )

    interface Listener {
        fun onMediaItemTransition(mediaItem: MediaItem?, reason: Int) {}

        fun onIsPlayingChanged(isPlaying: Boolean) {}

        fun onPositionDiscontinuity(
            oldPosition: PositionInfo,
            newPosition: PositionInfo,
            reason: Int
        ) {}

        fun onPlaybackStateChanged(playbackState: Int) {}
    }

    val currentPosition: Long

    val currentMediaItemIndex: Int

    fun addListener(listener: Listener)

    fun addMediaItems(index: Int, mediaItems: List<MediaItem>)

    fun removeMediaItems(fromIndex: Int, toIndex: Int)

    fun moveMediaItems(fromIndex: Int, toIndex: Int, newIndex: Int)

    fun seekTo(mediaItemIndex: Int, positionMs: Long)

    fun seekTo(positionMs: Long)

    fun prepare()

    fun play()

    fun pause()

    fun release()

    companion object {
        const val DISCONTINUITY_REASON_SEEK = 1
        const val MEDIA_ITEM_TRANSITION_REASON_AUTO = 1
        const val MEDIA_ITEM_TRANSITION_REASON_SEEK = 2
        const val MEDIA_ITEM_TRANSITION_REASON_PLAYLIST_CHANGED = 3
        const val STATE_ENDED = 4
    }
}
