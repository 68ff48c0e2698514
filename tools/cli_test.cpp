// pbk-queue's interpreter, driven in memory: what each command prints, and
// that every kind of bad line gives one error line and lets the session go on.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.h"
#include "cli_fixture.h"
#include "pbk.h"

namespace {

using pbk_cli_test::CliTest;
using pbk_cli_test::lines_starting;
using pbk_cli_test::result;

// One session whose lines all succeed. The driver runs `input` from a fresh context and compares
// both streams whole, so `out` must hold every line the commands print, with its newline, in
// order. A changed result format therefore shows up here as a changed string.
struct cli_case {
  const char* what;
  const char* input;
  const char* out;
  // Is "" in each row of the table below, as the loop also expects no failed line; a line that
  // must fail belongs in the bad_line table instead.
  const char* err;
};

// Results: the C function's answer, its meaning, and the current track read
// back where a call can move it.
TEST_F(CliTest, CommandsPrintTheirResults) {
  // The rows depend on the fixture's three.json: u2 has an empty title and artist, so it is
  // printed by its URL. Worked numbers: the sleep of 60 s armed at 1000 ends at 1060, so 45 s are
  // left at 1015; the check at 1060 reports the expiry once and the one at 1061 finds no timer. In
  // the up-next row, offsets count from the track after the current one: `move 0 3` turns Guest,
  // One, u2, Tail into One, u2, Tail, Guest, and `remove 0` then takes One.
  const std::vector<cli_case> cases = {
      {"load, navigation and jump",
       "load three.json 1\nnext\nnext\nprevious 1\nprevious 3.5\nended\njump 0\nended\n",
       "load: 0 (3 tracks) -> #1 One - Bo\n"
       "next: 0 moved -> #2 u2\n"
       "next: 1 nothing -> #2 u2\n"
       "previous: 0 moved -> #1 One - Bo\n"
       "previous: 2 replay -> #1 One - Bo\n"
       "ended: 0 moved -> #2 u2\n"
       "jump: 0 -> #0 Zero - Ann\n"
       "ended: 0 moved -> #1 One - Bo\n",
       ""},
      {"a fresh context has nothing current",
       "next\nnow\nlist\n",
       "next: 1 nothing -> nothing current\nnow: nothing current\n"
       "list: 0 in play order, 0 up next\n",
       ""},
      {"repeat names, numbers and cycling",
       "repeat one\ncycle\nrepeat 1\ncycle\ncycle\n",
       "repeat: 2 (one)\ncycle: 0 (off)\nrepeat: 1 (all)\ncycle: 2 (one)\ncycle: 0 (off)\n", ""},
      {"up-next edits from a file and inline",
       "load three.json 0\nplay-next guest.json\nadd {\"id\": \"tail\", \"title\": \"Tail\"}\n"
       "move 0 3\nremove 0\nlist\nclear\nlist\n",
       "load: 0 (3 tracks) -> #0 Zero - Ann\nplay-next: 0\nadd: 0\nmove: 0\nremove: 0\n"
       "list: 4 in play order, 3 up next\n"
       "  *  0  Zero - Ann\n     1  u2\n     2  Tail\n     3  Guest\n"
       "clear: 0\nlist: 1 in play order, 0 up next\n  *  0  Zero - Ann\n",
       ""},
      {"an add to an empty context makes the track current",
       "add guest.json\nnow\n",
       "add: 1 (made current) -> #0 Guest\nnow: #0 of 1: Guest [no duration]\n", ""},
      {"rate is clamped and printed as stored",
       "rate 3\nrate 0.1\nrate 1.1\nrate 0.75\nrate nan\nrate 1e300\nrate -1e300\n",
       "rate: 2\nrate: 0.5\nrate: 1.1\nrate: 0.75\nrate: 0.5\nrate: 2\nrate: 0.5\n", ""},
      {"timed sleep counts down on the host's clock",
       "sleep timed 60 1000\ncheck 1015\ncheck 1060\ncheck 1061\nsleep end\nsleep off\n",
       "sleep: 0 (timed)\ncheck: 45 s left\ncheck: 0 (expired: stop playback)\n"
       "check: -1 (no timed sleep running)\nsleep: 0 (end)\nsleep: 0 (off)\n",
       ""},
      {"end-of-track sleep fires on the next end",
       "load three.json 0\nsleep end\nended\nended\n",
       "load: 0 (3 tracks) -> #0 Zero - Ann\nsleep: 0 (end)\n"
       "ended: 3 sleep-fired -> #0 Zero - Ann\nended: 0 moved -> #1 One - Bo\n",
       ""},
      {"shuffle on keeps the current track first",
       "load three.json 2\nshuffle on 9\nnow\nshuffle off\nnow\n",
       "load: 0 (3 tracks) -> #2 u2\nshuffle: 0 (on) -> #0 u2\nnow: #0 of 3: u2 [7.5 s]\n"
       "shuffle: 0 (off) -> #2 u2\nnow: #2 of 3: u2 [7.5 s]\n",
       ""},
      {"export, fresh context, restore from the last export and inline",
       "load three.json 1\nrepeat all\nexport 12.25\nnew\nnow\nrestore three.json\n"
       "restore three.json {\"lastTrackURL\": \"u2\", \"lastTrackTime\": 3}\n"
       "restore three.json {\"lastTrackURL\":\"gone\"}\n",
       "load: 0 (3 tracks) -> #1 One - Bo\nrepeat: 1 (all)\n"
       "{\"lastTrackURL\":\"u1\",\"lastTrackTime\":12.25,\"repeatMode\":1,\"isShuffled\":false,"
       "\"playbackRate\":1.0}\n"
       "new: fresh context\nnow: nothing current\n"
       "restore: 0 (resume at 12.25 s) -> #1 One - Bo\n"
       "restore: 0 (resume at 3 s) -> #2 u2\n"
       "restore: 1 (nothing to resume: settings applied)\n",
       ""},
      {"state of a fresh context, compact",
       "state\n",
       "{\"currentIndex\":-1,\"queueCount\":0,\"upNextCount\":0,\"repeatMode\":0,"
       "\"isShuffled\":false,\"playbackRate\":1.0,\"sleepMode\":0,\"hasNext\":false,"
       "\"hasPrevious\":false,\"currentTrack\":null,\"queue\":[]}\n",
       ""},
      {"now shows duration and artwork", "load three.json 1\nnow\njump 0\nnow\n",
       "load: 0 (3 tracks) -> #1 One - Bo\nnow: #1 of 3: One - Bo [no duration, artwork]\n"
       "jump: 0 -> #0 Zero - Ann\nnow: #0 of 3: Zero - Ann [100 s]\n",
       ""},
      {"comments and blank lines are skipped", "# a comment\n\n   \nversion\n",
       "version: 1.0.0 (abi 1)\n", ""},
      {"selftest", "selftest\n", "selftest: 0 (passed)\n", ""},
      {"an album as play next, a block dragged, swipes on the playing row",
       "load three.json 1\n"
       "insert next [{\"id\":\"x\",\"title\":\"X\"},{\"title\":\"no url\"},{\"id\":\"y\",\"title\":\"Y\"}]\n"
       "list\npeek 3\nrepeat all\npeek 6\nrepeat off\nmove-range 2 2 0\nlist\n"
       "remove-range 3 1\npeek 8\nremove-range 0 4\npeek 1\ninsert end three.json\n",
       "load: 0 (3 tracks) -> #1 One - Bo\ninsert: 0 (2 tracks at 2)\n"
       "list: 5 in play order, 3 up next\n"
       "     0  Zero - Ann\n  *  1  One - Bo\n     2  X\n     3  Y\n     4  u2\n"
       "peek: 3 -> #2 #3 #4\nrepeat: 1 (all)\npeek: 6 -> #2 #3 #4 #0 #1 #2\nrepeat: 0 (off)\n"
       "move-range: 0 -> #3 One - Bo\n"
       "list: 5 in play order, 1 up next\n"
       "     0  X\n     1  Y\n     2  Zero - Ann\n  *  3  One - Bo\n     4  u2\n"
       "remove-range: 2 current replaced: play from its start -> #3 u2\npeek: 0\n"
       "remove-range: 3 current ended: stop playback -> nothing current\npeek: 0\n"
       "insert: 1 (3 tracks at 0) (made current) -> #0 Zero - Ann\n",
       ""},
  };
  // Each pass calls run(), which starts a session of its own, so no track, repeat mode or exported
  // record reaches the next row. Rows can be added, moved or removed freely; only the folder's
  // files are shared.
  for (const cli_case& c : cases) {
    // All rows fail at the same EXPECT lines below, so the trace is what tells which row broke.
    // The checks are EXPECT rather than ASSERT, which lets the remaining rows still run.
    SCOPED_TRACE(c.what);
    result r = run(c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // The count is kept apart from the error text, so it is checked as well: a line counted as
    // failed without an error line would pass the two comparisons above.
    EXPECT_EQ(r.failed, 0);
  }
}

// One line that must fail. It is always run as the first line of its session, so `input` holds a
// single command without a newline, and a command that needs earlier state meets an empty context.
struct bad_line {
  const char* what;
  const char* input;
  // Starts at the command's name; the driver adds the fixed prefix and the closing newline, which
  // is how "exactly one line" gets checked.
  const char* err;  // the error line after "pbk-queue: line 1: "
};

// Each bad line: exactly one error line naming the line and the command, and
// the following `version` still runs.
TEST_F(CliTest, BadLinesReportOnceAndTheSessionGoesOn) {
  // The rows cover failures raised at different stages. An unknown name or a wrong count is
  // refused by run_command before any handler runs; a word that is not a number, or 2147483648,
  // one above the largest int, is refused while the arguments are read; "rejected (-1)" is the
  // library's own answer, with its message when it gave one. `insert 0` passes the table's minimum
  // of one argument, so its usage error comes from the command itself and has to keep the same
  // wording.
  const std::vector<bad_line> cases = {
      {"unknown command", "frobnicate 1", "frobnicate: unknown command (try help)"},
      {"too few arguments", "jump", "jump: wrong number of arguments (usage: jump INDEX)"},
      {"too many arguments", "next 1", "next: wrong number of arguments (usage: next)"},
      {"missing track", "add", "add: wrong number of arguments (usage: add TRACK-JSON|FILE)"},
      {"non-number", "jump two", "jump: index is not a number: 'two'"},
      {"trailing garbage", "previous 3s", "previous: position is not a number: '3s'"},
      {"real for an integer", "remove 1.5", "remove: offset is not a number: '1.5'"},
      {"beyond int", "jump 2147483648", "jump: index out of range: '2147483648'"},
      {"negative seed", "shuffle on -1", "shuffle: seed must not be negative: '-1'"},
      {"shuffle word", "shuffle maybe", "shuffle: expected on or off: 'maybe'"},
      {"repeat word", "repeat twice",
       "repeat: repeat mode must be off, all, one or a number: 'twice'"},
      {"unreadable file", "load no-such.json", "load: cannot read file 'no-such.json'"},
      {"unreadable track file", "play-next missing.json",
       "play-next: cannot read file 'missing.json'"},
      {"load rejected with the library's message", "load bad.json",
       "load: rejected (-1): invalid tracks json"},
      {"track without a stream URL", "add {\"title\":\"no url\"}",
       "add: rejected (-1): missing streamURL"},
      {"bad track text", "play-next {nope", "play-next: rejected (-1): invalid track json"},
      {"jump on an empty queue", "jump 0", "jump: rejected (-1): jump index out of range"},
      {"repeat mode the library refuses", "repeat 5", "repeat: rejected (-1)"},
      {"timed sleep without a duration", "sleep timed", "sleep: rejected (-1)"},
      {"up-next edit out of range", "move 0 1", "move: rejected (-1)"},
      {"insert past the end", "insert 1 []", "insert: rejected (-1): insert position out of range"},
      {"insert without tracks", "insert 0",
       "insert: wrong number of arguments (usage: insert AT|next|end TRACKS-JSON|FILE)"},
      {"insert at a word", "insert soon []", "insert: position is not a number: 'soon'"},
      {"insert of an object", "insert end guest.json",
       "insert: rejected (-1): tracks json must be array"},
      {"range removal on an empty queue", "remove-range 0 1",
       "remove-range: rejected (-1): position out of range"},
      {"range move without a target", "move-range 0 1",
       "move-range: wrong number of arguments (usage: move-range FROM COUNT TO)"},
      {"peek of a negative count", "peek -1", "peek: rejected (-1)"},
      {"restore with nothing exported", "restore three.json",
       "restore: no record given and none exported yet"},
      {"restore of a record that is not JSON", "restore three.json {oops",
       "restore: rejected (-1)"},
      {"session without a position", "session",
       "session: wrong number of arguments (usage: session SECONDS)"},
      {"session at a position that is not a number", "session soon",
       "session: position is not a number: 'soon'"},
      {"resume-session with nothing exported", "resume-session three.json",
       "resume-session: no session given and none exported yet"},
      {"resume-session from an unreadable library", "resume-session missing.json {}",
       "resume-session: cannot read file 'missing.json'"},
      {"resume-session of a text that is not JSON", "resume-session three.json {oops",
       "resume-session: rejected (-1): invalid session json"},
      {"resume-session of a resume record", "resume-session three.json {\"lastTrackURL\":\"u1\"}",
       "resume-session: rejected (-1): invalid session json"},
      {"resume-session of a later format version",
       "resume-session three.json {\"format\":\"halvern-tenvale-queue-session\",\"version\":2}",
       "resume-session: rejected (-1): unsupported session version"},
  };
  for (const bad_line& c : cases) {
    SCOPED_TRACE(c.what);
    // `version` is the probe that the session went on: it needs no track, so it succeeds whatever
    // the bad line was about.
    result r = run(std::string(c.input) + "\nversion\n");
    // Comparing the whole output also proves that the failed line printed nothing on the result
    // stream, not even part of a result.
    EXPECT_EQ(r.out, "version: 1.0.0 (abi 1)\n");
    EXPECT_EQ(r.err, "pbk-queue: line 1: " + std::string(c.err) + "\n");
    // One, not two: the bad line is counted once and the probe after it not at all.
    EXPECT_EQ(r.failed, 1);
  }
}

// A rejected call that writes no message must not show one left behind by
// an earlier failure on the same thread.
TEST_F(CliTest, ErrorLinesCarryOnlyTheirOwnCallsMessage) {
  result r = run("load bad.json\nrepeat 9\nload three.json\nremove 7\n");
  EXPECT_EQ(r.err,
            "pbk-queue: line 1: load: rejected (-1): invalid tracks json\n"
            "pbk-queue: line 2: repeat: rejected (-1)\n"
            "pbk-queue: line 4: remove: rejected (-1)\n");
  EXPECT_EQ(r.out, "load: 0 (3 tracks) -> #0 Zero - Ann\n");
  EXPECT_EQ(r.failed, 3);
}

// `session` prints the library's own session text for the context as the
// session built it, compact.
TEST_F(CliTest, SessionPrintsTheLibrarysSessionText) {
  // The commands here and the library calls further down must stay in step, in the same order and
  // with the same values, since the expected text is built by repeating them on a second context.
  result r = run("load three.json 1\nshuffle on 5\nplay-next guest.json\nsession 2.5\n");
  ASSERT_EQ(r.err, "");
  // The tracks are read back from the fixture's file, so both contexts load the same bytes and a
  // change to three.json needs no change here.
  std::ifstream f(dir_ + "/three.json");
  std::string tracks((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  pbk_ctx* ctx = pbk_create();
  ASSERT_NE(ctx, nullptr);
  // Start index 1 as in `load three.json 1`; the 0 is the seed that matches a load given none.
  ASSERT_EQ(pbk_set_tracks_json(ctx, tracks.c_str(), 1, 0), PBK_OK);
  ASSERT_EQ(pbk_set_shuffle(ctx, 1, 5), PBK_OK);
  // Has to equal guest.json, the file that the session's play-next reads.
  ASSERT_EQ(pbk_play_next_json(ctx, "{\"streamURL\":\"g\",\"title\":\"Guest\"}"), PBK_OK);
  char* text = pbk_export_session_json(ctx, 2.5);
  ASSERT_NE(text, nullptr);
  // Result lines open with the command's name, so the only line starting with a brace is the
  // session text. This works because the text is compact; indented, it would spread over several
  // lines.
  EXPECT_EQ(lines_starting(r.out, "{"), std::vector<std::string>{text});
  // The exported text belongs to the caller and is released with the library's own pbk_free, after
  // the comparison has copied it into a string.
  pbk_free(text);
  pbk_destroy(ctx);
}

// A session restored against the library it was saved with rebuilds the
// context exactly, whether it comes from the last `session`, a file or the
// line itself.
TEST_F(CliTest, ResumeSessionRestoresExactlyFromEachSource) {
  // The order is shuffled, then extended and moved by hand, so the seed alone could not rebuild
  // it. `new` drops the context before the restore, which means that whatever the second `state`
  // shows came from the saved text and the library file. That `resume-session` names no source and
  // falls back on the last `session` printed.
  result saved = run(
      "load three.json 1\nshuffle on 5\nplay-next guest.json\nmove 0 1\nrepeat all\n"
      "rate 1.5\nsession 12.5\nstate\nnew\nresume-session three.json\nstate\n");
  ASSERT_EQ(saved.err, "");
  std::vector<std::string> texts = lines_starting(saved.out, "{");
  // The three JSON lines are, in order, the session text, the state before `new` and the state
  // after the restore. The indexes below rely on this, so the size is asserted before they are
  // used.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], texts[1]) << "the state after the restore is the state saved";
  // The current track was loaded at position 1 but is #0 here, because turning shuffle on moves it
  // to the front.
  const std::string exact = "resume-session: 0 (exact; resume at 12.5 s) -> #0 One - Bo";
  EXPECT_EQ(lines_starting(saved.out, "resume-session"), std::vector<std::string>{exact});

  // Written into the base folder, where the relative name on the command line is looked up.
  write("saved.session", texts[0]);
  // The last source is the JSON itself, passed on the line. Both runs are new sessions that have
  // printed no `session` yet, so the argument is the only place the text can come from.
  for (const std::string& source : {std::string("saved.session"), texts[0]}) {
    SCOPED_TRACE(source);
    result r = run("resume-session three.json " + source + "\nstate\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, exact + "\n" + texts[1] + "\n");
  }
}

// One restore against a library that has changed since the save. Two sessions take part: `before`
// builds the state that is saved, and a second one, starting empty, resumes it.
struct reconcile_case {
  const char* what;
  const char* before;  // the commands before `session`
  // Holds the output of both commands, since the list shows where the dropped and added tracks
  // ended up, which the counts alone do not.
  const char* out;     // what resume-session and list print
};

// Against a changed library (changed.json: u2 deleted, u3 new) the restore
// reports what it found; a session that followed the library order has no
// counts to give.
TEST_F(CliTest, ResumeSessionReportsAReconciledRestore) {
  // In the first row `remove 0` takes u1 out, leaving u0 and u2. The restore then drops u2 and
  // adds u3, and u1 stays out although the library still has it: a track the listener removed does
  // not come back. The saved 4 s survive only there, where the current track is kept; in the other
  // two rows u2 was current, so playback resumes at 0 s on another track. The last row was never
  // edited or shuffled, so it takes the library's order and reports no counts.
  const std::vector<reconcile_case> cases = {
      {"an edited play order, current kept", "load three.json 0\nremove 0\n",
       "resume-session: 1 (reconciled: 1 dropped, 1 added, current kept; resume at 4 s)"
       " -> #0 Zero - Ann\n"
       "list: 2 in play order, 1 up next\n  *  0  Zero - Ann\n     1  Three - Cy\n"},
      {"a shuffled play order whose current track was deleted",
       "load three.json 2\nshuffle on 3\n",
       "resume-session: 1 (reconciled: 1 dropped, 1 added, current dropped; resume at 0 s)"
       " -> #0 Zero - Ann\n"
       "list: 3 in play order, 2 up next\n  *  0  Zero - Ann\n     1  One - Bo\n"
       "     2  Three - Cy\n"},
      {"the library order, current track deleted", "load three.json 2\n",
       "resume-session: 1 (reconciled with the library order, current dropped; resume at 0 s)"
       " -> #0 Zero - Ann\n"
       "list: 3 in play order, 2 up next\n  *  0  Zero - Ann\n     1  One - Bo\n"
       "     2  Three - Cy\n"},
  };
  for (const reconcile_case& c : cases) {
    SCOPED_TRACE(c.what);
    result saved = run(std::string(c.before) + "session 4\n");
    ASSERT_EQ(saved.err, "");
    // `before` may print results of its own, but none starts with a brace, so exactly one line is
    // left: the session text.
    std::vector<std::string> texts = lines_starting(saved.out, "{");
    ASSERT_EQ(texts.size(), 1u);
    result r = run("resume-session changed.json " + texts[0] + "\nlist\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// A rejected restore changes nothing: the session goes on with the context
// as it was.
TEST_F(CliTest, RejectedResumeSessionLeavesTheContext) {
  // The session is saved on #1, then the context moves to #2, so that a restore that took partial
  // effect would be visible in `now`. The failing text is the library file; the saved session
  // itself is good, and the last line uses it again to show that the failure did not discard it.
  result r = run(
      "load three.json 1\nsession 3\nload three.json 2\nresume-session bad.json\nnow\n"
      "resume-session three.json\n");
  EXPECT_EQ(r.err, "pbk-queue: line 4: resume-session: rejected (-1): invalid tracks json\n");
  EXPECT_EQ(lines_starting(r.out, "now"),
            std::vector<std::string>{"now: #2 of 3: u2 [7.5 s]"});
  EXPECT_EQ(lines_starting(r.out, "resume-session"),
            std::vector<std::string>{"resume-session: 0 (exact; resume at 3 s) -> #1 One - Bo"});
  EXPECT_EQ(r.failed, 1);
}

TEST_F(CliTest, EchoRepeatsCommandsAndComments) {
  // Echo is the third argument; the second leaves the JSON compact.
  result r = run("# hello\nversion\n\nbogus\n", false, true);
  // A blank line is repeated as a blank line and a comment as it stands, while commands get the ">
  // " mark. The failing command is echoed too, before its error, so the output shows what was
  // tried.
  EXPECT_EQ(r.out, "# hello\n> version\nversion: 1.0.0 (abi 1)\n\n> bogus\n");
  EXPECT_EQ(r.err, "pbk-queue: line 4: bogus: unknown command (try help)\n");
  EXPECT_EQ(r.failed, 1);
}

TEST_F(CliTest, PrettyIndentsStateAndRecord) {
  // The `add` to an empty context makes Guest current, so both JSON texts have a track to show.
  // Its record gives only a URL and a title, so the expected state also fixes what stands in for
  // the rest: an empty artist, a null artwork and a duration of 0.0.
  result r = run("add guest.json\nstate\nexport 0\n", true);
  // Only the JSON is indented; the result line of `add` keeps its usual one-line form.
  EXPECT_EQ(r.out,
            "add: 1 (made current) -> #0 Guest\n"
            "{\n"
            "  \"currentIndex\": 0,\n"
            "  \"queueCount\": 1,\n"
            "  \"upNextCount\": 0,\n"
            "  \"repeatMode\": 0,\n"
            "  \"isShuffled\": false,\n"
            "  \"playbackRate\": 1.0,\n"
            "  \"sleepMode\": 0,\n"
            "  \"hasNext\": false,\n"
            "  \"hasPrevious\": false,\n"
            "  \"currentTrack\": {\n"
            "    \"streamURL\": \"g\",\n"
            "    \"title\": \"Guest\",\n"
            "    \"artist\": \"\",\n"
            "    \"artworkURL\": null,\n"
            "    \"duration\": 0.0\n"
            "  },\n"
            "  \"queue\": [\n"
            "    {\n"
            "      \"streamURL\": \"g\",\n"
            "      \"title\": \"Guest\",\n"
            "      \"artist\": \"\",\n"
            "      \"artworkURL\": null,\n"
            "      \"duration\": 0.0\n"
            "    }\n"
            "  ]\n"
            "}\n"
            "{\n"
            "  \"lastTrackURL\": \"g\",\n"
            "  \"lastTrackTime\": 0.0,\n"
            "  \"repeatMode\": 0,\n"
            "  \"isShuffled\": false,\n"
            "  \"playbackRate\": 1.0\n"
            "}\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
