import halvern.tenvale.queue.PlaybackQueue;
import halvern.tenvale.queue.Track;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.json.JSONArray;
import org.json.JSONException;
import org.json.JSONObject;

/**
 * The binding's costs on the JVM, as an app meets them, each a median of warmed runs:
 * a UI refresh the read-out's way (statusJson and one page of 30 rows) beside the
 * snapshot's way (stateJson and an org.json parse of it), and a typed load (setTracks)
 * beside building the tracks text with org.json and calling setTracksJson. The sizes
 * are the arguments (default 1,000, 10,000 and 100,000 tracks).
 */
public final class RefreshBench {
  interface Step {
    void run() throws JSONException;
  }

  static double medianMs(Step step, int reps) throws JSONException {
    double[] t = new double[reps];
    for (int i = 0; i < reps; i++) {
      long a = System.nanoTime();
      step.run();
      t[i] = (System.nanoTime() - a) / 1e6;
    }
    Arrays.sort(t);
    return t[reps / 2];
  }

  /** Runs step for about half a second, so that the JIT has compiled what it runs. */
  static void warm(Step step) throws JSONException {
    long end = System.nanoTime() + 500_000_000L;
    do {
      step.run();
    } while (System.nanoTime() < end);
  }

  /** Tracks like the C benchmark's: long URLs on shared prefixes, non-ASCII titles. */
  static List<Track> library(int n) {
    List<Track> tracks = new ArrayList<>(n);
    for (int i = 0; i < n; i++) {
      tracks.add(new Track("https://music.example.invalid/library/artist-" + (i % 997)
              + "/album-" + (i % 31) + "/track-" + i + ".m4a",
          "Title " + i + " \u00e9t\u00e9", "Artist " + (i % 997), i % 2 == 0 ? null
              : "https://music.example.invalid/art/" + (i % 31) + ".jpg", 100 + i % 300));
    }
    return tracks;
  }

  static String tracksJson(List<Track> tracks) throws JSONException {
    JSONArray arr = new JSONArray();
    for (Track t : tracks) {
      JSONObject o = new JSONObject();
      o.put("streamURL", t.streamUrl());
      o.put("title", t.title());
      o.put("artist", t.artist());
      if (t.artworkUrl() != null) o.put("artworkURL", t.artworkUrl());
      o.put("duration", t.duration());
      arr.put(o);
    }
    return arr.toString();
  }

  public static void main(String[] args) throws JSONException {
    int[] sizes = args.length > 0 ? new int[args.length] : new int[] {1000, 10000, 100000};
    for (int i = 0; i < args.length; i++) sizes[i] = Integer.parseInt(args[i]);
    System.out.println("| tracks | refresh: status + 30 rows | stateJson + org.json | ratio "
        + "| setTracks | org.json text + setTracksJson | speed-up |");
    System.out.println("|---:|---:|---:|---:|---:|---:|---:|");
    for (int n : sizes) {
      List<Track> tracks = library(n);
      try (PlaybackQueue q = new PlaybackQueue()) {
        q.setTracks(tracks, n / 2, 0);
        final int at = Math.max(0, n / 2 - 15);
        Step refresh = () -> {
          q.statusJson();
          q.tracks(at, 30);
        };
        Step snapshot = () -> new JSONObject(q.stateJson());
        Step typed = () -> q.setTracks(tracks, 0, 0);
        Step viaJson = () -> q.setTracksJson(tracksJson(tracks), 0, 0);
        int heavy = n >= 100000 ? 7 : 21;
        warm(refresh);
        warm(snapshot);
        warm(typed);
        warm(viaJson);
        double r = medianMs(refresh, 2001);
        double s = medianMs(snapshot, heavy);
        double t = medianMs(typed, heavy);
        double j = medianMs(viaJson, heavy);
        System.out.printf("| %,d | %.4f ms | %.2f ms | %.5f | %.2f ms | %.2f ms | %.1fx |%n", n, r,
            s, r / s, t, j, j / t);
      }
    }
  }
}
