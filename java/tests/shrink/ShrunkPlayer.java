package example.player;

import halvern.tenvale.queue.Outcome;
import halvern.tenvale.queue.PlaybackQueue;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

/**
 * The app of the shrink test (shrink-test.sh): it reaches a few calls of the binding and
 * no more, so a shrinker that keeps only what the app reaches would drop the other
 * natives. Prints "shrunk app: ok" when the calls answered as they must.
 */
public final class ShrunkPlayer {
  private ShrunkPlayer() {}

  public static void main(String[] args) throws ReflectiveOperationException {
    try (PlaybackQueue queue = new PlaybackQueue()) {
      queue.setTracksJson("[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 0L);
      Outcome outcome = queue.next();
      String state = queue.stateJson();
      if (outcome != Outcome.MOVED || !state.contains("\"currentTrack\":{\"streamURL\":\"b\"")) {
        System.out.println("shrunk app: wrong answers: " + outcome + " " + state);
        System.exit(1);
      }
      System.out.println("shrunk app: ok");
    } catch (LinkageError e) {
      System.out.println("shrunk app: " + e);
      // The natives that the glue registered before it met the missing one must be gone
      // again: the failed load has unloaded the glue they would point into.
      Method create = PlaybackQueue.class.getDeclaredMethod("nCreate");
      create.setAccessible(true);
      try {
        create.invoke(null);
        System.out.println("shrunk app: after the failed load nCreate answered");
      } catch (InvocationTargetException registered) {
        System.out.println("shrunk app: after the failed load nCreate threw "
            + registered.getCause().getClass().getName());
      }
      System.exit(1);
    }
  }
}
