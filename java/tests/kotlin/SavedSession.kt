// The session example of docs/sessions.md: keeping the whole session in a file and
// restoring it. (That page shows this file from here on; the test kotlin_example compiles
// it and runs SavedSessionCheck.kt against it.)

import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.SessionRestore
import halvern.tenvale.queue.Track
import java.io.File
import java.io.FileOutputStream
import java.io.IOException

// The session in one file of the app's own folder (context.filesDir on Android).
class SessionFile(private val file: File) {
    // Write, then rename over the old file, so that a crash or a full disk mid-write leaves
    // the previous session whole. On Android, android.util.AtomicFile does the same
    // (startWrite, then finishWrite or failWrite).
    fun save(queue: PlaybackQueue, positionSec: Double) {
        val text = queue.exportSessionJson(positionSec)
        val fresh = File(file.path + ".new")
        FileOutputStream(fresh).use { out ->
            out.write(text.toByteArray(Charsets.UTF_8))
            out.fd.sync()
        }
        if (!fresh.renameTo(file)) throw IOException("cannot replace $file")
    }

    // Rebuilds the queue from the saved session and the library as the app has it now,
    // or returns null (the queue as it was) when there is nothing to restore.
    fun restore(queue: PlaybackQueue, library: List<Track>): SessionRestore? {
        if (!file.exists()) return null
        return try {
            queue.restoreSession(file.readText(Charsets.UTF_8), library)
        } catch (e: IllegalArgumentException) {
            // A damaged session never restores. Other refusals (a session of a later
            // version of the app, a track text the library refuses) may pass later.
            if (e.message == "invalid session json") file.delete()
            null
        }
    }
}

fun songs(n: Int) = if (n == 1) "1 song" else "$n songs"

// What the app tells the listener after a restore; null: nothing worth a word.
fun restoreNotice(r: SessionRestore): String? = when {
    r.isExact() -> null
    !r.countsKnown() -> "Your library changed; the queue follows it."
    !r.currentKept() -> "The song you were playing is gone from your library."
    r.droppedCount() > 0 -> "${songs(r.droppedCount())} of your queue are gone from your library."
    r.addedCount() > 0 -> "${songs(r.addedCount())} new in your library joined the queue."
    else -> null
}
