package halvern.tenvale.queue;

import java.io.IOException;
import org.jetbrains.annotations.Nullable;

/**
 * The file is no session store the library can read ("store unreadable"): another kind
 * of file, a header that fails its check, or a store of a later format version. (A store
 * whose first snapshot is damaged is kept aside and opens as new.) Nothing changed: the
 * queue is as it was and the file is left untouched, for the app to keep aside or remove
 * before it opens a new store at that path.
 */
public class StoreUnreadableException extends IOException {
  private static final long serialVersionUID = 1L;

  /**
   * The exception, with the library's message.
   *
   * @param message what the library said: "store unreadable"
   */
  public StoreUnreadableException(@Nullable String message) {
    super(message);
  }
}
