// The store in a world that does not play along, on the real file system
// where the fault is one: options it does not define, paths that name a
// link, a FIFO, a device or a folder, a folder it cannot write, a forked
// child with the parent's store, a file deleted, moved, replaced or cut
// under the open store, a full disk, and the track that starts again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "store/store_io.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;
using pbk_test::ctx_ptr;
using pbk_test::make_ctx;

namespace {

const pbk_store_options k_each{PBK_STORE_SYNC_EACH, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};

pbk_store* open_at(pbk_ctx* c, const std::string& path, const pbk_store_options* opt = &k_each,
                   double* t = nullptr) {
  return pbk_store_open_json(c, path.c_str(), k_library, opt, nullptr, t);
}

// A store at path with a load, a skip and a position recorded; the state a
// later open must give.
std::string record_some(const std::string& path) {
  ctx_ptr c = make_ctx();
  pbk_store* s = open_at(c.get(), path);
  EXPECT_NE(s, nullptr) << pbk_last_error();
  if (s == nullptr) return "";
  EXPECT_GE(pbk_set_tracks_json(c.get(), k_library, 2, 0), 0);
  EXPECT_EQ(pbk_next(c.get()), PBK_OUTCOME_MOVED);
  EXPECT_EQ(pbk_store_note_position(s, 17.5), PBK_OK);
  const std::string want = restored_text(c.get(), 17.5, k_library);
  EXPECT_EQ(pbk_store_close(s), PBK_OK);
  return want;
}

std::string reopened_state(const std::string& path) {
  ctx_ptr c = make_ctx();
  double t = -1;
  pbk_store* s = open_at(c.get(), path, &k_each, &t);
  if (s == nullptr) return std::string("the open failed: ") + pbk_last_error();
  const std::string got = state_text(c.get(), t);
  pbk_store_close(s);
  return got;
}

// ---- options ----

TEST(StoreOptions, UndefinedValuesAreRefused) {
  temp_dir dir;
  const std::string path = dir.path() + "/q.pbkstore";
  const struct {
    int32_t sync_mode;
    int32_t checkpoint_mode;
  } bad[] = {{3, 0}, {7, 0}, {-1, 0}, {0, 2}, {0, 9}, {0, -1}, {INT32_MIN, INT32_MAX}};
  ctx_ptr c = make_ctx();
  ASSERT_GE(pbk_set_tracks_json(c.get(), k_library_small, 1, 0), 0);
  const std::string before = state_text(c.get(), 0);
  for (const auto& b : bad) {
    SCOPED_TRACE(std::to_string(b.sync_mode) + ", " + std::to_string(b.checkpoint_mode));
    const pbk_store_options opt{b.sync_mode, 0, b.checkpoint_mode, 0};
    EXPECT_EQ(open_at(c.get(), path, &opt), nullptr);
    EXPECT_STREQ(pbk_last_error(), "invalid store options");
    EXPECT_FALSE(file_exists(path)) << "a refused open made the file";
    EXPECT_EQ(state_text(c.get(), 0), before);
  }
  // The largest defined values open.
  const pbk_store_options top{PBK_STORE_SYNC_EACH, 1, PBK_STORE_CHECKPOINT_MANUAL, 1};
  pbk_store* s = open_at(c.get(), path, &top);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  EXPECT_EQ(pbk_store_close(s), PBK_OK);
}

// ---- paths ----

// Anything but a regular file is refused, unread and untouched; a FIFO
// does not hang the open (an alarm kills a test that hangs).
TEST(StorePaths, AnythingButARegularFileIsRefusedUnread) {
  temp_dir dir;
  const std::string fifo = dir.path() + "/fifo", folder = dir.path() + "/folder";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string link_to_fifo = dir.path() + "/to-fifo";
  ASSERT_EQ(symlink(fifo.c_str(), link_to_fifo.c_str()), 0);
  struct path_case {
    const char* name;
    std::string path;
  };
  const path_case cases[] = {{"a FIFO", fifo},
                             {"a link to a FIFO", link_to_fifo},
                             {"a character device", "/dev/null"},
                             {"a folder", folder}};
  for (const path_case& pc : cases) {
    SCOPED_TRACE(pc.name);
    struct stat before;
    ASSERT_EQ(stat(pc.path.c_str(), &before), 0);
    ctx_ptr c = make_ctx();
    alarm(20);
    EXPECT_EQ(open_at(c.get(), pc.path), nullptr);
    alarm(0);
    EXPECT_STREQ(pbk_last_error(), "store unreadable");
    struct stat after;
    ASSERT_EQ(stat(pc.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(file_exists(pc.path + ".tmp"));
  }
  unlink(link_to_fifo.c_str());
  unlink(fifo.c_str());
  rmdir(folder.c_str());
}

bool is_link_to(const std::string& link, const std::string& target) {
  struct stat st;
  if (lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  char buf[4096];
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  return n > 0 && std::string(buf, static_cast<size_t>(n)) == target;
}

// A link is resolved once at the open: the store works on the target, in
// its folder, through checkpoints of both kinds, and the link stays.
TEST(StorePaths, ALinkStaysALinkAndTheTargetHoldsTheState) {
  temp_dir links, files;
  const std::string target = files.path() + "/q.pbkstore";
  const std::string chain = links.path() + "/chain";
  struct link_case {
    const char* name;
    std::string link;
    std::string points_to;  // what the link holds
  };
  const link_case cases[] = {
      {"an absolute link", links.path() + "/abs", target},
      {"a relative link", files.path() + "/rel", "q.pbkstore"},
      {"a chain of two links", links.path() + "/outer", chain},
  };
  ASSERT_EQ(symlink(target.c_str(), chain.c_str()), 0);
  for (bool exists : {false, true}) {
    for (const link_case& lc : cases) {
      SCOPED_TRACE(std::string(lc.name) + (exists ? ", to a store" : ", dangling"));
      unlink(target.c_str());
      if (exists) record_some(target);
      ASSERT_EQ(symlink(lc.points_to.c_str(), lc.link.c_str()), 0);
      ctx_ptr c = make_ctx();
      pbk_store* s = open_at(c.get(), lc.link);
      ASSERT_NE(s, nullptr) << pbk_last_error();
      ASSERT_GE(pbk_set_tracks_json(c.get(), k_library, 4, 0), 0);
      // The first checkpoint renames; with the names' exchange the second
      // writes over the file the first replaced.
      ASSERT_EQ(pbk_store_checkpoint(s, 3.0), PBK_OK);
      ASSERT_EQ(pbk_next(c.get()), PBK_OUTCOME_MOVED);
      ASSERT_EQ(pbk_store_checkpoint(s, 4.0), PBK_OK);
      ASSERT_EQ(pbk_store_note_position(s, 5.0), PBK_OK);
      const std::string want = restored_text(c.get(), 5.0, k_library);
      EXPECT_TRUE(is_link_to(lc.link, lc.points_to)) << "a checkpoint replaced the link";
      EXPECT_FALSE(file_exists(links.path() + "/abs.tmp"));
      EXPECT_FALSE(file_exists(links.path() + "/outer.tmp"));
      EXPECT_EQ(pbk_store_close(s), PBK_OK);
      EXPECT_TRUE(is_link_to(lc.link, lc.points_to)) << "the close removed the link";
      EXPECT_EQ(reopened_state(target), want);
      EXPECT_EQ(reopened_state(lc.link), want);
      EXPECT_FALSE(file_exists(target + ".tmp"));
      unlink(lc.link.c_str());
    }
  }
  unlink(chain.c_str());
}

// A store whose checkpoints could never make their new file is refused at
// the open, with the system's reason, rather than growing for ever.
TEST(StorePaths, AStoreThatCouldNeverCompactIsRefused) {
  temp_dir dir;
  // A 253-byte name: ".tmp" takes it past the 255 bytes a name may have.
  const std::string long_name = dir.path() + "/" + std::string(253, 'q');
  {
    ctx_ptr c = make_ctx();
    EXPECT_EQ(open_at(c.get(), long_name), nullptr);
    EXPECT_EQ(std::string(pbk_last_error()), std::string("io error: ") + std::strerror(ENAMETOOLONG));
  }
  // A writable file in a folder the process cannot write. Root writes
  // every folder, so the open runs in a child that has given root up.
  const std::string folder = dir.path() + "/locked", path = folder + "/q.pbkstore";
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);  // the child passes through
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string want = record_some(path);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipe_fds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    pbk_ctx* c = pbk_create();
    const std::string message =
        open_at(c, path) == nullptr ? pbk_last_error() : std::string("the open succeeded");
    const ssize_t n = write(pipe_fds[1], message.data(), message.size());
    _exit(n == static_cast<ssize_t>(message.size()) ? 0 : 2);
  }
  close(pipe_fds[1]);
  char buf[256];
  ssize_t n = read(pipe_fds[0], buf, sizeof buf);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
            std::string("io error: ") + std::strerror(EACCES));
  EXPECT_EQ(reopened_state(path), want) << "the refused open changed the file";
  unlink(path.c_str());
  rmdir(folder.c_str());
}

// ---- forks ----

// A forked child's copy of the store records nothing, and its close and
// pbk_destroy release no lock and remove no file of the parent's.
TEST(StoreFork, AForkedChildLeavesTheParentsStoreAlone) {
  temp_dir dir;
  const std::string path = dir.path() + "/q.pbkstore";
  ctx_ptr c = make_ctx();
  pbk_store* s = open_at(c.get(), path);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  ASSERT_GE(pbk_set_tracks_json(c.get(), k_library, 1, 0), 0);
  // Two checkpoints: with the names' exchange the replaced file stays
  // beside the store as its next new file.
  ASSERT_EQ(pbk_store_checkpoint(s, 1.0), PBK_OK);
  ASSERT_EQ(pbk_store_checkpoint(s, 2.0), PBK_OK);
  const bool spare = file_exists(path + ".tmp");
  const std::vector<uint8_t> file = read_file(path);
  pbk_store_figures before;
  ASSERT_EQ(pbk_store_stats(s, &before), PBK_OK);
  for (bool by_destroy : {false, true}) {
    SCOPED_TRACE(by_destroy ? "pbk_destroy in the child" : "pbk_store_close in the child");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Exit codes: 0 all well, else the first check that failed.
      int code = 0;
      if (pbk_next(c.get()) != PBK_OUTCOME_MOVED) code = 10;
      if (code == 0 && pbk_store_note_position(s, 30.0) != PBK_REJECTED) code = 11;
      if (code == 0 && pbk_store_checkpoint(s, 30.0) != PBK_REJECTED) code = 12;
      if (code == 0 && pbk_store_sync(s) != PBK_REJECTED) code = 13;
      if (code == 0 && by_destroy) {
        pbk_destroy(c.release());
      } else if (code == 0 && pbk_store_close(s) != PBK_OK) {
        code = 14;
      }
      pbk_ctx* other = pbk_create();
      if (code == 0 && open_at(other, path) != nullptr) code = 15;  // the parent's lock holds
      if (code == 0 && std::strcmp(pbk_last_error(), "store locked") != 0) code = 16;
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed (see the code)";
    EXPECT_EQ(read_file(path), file) << "the child wrote the parent's file";
    EXPECT_EQ(file_exists(path + ".tmp"), spare) << "the child removed the parent's file";
    ctx_ptr other = make_ctx();
    EXPECT_EQ(open_at(other.get(), path), nullptr) << "the child released the lock";
    EXPECT_STREQ(pbk_last_error(), "store locked");
  }
  // The parent's store goes on as if nothing had happened.
  pbk_store_figures after;
  ASSERT_EQ(pbk_store_stats(s, &after), PBK_OK);
  EXPECT_EQ(after.records_written, before.records_written);
  ASSERT_EQ(pbk_next(c.get()), PBK_OUTCOME_MOVED);
  ASSERT_EQ(pbk_store_note_position(s, 8.0), PBK_OK);
  const std::string want = restored_text(c.get(), 8.0, k_library);
  ASSERT_EQ(pbk_store_close(s), PBK_OK);
  EXPECT_FALSE(file_exists(path + ".tmp"));
  EXPECT_EQ(reopened_state(path), want);
}

// ---- the track that starts again ----

// PBK_OUTCOME_REPLAY puts the track back at its start: the store records
// the position 0, as it does for a change of the current entry.
TEST(StorePosition, ATrackThatStartsAgainResumesAtZero) {
  const struct {
    const char* name;
    int repeat;
    bool by_previous;
  } cases[] = {{"previous past 3 s", PBK_REPEAT_OFF, true},
               {"a track's end under repeat one", PBK_REPEAT_ONE, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fault_world w;
    store_side s(w.path, k_each);
    ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
    s.apply(op{op_kind::load, 3, 0, 0, 0, k_library});
    s.apply(op{op_kind::repeat, k.repeat});
    s.apply(op{op_kind::note, 0, 0, 40.0});
    const int rc = k.by_previous ? pbk_previous(s.ctx.get(), 40.0) : pbk_on_track_ended(s.ctx.get());
    ASSERT_EQ(rc, PBK_OUTCOME_REPLAY);
    const std::string want = restored_text(s.ctx.get(), 0.0, k_library);
    s.apply(op{op_kind::close});
    store_side r(w.path, k_each);
    ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
    EXPECT_EQ(r.resume_time, 0.0);
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), want);
  }
}

// ---- the name exchange on Android ----

long g_exchanges = 0;
const store_io* g_counted = nullptr;

int counted_exchange(const char* a, const char* b) {
  g_exchanges++;
  return g_counted->rename_exchange(a, b);
}

// Below API 30 the system's table has no name exchange: a checkpoint takes
// the plain rename and never makes the call; from 30 on, and off Android,
// it does where the system has it.
TEST(StoreAndroid, BelowApi30ACheckpointMakesNoExchange) {
  const bool system_has_it = store_io_system(0)->rename_exchange != nullptr;
  for (int api : {21, 29, 30, 34}) {
    SCOPED_TRACE("API " + std::to_string(api));
    const store_io* sys = store_io_system(api);
    store_io table = *sys;
    g_counted = sys;
    g_exchanges = 0;
    if (table.rename_exchange != nullptr) table.rename_exchange = counted_exchange;
    store_io_set(&table);
    temp_dir dir;
    const std::string path = dir.path() + "/q.pbkstore";
    {
      ctx_ptr c = make_ctx();
      pbk_store* s = open_at(c.get(), path);
      ASSERT_NE(s, nullptr) << pbk_last_error();
      ASSERT_GE(pbk_set_tracks_json(c.get(), k_library, 0, 0), 0);
      for (double t : {1.0, 2.0, 3.0}) EXPECT_EQ(pbk_store_checkpoint(s, t), PBK_OK);
      EXPECT_EQ(file_exists(path + ".tmp"), api >= 30 && system_has_it);
      EXPECT_EQ(pbk_store_close(s), PBK_OK);
    }
    store_io_set(nullptr);
    EXPECT_EQ(g_exchanges, api >= 30 && system_has_it ? 3 : 0);
    EXPECT_FALSE(file_exists(path + ".tmp"));
  }
}

// ---- the file changed underneath ----

// The system's calls with a clock the test moves.
uint64_t g_clock_ms = 1000000;
store_io clocked_system() {
  store_io t = *store_io_system(0);
  t.now_ms = [] { return g_clock_ms; };
  return t;
}

enum class change { deleted, renamed_away, replaced, cut_short };

// What happens to the store's file under the open store: what a cleaner,
// a clearing of the app's data or a backup's restore does.
void change_file(const std::string& path, change c) {
  switch (c) {
    case change::deleted: ASSERT_EQ(unlink(path.c_str()), 0); break;
    case change::renamed_away: ASSERT_EQ(rename(path.c_str(), (path + ".old").c_str()), 0); break;
    case change::replaced:
      ASSERT_TRUE(write_file(path + ".restored", std::vector<uint8_t>(300, 'r')));
      ASSERT_EQ(rename((path + ".restored").c_str(), path.c_str()), 0);
      break;
    case change::cut_short: ASSERT_EQ(truncate(path.c_str(), 40), 0); break;
  }
}

// After the change, the store notices it when its mode checks (the next
// record in "each", the first record an interval on in "interval", the
// host's sync in "none"), writes its whole state anew, counts it, and a
// kill then loses nothing.
TEST(StoreMoved, TheStateIsWrittenAnewAndAKillLosesNothing) {
  const struct {
    const char* name;
    change c;
  } changes[] = {{"deleted", change::deleted},
                 {"renamed away", change::renamed_away},
                 {"replaced", change::replaced},
                 {"cut short", change::cut_short}};
  const int32_t modes[] = {PBK_STORE_SYNC_EACH, PBK_STORE_SYNC_INTERVAL, PBK_STORE_SYNC_NONE};
  const store_io table = clocked_system();
  for (const auto& ch : changes) {
    for (int32_t mode : modes) {
      SCOPED_TRACE(std::string(ch.name) + ", sync mode " + std::to_string(mode));
      temp_dir dir;
      const std::string path = dir.path() + "/q.pbkstore";
      // The state the store must hold: a load, a skip and positions.
      ctx_ptr twin = make_ctx();
      ASSERT_GE(pbk_set_tracks_json(twin.get(), k_library, 1, 0), 0);
      ASSERT_EQ(pbk_next(twin.get()), PBK_OUTCOME_MOVED);
      ASSERT_EQ(pbk_next(twin.get()), PBK_OUTCOME_MOVED);
      const std::string want = restored_text(twin.get(), 21.0, k_library);
      int report[2];
      ASSERT_EQ(pipe(report), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(report[0]);
        store_io_set(&table);
        const pbk_store_options opt{mode, 500, PBK_STORE_CHECKPOINT_MANUAL, 0};
        pbk_ctx* c = pbk_create();
        pbk_store* s = open_at(c, path, &opt);
        if (s == nullptr) _exit(2);
        pbk_set_tracks_json(c, k_library, 1, 0);
        pbk_next(c);
        pbk_store_note_position(s, 4.0);
        g_clock_ms += 1000;
        pbk_store_note_position(s, 5.0);  // synced in every mode but none
        change_file(path, ch.c);
        pbk_next(c);
        g_clock_ms += 1000;  // an interval on
        pbk_store_note_position(s, 21.0);
        if (mode == PBK_STORE_SYNC_NONE) pbk_store_sync(s);
        pbk_store_figures f{};
        pbk_store_health h{};
        pbk_store_stats(s, &f);
        pbk_store_health_of(s, &h);
        const uint64_t out[3] = {h.rewrites, static_cast<uint64_t>(f.failed), h.checkpoints};
        if (write(report[1], out, sizeof out) != sizeof out) _exit(3);
        raise(SIGKILL);  // no close: the kill the rewrite must survive
        _exit(4);
      }
      close(report[1]);
      uint64_t got[3] = {9, 9, 9};
      const ssize_t n = read(report[0], got, sizeof got);
      close(report[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_EQ(n, static_cast<ssize_t>(sizeof got)) << "the child failed: " << status;
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(got[0], 1u) << "rewrites";
      EXPECT_EQ(got[1], 0u) << "failed";
      EXPECT_EQ(got[2], 1u) << "checkpoints";
      EXPECT_EQ(reopened_state(path), want);
    }
  }
}

// A path that now names another open store's file is not renamed over:
// the store fails, and its figures say why.
TEST(StoreMoved, AnotherStoresFileIsLeftAlone) {
  temp_dir dir;
  const std::string path = dir.path() + "/q.pbkstore";
  ctx_ptr a = make_ctx(), b = make_ctx();
  pbk_store* sa = open_at(a.get(), path);
  ASSERT_NE(sa, nullptr) << pbk_last_error();
  ASSERT_EQ(rename(path.c_str(), (path + ".old").c_str()), 0);
  pbk_store* sb = open_at(b.get(), path);
  ASSERT_NE(sb, nullptr) << pbk_last_error();
  ASSERT_GE(pbk_set_tracks_json(b.get(), k_library_small, 0, 0), 0);
  const std::vector<uint8_t> bs = read_file(path);
  ASSERT_GE(pbk_set_tracks_json(a.get(), k_library, 0, 0), 0);  // "each": checked at once
  pbk_store_figures f;
  pbk_store_health h;
  ASSERT_EQ(pbk_store_stats(sa, &f), PBK_OK);
  ASSERT_EQ(pbk_store_health_of(sa, &h), PBK_OK);
  EXPECT_EQ(f.failed, 1);
  EXPECT_EQ(h.failure, PBK_STORE_FAILURE_MOVED);
  EXPECT_EQ(f.last_errno, EWOULDBLOCK);
  EXPECT_EQ(h.rewrites, 0u);
  EXPECT_EQ(read_file(path), bs) << "the other store's file changed";
  EXPECT_EQ(pbk_store_note_position(sa, 3.0), PBK_REJECTED);
  EXPECT_EQ(pbk_store_close(sa), PBK_REJECTED) << "the close could not make it whole";
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(read_file(path), bs);
  EXPECT_EQ(pbk_store_close(sb), PBK_OK);
}

// The checks cost a record no system call in "none" and "interval" (they
// ride on the interval's sync), and two in "each".
TEST(StoreMoved, TheChecksCostARecordNoCallButInEach) {
  for (int32_t mode : {PBK_STORE_SYNC_NONE, PBK_STORE_SYNC_INTERVAL, PBK_STORE_SYNC_EACH}) {
    SCOPED_TRACE(mode);
    fault_world w;
    store_side s(w.path, pbk_store_options{mode, 60000, PBK_STORE_CHECKPOINT_MANUAL, 0});
    ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
    s.apply(op{op_kind::note, 0, 0, 1.0});  // the interval's first record syncs
    const long before = w.fs.calls(fault_fs::k_stat);
    for (int i = 0; i < 50; i++) ASSERT_EQ(s.apply(op{op_kind::note, 0, 0, 2.0 + i}).rc, PBK_OK);
    EXPECT_EQ(w.fs.calls(fault_fs::k_stat) - before, mode == PBK_STORE_SYNC_EACH ? 100 : 0);
    w.fs.advance(60000);
    s.apply(op{op_kind::note, 0, 0, 99.0});
    EXPECT_EQ(w.fs.calls(fault_fs::k_stat) - before,
              mode == PBK_STORE_SYNC_EACH ? 102 : mode == PBK_STORE_SYNC_INTERVAL ? 2 : 0)
        << "the interval's sync checks";
    const long synced = w.fs.calls(fault_fs::k_stat);
    s.apply(op{op_kind::sync});
    EXPECT_EQ(w.fs.calls(fault_fs::k_stat) - synced, 2) << "pbk_store_sync checks";
  }
}

// ---- failure told ----

// The close of a failed store tries a checkpoint: with the disk still
// full it answers PBK_REJECTED with the system's errno, and the file holds
// what it held at the failure; with room again it makes the store whole.
TEST(StoreFailure, TheCloseOfAFailedStoreMakesItWholeOrSaysSo) {
  for (bool room_again : {false, true}) {
    SCOPED_TRACE(room_again ? "room again at the close" : "the disk still full");
    fault_world w;
    twin t;
    std::string at_failure;
    {
      store_side s(w.path, k_each);
      ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
      for (const op& o : {op{op_kind::load, 2, 0, 0, 0, k_library}, op{op_kind::note, 0, 0, 8.0}}) {
        s.apply(o);
        t.apply(o);
      }
      at_failure = t.expected();
      w.fs.set_fault(fault_fs::fault{fault_fs::k_write, 1, ENOSPC, false, true});
      for (const op& o : {op{op_kind::next}, op{op_kind::note, 0, 0, 9.0}}) {
        s.apply(o);
        t.apply(o);
      }
      ASSERT_EQ(s.figures().failed, 1);
      pbk_store_health h;
      ASSERT_EQ(pbk_store_health_of(s.store, &h), PBK_OK);
      EXPECT_EQ(h.failure, PBK_STORE_FAILURE_WRITE);
      if (room_again) w.fs.clear_fault();
      errno = 0;
      EXPECT_EQ(pbk_store_close(s.store), room_again ? PBK_OK : PBK_REJECTED);
      if (!room_again) {
        EXPECT_EQ(errno, ENOSPC);
      }
      s.store = nullptr;
      EXPECT_EQ(w.fs.open_fds(), 0u);
    }
    w.fs.clear_fault();
    store_side r(w.path, k_each);
    ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), room_again ? t.expected() : at_failure);
    EXPECT_FALSE(w.fs.exists(w.path + ".tmp"));
  }
}

// An automatic checkpoint that fails is marked in the figures and tried
// again as the log grows; the store goes on recording meanwhile.
TEST(StoreFailure, AFailedAutomaticCheckpointIsMarkedAndTriedAgain) {
  fault_world w;
  store_side s(w.path, pbk_store_options{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_AUTO, 256});
  ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
  s.apply(op{op_kind::load, 0, 0, 0, 0, k_library});
  w.fs.set_fault(fault_fs::fault{fault_fs::k_rename, 1, EIO, false, true});
  pbk_store_health h{};
  int i = 0;
  for (; i < 400 && h.checkpoints_failed < 2; i++) {
    ASSERT_EQ(s.apply(op{op_kind::note, 0, 0, 1.0 + i}).rc, PBK_OK) << "the store stopped recording";
    ASSERT_EQ(pbk_store_health_of(s.store, &h), PBK_OK);
  }
  EXPECT_EQ(h.checkpoints_failed, 2u) << "not tried again";
  EXPECT_EQ(h.checkpoint_overdue, 1);
  EXPECT_EQ(s.figures().failed, 0);
  EXPECT_EQ(s.figures().last_errno, EIO);
  w.fs.clear_fault();
  for (int j = 0; j < 400 && h.checkpoint_overdue != 0; j++, i++) {
    s.apply(op{op_kind::note, 0, 0, 1.0 + i});
    ASSERT_EQ(pbk_store_health_of(s.store, &h), PBK_OK);
  }
  EXPECT_EQ(h.checkpoint_overdue, 0) << "no checkpoint came once it could";
  EXPECT_GE(h.checkpoints, 1u);
  EXPECT_FALSE(w.fs.exists(w.path + ".tmp"));
}

// A real full disk: a small tmpfs, filled by another file. The store fails
// with ENOSPC; once the other file goes, the close makes it whole.
TEST(StoreFailure, ARealFullDiskAndTheCloseOnceThereIsRoom) {
  temp_dir dir;
  const std::string mnt = dir.path() + "/small";
  ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
  if (mount("pbk-store-test", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) {
    const int err = errno;
    rmdir(mnt.c_str());
    GTEST_SKIP() << "no tmpfs to fill (mount: " << std::strerror(err) << ")";
  }
  struct unmount {
    std::string at;
    ~unmount() {
      umount2(at.c_str(), MNT_DETACH);
      rmdir(at.c_str());
    }
  } guard{mnt};
  const std::string path = mnt + "/q.pbkstore", filler = mnt + "/filler";
  ctx_ptr c = make_ctx();
  pbk_store* s = open_at(c.get(), path);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  ASSERT_GE(pbk_set_tracks_json(c.get(), k_library, 0, 0), 0);
  {
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  pbk_store_figures f{};
  double t = 0;
  for (int i = 0; i < 5000 && f.failed == 0; i++) {
    t = 1.0 + i;
    pbk_store_note_position(s, t);
    ASSERT_EQ(pbk_store_stats(s, &f), PBK_OK);
  }
  ASSERT_EQ(f.failed, 1) << "the disk never filled";
  EXPECT_EQ(f.last_errno, ENOSPC);
  ASSERT_EQ(pbk_next(c.get()), PBK_OUTCOME_MOVED);  // unrecorded: the store has failed
  const std::string want = restored_text(c.get(), t, k_library);
  ASSERT_EQ(unlink(filler.c_str()), 0);
  EXPECT_EQ(pbk_store_close(s), PBK_OK) << std::strerror(errno);
  EXPECT_EQ(reopened_state(path), want);
}

}  // namespace
