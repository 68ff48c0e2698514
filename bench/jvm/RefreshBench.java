import halvern.tenvale.queue.PlaybackQueue;
import halvern.tenvale.queue.QueueListener;
import halvern.tenvale.queue.RepeatMode;
import halvern.tenvale.queue.Track;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.json.JSONArray;
import org.json.JSONException;
import org.json.JSONObject;

/**
 * The binding's costs on the JVM, as an app meets them, each a median of warmed samples:
 * a UI refresh the typed way (status() and a page of 30 rows with their ids, two calls into
 * the library), the same through the texts (statusJson() and tracks(from, 30)) and row by
 * row (30 times trackAt and entryIdAt), beside the snapshot's way (stateJson() and an
 * org.json parse of it); next() with and without a listener, whose update is what a
 * listener's dispatch costs; and a typed load (setTracks) beside building the tracks text
 * with org.json and calling setTracksJson. Then the goals, as ratios of this one run. The
 * sizes are the arguments (default 1,000, 10,000 and 100,000 tracks).
 */
public final class RefreshBench {
  interface Step {
    void run() throws JSONException;
  }

  static long sink;

  /** The median time of one step in ns, over samples of {@code batch} steps each. */
  static double medianNs(Step step, int samples, int batch) throws JSONException {
    double[] t = new double[samples];
    for (int i = 0; i < samples; i++) {
      long a = System.nanoTime();
      for (int k = 0; k < batch; k++) step.run();
      t[i] = (System.nanoTime() - a) / (double) batch;
    }
    Arrays.sort(t);
    return t[samples / 2];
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
      o.put("streamURL", t.streamUrl);
      o.put("title", t.title);
      o.put("artist", t.artist);
      if (t.artworkUrl != null) o.put("artworkURL", t.artworkUrl);
      o.put("duration", t.duration);
      arr.put(o);
    }
    return arr.toString();
  }

  static String time(double ns) {
    if (ns >= 1e6) return String.format("%.2f ms", ns / 1e6);
    if (ns >= 1e3) return String.format("%.2f us", ns / 1e3);
    return String.format("%.1f ns", ns);
  }

  public static void main(String[] args) throws JSONException {
    int[] sizes = args.length > 0 ? new int[args.length] : new int[] {1000, 10000, 100000};
    for (int i = 0; i < args.length; i++) sizes[i] = Integer.parseInt(args[i]);
    Map<Integer, double[]> refresh = new LinkedHashMap<>();
    Map<Integer, double[]> dispatch = new LinkedHashMap<>();

    // Every size's queue at once, their samples taken in rounds, one size after the
    // other, so that a slower minute of the machine weighs on every size alike: the
    // growth from 1,000 to 100,000 tracks is a ratio of this one run.
    int rounds = 15;
    List<PlaybackQueue> queues = new ArrayList<>();
    List<Step[]> steps = new ArrayList<>();
    for (int n : sizes) {
      PlaybackQueue q = new PlaybackQueue();
      queues.add(q);
      q.setTracks(library(n), n / 2, 0);
      final int at = Math.max(0, n / 2 - 15);
      Step typed = () -> sink += q.status().revision + q.rows(at, 30).size();
      Step texts = () -> sink += q.statusJson().length() + q.tracks(at, 30).size();
      Step rowByRow = () -> {
        for (int i = at; i < at + 30 && i < n; i++) {
          sink += q.trackAt(i).title.length() + q.entryIdAt(i);
        }
      };
      for (Step step : new Step[] {typed, texts, rowByRow}) warm(step);
      steps.add(new Step[] {typed, texts, rowByRow});
    }
    double[][][] samples = new double[sizes.length][3][rounds];
    for (int round = 0; round < rounds; round++) {
      for (int i = 0; i < sizes.length; i++) {
        for (int k = 0; k < 3; k++) samples[i][k][round] = medianNs(steps.get(i)[k], 41, 10);
      }
    }
    System.out.println("| tracks | status() + rows(30) | statusJson() + tracks(30) "
        + "| 30 x trackAt + entryIdAt | stateJson() + org.json | refresh / stateJson + org.json |");
    System.out.println("|---:|---:|---:|---:|---:|---:|");
    for (int i = 0; i < sizes.length; i++) {
      int n = sizes[i];
      PlaybackQueue q = queues.get(i);
      Step snapshot = () -> sink += new JSONObject(q.stateJson()).length();
      warm(snapshot);
      double s = medianNs(snapshot, n >= 100000 ? 7 : 21, 1);
      double[] m = new double[3];
      for (int k = 0; k < 3; k++) {
        Arrays.sort(samples[i][k]);
        m[k] = samples[i][k][rounds / 2];
      }
      refresh.put(n, new double[] {m[0], s});
      System.out.printf("| %,d | %s | %s | %s | %s | %.6f |%n", n, time(m[0]), time(m[1]),
          time(m[2]), time(s), m[0] / s);
      q.close();
    }

    System.out.println();
    System.out.println("| tracks | next() | next() + update(since) | next() with one listener "
        + "| with / without | with / (next() + update) |");
    System.out.println("|---:|---:|---:|---:|---:|---:|");
    QueueListener listener = (queue, u) -> sink += u.revision + u.changes.size();
    for (int n : sizes) {
      try (PlaybackQueue q = new PlaybackQueue()) {
        q.setTracks(library(n), 0, 0);
        q.setRepeat(RepeatMode.ALL);  // so that every next() moves: every call is told
        Step next = () -> q.next();
        // What an app without a listener reads after each change instead: the update
        // from the revision it showed.
        long[] shown = {q.revision()};
        Step polled = () -> {
          q.next();
          shown[0] = q.update(shown[0]).revision;
        };
        warm(next);
        warm(polled);
        q.addListener(listener);
        warm(next);
        q.removeListener(listener);
        // Rounds of each, one after the other, so that a slower minute weighs on all.
        double[] without = new double[21];
        double[] read = new double[21];
        double[] with = new double[21];
        for (int round = 0; round < 21; round++) {
          without[round] = medianNs(next, 21, 1000);
          shown[0] = q.revision();
          read[round] = medianNs(polled, 21, 1000);
          q.addListener(listener);
          with[round] = medianNs(next, 21, 1000);
          q.removeListener(listener);
        }
        Arrays.sort(without);
        Arrays.sort(read);
        Arrays.sort(with);
        double a = without[10];
        double p = read[10];
        double b = with[10];
        dispatch.put(n, new double[] {a, b, p});
        System.out.printf("| %,d | %s | %s | %s | %.2f | %.2f |%n", n, time(a), time(p), time(b),
            b / a, b / p);
      }
    }

    System.out.println();
    System.out.println("| tracks | setTracks | org.json text + setTracksJson | speed-up |");
    System.out.println("|---:|---:|---:|---:|");
    for (int n : sizes) {
      List<Track> tracks = library(n);
      try (PlaybackQueue q = new PlaybackQueue()) {
        Step typed = () -> q.setTracks(tracks, 0, 0);
        Step viaJson = () -> q.setTracksJson(tracksJson(tracks), 0, 0);
        warm(typed);
        warm(viaJson);
        int heavy = n >= 100000 ? 7 : 21;
        double t = medianNs(typed, heavy, 1);
        double j = medianNs(viaJson, heavy, 1);
        System.out.printf("| %,d | %s | %s | %.1fx |%n", n, time(t), time(j), j / t);
      }
    }

    System.out.println();
    System.out.println("| goal | measured | limit | met |");
    System.out.println("|---|---:|---:|---|");
    if (refresh.containsKey(1000) && refresh.containsKey(100000)) {
      goal("refresh (status() + rows(30)), 100,000 / 1,000 tracks",
          refresh.get(100000)[0] / refresh.get(1000)[0], 1.3, "%.2f");
    }
    if (refresh.containsKey(100000)) {
      double[] r = refresh.get(100000);
      goal("refresh / (stateJson() + org.json), 100,000 tracks", r[0] / r[1], 1.0 / 5000,
          "%.6f");
    }
    if (dispatch.containsKey(10000)) {
      double[] d = dispatch.get(10000);
      goal("next() with a listener / without, 10,000 tracks", d[1] / d[0], 1.10, "%.2f");
    }
    if (sink == 42) System.out.println();  // keeps what the steps read
  }

  static void goal(String what, double measured, double limit, String format) {
    System.out.printf("| %s | " + format + " | " + format + " | %s |%n", what, measured, limit,
        measured <= limit ? "yes" : "no");
  }
}
