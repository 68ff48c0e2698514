package halvern.tenvale.queue;

/**
 * What {@link PlaybackQueue#removeRange(int, int)} did to the current entry, and so what the
 * player is to do. Each constant carries the library's code for it (pbk.h).
 */
public enum RemoveResult implements Codes.Coded {
  /** The current entry was not removed and stays current (or none was current). */
  CURRENT_KEPT(0),
  /**
   * The current entry was removed: the first entry after the range, now at its start, is
   * current. Play it from its start.
   */
  CURRENT_REPLACED(2),
  /**
   * The current entry was removed and no entry followed the range: the last entry before
   * it is current, as at the end of the play order, and the player stops. With nothing
   * before it, no entry is current.
   */
  CURRENT_ENDED(3);

  private static final RemoveResult[] VALUES = values();
  private final int code;

  RemoveResult(int code) {
    this.code = code;
  }

  /** The library's code for this result. */
  @Override
  public int code() {
    return code;
  }

  /** The result of a library code; any other code means a broken library. */
  static RemoveResult fromCode(int code) {
    return Codes.of(VALUES, code, "remove result");
  }
}
