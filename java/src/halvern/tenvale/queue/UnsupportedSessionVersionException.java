package halvern.tenvale.queue;

import org.jetbrains.annotations.Nullable;

/**
 * A session written by a later version of the library, in a format this one does not
 * read: the library's "unsupported session version". The queue is as it was. Unlike an
 * {@link InvalidSessionException} the session may be good: keep it for the version that
 * wrote it, if the app may come back to that one.
 */
public class UnsupportedSessionVersionException extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;

  /**
   * The exception, with the library's message.
   *
   * @param message what the library said: "unsupported session version"
   */
  public UnsupportedSessionVersionException(@Nullable String message) {
    super(message);
  }
}
