package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The listening session of examples/session.pbk played through the Java API and through
 * the C interface (pbk-queue) in the same run: after every line both must hold the same
 * state snapshot text, every JSON text printed must be the same, and every result code
 * must agree.
 */
class SessionTest {
  /** Runs pbk-queue's script lines on the Java API; one PlaybackQueue at a time. */
  static final class JavaHost implements AutoCloseable {
    private final File dir;
    private PlaybackQueue queue = new PlaybackQueue();
    private String lastRecord;
    private String lastSession;

    JavaHost(File dir) {
      this.dir = dir;
    }

    PlaybackQueue queue() {
      return queue;
    }

    /**
     * Runs one command line; returns what pbk-queue's output for it starts with: "NAME:
     * RESULT" with the C function's result, or the JSON text that it prints; null for the
     * commands that only read the snapshot back (now, list).
     */
    String run(String line) throws IOException {
      String[] w = line.split("\\s+");
      String rest = line.substring(w[0].length()).trim();
      switch (w[0]) {
        case "version":
          return "version: " + PlaybackQueue.version() + " (abi " + PlaybackQueue.abiVersion() + ")";
        case "selftest":
          return "selftest: " + PlaybackQueue.selftest();
        case "load":
          queue.setTracksJson(file(w[1]), w.length > 2 ? Integer.parseInt(w[2]) : 0,
              w.length > 3 ? Long.parseUnsignedLong(w[3]) : 0);
          return "load: 0";
        case "next":
          return "next: " + queue.next().code();
        case "ended":
          return "ended: " + queue.onTrackEnded().code();
        case "previous":
          return "previous: " + queue.previous(Double.parseDouble(w[1])).code();
        case "jump":
          queue.jump(Integer.parseInt(w[1]));
          return "jump: 0";
        case "repeat":
          return "repeat: " + queue.setRepeat(RepeatMode.valueOf(w[1].toUpperCase())).code();
        case "cycle":
          return "cycle: " + queue.cycleRepeat().code();
        case "shuffle":
          queue.setShuffle(w[1].equals("on"), w.length > 2 ? Long.parseUnsignedLong(w[2]) : 0);
          return "shuffle: 0";
        case "play-next":
          return "play-next: " + (queue.playNextJson(jsonArg(rest)) ? 1 : 0);
        case "add":
          return "add: " + (queue.addToQueueJson(jsonArg(rest)) ? 1 : 0);
        case "remove":
          queue.removeUpNext(Integer.parseInt(w[1]));
          return "remove: 0";
        case "move":
          queue.moveUpNext(Integer.parseInt(w[1]), Integer.parseInt(w[2]));
          return "move: 0";
        case "clear":
          queue.clearUpNext();
          return "clear: 0";
        case "rate":
          return "rate: " + queue.setRate(Float.parseFloat(w[1]));
        case "sleep":
          queue.setSleepTimer(sleepMode(w[1]), w.length > 2 ? Long.parseLong(w[2]) : 0,
              w.length > 3 ? Long.parseLong(w[3]) : 0);
          return "sleep: 0";
        case "check":
          return "check: " + queue.checkSleepTimer(Long.parseLong(w[1]));
        case "state":
          return queue.stateJson();
        case "export":
          lastRecord = queue.exportResumeJson(Double.parseDouble(w[1]));
          return lastRecord;
        case "restore":
          RestoreResult r = queue.restoreResumeJson(saved(w, rest, lastRecord), file(w[1]));
          return "restore: " + (r.restored() ? "0 (resume at " + r.resumeTimeSec() + " s)" : "1");
        case "session":
          lastSession = queue.exportSessionJson(Double.parseDouble(w[1]));
          return lastSession;
        case "resume-session":
          SessionRestore s = queue.restoreSessionJson(saved(w, rest, lastSession), file(w[1]));
          return "resume-session: " + (s.isExact() ? 0 : 1);
        case "new":
          queue.close();
          queue = new PlaybackQueue();
          return "new: fresh context";
        case "now":
        case "list":
          return null;
        default:
          throw new IllegalArgumentException("no Java form for: " + line);
      }
    }

    private static SleepMode sleepMode(String word) {
      switch (word) {
        case "off":
          return SleepMode.OFF;
        case "timed":
          return SleepMode.TIMED;
        case "end":
          return SleepMode.END_OF_TRACK;
        default:
          throw new IllegalArgumentException("sleep mode " + word);
      }
    }

    /** The text after a restore's library argument, else the last one exported. */
    private String saved(String[] w, String rest, String last) throws IOException {
      return w.length > 2 ? jsonArg(rest.substring(w[1].length()).trim()) : last;
    }

    private String jsonArg(String arg) throws IOException {
      return arg.startsWith("{") || arg.startsWith("[") ? arg : file(arg);
    }

    private String file(String name) throws IOException {
      return CInterface.readFile(new File(dir, name));
    }

    @Override
    public void close() {
      queue.close();
    }
  }

  /** The command lines of a pbk-queue script, without comments and blank lines. */
  static List<String> commands(File script) throws IOException {
    List<String> lines = new ArrayList<>();
    for (String raw : CInterface.readFile(script).split("\n")) {
      String line = raw.trim();
      if (!line.isEmpty() && !line.startsWith("#")) lines.add(line);
    }
    return lines;
  }

  @Test
  void workedSessionGivesTheCInterfacesTexts() throws Exception {
    File dir = CInterface.examples();
    List<String> commands = commands(new File(dir, "session.pbk"));
    assertTrue(commands.size() > 30, "the session has its commands");

    // The C side: every command followed by a snapshot; its output cut into the
    // lines each echoed command ("> LINE") printed.
    List<String> script = new ArrayList<>();
    for (String c : commands) {
      script.add(c);
      script.add("state");
    }
    List<List<String>> blocks = new ArrayList<>();
    for (String line : CInterface.run(dir, script)) {
      if (line.startsWith("> ")) {
        blocks.add(new ArrayList<String>());
      } else if (!line.isEmpty() && !line.startsWith("#")) {
        blocks.get(blocks.size() - 1).add(line);
      }
    }
    assertEquals(2 * commands.size(), blocks.size(), "one block per command");

    try (JavaHost host = new JavaHost(dir)) {
      for (int i = 0; i < commands.size(); i++) {
        String command = commands.get(i);
        List<String> c = blocks.get(2 * i);
        String head = host.run(command);
        if (head != null) {
          if (c.isEmpty()) fail(command + ": pbk-queue printed nothing");
          if (head.startsWith("{")) {
            assertEquals(c, java.util.Collections.singletonList(head), command);
          } else if (!c.get(0).equals(head) && !c.get(0).startsWith(head + " ")) {
            fail(command + ": Java gave '" + head + "', the C interface '" + c.get(0) + "'");
          }
        }
        assertEquals(blocks.get(2 * i + 1),
            java.util.Collections.singletonList(host.queue().stateJson()),
            "snapshot after: " + command);
      }
    }
  }
}
