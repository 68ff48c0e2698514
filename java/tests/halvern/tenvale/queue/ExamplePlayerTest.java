package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The README's Java example runs, and the README shows it and the Kotlin one as they are. */
class ExamplePlayerTest {
  static final String TRACKS =
      "[{\"streamURL\":\"file:///music/a.m4a\",\"title\":\"A\",\"duration\":180},"
          + "{\"streamURL\":\"file:///music/b.m4a\",\"title\":\"B\",\"duration\":200}]";

  @Test
  void theExamplePlaysOnSavesAndResumes() {
    List<String> screens = new ArrayList<>();
    String record = ExamplePlayer.playOnAndSave(TRACKS, screens::add);
    assertEquals(1, screens.size());
    assertTrue(screens.get(0).startsWith("{\"currentIndex\":1,"), screens.get(0));
    assertEquals("{\"lastTrackURL\":\"file:///music/b.m4a\",\"lastTrackTime\":42.5,"
        + "\"repeatMode\":1,\"isShuffled\":false,\"playbackRate\":1.0}", record);

    assertEquals(42.5, ExamplePlayer.resume(record, TRACKS, screens::add));
    assertTrue(screens.get(1).startsWith("{\"currentIndex\":1,\"queueCount\":2,\"upNextCount\":0,"
        + "\"repeatMode\":1,"), screens.get(1));
    assertEquals(0.0, ExamplePlayer.resume("{}", TRACKS, screens::add), "nothing to resume");
    IllegalStateException e = assertThrows(IllegalStateException.class,
        () -> ExamplePlayer.playOnAndSave("[", screens::add));
    assertEquals("bad tracks: invalid tracks json", e.getMessage());
  }

  @Test
  void theReadmeShowsTheExamplesVerbatim() throws Exception {
    String readme = CInterface.readFile(new File(CInterface.property("pbk.readme")));
    String[][] examples = {
      {"halvern/tenvale/queue/ExamplePlayer.java", "java"},
      {"kotlin/ExamplePlayer.kt", "kotlin"},
      {"kotlin/QueueRows.kt", "kotlin"},
      {"kotlin/SavedSession.kt", "kotlin"},
    };
    for (String[] example : examples) {
      String source = CInterface.readFile(new File(CInterface.property("pbk.testSources"),
          example[0]));
      String shown = source.substring(source.indexOf("\n\n") + 2);
      assertTrue(readme.contains("```" + example[1] + "\n" + shown + "```\n"),
          "README.md's " + example[1] + " example differs from " + example[0]);
    }
  }
}
