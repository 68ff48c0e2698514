package halvern.tenvale.queue;

/** The repeat mode. Each constant carries the library's code for it (PBK_REPEAT_ in pbk.h). */
public enum RepeatMode implements Codes.Coded {
  /** Stop at the end of the play order. */
  OFF(0),
  /** Wrap from the last track to the first. */
  ALL(1),
  /** Play the current track again when it ends. */
  ONE(2);

  private static final RepeatMode[] VALUES = values();
  private final int code;

  RepeatMode(int code) {
    this.code = code;
  }

  /** The library's code for this mode. */
  @Override
  public int code() {
    return code;
  }

  /** The mode of a library code; any other code means a broken library. */
  static RepeatMode fromCode(int code) {
    return Codes.of(VALUES, code, "repeat mode");
  }
}
