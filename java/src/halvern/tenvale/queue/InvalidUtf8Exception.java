package halvern.tenvale.queue;

import org.jetbrains.annotations.Nullable;

/**
 * A text that cannot reach the library as the text it is: a Java string holding an
 * unpaired surrogate, which has no UTF-8 form, or U+0000, which would end the library's
 * C string early (the message names the argument and the index), or bytes that the
 * library reads as no UTF-8 ("invalid utf-8"). Nothing reached the queue, or it refused
 * the whole call: the queue is as it was.
 */
public class InvalidUtf8Exception extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;

  /**
   * The exception, with its message.
   *
   * @param message which text, and where it fails
   */
  public InvalidUtf8Exception(@Nullable String message) {
    super(message);
  }
}
