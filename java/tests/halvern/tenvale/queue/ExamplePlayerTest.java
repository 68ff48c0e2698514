package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The Java example runs, and the manual's pages show it and the Kotlin ones as they are. */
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
  void thePagesShowTheExamplesVerbatim() throws Exception {
    // Each example file, its language, and the page that shows it, both from the top of
    // the checkout.
    String[][] examples = {
      {"java/tests/kotlin/ExamplePlayer.kt", "kotlin", "README.md"},
      {"java/tests/halvern/tenvale/queue/ExamplePlayer.java", "java", "docs/android.md"},
      {"java/tests/kotlin/QueueRows.kt", "kotlin", "docs/reading-the-queue.md"},
      {"java/tests/kotlin/QueueAdapter.kt", "kotlin", "docs/android.md"},
      {"java/tests/kotlin/QueueScreen.kt", "kotlin", "docs/android.md"},
      {"java/tests/kotlin/QueueService.kt", "kotlin", "docs/android.md"},
      {"java/tests/kotlin/SavedSession.kt", "kotlin", "docs/sessions.md"},
      {"java/tests/kotlin/PlaybackService.kt", "kotlin", "docs/android.md"},
      {"tests/consumer/consumer_store.c", "c", "docs/c-api.md"},
    };
    File top = new File(CInterface.property("pbk.docRoot"));
    for (String[] example : examples) {
      String source = CInterface.readFile(new File(top, example[0]));
      String page = CInterface.readFile(new File(top, example[2]));
      assertTrue(page.contains("```" + example[1] + "\n" + shownPart(source) + "```\n"),
          example[2] + "'s " + example[1] + " example differs from " + example[0]);
    }
  }

  /**
   * What a page shows of an example file: the file from its first line of code on, past
   * the package line, the opening comment and the blank lines among them, which speak of
   * the file (where it is shown, which test runs it) rather than show the example.
   */
  static String shownPart(String source) {
    int at = 0;
    for (int end; (end = source.indexOf('\n', at)) >= 0; at = end + 1) {
      String line = source.substring(at, end);
      if (!line.isEmpty() && !line.startsWith("package ") && !line.startsWith("//")) break;
    }
    return source.substring(at);
  }
}
