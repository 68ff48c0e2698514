// The Kotlin example of the front page, README.md: play on when a track ends, save where
// the listener is, and resume in a new queue later. (README.md shows this file from here
// on; the test kotlin_example compiles it and runs ExamplePlayerCheck.kt against it.)

import halvern.tenvale.queue.Outcome
import halvern.tenvale.queue.PlaybackQueue
import halvern.tenvale.queue.RepeatMode

fun playOnAndSave(tracksJson: String, render: (String) -> Unit): String =
    PlaybackQueue().use { queue ->
        queue.setTracksJson(tracksJson, 0, 0L)        // start at the first track
        queue.setRepeat(RepeatMode.ALL)
        if (queue.onTrackEnded() == Outcome.MOVED) {  // the player reported the end
            render(queue.stateJson())                 // the new current track and the rest
        }
        queue.exportResumeJson(42.5)                  // 42.5 s into it: store this text
    }

fun resume(savedRecord: String, tracksJson: String, render: (String) -> Unit): Double =
    PlaybackQueue().use { queue ->
        val r = queue.restoreResumeJson(savedRecord, tracksJson)
        render(queue.stateJson())
        if (r.restored()) r.resumeTimeSec() else 0.0  // where the player seeks to
    }
