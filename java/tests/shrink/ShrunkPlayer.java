package example.player;

import halvern.tenvale.queue.Outcome;
import halvern.tenvale.queue.PlaybackQueue;
import halvern.tenvale.queue.SessionRestore;
import halvern.tenvale.queue.Track;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.Collections;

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
      // The session calls, whose answer the binding builds from what the glue wrote.
      String session = queue.exportSessionJson(7.5);
      try (PlaybackQueue restored = new PlaybackQueue()) {
        SessionRestore exact = restored.restoreSessionJson(session,
            "[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]");
        boolean same = state.equals(restored.stateJson());
        SessionRestore reconciled = restored.restoreSession(session,
            Collections.singletonList(new Track("b", "B", "", null, 0)));
        if (!exact.isExact() || exact.resumeTimeSec() != 7.5 || !same || reconciled.isExact()
            || reconciled.countsKnown() || !reconciled.currentKept()) {
          System.out.println("shrunk app: wrong session answers: " + exact + "; " + reconciled);
          System.exit(1);
        }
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
