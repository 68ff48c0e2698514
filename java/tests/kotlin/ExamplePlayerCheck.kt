// Runs the Kotlin example of README.md (ExamplePlayer.kt) through the same session as the
// Java example's test, and fails (an exception, so a non-zero exit) on any difference.
import halvern.tenvale.queue.PlaybackQueue

const val TRACKS =
    "[{\"streamURL\":\"file:///music/a.m4a\",\"title\":\"A\",\"duration\":180}," +
        "{\"streamURL\":\"file:///music/b.m4a\",\"title\":\"B\",\"duration\":200}]"

fun expect(what: String, ok: Boolean) {
    if (!ok) throw IllegalStateException("kotlin example: $what")
}

fun main() {
    val screens = mutableListOf<String>()
    val record = playOnAndSave(TRACKS) { screens.add(it) }
    expect("one screen after the track ended", screens.size == 1)
    expect("the second track is current", screens[0].startsWith("{\"currentIndex\":1,"))
    expect("the record names the second track at 42.5 s",
        record == "{\"lastTrackURL\":\"file:///music/b.m4a\",\"lastTrackTime\":42.5," +
            "\"repeatMode\":1,\"isShuffled\":false,\"playbackRate\":1.0}")

    expect("the resume seeks to 42.5 s", resume(record, TRACKS) { screens.add(it) } == 42.5)
    expect("the resumed queue shows the saved track",
        screens[1].startsWith("{\"currentIndex\":1,\"queueCount\":2,\"upNextCount\":0,\"repeatMode\":1,"))
    expect("nothing to resume seeks to 0", resume("{}", TRACKS) { screens.add(it) } == 0.0)

    val rejected = try {
        playOnAndSave("[") { screens.add(it) }
        null
    } catch (e: IllegalArgumentException) {
        e
    }
    expect("a bad tracks text throws the library's message",
        rejected?.message == "invalid tracks json")

    // A queue used with use {} is closed afterwards.
    val queue = PlaybackQueue()
    queue.use { it.setTracksJson(TRACKS, 0, 0L) }
    val closed = try {
        queue.stateJson()
        false
    } catch (e: IllegalStateException) {
        true
    }
    expect("use {} closes the queue", closed)
    checkQueueRows()
    checkQueueAdapter()
    checkQueueScreen()
    checkQueueService()
    checkSavedSession()
    checkPlaybackService()
    println("kotlin example: ok")
}
