// The kill -9 test: a child process opens a store on the real file system
// and makes random calls, every mutating call of the context and the
// store's own, reporting over a pipe the index of each call that returned;
// the parent kills it at a random moment, opens the store with the
// library the child last loaded, and compares with a twin context driven
// by the same calls (the parent draws them from the same seed). A kill
// loses nothing in any sync mode: the state must be the twin's after the
// calls reported, or after one more (the call in flight). Half the runs go
// on with the store the run before left.
//
// PBK_STORE_KILLS sets how many runs (scripts/store-soak runs many); the
// test prints the returned calls lost, which must be none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;

namespace {

constexpr uint32_t k_open_failed = 0xFFFFFFFFu;
constexpr uint32_t k_max_calls = 4000;

// The calls of a run: the child's and the parent's draw.
struct run_plan {
  uint64_t seed;
  pbk_store_options options;
  std::mt19937_64 rng;
  explicit run_plan(uint64_t s) : seed(s), options{}, rng(s) {
    const uint64_t r = rng();
    options.sync_mode = r % 5 == 0 ? int32_t{PBK_STORE_SYNC_EACH} : static_cast<int32_t>(r % 2);
    options.sync_interval_ms = static_cast<uint32_t>(1 + (r >> 8) % 50);
    options.checkpoint_mode = static_cast<int32_t>((r >> 16) % 2);
    const uint32_t mins[] = {0, 200, 2000};
    options.checkpoint_min_bytes = mins[(r >> 24) % 3];
  }
  op next() { return random_op(rng); }
};

void put_index(int fd, uint32_t i) {
  while (write(fd, &i, sizeof i) < 0) {
  }
}

// The child: opens the store, makes the calls, reports each; never returns.
[[noreturn]] void child(const std::string& path, const std::string& library, uint64_t seed, int out) {
  run_plan rp(seed);
  pbk_ctx* c = pbk_create();
  pbk_store* s = pbk_store_open_json(c, path.c_str(), library.c_str(), &rp.options, nullptr, nullptr);
  put_index(out, s != nullptr ? 0 : k_open_failed);
  if (s == nullptr) _exit(3);
  for (uint32_t i = 1; i <= k_max_calls; i++) {
    const op o = rp.next();
    switch (o.kind) {
      case op_kind::note: pbk_store_note_position(s, o.t); break;
      case op_kind::checkpoint: pbk_store_checkpoint(s, o.t); break;
      case op_kind::sync: pbk_store_sync(s); break;
      default: call(c, o); break;
    }
    put_index(out, i);
  }
  _exit(0);
}

long env_number(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

TEST(StoreKill, AKilledProcessLosesNoCallThatReturned) {
  const long kills = env_number("PBK_STORE_KILLS", 300);
  const uint64_t base = static_cast<uint64_t>(env_number("PBK_STORE_KILL_SEED", 1));
  std::mt19937_64 warm(0);
  for (int k = 0; k < 200; k++) random_op(warm);  // the drawn texts exist before any fork
  temp_dir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/queue.pbkstore";
  std::mt19937_64 timing(base);
  std::string kept_session, kept_library;  // what the last run's store holds
  long lost = 0, never_existed = 0;
  for (long run = 0; run < kills; run++) {
    const uint64_t seed = base * 1000003u + static_cast<uint64_t>(run);
    const bool go_on = !kept_session.empty() && timing() % 2 == 0;
    if (!go_on) {
      unlink(path.c_str());
      unlink((path + ".tmp").c_str());
      kept_session.clear();
    }
    twin start = go_on ? twin(kept_session, kept_library) : twin();
    const std::string library = go_on ? kept_library : std::string(k_library);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      child(path, library, seed, fds[1]);
    }
    close(fds[1]);
    // Mostly the kill comes after the open; now and then during it.
    uint32_t first = 0;
    const bool wait_open = timing() % 8 != 0;
    if (wait_open && read(fds[0], &first, sizeof first) != sizeof first) first = k_open_failed;
    // Mostly within a few milliseconds, now and then after many calls.
    usleep(static_cast<useconds_t>(timing() % (timing() % 4 == 0 ? 20000 : 3000)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    uint32_t reported = wait_open ? 1 : 0, last = first, i;
    while (read(fds[0], &i, sizeof i) == sizeof i) {
      last = i;
      reported++;
    }
    close(fds[0]);
    ASSERT_NE(last, k_open_failed) << "run " << run << ": the child's open failed";
    const size_t returned = reported > 0 ? last : 0;  // calls after the open that returned

    // The twin after the calls that returned, and after one more.
    run_plan rp(seed);
    std::vector<op> calls;
    for (size_t k = 0; k <= returned; k++) calls.push_back(rp.next());
    std::vector<std::string> candidates;
    for (size_t k = 0; k < returned; k++) start.apply(calls[k]);
    const std::string reopen_library = start.library();
    candidates.push_back(start.expected(reopen_library));
    start.apply(calls[returned]);
    candidates.push_back(start.expected(reopen_library));
    if (reported == 0 && !go_on) candidates.push_back(fresh_text());  // killed in the open

    store_side r(path, rp.options);
    const outcome o = r.apply(op{op_kind::open, 0, 0, 0, 0, reopen_library});
    ASSERT_EQ(o.rc, 0) << "run " << run << " (seed " << seed << "): the open after the kill: " << o.message;
    const std::string state = state_text(r.ctx.get(), r.resume_time);
    bool ok = false;
    for (const std::string& c : candidates) ok |= state == c;
    if (!ok) {
      // How many returned calls the store lost, or a state that never was.
      twin again = go_on ? twin(kept_session, kept_library) : twin();
      long found = -1;
      for (size_t k = 0; k <= returned && found < 0; k++) {
        if (again.expected(reopen_library) == state) found = static_cast<long>(k);
        again.apply(calls[k]);
      }
      if (found >= 0) {
        lost += static_cast<long>(returned) - found;
      } else {
        never_existed++;
      }
      ADD_FAILURE() << "run " << run << " (PBK_STORE_KILL_SEED=" << base << ", seed " << seed << ", "
                    << (go_on ? "on the store the run before left" : "on a new store") << ", sync mode "
                    << rp.options.sync_mode << ", checkpoint mode " << rp.options.checkpoint_mode
                    << "): killed after " << returned << " calls returned; the store holds "
                    << (found >= 0 ? "the state after " + std::to_string(found) + " of them"
                                   : std::string("a state that never existed"))
                    << "\nthe last calls:\n"
                    << describe(calls, returned > 5 ? returned - 5 : 0, returned + 1) << "recovered:\n"
                    << state << "wanted:\n"
                    << candidates[0];
    }
    EXPECT_EQ(r.report.corruption, 0) << "run " << run << ": a kill read as corruption";
    kept_session = pbk_model::take_text(pbk_export_session_json(r.ctx.get(), r.resume_time));
    kept_library = reopen_library;
    r.apply(op{op_kind::close});
  }
  std::printf("store kill test: %ld kills, returned calls lost: %ld, states that never existed: %ld\n",
              kills, lost, never_existed);
}

}  // namespace
