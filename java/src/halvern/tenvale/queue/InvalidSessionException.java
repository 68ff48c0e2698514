package halvern.tenvale.queue;

import org.jetbrains.annotations.Nullable;

/**
 * A session text that is no session of this library, or a damaged one (positions out of
 * range, repeated entries, a truncated text): the library's "invalid session json". The
 * queue is as it was. Discard the saved session; it will never restore.
 */
public class InvalidSessionException extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;

  /**
   * The exception, with the library's message.
   *
   * @param message what the library said: "invalid session json"
   */
  public InvalidSessionException(@Nullable String message) {
    super(message);
  }
}
