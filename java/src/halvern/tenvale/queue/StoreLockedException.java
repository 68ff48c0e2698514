package halvern.tenvale.queue;

import java.io.IOException;
import org.jetbrains.annotations.Nullable;

/**
 * The store's file is held by another open store, in this process or another ("store
 * locked"), or the queue has a store attached already. Nothing changed: the queue and the
 * file are as they were. Another instance of the app's service still runs, or has not yet
 * closed its store: open again once it has.
 */
public class StoreLockedException extends IOException {
  private static final long serialVersionUID = 1L;

  /**
   * The exception, with the library's message.
   *
   * @param message what the library said: "store locked"
   */
  public StoreLockedException(@Nullable String message) {
    super(message);
  }
}
