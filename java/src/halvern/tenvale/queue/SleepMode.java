package halvern.tenvale.queue;

/** The sleep timer's mode. Each constant carries the library's code for it (PBK_SLEEP_ in pbk.h). */
public enum SleepMode implements Codes.Coded {
  /** No sleep timer. */
  OFF(0),
  /** Stop at a deadline on the host's clock (a positive duration from now). */
  TIMED(1),
  /** Stop when the current track ends. */
  END_OF_TRACK(2);

  private static final SleepMode[] VALUES = values();
  private final int code;

  SleepMode(int code) {
    this.code = code;
  }

  /** The library's code for this mode. */
  @Override
  public int code() {
    return code;
  }

  /** The mode of a library code; any other code means a broken library. */
  static SleepMode fromCode(int code) {
    return Codes.of(VALUES, code, "sleep mode");
  }
}
