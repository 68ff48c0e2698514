package halvern.tenvale.queue;

/**
 * What the player is to do after {@link PlaybackQueue#next()},
 * {@link PlaybackQueue#onTrackEnded()} or {@link PlaybackQueue#previous(double)}. Each
 * constant carries the library's code for it (PBK_OUTCOME_ in pbk.h).
 */
public enum Outcome implements Codes.Coded {
  /** The current track moved: play the new current track. */
  MOVED(0),
  /** Nothing to do: no current track, or no track to move to. */
  NOTHING(1),
  /** Play the current track again (repeat one) or restart it (previous past 3 s). */
  REPLAY(2),
  /** The end-of-track sleep fired: stop playback (only from onTrackEnded). */
  SLEEP_FIRED(3);

  private static final Outcome[] VALUES = values();
  private final int code;

  Outcome(int code) {
    this.code = code;
  }

  /** The library's code for this outcome. */
  @Override
  public int code() {
    return code;
  }

  /** The outcome of a library code; any other code means a broken library. */
  static Outcome fromCode(int code) {
    return Codes.of(VALUES, code, "outcome code");
  }
}
