import halvern.tenvale.queue.PlaybackQueue;
import halvern.tenvale.queue.PlayerWindow;
import halvern.tenvale.queue.PlaylistSink;
import halvern.tenvale.queue.QueueListener;
import halvern.tenvale.queue.QueueRow;
import halvern.tenvale.queue.RepeatMode;
import halvern.tenvale.queue.RowWindow;
import halvern.tenvale.queue.Track;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * A PlayerWindow's upkeep: the time it adds to each change of the queue, its task and its
 * sink's calls included, at 1,000, 10,000 and 100,000 tracks (or the sizes given). Each
 * change is timed with the window attached and without, as medians of warmed rounds taken
 * one after the other; the window's executor runs its task at once (in the change's own
 * call), and its sink only counts the calls, so the difference is what the window costs:
 * reading the current entry and its lookahead, editing its copy of the playlist, and
 * reading the rows of the entries it adds. The changes: next() (a seek and one item added),
 * and an up-next edit (a move of the next two entries, a move and no addition).
 *
 * <p>Then a burst of 10,000 next() on one thread, as a player's "skip" held down or a
 * script, with neither a listener nor a window, with a user interface's listener on an
 * executor (the 30 rows of a list in each update), and with that listener and a window
 * on the same executor, as both are on an Android app's main thread: the time of the
 * burst on the thread that makes it, which waits for neither, as medians of rounds, the
 * executor drained before each.
 */
public final class WindowBench {
  static long sink;

  /** A playlist that only counts the calls made on it. */
  static final class CountingSink implements PlaylistSink {
    long calls;

    @Override
    public void addItems(int index, List<QueueRow> rows) {
      calls += rows.size();
    }

    @Override
    public void removeItems(int fromIndex, int toIndex) {
      calls++;
    }

    @Override
    public void moveItems(int fromIndex, int toIndex, int newIndex) {
      calls++;
    }

    @Override
    public void seekToItem(int index) {
      calls++;
    }
  }

  static double medianOfRounds(RefreshBench.Step step, int rounds) throws Exception {
    double[] t = new double[rounds];
    for (int r = 0; r < rounds; r++) t[r] = RefreshBench.medianNs(step, 21, 1000);
    Arrays.sort(t);
    return t[rounds / 2];
  }

  public static void main(String[] args) throws Exception {
    int[] sizes = args.length > 0 ? new int[args.length] : new int[] {1000, 10000, 100000};
    for (int i = 0; i < args.length; i++) sizes[i] = Integer.parseInt(args[i]);
    int ahead = 2;
    System.out.println("| tracks | change | without a window | with one (" + ahead
        + " ahead) | upkeep a change |");
    System.out.println("|---:|---|---:|---:|---:|");
    double worst = 0;
    for (int n : sizes) {
      List<Track> tracks = RefreshBench.library(n);
      String[] names = {"next()", "moveUpNext(0, 1)"};
      for (int kind = 0; kind < 2; kind++) {
        try (PlaybackQueue q = new PlaybackQueue()) {
          q.setTracks(tracks, n / 2, 0);
          q.setRepeat(RepeatMode.ALL);  // every next() moves, to the end and around
          RefreshBench.Step change = kind == 0 ? () -> q.next() : () -> q.moveUpNext(0, 1);
          CountingSink counted = new CountingSink();
          RefreshBench.warm(change);
          double without = medianOfRounds(change, 9);
          PlayerWindow window = PlayerWindow.attach(q, counted, ahead, Runnable::run);
          RefreshBench.warm(change);
          double with = medianOfRounds(change, 9);
          window.close();
          double without2 = medianOfRounds(change, 9);
          double base = Math.min(without, without2);
          sink += counted.calls;
          double upkeep = with - base;
          if (n == 100000) worst = Math.max(worst, upkeep);
          System.out.printf("| %,d | %s | %s | %s | %s |%n", n, names[kind],
              RefreshBench.time(base), RefreshBench.time(with), RefreshBench.time(upkeep));
        }
      }
    }
    double[] burst = burst(100000);
    System.out.println();
    System.out.println("| tracks | 10,000 next() alone | with a UI listener | with it and a window "
        + "| ratio |");
    System.out.println("|---:|---:|---:|---:|---:|");
    System.out.printf("| %,d | %s | %s | %s | %.2f |%n", 100000, RefreshBench.time(burst[0]),
        RefreshBench.time(burst[2]), RefreshBench.time(burst[1]), burst[1] / burst[0]);
    System.out.println();
    System.out.println("| goal | measured | limit | met |");
    System.out.println("|---|---:|---:|---|");
    if (worst > 0) {
      System.out.printf("| window upkeep a change, 100,000 tracks | %s | 2.00 us | %s |%n",
          RefreshBench.time(worst), worst <= 2000 ? "yes" : "no");
    }
    System.out.printf("| 10,000 next() with a UI listener and a window / alone | %.2f | 1.50 | %s |%n",
        burst[1] / burst[0], burst[1] / burst[0] <= 1.5 ? "yes" : "no");
    if (sink == 42) System.out.println();
  }

  /**
   * The median times of a burst of 10,000 next(): alone, with a listener and a window, and
   * with the listener alone.
   */
  static double[] burst(int n) throws Exception {
    // The app's main thread, where its screen's listener and its player are.
    ExecutorService ui = Executors.newSingleThreadExecutor();
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracks(RefreshBench.library(n), 0, 0);
      q.setRepeat(RepeatMode.ALL);
      QueueListener screen = (queue, u) -> sink += u.rows.size() + u.changes.size();
      CountingSink counted = new CountingSink();
      int rounds = 15;
      double[] alone = new double[rounds];
      double[] listened = new double[rounds];
      double[] with = new double[rounds];
      for (int warm = 0; warm < 2; warm++) {
        for (int r = 0; r < rounds; r++) {
          alone[r] = burstOnce(q);
          q.addListener(screen, ui, RowWindow.range(0, 30));
          drain(ui);
          listened[r] = burstOnce(q);
          drain(ui);
          PlayerWindow window = PlayerWindow.attach(q, counted, 2, ui);
          drain(ui);
          with[r] = burstOnce(q);
          drain(ui);
          window.close();
          q.removeListener(screen);
        }
      }
      sink += counted.calls;
      Arrays.sort(alone);
      Arrays.sort(listened);
      Arrays.sort(with);
      return new double[] {alone[rounds / 2], with[rounds / 2], listened[rounds / 2]};
    } finally {
      ui.shutdown();
    }
  }

  static double burstOnce(PlaybackQueue q) {
    long a = System.nanoTime();
    for (int i = 0; i < 10000; i++) q.next();
    return System.nanoTime() - a;
  }

  /** Waits until the executor has run what it was handed, and what that handed it. */
  static void drain(ExecutorService main) throws Exception {
    for (int i = 0; i < 3; i++) main.submit(() -> { }).get(10, TimeUnit.SECONDS);
  }
}
