package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

/**
 * Four threads edit one queue at random through every method that changes it, while
 * lists of its rows are kept as an app keeps them: one by a listener's updates alone,
 * checked after every update against the rows the queue holds, and one on a fifth thread
 * that reads updates as a user interface does after hopping to its main thread. Neither
 * may ever disagree with the queue. The same fifth thread reading revision() and then
 * changesSince(), two calls, finds the race that update() closes.
 *
 * <p>Each run lasts {@code pbk.raceSeconds} seconds (2 unless set; 10 for a longer look).
 * A run goes on past that until the fifth thread has read {@link #FEWEST_READS} times,
 * and a run that hunts for the race until it has met it, for up to {@link #HUNT_SECONDS}:
 * on one loaded processor the fifth thread gets few turns (ten reads in 2 s have been
 * seen), and a change between its two calls can take far longer to come than on an idle
 * machine.
 */
class RaceTest {
  static final int EDITORS = 4;
  static final int LIBRARY_SIZE = 40;
  static final List<Track> LIBRARY = new ArrayList<>();
  static final String LIBRARY_JSON;
  /** The revisions a run may make: it stops early when they are used up. */
  static final int MOST_REVISIONS = 1 << 23;
  /** How long a run stopping at its {@code enough}-th disagreement may go on looking. */
  static final long HUNT_SECONDS = 120;
  /** The reads of the fifth thread that a run checks at least (time allowing). */
  static final int FEWEST_READS = 64;

  static {
    StringBuilder json = new StringBuilder("[");
    for (int i = 0; i < LIBRARY_SIZE; i++) {
      LIBRARY.add(new Track("u" + i, "Title " + i, "Artist", i % 3 == 0 ? "art" + i : null,
          100 + i));
      json.append(i == 0 ? "" : ",").append("{\"streamURL\":\"u").append(i)
          .append("\",\"title\":\"Title ").append(i).append("\",\"artist\":\"Artist\"")
          .append(i % 3 == 0 ? ",\"artworkURL\":\"art" + i + "\"" : "")
          .append(",\"duration\":").append(100 + i).append('}');
    }
    LIBRARY_JSON = json.append(']').toString();
  }

  static long seconds() {
    return Long.parseLong(System.getProperty("pbk.raceSeconds", "2"));
  }

  /** One random call of any method that changes a queue; a rejected one is let be. */
  static void edit(PlaybackQueue q, Random r, String session, String record) {
    int k = r.nextInt(100);
    try {
      if (k < 14) q.addToQueueJson("{\"streamURL\":\"a" + r.nextInt(9) + "\"}");
      else if (k < 26) q.playNext(LIBRARY.get(r.nextInt(LIBRARY_SIZE)));
      else if (k < 32) q.addToQueue(new Track("t" + r.nextInt(9), "T", "", null, 1));
      else if (k < 37) q.playNextJson("{\"streamURL\":\"p" + r.nextInt(9) + "\"}");
      else if (k < 50) q.removeUpNext(r.nextInt(6));
      else if (k < 60) q.moveUpNext(r.nextInt(6), r.nextInt(6));
      else if (k < 63) q.clearUpNext();
      else if (k < 68) q.next();
      else if (k < 71) q.onTrackEnded();
      else if (k < 74) q.previous(r.nextInt(6));
      else if (k < 77) q.jump(r.nextInt(q.queueCount() + 2) - 1);
      else if (k < 79) q.setRepeat(RepeatMode.values()[r.nextInt(3)]);
      else if (k < 81) q.cycleRepeat();
      else if (k < 83) q.setRate(0.5f + r.nextInt(6) * 0.25f);
      else if (k < 85) q.setSleepTimer(SleepMode.values()[r.nextInt(3)], 1 + r.nextInt(3), 0);
      else if (k < 87) q.checkSleepTimer(r.nextInt(5));
      else if (k < 89) q.setShuffleModeEnabled(r.nextBoolean(), r.nextLong());
      else if (k < 91) q.setShuffle(r.nextBoolean(), r.nextLong());
      else if (k < 93) q.setTracksJson(LIBRARY_JSON, r.nextInt(LIBRARY_SIZE), r.nextLong());
      else if (k < 95) q.setTracks(LIBRARY, r.nextInt(LIBRARY_SIZE), r.nextLong());
      else if (k < 97) q.restoreResumeJson(record, LIBRARY_JSON);
      else if (k < 99) q.restoreSessionJson(session, LIBRARY_JSON);
      else q.restoreSession(session, LIBRARY);
    } catch (IllegalArgumentException rejected) {
      // an offset past the up-next, a jump out of range: the queue is as it was
    }
  }

  /** How the fifth thread reads the queue. */
  enum Reader {
    /** update(shown): the edits and the row count of one moment. */
    UPDATE,
    /** revision() and then changesSince(shown): two calls. */
    TWO_CALLS
  }

  /** What a run found. */
  static final class Result {
    long updatesChecked;      // the listener's updates, each checked against the rows
    long listenerDisagreements;
    long readsChecked;        // the fifth thread's reads, each checked against the truth
    long readerDisagreements;
    double secondsRun;

    @Override
    public String toString() {
      return updatesChecked + " updates checked by the listener, " + listenerDisagreements
          + " disagreements; " + readsChecked + " reads of the fifth thread checked, "
          + readerDisagreements + " disagreements; in " + secondsRun + " s";
    }
  }

  /**
   * The listener that keeps the rows: it applies each update's edits to the rows it holds,
   * reads the rows they bring in, and checks the result against all the queue's rows,
   * which no other thread can change while it is being told. It also writes down the row
   * count of every revision, the truth that the fifth thread's reads are checked against.
   */
  static final class RowKeeper implements QueueListener {
    final long base;
    final int[] countAt = new int[MOST_REVISIONS];
    volatile boolean full;
    List<QueueRow> kept;
    long keptRevision;
    long checked;
    long disagreements;

    RowKeeper(PlaybackQueue q) {
      QueueUpdate start = q.update(0);
      keptRevision = start.revision;
      base = start.revision;
      kept = q.rows(0, start.rowCount);
      countAt[0] = start.rowCount;
    }

    @Override
    public void onQueueUpdate(PlaybackQueue q, QueueUpdate u) {
      checked++;
      boolean ok = u.sinceRevision == keptRevision && apply(q, u);
      if (!ok || !kept.equals(q.rows(0, u.rowCount)) || kept.size() != q.queueCount()) {
        disagreements++;
        kept = q.rows(0, q.queueCount());
      }
      keptRevision = u.revision;
      long at = u.revision - base;
      if (at < MOST_REVISIONS) countAt[(int) at] = u.rowCount;
      if (at >= MOST_REVISIONS - 1000) full = true;
    }

    /** Applies the edits; false when one of them does not fit the rows kept. */
    private boolean apply(PlaybackQueue q, QueueUpdate u) {
      for (QueueChange c : u.changes) {
        switch (c.op) {
          case INSERT:
            if (c.at > kept.size()) return false;
            kept.addAll(c.at, q.rows(c.at, c.count));
            break;
          case REMOVE:
            if (c.at + c.count > kept.size()) return false;
            kept.subList(c.at, c.at + c.count).clear();
            break;
          case MOVE:
            if (c.at >= kept.size() || c.to >= kept.size()) return false;
            kept.add(c.to, kept.remove(c.at));
            break;
          default:
            kept = q.rows(0, c.count);
            break;
        }
      }
      return kept.size() == u.rowCount;
    }
  }

  /** The row count after applying edits to a list of {@code count} rows. */
  static int countAfter(int count, List<QueueChange> changes) {
    for (QueueChange c : changes) {
      if (c.op == QueueChange.Op.INSERT) count += c.count;
      else if (c.op == QueueChange.Op.REMOVE) count -= c.count;
      else if (c.op == QueueChange.Op.RESET) count = c.count;
    }
    return count;
  }

  /**
   * Runs the four editors and the fifth thread for the given time and until the fifth
   * thread has read {@link #FEWEST_READS} times, or, with {@code enough} above 0, until its
   * reader has disagreed {@code enough} times (early, or past the given time); neither
   * longer than {@link #HUNT_SECONDS}.
   */
  static Result run(Reader reader, long enough) throws Exception {
    Result result = new Result();
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(LIBRARY_JSON, 3, 9);
      String session = q.exportSessionJson(1);
      String record = q.exportResumeJson(2);
      RowKeeper keeper = new RowKeeper(q);
      q.addListener(keeper);
      long start = System.nanoTime();
      long end = start + seconds() * 1_000_000_000L;
      long last = start + Math.max(seconds(), HUNT_SECONDS) * 1_000_000_000L;
      AtomicReference<Throwable> failed = new AtomicReference<>();
      // The fifth thread's reads: each revision it moved to and the row count it then
      // held, checked once every thread is done and the keeper's truth is complete.
      Reads reads = new Reads();
      long[] early = {0};
      Thread fifth = new Thread(() -> {
        try {
          QueueUpdate first = q.update(0);
          long shown = first.revision;
          int count = first.rowCount;
          for (long t; (t = System.nanoTime()) < last && !keeper.full
              && (enough == 0 ? t < end || reads.n < FEWEST_READS : early[0] < enough); ) {
            long now;
            if (reader == Reader.UPDATE) {
              QueueUpdate u = q.update(shown);
              count = countAfter(count, u.changes);
              if (count != u.rowCount) early[0]++;  // the update disagrees with itself
              now = u.revision;
            } else {
              now = q.revision();
              // An app's thread may lose its processor between the two calls. Given up
              // here, it lets an editor run in that gap where the threads outnumber the
              // free processors, as on one loaded core, where the gap is otherwise met
              // only when the scheduler happens to preempt the fifth thread in it.
              Thread.yield();
              count = countAfter(count, q.changesSince(shown));
            }
            if (now == shown) continue;
            reads.add(now - keeper.base, count);
            shown = now;
            // Every revision below the queue's has its truth written (a change waits for
            // the listeners of the one before): a run that is to stop early looks.
            if (reader == Reader.TWO_CALLS && enough != 0 && reads.n % 64 == 0) {
              early[0] = reads.mismatches(keeper, q.revision() - keeper.base);
            }
          }
        } catch (Throwable e) {
          failed.compareAndSet(null, e);
        }
      });
      List<Thread> editors = new ArrayList<>();
      for (int t = 0; t < EDITORS; t++) {
        final long seed = 31 * t + 7;
        editors.add(new Thread(() -> {
          Random r = new Random(seed);
          try {
            while (!keeper.full && fifth.isAlive()) {
              edit(q, r, session, record);
            }
          } catch (Throwable e) {
            failed.compareAndSet(null, e);
          }
        }));
      }
      fifth.start();
      for (Thread t : editors) t.start();
      for (Thread t : editors) t.join();
      fifth.join();
      if (failed.get() != null) throw new AssertionError("a thread failed", failed.get());
      result.secondsRun = Math.round((System.nanoTime() - start) / 1e7) / 100.0;
      result.updatesChecked = keeper.checked;
      result.listenerDisagreements = keeper.disagreements;
      result.readsChecked = reads.n;
      result.readerDisagreements = reads.mismatches(keeper, MOST_REVISIONS)
          + (reader == Reader.UPDATE ? early[0] : 0);
    }
    System.out.println("race, fifth thread reading by " + reader + ": " + result);
    return result;
  }

  /** The fifth thread's reads: revisions (less the keeper's first) and their row counts. */
  static final class Reads {
    int[] revisions = new int[1 << 16];
    int[] counts = new int[1 << 16];
    int n;

    void add(long revision, int count) {
      if (n == revisions.length) {
        revisions = Arrays.copyOf(revisions, 2 * n);
        counts = Arrays.copyOf(counts, 2 * n);
      }
      revisions[n] = (int) revision;
      counts[n++] = count;
    }

    /**
     * The reads whose row count is not the one the queue had at their revision, among the
     * reads of revisions below {@code below}, whose truth the keeper has written.
     */
    long mismatches(RowKeeper keeper, long below) {
      long found = 0;
      for (int i = 0; i < n; i++) {
        if (revisions[i] < below && keeper.countAt[revisions[i]] != counts[i]) found++;
      }
      return found;
    }
  }

  @Test
  void listenerUpdatesAndUpdateReadsNeverDisagreeWithTheQueue() throws Exception {
    Result r = run(Reader.UPDATE, 0);
    assertTrue(r.updatesChecked > 0 && r.readsChecked > 0, "nothing was checked: " + r);
    assertEquals(0, r.listenerDisagreements, r.toString());
    assertEquals(0, r.readerDisagreements, r.toString());
  }

  @Test
  void twoCallsDisagreeWithTheQueue() throws Exception {
    Result r = run(Reader.TWO_CALLS, 1);
    assertEquals(0, r.listenerDisagreements, r.toString());
    assertTrue(r.readerDisagreements > 0, "the two calls never met the race: " + r);
  }
}
