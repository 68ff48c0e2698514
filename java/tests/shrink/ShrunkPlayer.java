package example.player;

import halvern.tenvale.queue.InvalidSessionException;
import halvern.tenvale.queue.Outcome;
import halvern.tenvale.queue.PlaybackQueue;
import halvern.tenvale.queue.QueueRow;
import halvern.tenvale.queue.QueueUpdate;
import halvern.tenvale.queue.RemoveResult;
import halvern.tenvale.queue.RowWindow;
import halvern.tenvale.queue.SessionRestore;
import halvern.tenvale.queue.SessionStore;
import halvern.tenvale.queue.StoreOptions;
import halvern.tenvale.queue.StoreReport;
import halvern.tenvale.queue.Track;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.Arrays;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * The app of the shrink test (shrink-test.sh): it reaches a few calls of the binding and
 * no more, so a shrinker that keeps only what the app reaches would drop the other
 * natives. Prints "shrunk app: ok" when the calls answered as they must.
 */
public final class ShrunkPlayer {
  private ShrunkPlayer() {}

  public static void main(String[] args) throws ReflectiveOperationException, IOException {
    List<Track> library = Arrays.asList(new Track("a", "A", "", null, 0),
        new Track("b", "B", "", null, 0));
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
      // A listener, the typed reads, and an exception of the binding's own that the glue
      // throws by its name.
      List<QueueUpdate> told = new ArrayList<>();
      queue.addListener((q, u) -> told.add(u));
      queue.previous(0);
      List<QueueRow> rows = queue.rows(0, 5);
      String thrown = "";
      try {
        queue.restoreSessionJson("{", "[]");
      } catch (InvalidSessionException e) {
        thrown = e.getMessage();
      }
      if (told.size() != 1 || told.get(0).status.currentIndex != 0 || rows.size() != 2
          || !rows.get(1).track.streamUrl.equals("b") || !queue.status().equals(told.get(0).status)
          || !thrown.equals("invalid session json")) {
        System.out.println("shrunk app: wrong typed answers: " + told + " " + rows + " " + thrown);
        System.exit(1);
      }
      // The range edits, whose result is an enum of library codes, and a listener on an
      // executor, whose updates the lock's release reads with the rows of its window.
      List<QueueUpdate> onExecutor = new ArrayList<>();
      List<Runnable> tasks = new ArrayList<>();
      queue.addListener((q, u) -> onExecutor.add(u), tasks::add, RowWindow.range(0, 3));
      boolean started = queue.insertTracks(1, Collections.singletonList(
          new Track("c", "C", "", null, 0)));
      queue.moveRange(1, 2, 0);
      RemoveResult removed = queue.removeRange(2, 1);
      int[] ahead = queue.peekAhead(4);
      String outOfRange = "";
      try {
        queue.moveRange(0, 1, 5);
      } catch (IndexOutOfBoundsException e) {
        outOfRange = e.getMessage();
      }
      for (int i = 0; i < tasks.size(); i++) tasks.get(i).run();
      if (started || removed != RemoveResult.CURRENT_ENDED || ahead.length != 0
          || onExecutor.size() != 1 || onExecutor.get(0).rows.size() != 2
          || !onExecutor.get(0).rows.get(0).track.streamUrl.equals("c")
          || !outOfRange.equals("position out of range")) {
        System.out.println("shrunk app: wrong edits: " + started + " " + removed + " "
            + Arrays.toString(ahead) + " " + onExecutor + " " + outOfRange);
        System.exit(1);
      }
      // The session store, whose report and stats the binding builds from what the glue
      // wrote, and whose failures the glue throws as IOException.
      File file = File.createTempFile("shrunk", ".pbkstore");
      try {
        if (!file.delete()) throw new IOException("cannot start from no file: " + file);
        StoreOptions options = StoreOptions.DEFAULTS.withSyncMode(StoreOptions.SyncMode.EACH);
        try (PlaybackQueue writer = new PlaybackQueue();
            SessionStore store = SessionStore.open(writer, file, library, options)) {
          writer.setTracks(library, 1, 0L);
          store.notePosition(12.5);
          if (store.report().getResult() != StoreReport.Result.NEW
              || store.stats().getRecordsWritten() != 3) {
            System.out.println("shrunk app: wrong store answers: " + store.report() + "; "
                + store.stats());
            System.exit(1);
          }
        }
        try (PlaybackQueue reader = new PlaybackQueue();
            SessionStore store = SessionStore.open(reader, file, library, options)) {
          String locked;
          try (PlaybackQueue other = new PlaybackQueue()) {
            SessionStore.open(other, file, library, null);
            locked = "opened twice";
          } catch (IOException e) {
            locked = e.getMessage();
          }
          if (store.report().getResult() != StoreReport.Result.EXACT
              || store.resumeTime() != 12.5 || reader.currentIndex() != 1
              || !locked.equals("store locked")) {
            System.out.println("shrunk app: wrong reopen answers: " + store.report() + " at "
                + store.resumeTime() + "; " + locked);
            System.exit(1);
          }
        }
      } finally {
        file.delete();
        new File(file.getPath() + ".tmp").delete();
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
