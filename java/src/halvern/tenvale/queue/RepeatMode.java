package halvern.tenvale.queue;

/** The repeat mode; the library's codes are the ordinals (0 off, 1 all, 2 one). */
public enum RepeatMode {
  /** Stop at the end of the play order. */
  OFF,
  /** Wrap from the last track to the first. */
  ALL,
  /** Play the current track again when it ends. */
  ONE;

  private static final RepeatMode[] BY_CODE = values();

  /** The mode of the library's code 0..2; any other code means a broken library. */
  static RepeatMode fromCode(int code) {
    return Codes.of(BY_CODE, code, "repeat mode");
  }
}
