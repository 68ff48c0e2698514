// The test's own player and main thread, behind the stand-ins: an ExoPlayer that plays
// nothing but keeps its playlist and current item as Media3's does, raises its listener's
// events when the test makes them happen, and remembers what it was asked; and the main
// thread's queue of tasks, run when the test says, as a Looper runs its queue.
package fakeplayer

import androidx.media3.common.MediaItem
import androidx.media3.common.Player
import androidx.media3.exoplayer.ExoPlayer
import java.util.concurrent.Executor
import java.util.concurrent.LinkedBlockingQueue

object FakeMainThread : Executor {
    private val posted = LinkedBlockingQueue<Runnable>()

    override fun execute(command: Runnable) {
        posted.add(command)
    }

    // Runs what was posted, and what that posted, until nothing is left.
    fun runPosted() {
        while (true) (posted.poll() ?: return).run()
    }
}

class FakeExoPlayer : ExoPlayer {
    private val listeners = mutableListOf<Player.Listener>()
    val items = mutableListOf<MediaItem>()

    override var currentPosition = 0L
        private set

    override var currentMediaItemIndex = 0
        private set

    var playing = false
        private set

    var released = false
        private set

    override fun addListener(listener: Player.Listener) {
        listeners.add(listener)
    }

    override fun addMediaItems(index: Int, mediaItems: List<MediaItem>) {
        val wasEmpty = items.isEmpty()
        items.addAll(index, mediaItems)
        if (wasEmpty) {
            transition(Player.MEDIA_ITEM_TRANSITION_REASON_PLAYLIST_CHANGED)
        } else if (index <= currentMediaItemIndex) {
            currentMediaItemIndex += mediaItems.size
        }
    }

    override fun removeMediaItems(fromIndex: Int, toIndex: Int) {
        val playingRemoved = currentMediaItemIndex in fromIndex until toIndex
        repeat(toIndex - fromIndex) { items.removeAt(fromIndex) }
        when {
            currentMediaItemIndex >= toIndex -> currentMediaItemIndex -= toIndex - fromIndex
            playingRemoved -> {
                currentMediaItemIndex = minOf(fromIndex, maxOf(items.size - 1, 0))
                currentPosition = 0
                if (items.isNotEmpty()) transition(Player.MEDIA_ITEM_TRANSITION_REASON_PLAYLIST_CHANGED)
            }
        }
    }

    override fun moveMediaItems(fromIndex: Int, toIndex: Int, newIndex: Int) {
        val playing = items.getOrNull(currentMediaItemIndex)
        val block = items.subList(fromIndex, toIndex).toList()
        repeat(block.size) { items.removeAt(fromIndex) }
        items.addAll(newIndex, block)
        if (playing != null) currentMediaItemIndex = items.indexOf(playing)
    }

    // As Media3's does: a seek to another item tells the listeners before it returns.
    override fun seekTo(mediaItemIndex: Int, positionMs: Long) {
        val other = mediaItemIndex != currentMediaItemIndex
        currentMediaItemIndex = mediaItemIndex
        seekTo(positionMs)
        if (other) transition(Player.MEDIA_ITEM_TRANSITION_REASON_SEEK)
    }

    override fun seekTo(positionMs: Long) {
        val old = position()
        currentPosition = positionMs
        listeners.toList().forEach {
            it.onPositionDiscontinuity(old, position(), Player.DISCONTINUITY_REASON_SEEK)
        }
    }

    override fun prepare() {}

    override fun play() {
        playing = true
    }

    override fun pause() {
        playing = false
    }

    override fun release() {
        released = true
    }

    // The events the test makes happen, raised as Media3 raises them.

    // The current item plays to its end: the next one plays, or the player ends.
    fun finishItem() {
        if (currentMediaItemIndex + 1 < items.size) {
            currentMediaItemIndex++
            currentPosition = 0
            transition(Player.MEDIA_ITEM_TRANSITION_REASON_AUTO)
        } else {
            listeners.toList().forEach { it.onPlaybackStateChanged(Player.STATE_ENDED) }
        }
    }

    fun pauseAt(positionMs: Long) {
        currentPosition = positionMs
        playing = false
        listeners.toList().forEach { it.onIsPlayingChanged(false) }
    }

    // The stream URLs of the items from the current one on.
    fun upcoming() = items.drop(currentMediaItemIndex).map { it.localConfiguration!!.uri.toString() }

    private fun position() = Player.PositionInfo(
        null, currentMediaItemIndex, items.getOrNull(currentMediaItemIndex), null,
        currentMediaItemIndex, currentPosition, currentPosition, -1, -1)

    private fun transition(reason: Int) {
        val item = items.getOrNull(currentMediaItemIndex)
        listeners.toList().forEach { it.onMediaItemTransition(item, reason) }
    }

    companion object {
        val built = mutableListOf<FakeExoPlayer>()
    }
}
