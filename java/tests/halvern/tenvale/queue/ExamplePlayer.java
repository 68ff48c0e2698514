package halvern.tenvale.queue;

// Play on when a track ends, save where the listener is, and resume in a new queue
// later. (docs/android.md shows this file from here on; ExamplePlayerTest runs it.)
final class ExamplePlayer {
  interface Screen {
    void render(String stateJson);
  }

  static String playOnAndSave(String tracksJson, Screen screen) {
    try (PlaybackQueue queue = new PlaybackQueue()) {
      queue.setTracksJson(tracksJson, 0, 0L);        // start at the first track
      queue.setRepeat(RepeatMode.ALL);
      if (queue.onTrackEnded() == Outcome.MOVED) {   // the player reported the end
        screen.render(queue.stateJson());            // the new current track and the rest
      }
      return queue.exportResumeJson(42.5);           // 42.5 s into it: store this text
    } catch (IllegalArgumentException e) {
      throw new IllegalStateException("bad tracks: " + e.getMessage(), e);
    }
  }

  static double resume(String savedRecord, String tracksJson, Screen screen) {
    try (PlaybackQueue queue = new PlaybackQueue()) {
      RestoreResult r = queue.restoreResumeJson(savedRecord, tracksJson);
      screen.render(queue.stateJson());
      return r.restored() ? r.resumeTimeSec() : 0.0;  // where the player seeks to
    }
  }
}
