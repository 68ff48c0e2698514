import halvern.tenvale.queue.PlaybackQueue;
import halvern.tenvale.queue.QueueListener;
import halvern.tenvale.queue.RepeatMode;
import halvern.tenvale.queue.RowWindow;
import halvern.tenvale.queue.SessionStore;
import halvern.tenvale.queue.Track;
import java.io.File;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * How long a user interface's thread spends in the binding while another thread loads
 * 100,000 tracks (or the size given) into a queue with a session store attached, again and
 * again, with a few next() between the loads:
 *
 * <ul>
 *   <li>taking its updates from a listener on its executor, with the 30 rows of a list in
 *       each: the time of each delivery task on the UI thread, less the listener's own;
 *   <li>as a UI read before, every millisecond: {@code update(shown)} and
 *       {@code rows(0, 30)} on its own thread, which wait on the queue's lock behind a load.
 * </ul>
 *
 * <p>Both as the longest and the 99th percentile of their calls. A pause of the JVM (a
 * collection, above all of the loads' large arrays) stops every thread at a safepoint, the
 * UI's too, whatever it runs: the deliveries during which the JVM reached a safepoint are
 * counted apart (the JVM's count of safepoints, read through its management interface when
 * {@code --add-exports java.management/sun.management=ALL-UNNAMED} allows it; else by the
 * collectors' counts), and the longest of the others is the goal's figure. Beside it, the
 * time the UI thread spent on a processor in each delivery: on a machine whose processors
 * are all busy, a thread that waits for none of the binding's locks is still preempted,
 * and its deliveries' wall-clock times grow by what the scheduler gives to others.
 */
public final class UiThreadBench {
  static long sink;

  /** The deliveries' times, with and without a pause of the JVM during them. */
  static final class Times {
    final long[] clean = new long[1 << 20];
    final long[] cpu = new long[1 << 20];
    final long[] collected = new long[1 << 16];
    int nClean;
    int nCollected;

    synchronized void add(long ns, long cpuNs, boolean duringPause) {
      if (duringPause) {
        if (nCollected < collected.length) collected[nCollected++] = ns;
      } else if (nClean < clean.length) {
        cpu[nClean] = cpuNs;
        clean[nClean++] = ns;
      }
    }
  }

  static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

  /** The JVM's safepoints so far, or without access to that count its collections. */
  static long pauses() {
    if (SAFEPOINTS != null) {
      try {
        return (Long) SAFEPOINTS.invoke(RUNTIME);
      } catch (ReflectiveOperationException e) {
        throw new IllegalStateException(e);
      }
    }
    long n = 0;
    for (GarbageCollectorMXBean gc : ManagementFactory.getGarbageCollectorMXBeans()) {
      n += Math.max(0, gc.getCollectionCount());
    }
    return n;
  }

  static final Object RUNTIME;
  static final Method SAFEPOINTS;

  static {
    Object runtime = null;
    Method count = null;
    try {
      Class<?> helper = Class.forName("sun.management.ManagementFactoryHelper");
      runtime = helper.getMethod("getHotspotRuntimeMBean").invoke(null);
      count = Class.forName("sun.management.HotspotRuntimeMBean").getMethod("getSafepointCount");
      count.invoke(runtime);
    } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
      runtime = null;
      count = null;
    }
    RUNTIME = runtime;
    SAFEPOINTS = count;
  }

  public static void main(String[] args) throws Exception {
    int n = args.length > 0 ? Integer.parseInt(args[args.length - 1]) : 100000;
    List<Track> library = RefreshBench.library(n);
    File dir = Files.createTempDirectory("pbk-ui-bench").toFile();
    File file = new File(dir, "session.pbks");
    ExecutorService uiThread = Executors.newSingleThreadExecutor();
    Times deliveries = new Times();
    long[] inListener = {0};
    Executor ui = task -> uiThread.execute(() -> {
      inListener[0] = 0;
      long before = pauses();
      long c = THREADS.getCurrentThreadCpuTime();
      long t = System.nanoTime();
      task.run();
      long spent = System.nanoTime() - t - inListener[0];
      long onCpu = THREADS.getCurrentThreadCpuTime() - c - inListener[0];
      deliveries.add(spent, onCpu, pauses() != before);
    });
    double loadMs;
    long[] reads;
    try (PlaybackQueue q = new PlaybackQueue();
        SessionStore store = SessionStore.open(q, file, library, null)) {
      q.setRepeat(RepeatMode.ALL);
      QueueListener screen = (queue, u) -> {
        long t = System.nanoTime();
        sink += u.rows.size() + u.changes.size();
        inListener[0] += System.nanoTime() - t;
      };
      // Warm: the deliveries' code compiled before anything is measured, by a listener
      // whose executor runs each delivery at once, in the call that changed the queue.
      QueueListener warm = (queue, u) -> sink += u.rows.size();
      q.addListener(warm, Runnable::run, RowWindow.range(0, 30));
      for (int i = 0; i < 30000; i++) {
        q.next();
        if (i % 1000 == 0) q.setTracks(library, i, i);
      }
      q.removeListener(warm);
      q.addListener(screen, ui, RowWindow.range(0, 30));
      for (int i = 0; i < 2000; i++) {
        q.next();
        if (i % 200 == 0) Thread.sleep(1);
      }
      q.setTracks(library, 0, 0);
      drain(uiThread);
      synchronized (deliveries) {
        deliveries.nClean = 0;
        deliveries.nCollected = 0;
      }
      int loads = 20;
      long loadNs = 0;
      for (int i = 0; i < loads; i++) {
        long t = System.nanoTime();
        q.setTracks(library, i, i);
        loadNs += System.nanoTime() - t;
        for (int k = 0; k < 100; k++) {
          q.next();
          if (k % 10 == 0) Thread.sleep(0, 200_000);
        }
      }
      drain(uiThread);
      loadMs = loadNs / 1e6 / loads;
      q.removeListener(screen);

      // The UI's own reads, as before: every millisecond, while the same loads run.
      reads = ownReads(q, library, loads);
      sink += store.stats().getRecordsWritten();
    } finally {
      uiThread.shutdown();
      file.delete();
      new File(file.getPath() + ".tmp").delete();
      dir.delete();
    }
    long[] clean = Arrays.copyOf(deliveries.clean, deliveries.nClean);
    long[] cpu = Arrays.copyOf(deliveries.cpu, deliveries.nClean);
    Arrays.sort(cpu);
    long[] collected = Arrays.copyOf(deliveries.collected, deliveries.nCollected);
    Arrays.sort(clean);
    Arrays.sort(collected);
    Arrays.sort(reads);
    System.out.printf("A UI thread while another loads %,d tracks with a store attached "
        + "(a load: %.1f ms; load average %s on %d processors)%n%n", n, loadMs,
        loadAverage(), Runtime.getRuntime().availableProcessors());
    System.out.println("| the UI thread | calls | 99th percentile | longest |");
    System.out.println("|---|---:|---:|---:|");
    System.out.printf("| takes its updates from a listener on its executor | %,d | %s | %s |%n",
        clean.length, RefreshBench.time(percentile(clean, 0.99)),
        RefreshBench.time(clean.length == 0 ? 0 : clean[clean.length - 1]));
    System.out.printf("| the same, its time on a processor | %,d | %s | %s |%n",
        cpu.length, RefreshBench.time(percentile(cpu, 0.99)),
        RefreshBench.time(cpu.length == 0 ? 0 : cpu[cpu.length - 1]));
    System.out.printf("| the same, deliveries that a pause of the JVM (%s) stopped | %,d | | %s |%n",
        SAFEPOINTS != null ? "a safepoint" : "a collection",
        collected.length,
        RefreshBench.time(collected.length == 0 ? 0 : collected[collected.length - 1]));
    System.out.printf("| reads update() and rows(0, 30) itself every ms | %,d | %s | %s |%n",
        reads.length, RefreshBench.time(percentile(reads, 0.99)),
        RefreshBench.time(reads.length == 0 ? 0 : reads[reads.length - 1]));
    long longest = clean.length == 0 ? 0 : clean[clean.length - 1];
    double[] burst = burst(library);
    System.out.println();
    System.out.println("| tracks | 10,000 next() alone | with a UI listener on its executor (30 rows) "
        + "| ratio |");
    System.out.println("|---:|---:|---:|---:|");
    System.out.printf("| %,d | %s | %s | %.2f |%n", n, RefreshBench.time(burst[0]),
        RefreshBench.time(burst[1]), burst[1] / burst[0]);
    System.out.println();
    System.out.println("| goal | measured | limit | met |");
    System.out.println("|---|---:|---:|---|");
    System.out.printf("| longest UI delivery while %,d tracks load, store attached | %s | 1.00 ms "
        + "| %s |%n", n, RefreshBench.time(longest), longest <= 1_000_000 ? "yes" : "no");
    System.out.printf("| 10,000 next() with a UI listener on its executor / alone | %.2f | 1.50 "
        + "| %s |%n", burst[1] / burst[0], burst[1] / burst[0] <= 1.5 ? "yes" : "no");
    if (sink == 42) System.out.println();
  }

  /**
   * The median times of a burst of 10,000 next() on one thread: alone, and with a UI's
   * listener on an executor of its own taking the 30 rows of a list in each update, each
   * round's deliveries drained before the next.
   */
  static double[] burst(List<Track> library) throws Exception {
    ExecutorService ui = Executors.newSingleThreadExecutor();
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracks(library, 0, 0);
      q.setRepeat(RepeatMode.ALL);
      QueueListener screen = (queue, u) -> sink += u.rows.size() + u.changes.size();
      int rounds = 31;
      double[] alone = new double[rounds];
      double[] with = new double[rounds];
      for (int warm = 0; warm < 2; warm++) {
        for (int r = 0; r < rounds; r++) {
          alone[r] = WindowBench.burstOnce(q);
          q.addListener(screen, ui, RowWindow.range(0, 30));
          drain(ui);
          with[r] = WindowBench.burstOnce(q);
          drain(ui);
          q.removeListener(screen);
        }
      }
      Arrays.sort(alone);
      Arrays.sort(with);
      return new double[] {alone[rounds / 2], with[rounds / 2]};
    } finally {
      ui.shutdown();
    }
  }


  /** The system's load average over the last minute, as the OS tells it. */
  static String loadAverage() {
    double l = ManagementFactory.getOperatingSystemMXBean().getSystemLoadAverage();
    return l < 0 ? "unknown" : String.format("%.1f", l);
  }

  static double percentile(long[] sorted, double p) {
    if (sorted.length == 0) return 0;
    return sorted[Math.min(sorted.length - 1, (int) (sorted.length * p))];
  }

  /** The times of a UI thread's own reads, one a millisecond, while {@code loads} run. */
  static long[] ownReads(PlaybackQueue q, List<Track> library, int loads) throws Exception {
    long[] times = new long[1 << 16];
    int[] count = {0};
    Flag running = new Flag();
    Thread reader = new Thread(() -> {
      long shown = 0;
      while (running.on) {
        long t = System.nanoTime();
        shown = q.update(shown).revision;
        sink += q.rows(0, 30).size();
        if (count[0] < times.length) times[count[0]++] = System.nanoTime() - t;
        try {
          Thread.sleep(1);
        } catch (InterruptedException e) {
          return;
        }
      }
    });
    reader.start();
    for (int i = 0; i < loads; i++) {
      q.setTracks(library, i, i);
      for (int k = 0; k < 100; k++) q.next();
    }
    running.on = false;
    reader.join();
    return Arrays.copyOf(times, count[0]);
  }

  static final class Flag {
    volatile boolean on = true;
  }

  static void drain(ExecutorService e) throws Exception {
    CountDownLatch done = new CountDownLatch(1);
    e.execute(done::countDown);
    if (!done.await(30, TimeUnit.SECONDS)) throw new IllegalStateException("UI thread stuck");
    Thread.sleep(2);
    CountDownLatch again = new CountDownLatch(1);
    e.execute(again::countDown);
    again.await(30, TimeUnit.SECONDS);
  }
}
