package halvern.tenvale.queue;

import org.jetbrains.annotations.Nullable;

/**
 * Tracks that the library refuses, with its message: a tracks text that is not JSON
 * ("invalid tracks json") or not an array ("tracks json must be array"), a track text
 * that is not JSON ("invalid track json"), a track to add without a stream URL ("missing
 * streamURL"), a track text longer than the library holds ("track text too long"), or
 * the library text of a resume record's restore ("invalid resume record or tracks json":
 * the record's settings stay applied, and the record may be good). Otherwise the queue is
 * as it was. A library that the host built wrongly, or one bad track: fix or drop what
 * was given.
 */
public class InvalidTracksException extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;

  /**
   * The exception, with the library's message.
   *
   * @param message what the library said, one of the messages above
   */
  public InvalidTracksException(@Nullable String message) {
    super(message);
  }
}
