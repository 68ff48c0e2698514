package halvern.tenvale.queue;

/** The enum constants that stand for the library's integer codes (pbk.h). */
final class Codes {
  private Codes() {}

  /** An enum constant with the library's code for it. */
  interface Coded {
    int code();
  }

  /**
   * The constant of {@code values} whose code is {@code code}; any other code means the
   * library answered what its interface does not allow.
   */
  static <E extends Coded> E of(E[] values, int code, String what) {
    for (E e : values) {
      if (e.code() == code) return e;
    }
    throw new IllegalStateException("unknown " + what + " " + code);
  }
}
