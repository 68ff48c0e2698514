// Runs the media service of docs/android.md (PlaybackService.kt) on the stand-ins of
// fake-android/: the player's playlist holds the current track and the two after it, and
// slides when an item ends by itself, when the app skips, and when the player's own
// controls pick an item; a service that noted a position resumes there in the next one; a
// second service while the first holds the store plays on without it; an unreadable file
// is set aside for a new store. Fails with an exception on any difference.
import android.content.Context
import fakeplayer.FakeExoPlayer
import fakeplayer.FakeMainThread
import halvern.tenvale.queue.Track
import java.io.File

// The app's own music database, which the service hands the store as its library.
object MusicLibrary {
    fun tracks(@Suppress("UNUSED_PARAMETER") context: Context) = (0 until 6).map {
        Track("file:///music/$it.m4a", "Song $it", "Band", null, 200.0)
    }
}

fun lastPlayer() = FakeExoPlayer.built.last()

fun songs(vararg numbers: Int) = numbers.map { "file:///music/$it.m4a" }

fun checkPlaybackService() {
    val dir = createTempDir("pbk-service")
    Context.filesFolder = dir
    try {
        val first = PlaybackService()
        first.onCreate()
        FakeMainThread.runPosted()
        val firstPlayer = lastPlayer()
        expect("a new store: the first track and the two after it, from the start",
            firstPlayer.upcoming() == songs(0, 1, 2) && firstPlayer.currentPosition == 0L &&
                firstPlayer.playing)
        firstPlayer.finishItem()
        FakeMainThread.runPosted()
        expect("the next track plays on by itself, and one more is added",
            firstPlayer.upcoming() == songs(1, 2, 3))
        first.skipToNext()
        FakeMainThread.runPosted()
        expect("the app's next moves the player", firstPlayer.upcoming() == songs(2, 3, 4))
        firstPlayer.seekTo(firstPlayer.currentMediaItemIndex - 2, 0L)
        FakeMainThread.runPosted()
        expect("the player's own previous moves the queue back",
            firstPlayer.upcoming() == songs(0, 1, 2))
        first.skipToNext()
        FakeMainThread.runPosted()
        firstPlayer.seekTo(150_000)
        firstPlayer.pauseAt(42_500)

        val second = PlaybackService()
        second.onCreate()
        FakeMainThread.runPosted()
        expect("a second service while the first holds the store plays from the start",
            lastPlayer().upcoming() == songs(0, 1, 2) && lastPlayer().currentPosition == 0L)
        second.onDestroy()

        first.onDestroy()
        expect("the player is released", firstPlayer.released)
        val resumed = PlaybackService()
        resumed.onCreate()
        FakeMainThread.runPosted()
        expect("the next service resumes where the first paused",
            lastPlayer().upcoming() == songs(1, 2, 3) && lastPlayer().currentPosition == 42_500L)
        resumed.onDestroy()

        File(dir, "queue.pbkstore").writeText("not a store")
        val fresh = PlaybackService()
        fresh.onCreate()
        FakeMainThread.runPosted()
        expect("an unreadable file is kept aside",
            File(dir, "queue.pbkstore.unreadable").readText() == "not a store")
        expect("and a new store starts from the first track",
            lastPlayer().upcoming() == songs(0, 1, 2) && lastPlayer().currentPosition == 0L)
        fresh.onDestroy()
    } finally {
        dir.deleteRecursively()
    }
}
