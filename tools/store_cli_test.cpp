// pbk-queue with a session store: a run recorded, then a second run on the
// same file that resumes where the first stopped; the positions the script
// gives; the open's report of a file it repaired; and the store's failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli.h"
#include "cli_fixture.h"
#include "pbk.h"
#include "pbk_store.h"

namespace {

using pbk_cli_test::CliTest;
using pbk_cli_test::lines_starting;
using pbk_cli_test::result;

class StoreCli : public CliTest {
 protected:
  pbk_cli::options with_store(const char* library = "three.json") const {
    pbk_cli::options opts = in_folder();
    opts.store_path = store_path();
    opts.library_path = path(library);
    return opts;
  }
  std::string store_path() const { return path("queue.store"); }
  result run_store(const std::string& input, const char* library = "three.json") {
    return run_with(input, with_store(library));
  }
  // The first line of a run's output: the open's report.
  static std::string first_line(const result& r) { return r.out.substr(0, r.out.find('\n')); }
  std::string file_text(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
};

struct resume_case {
  const char* what;
  const char* run;     // the first run's commands
  const char* reopen;  // the second run's first line
};

// Each first run ends with `state`; the second run opens the same store and
// prints its state, which must be the first run's, with the position the
// script last gave in the track that stayed current.
TEST_F(StoreCli, ASecondRunResumesWhereTheFirstStopped) {
  const std::vector<resume_case> cases = {
      {"a load and a move", "load three.json 1\nnext\n",
       "store: exact, 2 records applied; resume at 0 s -> #2 u2"},
      {"a position noted", "load three.json 0\nposition 42.5\n",
       "store: exact, 2 records applied; resume at 42.5 s -> #0 Zero - Ann"},
      {"a restart by previous at the first track starts it at 0",
       "load three.json 0\nposition 2\nprevious 2\n",
       "store: exact, 3 records applied; resume at 0 s -> #0 Zero - Ann"},
      {"a restart by previous starts the track at 0",
       "load three.json 1\nposition 50\nprevious 45\n",
       "store: exact, 3 records applied; resume at 0 s -> #1 One - Bo"},
      {"a replay on repeat one starts the track at 0",
       "load three.json 1\nrepeat one\nposition 50\nended\n",
       "store: exact, 4 records applied; resume at 0 s -> #1 One - Bo"},
      {"another track starts at 0", "load three.json 0\nposition 50\nnext\n",
       "store: exact, 3 records applied; resume at 0 s -> #1 One - Bo"},
      {"a checkpoint leaves only its snapshot", "load three.json 0\nposition 7\ncheckpoint\n",
       "store: exact, 0 records applied; resume at 7 s -> #0 Zero - Ann"},
      {"edits, modes and a shuffle switch",
       "load three.json 0\nplay-next guest.json\nmove 0 1\nrepeat all\nrate 1.5\nsleep end\n"
       "shuffle on 3\nposition 9\n",
       "store: exact, 8 records applied; resume at 9 s -> #0 Zero - Ann"},
      {"a session restored into the context, at its position",
       "load three.json 2\nsession 3\nload three.json 0\nresume-session three.json\n",
       "store: exact, 4 records applied; resume at 3 s -> #2 u2"},
      {"a resume record restored into the context, at its position",
       "load three.json 2\nexport 8\nload three.json 0\nrestore three.json\n",
       "store: exact, 4 records applied; resume at 8 s -> #2 u2"},
  };
  for (const resume_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(store_path().c_str());
    result first = run_store(std::string(c.run) + "state\n");
    ASSERT_EQ(first.err, "");
    EXPECT_EQ(first_line(first), "store: new");
    std::vector<std::string> saved = lines_starting(first.out, "{");
    ASSERT_FALSE(saved.empty());
    result second = run_store("state\n");
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(first_line(second), c.reopen);
    EXPECT_EQ(lines_starting(second.out, "{"), std::vector<std::string>{saved.back()});
  }
}

struct checkpoint_case {
  const char* what;
  const char* before;
  const char* at;  // the position `checkpoint` writes, as it prints it
};

// Without a position, `checkpoint` writes the one last given while a track
// of the same stream URL stays current, and 0 once another is.
TEST_F(StoreCli, CheckpointTakesThePositionOfTheCurrentTrack) {
  const std::vector<checkpoint_case> cases = {
      {"nothing noted", "load three.json 0\n", "0"},
      {"a position noted", "load three.json 0\nposition 30\n", "30"},
      {"another track current", "load three.json 0\nposition 30\nnext\n", "0"},
      {"another track, then back", "load three.json 0\nposition 30\nnext\njump 0\n", "0"},
      {"a shuffle switch keeps the track", "load three.json 0\nposition 30\nshuffle on 5\n", "30"},
      {"a position that is not above 0", "load three.json 0\nposition -4\n", "0"},
      {"a position given", "load three.json 0\nposition 30\ncheckpoint 12.5\n", "12.5"},
  };
  for (const checkpoint_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(store_path().c_str());
    result r = run_store(std::string(c.before) + "checkpoint\n");
    ASSERT_EQ(r.err, "");
    std::vector<std::string> lines = lines_starting(r.out, "checkpoint: 0 (at ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(0, lines.back().find(" s;")),
              std::string("checkpoint: 0 (at ") + c.at);
    result reopened = run_store("");
    EXPECT_NE(first_line(reopened).find("; resume at " + std::string(c.at) + " s"),
              std::string::npos)
        << first_line(reopened);
  }
}

// `store` and `checkpoint` print the file's size as it is on the disk, the
// records after the file's own snapshot (the load's snapshot among them), and a
// checkpoint leaves no record after its snapshot.
TEST_F(StoreCli, FiguresAreTheFilesOwn) {
  result r = run_store(
      "load three.json 0\nnext\nposition 3\nplay-next guest.json\nstore\ncheckpoint\nstore\n");
  ASSERT_EQ(r.err, "");
  std::vector<std::string> stats = lines_starting(r.out, "store: ");
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_NE(stats[1].find("(the snapshot and 4 records, "), std::string::npos) << stats[1];
  EXPECT_NE(stats[2].find("(the snapshot and 0 records, 0 bytes)"), std::string::npos) << stats[2];
  struct stat st;
  ASSERT_EQ(stat(store_path().c_str(), &st), 0);
  const std::string size = std::to_string(st.st_size) + " bytes";
  EXPECT_EQ(stats[2].substr(0, stats[2].find(" (")), "store: " + size);
  std::vector<std::string> cp = lines_starting(r.out, "checkpoint: ");
  ASSERT_EQ(cp.size(), 1u);
  EXPECT_NE(cp[0].find("; " + size + ")"), std::string::npos) << cp[0];
}

struct repair_case {
  const char* what;
  // Damages the file, whose records after `recorded` bytes are the second
  // run's.
  void (*damage)(const std::string& path, long recorded);
  const char* library;
  const char* found;  // what the report says between "store: " and "; resume at"
  bool kept_aside;    // whether path + ".corrupt" holds the damaged file
};

void append_zeros(const std::string& path, long) {
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(7, '\0');
}

// Flips a byte of the CRC of the first record the second run wrote, which
// has good records behind it.
void flip_a_record(const std::string& path, long recorded) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(recorded + 1);
  const char b = static_cast<char>(f.get() ^ 0x5a);
  f.seekp(recorded + 1);
  f.put(b);
}

// Flips a byte inside the file's first snapshot.
void flip_the_snapshot(const std::string& path, long) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(60);
  const char b = static_cast<char>(f.get() ^ 0x04);
  f.seekp(60);
  f.put(b);
}

void leave_alone(const std::string&, long) {}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A first run loads, a second run records five changes; then the file is
// damaged, or the library changed, and a third run opens it.
TEST_F(StoreCli, OpenReportsWhatItFoundAndRepaired) {
  const std::vector<repair_case> cases = {
      {"a zero-filled tail", append_zeros, "three.json",
       "exact, 6 records applied, 7 torn bytes cut", false},
      {"a damaged record with good ones behind", flip_a_record, "three.json",
       "exact, 1 record applied, @ torn bytes cut, damaged: the state before the damage, the "
       "whole file kept as '#.corrupt'",
       true},
      {"a damaged first snapshot", flip_the_snapshot, "three.json",
       "new (damaged: no state to read, the whole file kept as '#.corrupt')", true},
      {"a changed library", leave_alone, "changed.json",
       "reconciled: 1 dropped, 1 added, current kept, 6 records applied", false},
  };
  for (const repair_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(store_path().c_str());
    std::remove((store_path() + ".corrupt").c_str());
    ASSERT_EQ(run_store("load three.json 0\n").err, "");
    const long recorded = file_size(store_path());
    ASSERT_EQ(run_store("next\nposition 3\nplay-next guest.json\nmove 0 1\nremove 1\n").err, "");
    const long written = file_size(store_path()) - recorded;
    c.damage(store_path(), recorded);
    const std::string damaged = file_text("queue.store");
    result third = run_store("", c.library);
    EXPECT_EQ(third.err, "");
    std::string found = std::string("store: ") + c.found;
    if (found.find('@') != std::string::npos)
      found.replace(found.find('@'), 1, std::to_string(written));
    if (found.find('#') != std::string::npos) found.replace(found.find('#'), 1, store_path());
    const std::string line = first_line(third);
    EXPECT_EQ(line.substr(0, found.size()), found) << line;
    EXPECT_EQ(file_size(store_path() + ".corrupt") >= 0, c.kept_aside);
    if (c.kept_aside) {
      EXPECT_EQ(file_text("queue.store.corrupt"), damaged);
      // Cut at the damage, or, with no state to read, a new store.
      if (c.damage == flip_a_record) {
        EXPECT_EQ(file_size(store_path()), recorded);
      }
    }
  }
}

struct refusal_case {
  const char* what;
  const char* first_run;  // commands of a run that makes the file; nullptr: none
  const char* file;       // or what the file holds; nullptr: there is none
  const char* library;
  const char* err;  // after "pbk-queue: store: "; @ stands for the folder
};

// A store that cannot be opened ends the run before its first line, with
// one line on the error stream and the file as it was.
TEST_F(StoreCli, AStoreThatCannotBeOpenedEndsTheRun) {
  const std::vector<refusal_case> cases = {
      {"a library that cannot be read", nullptr, nullptr, "missing.json",
       "cannot read file '@/missing.json'"},
      {"a library the restore refuses", "load three.json 1\n", nullptr, "bad.json",
       "cannot open '@/queue.store': invalid tracks json"},
      {"a file that is no store", nullptr, "PBKSTORX and then something else entirely",
       "three.json", "cannot open '@/queue.store': store unreadable"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(store_path().c_str());
    if (c.first_run != nullptr) {
      ASSERT_EQ(run_store(c.first_run).err, "");
    }
    if (c.file != nullptr) write("queue.store", c.file);
    const std::string before = file_text("queue.store");
    result r = run_store("version\n", c.library);
    std::string want = std::string("pbk-queue: store: ") + c.err + "\n";
    want.replace(want.find('@'), 1, dir_);
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.failed, -1);
    EXPECT_EQ(file_text("queue.store"), before);
  }
}

// While another open holds the file, the run does not start; once it is
// closed, the run opens the store.
TEST_F(StoreCli, ALockedStoreEndsTheRun) {
  pbk_ctx* other = pbk_create();
  ASSERT_NE(other, nullptr);
  pbk_store* held =
      pbk_store_open_json(other, store_path().c_str(), "[]", nullptr, nullptr, nullptr);
  ASSERT_NE(held, nullptr) << pbk_last_error();
  result r = run_store("version\n");
  EXPECT_EQ(r.err, "pbk-queue: store: cannot open '" + store_path() + "': store locked\n");
  EXPECT_EQ(r.failed, -1);
  EXPECT_EQ(pbk_store_close(held), PBK_OK);
  pbk_destroy(other);
  result after = run_store("store\n");
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(after.failed, 0);
  EXPECT_EQ(lines_starting(after.out, "store: ").size(), 2u) << after.out;
}

struct no_store_case {
  const char* what;
  const char* input;
  bool store;  // whether the run opens a store
  const char* out;
  const char* err;
};

// The store's commands fail while no store is open: without --store, and
// after `new`, which closes the store with the context it was opened on.
TEST_F(StoreCli, StoreCommandsNeedAnOpenStore) {
  const char* no_store = ": no store (run pbk-queue with --store FILE --library TRACKS)\n";
  const std::vector<no_store_case> cases = {
      {"position without a store", "position 3\n", false, "", "position"},
      {"checkpoint without a store", "checkpoint 3\n", false, "", "checkpoint"},
      {"store without a store", "store\n", false, "", "store"},
      {"store after new", "new\nstore\n", true, "store: new\nnew: fresh context (store closed)\n",
       "store"},
  };
  for (const no_store_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(store_path().c_str());
    result r = c.store ? run_store(c.input) : run(c.input);
    EXPECT_EQ(r.out, c.out);
    const int line = c.store ? 2 : 1;
    EXPECT_EQ(r.err, "pbk-queue: line " + std::to_string(line) + ": " + c.err + no_store);
    EXPECT_EQ(r.failed, 1);
  }
}

// What `new` leaves out of the store: the run resumes at the state before it.
TEST_F(StoreCli, NewRecordsNothingMore) {
  result first = run_store("load three.json 1\nposition 4\nnew\nload three.json 2\n");
  ASSERT_EQ(first.err, "");
  result second = run_store("");
  EXPECT_EQ(first_line(second), "store: exact, 2 records applied; resume at 4 s -> #1 One - Bo");
}

}  // namespace
