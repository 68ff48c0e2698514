package halvern.tenvale.queue;

import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * A session store in a JVM of its own, for StoreTest, and the queue that the store tests
 * keep. It opens the store at FILE on a new queue, plays the queue ({@link #play}), notes
 * {@link #POSITION}, prints "session " and the session the queue holds then, and "held";
 * then it keeps the store open until its standard input ends, closes the store and the
 * queue, and prints "closed".
 *
 * <p>Usage: {@code StoreMain FILE}
 */
final class StoreMain {
  /** The library the stores are opened with. */
  static final List<Track> LIBRARY = library();
  /** The position noted after {@link #play}. */
  static final double POSITION = 61.5;

  private StoreMain() {}

  private static List<Track> library() {
    List<Track> tracks = new ArrayList<>();
    for (int i = 0; i < 8; i++) {
      tracks.add(new Track("file:///music/" + i + ".m4a", "Song " + i, "Band", null, 180 + i));
    }
    return Collections.unmodifiableList(tracks);
  }

  /**
   * What a listener does to a queue, every kind of change the store records: a load, a
   * shuffle, an added track, up-next edits, the modes, the rate, a sleep timer and a move.
   */
  static void play(PlaybackQueue q) {
    q.setTracks(LIBRARY, 2, 7L);
    q.setShuffle(true, 42L);
    q.playNext(new Track("file:///music/guest.m4a", "Guest", "", null, 30));
    q.removeUpNext(2);
    q.moveUpNext(0, 3);
    q.setRepeat(RepeatMode.ALL);
    q.setRate(1.25f);
    q.setSleepTimer(SleepMode.TIMED, 600, 1_000_000L);
    q.next();
  }

  public static void main(String[] args) throws IOException {
    try (PlaybackQueue queue = new PlaybackQueue();
        SessionStore store = SessionStore.open(queue, new File(args[0]), LIBRARY, null)) {
      play(queue);
      store.notePosition(POSITION);
      System.out.println("session " + queue.exportSessionJson(POSITION));
      System.out.println("held");
      System.out.flush();
      while (System.in.read() >= 0) {
        // the test ends the input to let the store go
      }
    }
    System.out.println("closed");
  }
}
