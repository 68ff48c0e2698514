package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * All 64 bits of a seed reach the library: the Java API's play orders for seeds with the
 * top bit set (negative longs) are the C interface's for the same unsigned values.
 */
class SeedTest {
  static final long[] SEEDS = {
    Long.MIN_VALUE, -1L, 0x8000_0000_0000_0001L, 0xDEAD_BEEF_CAFE_F00DL, 0x8000_0000_0000_002AL,
  };

  /** The snapshots after a shuffled load and after switching shuffle on, per seed. */
  static List<String> javaSnapshots(String tracks, long seed) {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setShuffle(true, 0);
      q.setTracksJson(tracks, 4, seed);
      String loaded = q.stateJson();
      q.setShuffle(false, 0);
      q.setShuffle(true, seed);
      return Arrays.asList(loaded, q.stateJson());
    }
  }

  static List<String> cSnapshots(File dir, String unsignedSeed) throws Exception {
    return CInterface.jsonTexts(dir, Arrays.asList("shuffle on 0", "load tracks.json 4 " + unsignedSeed,
        "state", "shuffle off", "shuffle on " + unsignedSeed, "state"));
  }

  @Test
  void seedsWithTheTopBitSetGiveTheCInterfacesPlayOrders() throws Exception {
    File dir = CInterface.examples();
    String tracks = CInterface.readFile(new File(dir, "tracks.json"));
    List<List<String>> seen = new ArrayList<>();
    for (long seed : SEEDS) {
      List<String> c = cSnapshots(dir, Long.toUnsignedString(seed));
      assertEquals(c, javaSnapshots(tracks, seed), "seed " + Long.toUnsignedString(seed));
      // Without its top bit the seed gives other orders, so a binding that lost the
      // bit (or the upper half) could not have matched above.
      assertNotEquals(c, cSnapshots(dir, Long.toUnsignedString(seed & Long.MAX_VALUE)));
      assertNotEquals(c, cSnapshots(dir, Long.toUnsignedString(seed & 0xFFFF_FFFFL)));
      seen.add(c);
    }
    assertEquals(SEEDS.length, new java.util.HashSet<>(seen).size(), "each seed its own order");
  }
}
