package halvern.tenvale.queue;

/** The sleep timer's mode; the library's codes are the ordinals (0, 1, 2). */
public enum SleepMode {
  /** No sleep timer. */
  OFF,
  /** Stop at a deadline on the host's clock (a positive duration from now). */
  TIMED,
  /** Stop when the current track ends. */
  END_OF_TRACK
}
