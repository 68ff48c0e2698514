// Runs the media service of docs/android.md (PlaybackService.kt) on the stand-ins of
// fake-android/: a service that noted a seek, a track's end and a pause resumes there in
// the next one; a second service while the first holds the store plays on without it; an
// unreadable file is set aside for a new store. Fails with an exception on any difference.
import android.content.Context
import androidx.media3.exoplayer.FakeExoPlayer
import halvern.tenvale.queue.Track
import java.io.File

// The app's own music database, which the service hands the store as its library.
object MusicLibrary {
    fun tracks(@Suppress("UNUSED_PARAMETER") context: Context) = (0 until 4).map {
        Track("file:///music/$it.m4a", "Song $it", "Band", null, 200.0)
    }
}

fun lastPlayer() = FakeExoPlayer.built.last()

fun checkPlaybackService() {
    val dir = createTempDir("pbk-service")
    Context.filesFolder = dir
    try {
        val first = PlaybackService()
        first.onCreate()
        val firstPlayer = lastPlayer()
        expect("a new store: the first track from its start",
            lastPlayer().item == "file:///music/0.m4a" to 0L)
        lastPlayer().seekTo(150_000)
        lastPlayer().end()
        expect("the next track after the end", lastPlayer().item == "file:///music/1.m4a" to 0L)
        lastPlayer().pauseAt(42_500)

        val second = PlaybackService()
        second.onCreate()
        expect("a second service while the first holds the store plays from the start",
            lastPlayer().item == "file:///music/0.m4a" to 0L)
        second.onDestroy()

        first.onDestroy()
        expect("the player is released", firstPlayer.released)
        val resumed = PlaybackService()
        resumed.onCreate()
        expect("the next service resumes where the first paused",
            lastPlayer().item == "file:///music/1.m4a" to 42_500L)
        resumed.onDestroy()

        File(dir, "queue.pbkstore").writeText("not a store")
        val fresh = PlaybackService()
        fresh.onCreate()
        expect("an unreadable file is kept aside",
            File(dir, "queue.pbkstore.unreadable").readText() == "not a store")
        expect("and a new store starts from the first track",
            lastPlayer().item == "file:///music/0.m4a" to 0L)
        fresh.onDestroy()
    } finally {
        dir.deleteRecursively()
    }
}
