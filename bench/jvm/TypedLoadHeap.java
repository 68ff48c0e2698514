import halvern.tenvale.queue.PlaybackQueue;
import halvern.tenvale.queue.Track;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import org.json.JSONException;

/**
 * The native heap of a load from the JVM: the bytes that malloc holds beyond what it held
 * just before the call, at their peak during the call and after it, for
 * {@code setTracks(List, int, long)} against the UTF-8 bytes of the texts it passes (stream
 * URL, title, artist, artwork URL), and for {@code setTracksJson} of the same tracks as an
 * org.json text against the UTF-8 bytes of that text. Each load goes into a new queue,
 * so no earlier library is released during it; the figures are the median of five loads
 * after three unmeasured ones (the first calls link natives and compile code, on this
 * thread). They include the JNI glue's allocations as well as the library's. The tracks are
 * RefreshBench's; the sizes are the arguments (default 10,000 and 100,000 tracks).
 */
public final class TypedLoadHeap {
  interface Load {
    void into(PlaybackQueue q) throws JSONException;
  }

  static long utf8Bytes(String s) {
    return s == null ? 0 : s.getBytes(StandardCharsets.UTF_8).length;
  }

  static long textBytes(List<Track> tracks) {
    long n = 0;
    for (Track t : tracks) {
      n += utf8Bytes(t.streamUrl()) + utf8Bytes(t.title()) + utf8Bytes(t.artist())
          + utf8Bytes(t.artworkUrl());
    }
    return n;
  }

  /** {peak, held after}, each the median of the measured loads. */
  static long[] measure(Load load) throws JSONException {
    final int warm = 3;
    final int reps = 5;
    long[] peak = new long[reps];
    long[] held = new long[reps];
    for (int i = 0; i < warm + reps; i++) {
      try (PlaybackQueue q = new PlaybackQueue()) {
        HeapProbe.start();
        load.into(q);
        HeapProbe.stop();
        if (i >= warm) {
          peak[i - warm] = HeapProbe.peak();
          held[i - warm] = HeapProbe.inUse();
        }
      }
    }
    Arrays.sort(peak);
    Arrays.sort(held);
    return new long[] {peak[reps / 2], held[reps / 2]};
  }

  static void row(String what, int n, long text, long[] m) {
    System.out.printf("| %s | %,d | %,d | %,d | %.2f | %,d | %.2f |%n", what, n, text, m[0],
        (double) m[0] / text, m[1], (double) m[1] / text);
  }

  public static void main(String[] args) throws JSONException {
    int[] sizes = args.length > 0 ? new int[args.length] : new int[] {10000, 100000};
    for (int i = 0; i < args.length; i++) sizes[i] = Integer.parseInt(args[i]);
    System.out.println("| native heap of a load into a new queue | tracks | text bytes "
        + "| peak | x text | held after | x text |");
    System.out.println("|---|---:|---:|---:|---:|---:|---:|");
    boolean ok = true;
    for (int n : sizes) {
      List<Track> tracks = RefreshBench.library(n);
      long text = textBytes(tracks);
      long[] typed = measure(q -> q.setTracks(tracks, n / 2, 0));
      String json = RefreshBench.tracksJson(tracks);
      long[] viaJson = measure(q -> q.setTracksJson(json, n / 2, 0));
      row("setTracks(List), UTF-8 of the texts", n, text, typed);
      row("setTracksJson, UTF-8 of the text", n, utf8Bytes(json), viaJson);
      // A library holds at least its texts; a smaller count means that the wrappers are
      // not the process's allocator.
      ok = ok && typed[1] >= text;
    }
    if (!ok) {
      System.err.println("TypedLoadHeap: the probe saw less than the texts: is "
          + System.getProperty("pbk.heapProbe") + " preloaded (LD_PRELOAD)?");
      System.exit(1);
    }
  }
}
