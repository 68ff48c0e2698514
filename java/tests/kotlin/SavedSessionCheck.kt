// Runs the session example of docs/sessions.md (SavedSession.kt): a session saved after a
// shuffle and edits comes back exactly in a new queue, a changed library gives its notice,
// and a missing or damaged file restores nothing. Fails with an exception on any
// difference.
import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.Track
import java.io.File

fun checkSavedSession() {
    val dir = createTempDir("pbk-session")
    try {
        val library = (0 until 6).map {
            Track("file:///music/$it.m4a", "Song $it \uD83C\uDFB5", "Band",
                "https://a.invalid/$it.jpg", 180.0)
        }
        val saved = SessionFile(File(dir, "session.json"))
        PlaybackQueue().use { q ->
            expect("no file: nothing to restore", saved.restore(q, library) == null)
        }

        PlaybackQueue().use { queue ->
            queue.setTracks(library, 1, 0L)
            queue.setShuffle(true, 42L)
            queue.playNextJson("{\"streamURL\":\"file:///music/guest.m4a\",\"title\":\"Guest\"}")
            queue.removeUpNext(2)
            saved.save(queue, 61.5)
            expect("the new file replaced the old", !File(dir, "session.json.new").exists())

            PlaybackQueue().use { restored ->
                val r = saved.restore(restored, library)
                expect("the restore is exact",
                    r != null && r.isExact() && r.resumeTimeSec() == 61.5)
                expect("the restored queue is the saved one",
                    restored.stateJson() == queue.stateJson())
                expect("an exact restore says nothing", restoreNotice(r!!) == null)
            }
            PlaybackQueue().use { restored ->
                val current = queue.trackAt(queue.currentIndex())
                val r = saved.restore(restored, library.filter { it != current })
                expect("a deleted current track is reported",
                    r != null && !r.isExact() && !r.currentKept() && r.droppedCount() == 1)
                expect("the notice names it",
                    restoreNotice(r!!) == "The song you were playing is gone from your library.")
            }
            PlaybackQueue().use { restored ->
                val more = library + Track("file:///music/new.m4a", "New", "", null, 1.0)
                val r = saved.restore(restored, more)
                expect("a new track is counted",
                    r != null && r.droppedCount() == 0 && r.addedCount() == 1)
                expect("the notice counts it",
                    restoreNotice(r!!) == "1 song new in your library joined the queue.")
            }
        }

        File(dir, "session.json").writeText("{\"format\":")
        PlaybackQueue().use { q ->
            expect("a damaged session restores nothing", saved.restore(q, library) == null)
            expect("and is deleted", !File(dir, "session.json").exists())
        }
    } finally {
        dir.deleteRecursively()
    }
}
