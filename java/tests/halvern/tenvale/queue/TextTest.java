package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.FileOutputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Texts cross the boundary as standard UTF-8, characters outside the BMP included. */
class TextTest {
  // U+1F319 and U+1F3B8 are surrogate pairs in Java and 4 bytes each in UTF-8.
  static final String TITLE = "Nacht \uD83C\uDF19 F\u00e4hre";
  static final String ARTIST = "\u00c9lise & the \uD83C\uDFB8s";
  static final String URL = "file:///music/\uD83C\uDF19/01.m4a";
  static final String GUEST_TITLE = "\u6771\u4eac \uD83D\uDE80 Drive";

  static String track(String url, String title, String artist) {
    return "{\"streamURL\":\"" + url + "\",\"title\":\"" + title + "\",\"artist\":\"" + artist
        + "\",\"duration\":200}";
  }

  static final String TRACKS = "[" + track("file:///music/plain.m4a", "Plain", "Someone") + ","
      + track(URL, TITLE, ARTIST) + "]";

  @Test
  void nonBmpTextsRoundTripThroughLoadSnapshotPlayNextExportAndRestore() throws Exception {
    String record;
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(TRACKS, 1, 0);
      String state = q.stateJson();
      assertTrue(state.contains("\"currentTrack\":" + track(URL, TITLE, ARTIST)
          .replace("\"duration\"", "\"artworkURL\":null,\"duration\"").replace("200}", "200.0}")),
          state);
      assertTrue(q.playNextJson(track("g", GUEST_TITLE, ARTIST)) == false);
      assertTrue(q.stateJson().contains("\"title\":\"" + GUEST_TITLE + "\""));
      record = q.exportResumeJson(12.5);
      assertEquals("{\"lastTrackURL\":\"" + URL + "\",\"lastTrackTime\":12.5,\"repeatMode\":0,"
          + "\"isShuffled\":false,\"playbackRate\":1.0}", record);
      assertEquals(URL, record.substring(17, 17 + URL.length()), "the URL as the same string");
    }
    try (PlaybackQueue q = new PlaybackQueue()) {
      assertEquals(RestoreResult.restoredAt(12.5), q.restoreResumeJson(record, TRACKS));
      assertTrue(q.stateJson().contains("\"currentIndex\":1,"));
      assertTrue(q.stateJson().contains("\"title\":\"" + TITLE + "\",\"artist\":\"" + ARTIST + "\""));
    }
  }

  /**
   * The library receives the 4-byte forms: the C interface, reading the same text as
   * UTF-8 bytes from a file, writes the very snapshot that the Java API returns, and
   * the Java snapshot's bytes hold the 4-byte sequence of U+1F319.
   */
  @Test
  void theLibrarySeesStandardUtf8() throws Exception {
    File dir = Files.createTempDirectory("pbk-text").toFile();
    File tracks = new File(dir, "tracks.json");
    try (OutputStream out = new FileOutputStream(tracks)) {
      out.write(TRACKS.getBytes(StandardCharsets.UTF_8));
    }
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(TRACKS, 1, 0);
      String state = q.stateJson();
      assertEquals(CInterface.jsonTexts(dir, Arrays.asList("load tracks.json 1", "state")),
          Arrays.asList(state));
      byte[] moon = {(byte) 0xF0, (byte) 0x9F, (byte) 0x8C, (byte) 0x99};
      byte[] bytes = state.getBytes(StandardCharsets.UTF_8);
      int at = new String(bytes, StandardCharsets.ISO_8859_1)
          .indexOf(new String(moon, StandardCharsets.ISO_8859_1));
      assertTrue(at > 0, "U+1F319 as F0 9F 8C 99");
      assertArrayEquals(moon, Arrays.copyOfRange(bytes, at, at + 4));
    } finally {
      tracks.delete();
      dir.delete();
    }
  }

  /** One text argument of one method: how a string is set in it and how it is passed. */
  static final class TextArg {
    final String name;
    final java.util.function.UnaryOperator<String> wrap;
    final java.util.function.BiConsumer<PlaybackQueue, String> pass;

    TextArg(String name, java.util.function.UnaryOperator<String> wrap,
        java.util.function.BiConsumer<PlaybackQueue, String> pass) {
      this.name = name;
      this.wrap = wrap;
      this.pass = pass;
    }
  }

  /**
   * Strings that have no faithful UTF-8 form (what is wrong and at which index of the
   * string), set into every text argument of the API.
   */
  static Stream<Arguments> unfaithfulTexts() {
    Object[][] bad = {
      {"a\u0000b", "U+0000", 1},
      {"x\uD83C", "an unpaired surrogate", 1},
      {"\uDF19x", "an unpaired surrogate", 0},
      {"ab\uDF19\uD83C", "an unpaired surrogate", 2},
      {"\uD83Cz", "an unpaired surrogate", 0},
    };
    TextArg[] args = {
      new TextArg("tracksJson", t -> "[" + track("u", t, "a") + "]",
          (q, text) -> q.setTracksJson(text, 0, 0)),
      new TextArg("trackJson", t -> track(t, "t", "a"), (q, text) -> q.playNextJson(text)),
      new TextArg("trackJson", t -> track("u", "t", t), (q, text) -> q.addToQueueJson(text)),
      new TextArg("resumeJson", t -> "{\"lastTrackURL\":\"" + t + "\"}",
          (q, text) -> q.restoreResumeJson(text, TRACKS)),
      new TextArg("libraryTracksJson", t -> "[" + track(t, "t", "a") + "]",
          (q, text) -> q.restoreResumeJson("{}", text)),
    };
    Stream.Builder<Arguments> cases = Stream.builder();
    for (Object[] b : bad) {
      String t = (String) b[0];
      for (TextArg a : args) {
        String text = a.wrap.apply(t);
        String message = a.name + " holds " + b[1] + " at index " + (text.indexOf(t) + (int) b[2]);
        cases.add(Arguments.of(message, a, text));
      }
    }
    return cases.build();
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("unfaithfulTexts")
  void textWithoutAFaithfulUtf8FormIsRejected(String message, TextArg arg, String text) {
    try (PlaybackQueue q = new PlaybackQueue()) {
      q.setTracksJson(TRACKS, 0, 0);
      String before = q.stateJson();
      IllegalArgumentException e =
          assertThrows(InvalidUtf8Exception.class, () -> arg.pass.accept(q, text));
      assertEquals(message, e.getMessage());
      assertEquals(before, q.stateJson());
    }
  }
}
