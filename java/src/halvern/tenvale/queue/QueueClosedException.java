package halvern.tenvale.queue;

import org.jetbrains.annotations.Nullable;

/**
 * A call on a {@link PlaybackQueue} after its {@link PlaybackQueue#close()}: "PlaybackQueue
 * is closed". Thrown before any other check of the call's arguments.
 */
public class QueueClosedException extends IllegalStateException {
  private static final long serialVersionUID = 1L;

  /**
   * The exception, with its message.
   *
   * @param message "PlaybackQueue is closed"
   */
  public QueueClosedException(@Nullable String message) {
    super(message);
  }
}
