// Uses the installed jar, glue and core from a JVM: load, advance, read the snapshot back.
import halvern.tenvale.queue.Outcome;
import halvern.tenvale.queue.PlaybackQueue;

public final class Consumer {
  public static void main(String[] args) {
    boolean ok;
    try (PlaybackQueue queue = new PlaybackQueue()) {
      queue.setTracksJson("[{\"streamURL\":\"j1\"},{\"streamURL\":\"j2\"}]", 0, 0L);
      ok = queue.next() == Outcome.MOVED
          && queue.stateJson().contains("\"currentTrack\":{\"streamURL\":\"j2\"");
    }
    System.out.println("consumer_java " + PlaybackQueue.version() + ": " + (ok ? "ok" : "FAILED"));
    System.exit(ok ? 0 : 1);
  }
}
