package halvern.tenvale.queue;

/** The enum constant that stands for one of the library's integer codes. */
final class Codes {
  private Codes() {}

  /**
   * {@code table[code]}; a code outside the table means the library answered what its
   * interface does not allow.
   */
  static <E> E of(E[] table, int code, String what) {
    if (code < 0 || code >= table.length) {
      throw new IllegalStateException("unknown " + what + " " + code);
    }
    return table[code];
  }
}
