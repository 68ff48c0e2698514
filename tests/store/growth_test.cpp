// How large a store file grows. With the automatic checkpoint the file
// never exceeds twice the larger of its two latest snapshots, plus
// max(checkpoint_min_bytes, a quarter of the latest snapshot), plus one
// record, whatever the calls: loads, shuffle switches and restores record
// whole snapshots, and must not put the checkpoint off. The bound is
// judged on the file's own bytes, read record by record after every call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "store/store_format.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;

namespace {

// Reads the store's file after each call, only the bytes it has not read
// yet (the file only grows between checkpoints, which replace it), and
// checks the bound on what it holds.
class size_bound {
 public:
  size_bound(std::string path, uint32_t min_bytes) : path_(std::move(path)), min_(min_bytes) {}
  ~size_bound() { reset(); }

  // The file's size, after an EXPECT of the bound unless told not to.
  uint64_t check(bool enforce = true) {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) {
      ADD_FAILURE() << "no store file";
      return 0;
    }
    if (fd_ < 0 || st.st_ino != ino_ || static_cast<uint64_t>(st.st_size) < read_) reset_to(st);
    std::vector<uint8_t> fresh(static_cast<size_t>(st.st_size) - read_);
    if (!fresh.empty() &&
        pread(fd_, fresh.data(), fresh.size(), static_cast<off_t>(read_)) !=
            static_cast<ssize_t>(fresh.size())) {
      ADD_FAILURE() << "short read";
      return 0;
    }
    read_ += fresh.size();
    tail_.insert(tail_.end(), fresh.begin(), fresh.end());
    size_t at = 0;
    if (salt_ == 0 && !header(&at)) return static_cast<uint64_t>(st.st_size);
    for (store_record_view v; store_record_get(tail_.data() + at, tail_.size() - at, salt_, &v);
         at += v.size) {
      last_ = v.size;
      if (v.type != STORE_RECORD_SNAPSHOT) continue;
      prior_ = latest_ == 0 ? v.size + STORE_HEADER_SIZE : latest_;
      latest_ = latest_ == 0 ? v.size + STORE_HEADER_SIZE : v.size;
      if (base_ == 0) base_ = latest_;
    }
    EXPECT_EQ(at, tail_.size()) << "the file ends in a part of a record";
    tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(at));
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (enforce) {
      EXPECT_LE(size, bound()) << "snapshots " << latest_ << " and " << prior_ << ", last record "
                             << last_;
    }
    most_ = std::max(most_, size);
    return size;
  }
  uint64_t bound() const {
    return 2 * std::max(latest_, prior_) + std::max<uint64_t>(min_, latest_ / 4) + last_;
  }
  uint64_t base() const { return base_; }
  uint64_t latest_snapshot() const { return latest_; }
  uint64_t most() const { return most_; }

 private:
  bool header(size_t* at) {
    if (tail_.size() < STORE_HEADER_SIZE) return false;
    store_header_t h;
    EXPECT_EQ(store_header_get(tail_.data(), tail_.size(), &h), header_check::ok);
    salt_ = h.salt;
    *at = STORE_HEADER_SIZE;
    return true;
  }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void reset_to(const struct stat& st) {
    reset();
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ino_ = st.st_ino;
    read_ = 0;
    salt_ = 0;
    latest_ = prior_ = base_ = last_ = 0;
    tail_.clear();
  }

  std::string path_;
  uint32_t min_;
  int fd_ = -1;
  ino_t ino_ = 0;
  uint64_t read_ = 0;
  uint32_t salt_ = 0;
  uint64_t latest_ = 0, prior_ = 0, base_ = 0, last_ = 0, most_ = 0;
  std::vector<uint8_t> tail_;  // bytes read but not yet taken as records
};

constexpr uint32_t k_min = 4096;
const pbk_store_options k_auto{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_AUTO, k_min};
const pbk_store_options k_manual{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, k_min};

// The calls of each case, a few hundred at most, after an open with the
// case's library.
struct growth_case {
  const char* name;
  std::string library;
  std::vector<op> calls;
};

std::vector<growth_case> growth_cases() {
  std::vector<growth_case> cases;
  const std::string lib = library_of(300, "a");
  {
    // Loads, each followed by a little play: every load a whole snapshot.
    growth_case c{"loads followed by play", lib, {}};
    for (int i = 0; i < 60; i++) {
      c.calls.push_back(op{op_kind::load, i % 300, 0, 0, 0, lib});
      for (int k = 0; k < 10; k++) {
        c.calls.push_back(op{op_kind::next});
        c.calls.push_back(op{op_kind::note, 0, 0, 1.0 + k});
      }
    }
    cases.push_back(std::move(c));
  }
  {
    growth_case c{"shuffle switches", library_of(1500, "b"), {}};
    c.calls.push_back(op{op_kind::load, 0, 0, 0, 0, c.library});
    for (int i = 0; i < 30; i++) c.calls.push_back(op{op_kind::shuffle, (i + 1) % 2, 0, 0, 7u + i});
    cases.push_back(std::move(c));
  }
  {
    // Restores of a session of another context, over and over.
    pbk_test::ctx_ptr other = pbk_test::make_ctx();
    pbk_set_tracks_json(other.get(), lib.c_str(), 5, 0);
    char* session = pbk_export_session_json(other.get(), 12.0);
    growth_case c{"restores", lib, {}};
    for (int i = 0; i < 40; i++) {
      c.calls.push_back(op{op_kind::restore_session, 0, 0, 0, 0, session, lib});
      c.calls.push_back(op{op_kind::note, 0, 0, 3.0});
    }
    pbk_free(session);
    cases.push_back(std::move(c));
  }
  {
    // A large state, then small ones: the file's own snapshot is the
    // large one until a checkpoint replaces it.
    const std::string big = library_of(2000, "c"), small = library_of(3, "d");
    growth_case c{"a state that shrinks", big, {}};
    c.calls.push_back(op{op_kind::load, 0, 0, 0, 0, big});
    for (int i = 0; i < 40; i++) {
      c.calls.push_back(op{op_kind::load, i % 3, 0, 0, 0, small});
      c.calls.push_back(op{op_kind::note, 0, 0, 2.0});
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(StoreGrowth, TheAutomaticCheckpointBoundsTheFileWhateverTheCalls) {
  for (const growth_case& gc : growth_cases()) {
    SCOPED_TRACE(gc.name);
    temp_dir dir;
    const std::string path = dir.path() + "/queue.pbkstore";
    size_bound bound(path, k_min);
    store_side s(path, k_auto);
    ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, gc.library}).rc, 0) << pbk_last_error();
    bound.check();
    for (size_t i = 0; i < gc.calls.size(); i++) {
      s.apply(gc.calls[i]);
      bound.check();
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "after " << describe(gc.calls[i]) << " (call " << i << ")";
        return;
      }
      // The figures count every byte after the file's own snapshot.
      const pbk_store_figures f = s.figures();
      ASSERT_EQ(f.log_bytes, f.file_bytes - bound.base());
    }
    // What the file holds is the state the context is in.
    const std::string want = restored_text(s.ctx.get(), 0, gc.library);
    s.apply(op{op_kind::checkpoint});
    s.apply(op{op_kind::close});
    store_side r(path, k_auto);
    ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, gc.library}).rc, 0) << pbk_last_error();
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), want);
  }
}

// A host in manual mode may leave a long log, snapshots and all. Opened in
// the automatic mode, the store counts that log from the file's own
// snapshot and compacts at its first record.
TEST(StoreGrowth, AReopenCountsTheLogFromTheFilesOwnSnapshot) {
  temp_dir dir;
  const std::string path = dir.path() + "/queue.pbkstore";
  const std::string lib = library_of(300, "a");
  uint64_t long_file = 0;
  {
    store_side s(path, k_manual);
    ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, lib}).rc, 0) << pbk_last_error();
    for (int i = 0; i < 20; i++) {
      s.apply(op{op_kind::load, i, 0, 0, 0, lib});
      s.apply(op{op_kind::note, 0, 0, 5.0});
    }
    long_file = s.figures().file_bytes;
  }
  size_bound bound(path, k_min);
  ASSERT_EQ(bound.check(false), long_file);
  ASSERT_GT(long_file, bound.bound()) << "the manual mode's log should outgrow the bound";
  store_side r(path, k_auto);
  ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, lib}).rc, 0) << pbk_last_error();
  pbk_store_figures f = r.figures();
  EXPECT_EQ(f.file_bytes, long_file);
  EXPECT_EQ(f.log_bytes, long_file - bound.base());
  EXPECT_EQ(f.log_records, 40u);
  r.apply(op{op_kind::next});
  f = r.figures();
  EXPECT_EQ(f.log_bytes, 0u) << "the first record compacts";
  EXPECT_LT(f.file_bytes, long_file);
}

// The soak: a long mix of the calls a player makes, 1 % of them loads and
// 1 % shuffle switches, the bound checked after every call.
// PBK_STORE_BOUND_CALLS sets the count (scripts/store-soak bound runs a
// million), PBK_STORE_BOUND_SEED the seed.
TEST(StoreGrowth, TheBoundHoldsAfterEveryCallOfALongMix) {
  const char* calls_env = std::getenv("PBK_STORE_BOUND_CALLS");
  const char* seed_env = std::getenv("PBK_STORE_BOUND_SEED");
  const long calls = calls_env != nullptr ? std::atol(calls_env) : 3000;
  std::mt19937_64 rng(seed_env != nullptr ? std::strtoull(seed_env, nullptr, 10) : 1);
  const std::string lib = library_of(1000, "m");
  temp_dir dir;
  const std::string path = dir.path() + "/queue.pbkstore";
  const pbk_store_options opt{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_AUTO, 0};
  size_bound bound(path, 65536);
  store_side s(path, opt);
  ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, lib}).rc, 0) << pbk_last_error();
  s.apply(op{op_kind::load, 0, 0, 0, 0, lib});
  long loads = 0, switches = 0;
  for (long i = 0; i < calls; i++) {
    const unsigned roll = static_cast<unsigned>(rng() % 100);
    if (roll == 0) {
      s.apply(op{op_kind::load, static_cast<int>(rng() % 1000), 0, 0, rng(), lib});
      loads++;
    } else if (roll == 1) {
      s.apply(op{op_kind::shuffle, static_cast<int>(rng() % 2), 0, 0, rng()});
      switches++;
    } else if (roll < 45) {
      s.apply(op{op_kind::note, 0, 0, static_cast<double>(rng() % 300)});
    } else {
      op o = random_op(rng);
      if (o.kind == op_kind::checkpoint || o.kind == op_kind::load ||
          o.kind == op_kind::load_typed || o.kind == op_kind::shuffle ||
          o.kind == op_kind::restore_session || o.kind == op_kind::restore_resume)
        o = op{op_kind::next};
      s.apply(o);
    }
    bound.check();
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after call " << i;
      return;
    }
  }
  std::printf("store bound soak: %ld calls, %ld loads, %ld shuffle switches, largest file %llu bytes, "
              "latest snapshot %llu bytes\n",
              calls, loads, switches, static_cast<unsigned long long>(bound.most()),
              static_cast<unsigned long long>(bound.latest_snapshot()));
}

}  // namespace
