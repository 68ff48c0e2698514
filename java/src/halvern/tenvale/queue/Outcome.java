package halvern.tenvale.queue;

/**
 * What the player is to do after {@link PlaybackQueue#next()},
 * {@link PlaybackQueue#onTrackEnded()} or {@link PlaybackQueue#previous(double)}.
 */
public enum Outcome {
  /** The current track moved: play the new current track. */
  MOVED,
  /** Nothing to do: no current track, or no track to move to. */
  NOTHING,
  /** Play the current track again (repeat one) or restart it (previous past 3 s). */
  REPLAY,
  /** The end-of-track sleep fired: stop playback (only from onTrackEnded). */
  SLEEP_FIRED;

  private static final Outcome[] BY_CODE = values();

  /** The outcome of the library's code 0..3; any other code means a broken library. */
  static Outcome fromCode(int code) {
    return Codes.of(BY_CODE, code, "outcome code");
  }
}
