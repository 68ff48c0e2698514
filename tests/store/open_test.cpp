// Opening a store: files that are not stores, the lock, a library that
// changed since the state was recorded, and what closes a store: its
// close, pbk_destroy, a killed process. Then what the modes promise: when
// the records reach the disk, and when the file is compacted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session_twin.h"
#include "store/store_format.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;
using pbk_test::ctx_ptr;
using pbk_test::make_ctx;

namespace {

const pbk_store_options k_each{PBK_STORE_SYNC_EACH, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
const op k_open{op_kind::open, 0, 0, 0, 0, k_library, ""};

// Calls that leave a store with a snapshot and records of several kinds.
const std::vector<op>& some_calls() {
  static const std::vector<op> ops{
      {op_kind::load, 2, 0, 0, 5, k_library},
      {op_kind::play_next, 0, 0, 0, 0, track_text(1, true)},
      {op_kind::move, 0, 3},
      {op_kind::next},
      {op_kind::note, 0, 0, 42.5},
      {op_kind::rate, 0, 0, 1.5},
  };
  return ops;
}

// A store file under a real folder with some_calls recorded, and the twin
// of the context that wrote it.
struct recorded {
  temp_dir dir;
  std::string path = dir.path() + "/queue.pbkstore";
  twin t;
  recorded() {
    store_side s(path, k_each);
    EXPECT_EQ(s.apply(k_open).rc, 0) << pbk_last_error();
    for (const op& o : some_calls()) {
      s.apply(o);
      t.apply(o);
    }
  }
};

pbk_store* open_path(pbk_ctx* c, const std::string& path, pbk_store_report* rep = nullptr,
                     double* t = nullptr) {
  return pbk_store_open_json(c, path.c_str(), k_library, &k_each, rep, t);
}

// ---- files that are not stores ----

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(StoreOpen, AFileThatIsNoStoreIsRefusedAndLeftAsItIs) {
  recorded r;
  const std::vector<uint8_t> store = read_file(r.path);
  ASSERT_GT(store.size(), STORE_HEADER_SIZE);
  struct file_case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<file_case> cases;
  cases.push_back({"a text file", bytes_of(std::string(200, 'x') + "\nnot a store\n")});
  cases.push_back({"a session text", bytes_of(r.t.session())});
  std::vector<uint8_t> bad_check = store;
  bad_check[12] ^= 1;  // the salt: the header's check no longer holds
  cases.push_back({"a header whose check fails", bad_check});
  for (uint32_t version : {STORE_FORMAT_VERSION + 1, uint32_t{0}}) {
    std::vector<uint8_t> b = store;
    store_header_t h{version, get_u32(b.data() + 12), get_u64(b.data() + 16)};
    store_header_put(b.data(), h);
    cases.push_back({version == 0 ? "format version 0" : "a later format version", b});
  }
  for (const file_case& fc : cases) {
    SCOPED_TRACE(fc.name);
    ASSERT_TRUE(write_file(r.path, fc.bytes));
    ctx_ptr c = make_ctx();
    ASSERT_EQ(pbk_set_tracks_json(c.get(), k_library_small, 1, 0), 0);
    const std::string before = state_text(c.get(), 0) + pbk_test::state_json(c.get());
    double t = -1;
    for (int attempt = 0; attempt < 2; attempt++) {  // the refusal holds no lock
      EXPECT_EQ(open_path(c.get(), r.path, nullptr, &t), nullptr);
      EXPECT_STREQ(pbk_last_error(), "store unreadable");
    }
    EXPECT_EQ(state_text(c.get(), 0) + pbk_test::state_json(c.get()), before);
    EXPECT_EQ(read_file(r.path), fc.bytes) << "the file changed";
    EXPECT_FALSE(file_exists(r.path + ".corrupt"));
  }
}

TEST(StoreOpen, ArgumentsTheOpenRefuses) {
  recorded r;
  const std::vector<uint8_t> file = read_file(r.path);
  ctx_ptr c = make_ctx();
  const std::string before = state_text(c.get(), 0);
  EXPECT_EQ(pbk_store_open_json(nullptr, r.path.c_str(), k_library, nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(pbk_store_open_json(c.get(), nullptr, k_library, nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(pbk_store_open_json(c.get(), r.path.c_str(), nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(pbk_store_open(c.get(), r.path.c_str(), nullptr, 2, nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(pbk_store_open_json(c.get(), r.path.c_str(), "[", nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(pbk_last_error(), "invalid tracks json");
  EXPECT_EQ(pbk_store_open_json(c.get(), r.path.c_str(), "{}", nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(pbk_last_error(), "tracks json must be array");
  EXPECT_EQ(state_text(c.get(), 0), before);
  EXPECT_EQ(read_file(r.path), file);
  EXPECT_EQ(pbk_store_open_json(c.get(), (r.dir.path() + "/no/such/dir/q").c_str(), k_library,
                                nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_STREQ(pbk_last_error(), "io error: No such file or directory");
  // The store's calls on no store.
  pbk_store_figures f;
  EXPECT_EQ(pbk_store_note_position(nullptr, 1), PBK_REJECTED);
  EXPECT_EQ(pbk_store_sync(nullptr), PBK_REJECTED);
  EXPECT_EQ(pbk_store_checkpoint(nullptr, 1), PBK_REJECTED);
  EXPECT_EQ(pbk_store_stats(nullptr, &f), PBK_REJECTED);
  EXPECT_EQ(pbk_store_close(nullptr), PBK_OK);
  // After all that the file opens as it was.
  pbk_store* s = open_path(c.get(), r.path);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  EXPECT_EQ(pbk_store_stats(s, nullptr), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "") << "a successful open clears the message";
  EXPECT_EQ(pbk_store_close(s), PBK_OK);
}

// A new store reads its library as a later open will, and refuses one that
// open would refuse: no store is made, and the file stays empty.
TEST(StoreOpen, ANewStoreRefusesTheLibraryALaterOpenWould) {
  temp_dir dir;
  const std::string path = dir.path() + "/new.pbkstore";
  ctx_ptr c = make_ctx();
  const struct {
    const char* library;
    const char* message;
  } cases[] = {{"[", "invalid tracks json"}, {"{}", "tracks json must be array"}};
  for (const auto& k : cases) {
    EXPECT_EQ(pbk_store_open_json(c.get(), path.c_str(), k.library, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_STREQ(pbk_last_error(), k.message);
    EXPECT_TRUE(read_file(path).empty());
  }
  pbk_store_report rep;
  pbk_store* s = pbk_store_open_json(c.get(), path.c_str(), k_library, nullptr, &rep, nullptr);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  EXPECT_EQ(rep.result, PBK_STORE_NEW);
  EXPECT_EQ(pbk_store_close(s), PBK_OK);
}

// The typed library reads as its JSON form.
TEST(StoreOpen, TheTypedLibraryOpensAsItsJsonForm) {
  recorded r;
  const pbk_track_in tracks[] = {{"file:///m/01.m4a", "T1", nullptr, nullptr, 1},
                                 {"file:///m/02.m4a", "T2", "A", "file:///a.jpg", 2},
                                 {"file:///m/05.m4a", nullptr, nullptr, nullptr, 0}};
  const std::string json =
      R"([{"streamURL":"file:///m/01.m4a","title":"T1","duration":1},)"
      R"({"streamURL":"file:///m/02.m4a","title":"T2","artist":"A","artworkURL":"file:///a.jpg","duration":2},)"
      R"({"streamURL":"file:///m/05.m4a"}])";
  const std::vector<uint8_t> file = read_file(r.path);
  std::string states[2];
  for (int typed = 0; typed < 2; typed++) {
    ASSERT_TRUE(write_file(r.path, file));
    ctx_ptr c = make_ctx();
    double t = -1;
    pbk_store_report rep{};
    pbk_store* s = typed ? pbk_store_open(c.get(), r.path.c_str(), tracks, 3, &k_each, &rep, &t)
                         : pbk_store_open_json(c.get(), r.path.c_str(), json.c_str(), &k_each, &rep, &t);
    ASSERT_NE(s, nullptr) << pbk_last_error();
    EXPECT_EQ(rep.result, PBK_SESSION_RECONCILED);
    states[typed] = state_text(c.get(), t);
    pbk_store_close(s);
  }
  EXPECT_EQ(states[1], states[0]);
  EXPECT_EQ(states[0], restored_text(r.t.ctx(), r.t.position(), json));
}

// A checkpoint cut short leaves its new file; the open removes it.
TEST(StoreOpen, TheNewFileOfACheckpointCutShortIsRemoved) {
  recorded r;
  ASSERT_TRUE(write_file(r.path + ".tmp", bytes_of("PBKSTORE half a checkpoint")));
  ctx_ptr c = make_ctx();
  double t = -1;
  pbk_store* s = open_path(c.get(), r.path, nullptr, &t);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  EXPECT_FALSE(file_exists(r.path + ".tmp"));
  EXPECT_EQ(state_text(c.get(), t), r.t.expected());
  pbk_store_close(s);
}

// A large session: a snapshot larger than a read, records behind it, and
// reads that return less than they were asked for.
TEST(StoreOpen, ALargeFileReadInShortReads) {
  const std::string library = library_of(6000, "big");
  const std::vector<op> ops{{op_kind::shuffle, 1, 0, 0, 17},
                            {op_kind::load, 1234, 0, 0, 17, library},
                            {op_kind::play_next, 0, 0, 0, 0, track_text(1, true)},
                            {op_kind::move, 0, 4000},
                            {op_kind::remove, 17},
                            {op_kind::note, 0, 0, 61.0}};
  fault_world w;
  twin t;
  {
    store_side s(w.path, k_each);
    ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, library}).rc, 0);
    for (const op& o : ops) {
      s.apply(o);
      t.apply(o);
    }
  }
  ASSERT_GT(w.fs.contents(w.path).size(), 65536u) << "the file fits one read";
  for (size_t limit : {size_t{0}, size_t{65535}, size_t{4096}, size_t{1}}) {
    SCOPED_TRACE(limit);
    w.fs.set_read_limit(limit);
    store_side r(w.path, k_each);
    ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, library}).rc, 0) << pbk_last_error();
    EXPECT_EQ(r.report.torn_bytes, 0u);
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), t.expected(library));
  }
}

// ---- the lock ----

TEST(StoreLock, OneStoreAFileOneStoreAContext) {
  recorded r;
  ctx_ptr a = make_ctx(), b = make_ctx();
  pbk_store* sa = open_path(a.get(), r.path);
  ASSERT_NE(sa, nullptr) << pbk_last_error();
  const std::string b_before = state_text(b.get(), 0);
  EXPECT_EQ(open_path(b.get(), r.path), nullptr);
  EXPECT_STREQ(pbk_last_error(), "store locked");
  EXPECT_EQ(state_text(b.get(), 0), b_before);
  // A context with a store refuses a second one, of this file or another.
  const std::string other = r.dir.path() + "/other.pbkstore";
  EXPECT_EQ(open_path(a.get(), r.path), nullptr);
  EXPECT_STREQ(pbk_last_error(), "store locked");
  EXPECT_EQ(open_path(a.get(), other), nullptr);
  EXPECT_STREQ(pbk_last_error(), "store locked");
  EXPECT_FALSE(file_exists(other));
  // The first store still records.
  ASSERT_GE(pbk_next(a.get()), 0);
  ASSERT_EQ(pbk_store_note_position(sa, 9.0), PBK_OK);
  const std::string want = restored_text(a.get(), 9.0, k_library);
  EXPECT_EQ(pbk_store_close(sa), PBK_OK);
  double t = -1;
  pbk_store* sb = open_path(b.get(), r.path, nullptr, &t);
  ASSERT_NE(sb, nullptr) << pbk_last_error();
  EXPECT_EQ(state_text(b.get(), t), want);
  // pbk_destroy releases the lock as the close does.
  b.reset();
  ctx_ptr c = make_ctx();
  pbk_store* sc = open_path(c.get(), r.path);
  EXPECT_NE(sc, nullptr) << pbk_last_error();
  pbk_store_close(sc);
}

// Another process's store holds the file; its death releases it.
TEST(StoreLock, AnotherProcessHoldsTheFileUntilItDies) {
  recorded r;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    pbk_ctx* c = pbk_create();
    const char ok = open_path(c, r.path) != nullptr ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();  // holds the store until it is killed
  }
  // Whatever the checks find, the child dies with the test.
  struct reaper {
    pid_t pid;
    void now() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = 0;
    }
    ~reaper() { now(); }
  } child{pid};
  // The parent holds no write end: a child that dies reads as EOF.
  close(ready[1]);
  char ok = 0;
  const ssize_t got = read(ready[0], &ok, 1);
  close(ready[0]);
  ASSERT_EQ(got, 1) << "the child died";
  ASSERT_EQ(ok, 'y') << "the child could not open the store";
  ctx_ptr c = make_ctx();
  EXPECT_EQ(open_path(c.get(), r.path), nullptr);
  EXPECT_STREQ(pbk_last_error(), "store locked");
  child.now();
  double t = -1;
  pbk_store* s = open_path(c.get(), r.path, nullptr, &t);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  EXPECT_EQ(state_text(c.get(), t), r.t.expected());
  pbk_store_close(s);
}

// ---- a changed library ----

// States recorded, then the process dies (the power stays on); a store
// opened with another library rebuilds what pbk_restore_session_json
// rebuilds from the twin's session with that library.
TEST(StoreLibrary, AChangedLibraryReconcilesAsTheRestoreDoes) {
  const std::vector<op> follows{{op_kind::load, 3, 0, 0, 1, k_library},
                                {op_kind::next},
                                {op_kind::add, 0, 0, 0, 0, track_text(7, false)},
                                {op_kind::note, 0, 0, 20.0}};
  const std::vector<op> own_order{{op_kind::load, 1, 0, 0, 1, k_library},
                                  {op_kind::play_next, 0, 0, 0, 0, track_text(2, true)},
                                  {op_kind::move, 2, 0},
                                  {op_kind::jump, 3},
                                  {op_kind::note, 0, 0, 31.0},
                                  {op_kind::repeat, PBK_REPEAT_ONE}};
  const std::vector<op> shuffled{{op_kind::shuffle, 1, 0, 0, 3},
                                 {op_kind::load, 4, 0, 0, 11, k_library},
                                 {op_kind::remove, 1},
                                 {op_kind::note, 0, 0, 7.25}};
  const std::vector<op> current_gone{{op_kind::load, 3, 0, 0, 1, k_library},
                                     {op_kind::note, 0, 0, 12.0}};  // 04: not in the new library
  struct library_case {
    const char* name;
    const std::vector<op>* ops;
  };
  // Records the calls, and the process dies: what it wrote stays.
  auto record_and_die = [](fault_world& w, const std::vector<op>& ops, twin* t) {
    store_side s(w.path, k_each);
    ASSERT_EQ(s.apply(k_open).rc, 0);
    for (const op& o : ops) {
      s.apply(o);
      t->apply(o);
    }
    w.fs.crash();
    s.ctx.reset();
    s.store = nullptr;
  };
  for (const library_case& lc : {library_case{"a play order that follows the library", &follows},
                                 library_case{"a play order of its own", &own_order},
                                 library_case{"a shuffled play order", &shuffled},
                                 library_case{"the current track gone", &current_gone}}) {
    for (const char* library : {k_library_changed, k_library}) {
      SCOPED_TRACE(std::string(lc.name) + (library == k_library ? ", the same library" : ""));
      fault_world w;
      twin t;
      record_and_die(w, *lc.ops, &t);
      store_side r(w.path, k_each);
      ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, library}).rc, 0) << pbk_last_error();
      EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), t.expected(library));
      // The restore of the twin's session reports the same.
      ctx_ptr c = make_ctx();
      ASSERT_GE(pbk_restore_session_json(c.get(), t.session().c_str(), library, nullptr), 0);
      pbk_session_report want;
      ASSERT_EQ(pbk_last_session_report(c.get(), &want), PBK_OK);
      EXPECT_EQ(r.report.result, library == k_library ? PBK_SESSION_EXACT : PBK_SESSION_RECONCILED);
      EXPECT_EQ(r.report.session.result, want.result);
      EXPECT_EQ(r.report.session.dropped, want.dropped);
      EXPECT_EQ(r.report.session.added, want.added);
      EXPECT_EQ(r.report.session.current_kept, want.current_kept);
      // What the open rebuilt is what the store holds from now on: opened
      // again with the same library it is exact.
      r.apply(op{op_kind::next});
      r.apply(op{op_kind::note, 0, 0, 3.0});
      const std::string want_after = restored_text(r.ctx.get(), 3.0, library);
      r.apply(op{op_kind::close});
      store_side again(w.path, k_each);
      ASSERT_EQ(again.apply(op{op_kind::open, 0, 0, 0, 0, library}).rc, 0);
      EXPECT_EQ(again.report.result, PBK_SESSION_EXACT);
      EXPECT_EQ(state_text(again.ctx.get(), again.resume_time), want_after);
    }
  }
}

// ---- closing ----

// pbk_destroy closes the store it holds: every record in the file, the
// file synced (but with PBK_STORE_SYNC_NONE), every descriptor closed, the
// lock released; ASan sees that nothing leaks.
TEST(StoreClose, PbkDestroyClosesTheStore) {
  for (int32_t mode : {PBK_STORE_SYNC_NONE, PBK_STORE_SYNC_INTERVAL}) {
    SCOPED_TRACE(mode);
    const pbk_store_options opt{mode, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
    fault_world w;
    twin t;
    {
      store_side s(w.path, opt);
      ASSERT_EQ(s.apply(k_open).rc, 0);
      for (const op& o : some_calls()) {
        s.apply(o);
        t.apply(o);
      }
      const long syncs = w.fs.calls(fault_fs::k_fdatasync);
      s.ctx.reset();
      s.store = nullptr;
      EXPECT_EQ(w.fs.calls(fault_fs::k_fdatasync) - syncs, mode == PBK_STORE_SYNC_NONE ? 0 : 1);
    }
    EXPECT_EQ(w.fs.open_fds(), 0u);
    EXPECT_EQ(w.fs.durable(w.path), mode != PBK_STORE_SYNC_NONE);
    store_side r(w.path, opt);
    ASSERT_EQ(r.apply(k_open).rc, 0) << "still locked? " << pbk_last_error();
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), t.expected());
  }
  // The same on the real file system.
  recorded r;
  pbk_ctx* c = pbk_create();
  ASSERT_NE(open_path(c, r.path), nullptr);
  ASSERT_EQ(pbk_next(c), PBK_OUTCOME_MOVED);
  const std::string want = restored_text(c, 0, k_library);
  pbk_destroy(c);
  ctx_ptr d = make_ctx();
  double t = -1;
  pbk_store* s = open_path(d.get(), r.path, nullptr, &t);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  EXPECT_EQ(state_text(d.get(), t), want);
  pbk_store_close(s);
}

// ---- what the modes promise ----

// Positions noted 100 ms apart: with PBK_STORE_SYNC_EACH every one is on
// the disk when its call returns; with PBK_STORE_SYNC_INTERVAL the first
// one written an interval after the last sync is synced and those before
// it are not; PBK_STORE_SYNC_NONE never syncs, at the close neither.
TEST(StoreSync, EachModeSyncsWhenItSays) {
  for (int32_t mode : {PBK_STORE_SYNC_EACH, PBK_STORE_SYNC_INTERVAL, PBK_STORE_SYNC_NONE}) {
    SCOPED_TRACE(mode);
    fault_world w;
    const pbk_store_options opt{mode, 500, PBK_STORE_CHECKPOINT_MANUAL, 0};
    store_side s(w.path, opt);
    w.fs.set_now(10000);
    ASSERT_EQ(s.apply(k_open).rc, 0);
    for (int i = 1; i <= 12; i++) {
      w.fs.advance(100);
      ASSERT_EQ(s.apply(op{op_kind::note, 0, 0, 1.0 * i}).rc, PBK_OK);
      // The interval's first record syncs: every fifth one.
      const bool due = mode == PBK_STORE_SYNC_EACH || (mode == PBK_STORE_SYNC_INTERVAL && i % 5 == 0);
      EXPECT_EQ(w.fs.synced_at(w.path) == w.fs.sys_now_ms(), due)
          << "after the position noted at +" << 100 * i << " ms";
    }
    const long syncs = w.fs.calls(fault_fs::k_fdatasync);
    EXPECT_EQ(s.apply(op{op_kind::sync}).rc, PBK_OK) << "pbk_store_sync syncs in every mode";
    EXPECT_EQ(w.fs.synced_at(w.path), w.fs.sys_now_ms());
    EXPECT_EQ(w.fs.calls(fault_fs::k_fdatasync), syncs + 1);
    ASSERT_EQ(s.apply(op{op_kind::note, 0, 0, 99.0}).rc, PBK_OK);
    s.apply(op{op_kind::close});
    EXPECT_EQ(w.fs.durable(w.path), mode != PBK_STORE_SYNC_NONE) << "the close syncs but with none";
  }
}

// The automatic checkpoint keeps the log within its share; the manual
// mode lets it grow until pbk_store_checkpoint.
TEST(StoreCheckpoint, TheLogIsCompactedAsItsModeSays) {
  for (int32_t mode : {PBK_STORE_CHECKPOINT_AUTO, PBK_STORE_CHECKPOINT_MANUAL}) {
    SCOPED_TRACE(mode);
    fault_world w;
    const uint32_t min_bytes = 1024;
    store_side s(w.path, pbk_store_options{PBK_STORE_SYNC_NONE, 0, mode, min_bytes});
    ASSERT_EQ(s.apply(k_open).rc, 0);
    s.apply(op{op_kind::load, 0, 0, 0, 0, k_library});
    uint64_t most = 0;
    for (int i = 0; i < 400; i++) {
      s.apply(op{op_kind::note, 0, 0, 0.5 * i});
      const pbk_store_figures f = s.figures();
      EXPECT_EQ(f.file_bytes, w.fs.contents(w.path).size());
      most = std::max<uint64_t>(most, f.log_bytes);
    }
    const pbk_store_figures f = s.figures();
    if (mode == PBK_STORE_CHECKPOINT_AUTO) {
      EXPECT_LE(most, min_bytes + 32) << "the log outgrew its share";
    } else {
      EXPECT_EQ(f.log_records, 401u);  // the load's snapshot and the positions
      ASSERT_EQ(s.apply(op{op_kind::checkpoint, 0, 0, 3.0}).rc, PBK_OK);
      EXPECT_EQ(s.figures().log_bytes, 0u);
      EXPECT_LT(s.figures().file_bytes, f.file_bytes);
    }
    const std::string want = restored_text(s.ctx.get(), mode == PBK_STORE_CHECKPOINT_AUTO ? 199.5 : 3.0, k_library);
    s.apply(op{op_kind::close});
    store_side r(w.path, k_each);
    ASSERT_EQ(r.apply(k_open).rc, 0);
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), want);
  }
}

}  // namespace

// ---- the replay of a long log ----

// A long log of edits all over the play order: play-next adds of own
// tracks, adds at the end, removals and moves near the current entry and
// far from it, blocks moved, runs removed and inserted, and jumps between
// them, so that the replay's edits land
// before, at and behind the place of the one before. Each reopen rebuilds
// what the calls left, entry for entry.
TEST(StoreReplay, EditsAnywhereInALongLogReopenToTheirState) {
  const std::string library = library_of(300, "log");
  const pbk_store_options manual{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
  const op open{op_kind::open, 0, 0, 0, 0, library};
  fault_world w;
  twin t;
  std::mt19937_64 rng(23);
  auto up_to = [&](int n) { return n > 0 ? static_cast<int>(rng() % static_cast<uint64_t>(n)) : 0; };
  int made = 0;
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    store_side s(w.path, manual);
    ASSERT_EQ(s.apply(open).rc, 0) << pbk_last_error();
    if (round > 0) {
      ASSERT_EQ(state_text(s.ctx.get(), s.resume_time), t.expected(library));
    }
    auto run = [&](const op& o) {
      s.apply(o);
      t.apply(o);
    };
    if (round == 0) run(op{op_kind::load, 150, 0, 0, 3, library});
    for (int i = 0; i < 400; i++) {
      const int count = pbk_queue_count(t.ctx());
      const int ahead = count - pbk_current_index(t.ctx()) - 1;
      switch (rng() % 11) {
        case 0: made++; run(op{op_kind::play_next, 0, 0, 0, 0, track_text(made, made % 2 == 0)}); break;
        case 1: made++; run(op{op_kind::add, 0, 0, 0, 0, track_text(made, false)}); break;
        case 2: run(op{op_kind::remove, up_to(ahead < 4 ? ahead : 4)}); break;
        case 3: run(op{op_kind::remove, up_to(ahead)}); break;
        case 4: run(op{op_kind::move, up_to(ahead), up_to(ahead)}); break;
        case 5: run(op{op_kind::move, up_to(ahead < 3 ? ahead : 3), up_to(ahead)}); break;
        case 6: run(op{op_kind::jump, up_to(count)}); break;
        case 7: run(op{op_kind::note, 0, 0, 1.0 + i}); break;
        // The range calls, on both contexts alike: a block moved, a run of
        // the up-next removed, and more own tracks at once than a change
        // keeps in place.
        case 8: {
          const int n = 2 + up_to(5);
          if (count < n) break;
          const int from = up_to(count - n + 1), to = up_to(count - n + 1);
          ASSERT_EQ(pbk_move_range(s.ctx.get(), from, n, to), PBK_OK);
          ASSERT_EQ(pbk_move_range(t.ctx(), from, n, to), PBK_OK);
          break;
        }
        case 9: {
          const int n = 1 + up_to(4);
          if (ahead < n) break;
          const int from = pbk_current_index(t.ctx()) + 1 + up_to(ahead - n + 1);
          ASSERT_EQ(pbk_remove_range(s.ctx.get(), from, n), PBK_OK);
          ASSERT_EQ(pbk_remove_range(t.ctx(), from, n), PBK_OK);
          break;
        }
        default: {
          std::string tracks = "[";
          for (int k = 0; k < 6; k++) tracks += (k > 0 ? "," : "") + track_text(++made, k % 2 == 0);
          tracks += "]";
          const int at = up_to(count + 1);
          const int rc = pbk_insert_tracks_json(s.ctx.get(), at, tracks.c_str());
          ASSERT_GE(rc, 0) << pbk_last_error();
          ASSERT_EQ(pbk_insert_tracks_json(t.ctx(), at, tracks.c_str()), rc);
          break;
        }
      }
    }
    EXPECT_GT(s.figures().log_records, 300u) << "the edits went into a checkpoint";
  }
  store_side r(w.path, manual);
  ASSERT_EQ(r.apply(open).rc, 0) << pbk_last_error();
  EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), t.expected(library));
}
