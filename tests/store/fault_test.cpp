// The store against a power cut and against failing calls, on the fault
// layer. A short scripted session runs on a new store, and another on the
// store the first one left; the power is cut before each call in turn that
// changes the disk, or each call in turn of a kind fails, and a fresh
// context then opens the store. A power cut must leave a state that the
// sync mode allows: with PBK_STORE_SYNC_EACH every call that returned,
// and perhaps the one in flight; otherwise the state after some prefix of
// the calls, never one that did not exist, and never less than the file
// last held on the disk. A failed call must change no result of the
// context's calls, mark the store failed when a record is lost, and leave
// the file holding every record before it; a checkpoint then makes the
// store whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "session_twin.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;
using fault_fs::tail;

namespace {

struct mode_case {
  const char* name;
  int32_t sync_mode;
  int32_t checkpoint_mode;
  uint32_t checkpoint_min_bytes;  // 1: the automatic checkpoint comes every few records
  bool exchange;                  // checkpoints swap the names, as renameat2 does
};

const mode_case k_modes[] = {
    {"each", PBK_STORE_SYNC_EACH, PBK_STORE_CHECKPOINT_MANUAL, 0, false},
    {"each_auto", PBK_STORE_SYNC_EACH, PBK_STORE_CHECKPOINT_AUTO, 1, false},
    {"each_auto_exchange", PBK_STORE_SYNC_EACH, PBK_STORE_CHECKPOINT_AUTO, 1, true},
    {"interval", PBK_STORE_SYNC_INTERVAL, PBK_STORE_CHECKPOINT_MANUAL, 0, false},
    {"interval_auto", PBK_STORE_SYNC_INTERVAL, PBK_STORE_CHECKPOINT_AUTO, 1, false},
    {"interval_auto_exchange", PBK_STORE_SYNC_INTERVAL, PBK_STORE_CHECKPOINT_AUTO, 1, true},
    {"none", PBK_STORE_SYNC_NONE, PBK_STORE_CHECKPOINT_MANUAL, 0, false},
    {"none_exchange", PBK_STORE_SYNC_NONE, PBK_STORE_CHECKPOINT_MANUAL, 0, true},
    {"none_auto", PBK_STORE_SYNC_NONE, PBK_STORE_CHECKPOINT_AUTO, 1, false},
    {"none_auto_exchange", PBK_STORE_SYNC_NONE, PBK_STORE_CHECKPOINT_AUTO, 1, true},
};

void PrintTo(const mode_case& m, std::ostream* os) { *os << m.name; }

pbk_store_options options_of(const mode_case& m) {
  return pbk_store_options{m.sync_mode, 0, m.checkpoint_mode, m.checkpoint_min_bytes};
}

// The clock moves this much before each call; the sync interval is the
// default one.
constexpr uint64_t k_step_ms = 300;
constexpr uint64_t k_interval_ms = 1000;

const op k_reopen{op_kind::open, 0, 0, 0, 0, k_library, ""};

const plan& first_plan() {
  static const plan p = [] {
    twin t;
    return make_plan(first_session(), t, k_library);
  }();
  return p;
}

// The second session starts from what a store opens to after the first.
const std::string& first_plan_twin_session() {
  static const std::string session = [] {
    twin first;
    for (const op& o : first_session()) first.apply(o);
    return first.session();
  }();
  return session;
}

const plan& second_plan() {
  static const plan p = [] {
    twin t(first_plan_twin_session(), k_library);
    return make_plan(second_session(), t, k_library);
  }();
  return p;
}

const plan& plan_of(bool existing) { return existing ? second_plan() : first_plan(); }
const char* session_name(bool existing) {
  return existing ? "the session on the store the first left" : "the session on a new store";
}

void run_undisturbed(fault_world& w, const std::vector<op>& ops, const pbk_store_options& opt) {
  store_side s(w.path, opt);
  for (const op& o : ops) {
    w.fs.advance(k_step_ms);
    const outcome got = s.apply(o);
    if (is_store_call(o.kind)) {
      ASSERT_EQ(got.rc, 0) << describe(o) << ": " << got.message;
    }
  }
}

// A world holding the store of the first session, on the disk, when the
// session to run is the second.
void prepare(fault_world& w, bool existing, const pbk_store_options& opt) {
  if (!existing) return;
  run_undisturbed(w, first_session(), opt);
  w.settle();
}

// How many calls of the kinds in mask an undisturbed run of the session makes.
long calls_made(const mode_case& m, bool existing, unsigned mask) {
  const pbk_store_options opt = options_of(m);
  fault_world w(m.exchange);
  prepare(w, existing, opt);
  const long before = w.fs.calls(mask);
  run_undisturbed(w, plan_of(existing).ops, opt);
  return w.fs.calls(mask) - before;
}

struct reopened {
  std::string state;  // the state text, or why there is none
  pbk_store_report report{};
};

// Opens the store as a fresh context would after a reboot, and checks that
// it goes on recording there: a call and a position later, another fresh
// context must open to that context's state.
reopened reopen_and_go_on(fault_world& w, const pbk_store_options& opt) {
  reopened out;
  store_side r(w.path, opt);
  const outcome o = r.apply(k_reopen);
  if (o.rc != 0) {
    out.state = "the open failed: " + o.message;
    return out;
  }
  out.state = state_text(r.ctx.get(), r.resume_time);
  out.report = r.report;
  r.apply(op{op_kind::next});
  r.apply(op{op_kind::note, 0, 0, 2.0});
  const std::string want = restored_text(r.ctx.get(), 2.0, k_library);
  r.apply(op{op_kind::close});
  store_side again(w.path, opt);
  const outcome o2 = again.apply(k_reopen);
  const std::string got =
      o2.rc == 0 ? state_text(again.ctx.get(), again.resume_time) : "the open failed: " + o2.message;
  if (got != want) out.state = "after the recovery, a call and a position were lost:\n" + got;
  return out;
}

std::string fs_report(const fault_world& w, const plan& p, size_t returned, const std::string& state,
                      size_t hint) {
  return "\ncalls that returned:\n" + describe(p.ops, 0, returned) + "in flight:\n" +
         describe(p.ops, returned, returned + 1) + "the file system's latest calls:\n" + w.fs.trace() +
         "recovered:\n" + state + "\nthe state after the calls that returned:\n" +
         p.expected[hint];
}

// ---- the power cut ----

// The state checks fail the run; a sync the interval called for and that
// did not come is noted in *late, once, and the runs go on.
bool cut_once(const mode_case& m, bool existing, tail t, long k, std::string* late) {
  const pbk_store_options opt = options_of(m);
  const plan& p = plan_of(existing);
  fault_world w(m.exchange);
  prepare(w, existing, opt);
  const uint64_t seed = static_cast<uint64_t>(k) * 5 + static_cast<uint64_t>(t);
  w.fs.set_tracing(true);
  w.fs.power_cut_at(fault_fs::k_mutating, k, t, seed);
  const size_t n = p.ops.size();
  size_t returned = n, durable_upto = 0;
  std::string where;
  {
    store_side s(w.path, opt);
    for (size_t j = 0; j < n && where.empty(); j++) {
      w.fs.advance(k_step_ms);
      const uint64_t written = s.figures().records_written;
      const uint64_t since_sync = w.fs.sys_now_ms() - w.fs.synced_at(w.path);
      const op& o = p.ops[j];
      const outcome got = s.apply(o);
      if (w.fs.power_is_cut()) {
        returned = j;
        break;
      }
      const bool open = s.store != nullptr;
      if (is_store_call(o.kind) ? got.rc != 0 : !(got == p.outcomes[j])) {
        where = describe(o) + " answered " + std::to_string(got.rc) + " \"" + got.message + "\"";
      } else if (w.fs.durable(w.path)) {
        durable_upto = j + 1;
      } else if (open && m.sync_mode == PBK_STORE_SYNC_EACH) {
        where = describe(o) + " returned with the file not all on the disk";
      }
      if (late->empty() && open && m.sync_mode == PBK_STORE_SYNC_INTERVAL && o.kind != op_kind::open &&
          s.figures().records_written > written && since_sync >= k_interval_ms &&
          w.fs.synced_at(w.path) != w.fs.sys_now_ms())
        *late = std::string(session_name(existing)) + ": " + describe(o) + " wrote a record " +
                std::to_string(since_sync) + " ms after the file's last sync, and did not sync\n" +
                describe(p.ops, 0, j + 1);
      if (where.empty() && o.kind == op_kind::close && w.fs.open_fds() != 0)
        where = "the close left descriptors open";
    }
    // pbk_destroy closes what is open; after the cut its calls fail.
    s.ctx.reset();
    s.store = nullptr;
  }
  const bool cut = returned < n;
  if (!cut) {
    w.fs.power_cut_at(0, 0);
    w.fs.crash(t, seed);
  }
  w.fs.reboot();
  const size_t from = m.sync_mode == PBK_STORE_SYNC_EACH ? returned : durable_upto;
  const size_t to = cut ? returned + 1 : n;
  // Pages kept or lost on their own may leave a lost page with whole
  // records behind it: damage, which the open reports and keeps aside.
  const bool pages = t == tail::pages || t == tail::sectors;
  auto judge = [&](const reopened& r) -> std::string {
    bool allowed = !existing && from == 0 && r.state == fresh_text();
    for (size_t i = from; i <= to && !allowed; i++) allowed = r.state == p.expected[i];
    if (!allowed) return "the state recovered is none that the sync mode allows";
    if (r.report.corruption != 0 && !pages) return "the open reported corruption";
    if (r.report.corruption != 0 && !w.fs.exists(w.path + ".corrupt"))
      return "the open reported corruption and kept no copy";
    if (w.fs.exists(w.path + ".tmp")) return "the open left the checkpoint's file";
    return "";
  };
  const fault_fs::FaultFs::image disk = w.fs.files();
  // The open's own repairs: how many calls that change the disk it makes.
  long repairs = 0;
  {
    store_side r(w.path, opt);
    const long before = w.fs.calls(fault_fs::k_mutating);
    r.apply(k_reopen);
    repairs = w.fs.calls(fault_fs::k_mutating) - before;
    r.ctx.reset();
    r.store = nullptr;
  }
  static const char* const tails[] = {"dropped", "torn", "zeros", "pages", "sectors"};
  // The first open after the cut, then a second power cut before each of
  // the open's repairs in turn, and the open after that one.
  for (long k2 = 0; k2 <= repairs && where.empty(); k2++) {
    w.fs.restore(disk);
    std::string second;
    if (k2 > 0) {
      const uint64_t seed2 = seed * 31 + static_cast<uint64_t>(k2);
      w.fs.power_cut_at(fault_fs::k_mutating, k2, t, seed2);
      {
        store_side r(w.path, opt);
        r.apply(k_reopen);
        r.ctx.reset();
        r.store = nullptr;
      }
      if (!w.fs.power_is_cut()) {
        w.fs.power_cut_at(0, 0);
        continue;  // the open made fewer repairs this time
      }
      w.fs.reboot();
      second = ", then again before the open's mutating call " + std::to_string(k2);
    }
    const reopened r = reopen_and_go_on(w, opt);
    const std::string fault = judge(r);
    if (fault.empty()) continue;
    ADD_FAILURE() << m.name << ", " << session_name(existing) << ", power cut before mutating call "
                  << k << second << " (unsynced tails " << tails[static_cast<int>(t)] << ", seed "
                  << seed << "): " << fault << fs_report(w, p, returned, r.state, returned);
    return false;
  }
  if (where.empty()) return true;
  ADD_FAILURE() << m.name << ", " << session_name(existing) << ", power cut before mutating call "
                << k << " (unsynced tails " << tails[static_cast<int>(t)] << ", seed " << seed
                << "): " << where << fs_report(w, p, returned, "", returned);
  return false;
}

class StoreCrash : public ::testing::TestWithParam<mode_case> {};

TEST_P(StoreCrash, RecoversAStateItsSyncModeAllows) {
  const mode_case& m = GetParam();
  std::string late;
  for (bool existing : {false, true}) {
    const long total = calls_made(m, existing, fault_fs::k_mutating);
    ASSERT_GT(total, 0);
    for (tail t : {tail::drop, tail::torn, tail::zeros, tail::pages, tail::sectors})
      for (long k = 1; k <= total + 1; k++)
        if (!cut_once(m, existing, t, k, &late)) return;  // the first one is reported
  }
  EXPECT_TRUE(late.empty()) << m.name << ", " << late;
}

// A log several pages long, unsynced after a pbk_store_sync, and a power
// cut that keeps each page (or 512-byte sector) new or old on its own: the
// open finds the position of a call at or after the sync, and keeps the
// file aside when it meets a lost page with records behind it.
TEST(StoreCrash, PagesOfALongLogKeptOrLostOnTheirOwn) {
  std::string library = "[";
  for (int i = 0; i < 120; i++)
    library += std::string(i > 0 ? "," : "") + R"({"streamURL":"file:///p/)" + std::to_string(i) +
               R"(.m4a","title":"Page )" + std::to_string(i) + R"("})";
  library += "]";
  const pbk_store_options none{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
  constexpr int k_synced = 100, k_notes = 700;
  int corrupted = 0;
  for (tail t : {tail::pages, tail::sectors}) {
    for (uint64_t seed = 0; seed < 24; seed++) {
      SCOPED_TRACE(std::string(t == tail::pages ? "pages" : "sectors") + ", seed " +
                   std::to_string(seed));
      fault_world w;
      std::string want;
      {
        store_side s(w.path, none);
        ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, library}).rc, 0);
        s.apply(op{op_kind::load, 7, 0, 0, 0, library});
        for (int i = 1; i <= k_notes; i++) {
          ASSERT_EQ(s.apply(op{op_kind::note, 0, 0, 1.0 * i}).rc, PBK_OK);
          if (i == k_synced) {
            ASSERT_EQ(s.apply(op{op_kind::sync}).rc, PBK_OK);
          }
        }
        ASSERT_GT(s.figures().log_bytes, 3u * 4096) << "the log fits in fewer pages";
        want = restored_text(s.ctx.get(), 0.0, library);
        w.fs.crash(t, seed);
        s.ctx.reset();
        s.store = nullptr;
      }
      store_side r(w.path, none);
      ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, library}).rc, 0) << pbk_last_error();
      EXPECT_GE(r.resume_time, 1.0 * k_synced) << "a synced position was lost";
      EXPECT_LE(r.resume_time, 1.0 * k_notes);
      EXPECT_EQ(r.resume_time, static_cast<double>(static_cast<int>(r.resume_time)));
      EXPECT_EQ(state_text(r.ctx.get(), 0.0), want) << "beyond the position the state differs";
      if (r.report.corruption != 0) {
        corrupted++;
        EXPECT_TRUE(w.fs.exists(w.path + ".corrupt")) << "damage reported and no copy kept";
      }
    }
  }
  EXPECT_GT(corrupted, 0) << "no run lost a page before a kept one";
}

// pbk_store_sync makes everything before it durable, the file's name too:
// in "none", after records, and after a checkpoint whose folder sync
// failed, whose rename then is on the disk only once the host syncs.
TEST(StoreCrash, ASyncMakesTheNameDurableToo) {
  const pbk_store_options none{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
  for (bool exchange : {false, true}) {
    SCOPED_TRACE(exchange ? "the exchange" : "the plain rename");
    fault_world w(exchange);
    store_side s(w.path, none);
    ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
    EXPECT_TRUE(w.fs.durable(w.path)) << "a new store is synced with its folder";
    s.apply(op{op_kind::load, 1, 0, 0, 0, k_library});
    s.apply(op{op_kind::note, 0, 0, 3.0});
    EXPECT_FALSE(w.fs.durable(w.path));
    ASSERT_EQ(s.apply(op{op_kind::sync}).rc, PBK_OK);
    EXPECT_TRUE(w.fs.durable(w.path));
    for (int round = 0; round < 2; round++) {
      w.fs.set_fault(fault_fs::fault{fault_fs::k_fsync, 1, EIO, false, false});
      EXPECT_EQ(s.apply(op{op_kind::checkpoint, 0, 0, 4.0 + round}).rc, PBK_REJECTED);
      w.fs.clear_fault();
      EXPECT_FALSE(w.fs.durable(w.path)) << "the rename's entry is not on the disk";
      ASSERT_EQ(s.apply(op{op_kind::sync}).rc, PBK_OK);
      EXPECT_TRUE(w.fs.durable(w.path)) << "the sync left the name off the disk";
    }
    const std::string want = restored_text(s.ctx.get(), 5.0, k_library);
    w.fs.crash(tail::drop, 0);
    s.ctx.reset();
    s.store = nullptr;
    store_side r(w.path, none);
    ASSERT_EQ(r.apply(op{op_kind::open, 0, 0, 0, 0, k_library}).rc, 0);
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), want);
  }
}

// ---- failing calls ----

struct fault_case {
  const char* name;
  unsigned calls;
  int err;
  bool short_write;
  bool sticky;  // the disk stays full until the close
};

const fault_case k_faults[] = {
    {"ENOSPC on a write", fault_fs::k_write, ENOSPC, false, false},
    {"EIO on a write", fault_fs::k_write, EIO, false, false},
    {"a short write", fault_fs::k_write, ENOSPC, true, false},
    {"EIO on a sync", fault_fs::k_fdatasync | fault_fs::k_fsync, EIO, false, false},
    {"EIO on any call", fault_fs::k_any, EIO, false, false},
    {"a disk that stays full", fault_fs::k_write, ENOSPC, false, true},
};

bool fault_once(const mode_case& m, bool existing, const fault_case& fc, long k) {
  const pbk_store_options opt = options_of(m);
  const plan& p = plan_of(existing);
  constexpr size_t none = SIZE_MAX;
  // Odd k: a checkpoint repairs a failed store before the close.
  const bool repair = k % 2 == 1;
  fault_world w(m.exchange);
  prepare(w, existing, opt);
  w.fs.set_tracing(true);
  w.fs.set_fault(fault_fs::fault{fc.calls, k, fc.err, fc.short_write, fc.sticky});
  const size_t n = p.ops.size();
  size_t fired_at = none, failed_since = none, stopped = n;
  bool open_failed = false, failed_at_close = false, whole_at_close = false;
  std::vector<size_t> unrecorded;  // checkpoints rejected
  std::string where;
  {
    store_side s(w.path, opt);
    for (size_t j = 0; j < n && where.empty(); j++) {
      w.fs.advance(k_step_ms);
      const op& o = p.ops[j];
      if (o.kind == op_kind::close) {
        if (fc.sticky) w.fs.clear_fault();
        if (s.store != nullptr && s.figures().failed == 1 && repair) {
          w.fs.clear_fault();
          if (pbk_store_checkpoint(s.store, p.positions[j]) != PBK_OK) {
            where = "a checkpoint with the fault gone was rejected";
          } else if (s.figures().failed != 0) {
            where = "a checkpoint that succeeded left the store failed";
          }
        }
        failed_at_close = s.store != nullptr && s.figures().failed == 1;
      }
      const bool was_failed = s.store != nullptr && s.figures().failed == 1;
      const outcome got = s.apply(o);
      // The close of a failed store makes it whole when it can.
      if (o.kind == op_kind::close && failed_at_close) whole_at_close = got.rc == PBK_OK;
      if (fired_at == none && w.fs.faults_fired() > 0) fired_at = j;
      stopped = j + 1;
      if (!is_store_call(o.kind)) {
        if (!(got == p.outcomes[j])) {
          where = describe(o) + " answered " + std::to_string(got.rc) + " \"" + got.message +
                  "\", the twin " + std::to_string(p.outcomes[j].rc) + " \"" +
                  p.outcomes[j].message + "\"";
        } else if (pbk_model::session_view(s.ctx.get(), 0) != p.views[j + 1]) {
          where = "after " + describe(o) + " the context differs from the twin's";
        }
      } else if (o.kind == op_kind::open && got.rc != 0) {
        open_failed = true;
        const std::string msg = std::string("io error: ") + std::strerror(fc.err);
        if (got.message != msg) {
          where = "the open failed with \"" + got.message + "\", not \"" + msg + "\"";
        } else if (state_text(s.ctx.get(), 0) != fresh_text()) {
          where = "the open failed and changed its context";
        } else if (w.fs.open_fds() != 0) {
          where = "the open failed and left descriptors open";
        }
        break;
      } else if (o.kind == op_kind::checkpoint && got.rc != PBK_OK) {
        unrecorded.push_back(j);
      } else if (o.kind == op_kind::note && was_failed && got.rc != PBK_REJECTED) {
        where = "a failed store took a position";
      } else if (got.rc != 0 && o.kind != op_kind::close && fired_at == none) {
        where = describe(o) + " was rejected with no fault";
      }
      if (s.store != nullptr && where.empty()) {
        const pbk_store_figures f = s.figures();
        if (f.failed == 1 && !was_failed) {
          failed_since = j;
          if (fired_at == none) {
            where = "the store failed with no fault";
          } else if (f.last_errno != fc.err) {
            where = "the failed store holds errno " + std::to_string(f.last_errno);
          }
        } else if (f.failed == 0) {
          failed_since = none;
        }
        // Without automatic checkpoints a failed write in a call is its record's.
        if (f.failed == 0 && fired_at == j && fc.calls == fault_fs::k_write &&
            m.checkpoint_mode == PBK_STORE_CHECKPOINT_MANUAL &&
            (!is_store_call(o.kind) || o.kind == op_kind::note))
          where = "the write of " + describe(o) + "'s record failed and the store is not failed";
      }
      if (where.empty() && o.kind == op_kind::close && w.fs.open_fds() != 0)
        where = "the close left descriptors open";
    }
    s.ctx.reset();
    s.store = nullptr;
  }
  if (where.empty() && w.fs.open_fds() != 0) where = "descriptors were left open";
  w.fs.clear_fault();
  const reopened r = reopen_and_go_on(w, opt);
  // A checkpoint that was rejected recorded nothing; the position it was
  // given may still reach a later snapshot. Either plan's states will do.
  std::vector<const plan*> plans{&p};
  plan without;
  if (!unrecorded.empty()) {
    std::vector<op> ops = p.ops;
    for (size_t j : unrecorded) ops[j] = op{op_kind::sync};
    twin t = existing ? twin(first_plan_twin_session(), k_library) : twin();
    without = make_plan(ops, t, k_library);
    plans.push_back(&without);
  }
  bool allowed = false;
  size_t hint = n;
  for (const plan* q : plans) {
    if (open_failed) {
      hint = 0;
      allowed |= r.state == (existing ? q->expected[0] : fresh_text());
    } else if (failed_at_close && !whole_at_close) {
      hint = failed_since;
      allowed |= r.state == q->expected[failed_since] || r.state == q->expected[failed_since + 1];
    } else {
      allowed |= r.state == q->expected[n];
    }
  }
  if (where.empty() && !allowed)
    where = failed_at_close && !whole_at_close
                ? "the reopened store lost a record from before the failure"
                : "the reopened store does not hold every call";
  if (where.empty() && r.report.corruption != 0) where = "the reopen reported corruption";
  if (where.empty()) return true;
  ADD_FAILURE() << m.name << ", " << session_name(existing) << ", " << fc.name << " (call " << k
                << " of its kinds" << (repair ? ", repaired" : "") << "): " << where
                << fs_report(w, p, stopped, r.state, hint);
  return false;
}

class StoreFaults : public ::testing::TestWithParam<mode_case> {};

TEST_P(StoreFaults, ChangeNoResultAndKeepEveryRecordBefore) {
  const mode_case& m = GetParam();
  for (bool existing : {false, true})
    for (const fault_case& fc : k_faults) {
      const long total = calls_made(m, existing, fc.calls);
      for (long k = 1; k <= total; k++)
        if (!fault_once(m, existing, fc, k)) return;
    }
}

std::string mode_name(const ::testing::TestParamInfo<mode_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Modes, StoreCrash, ::testing::ValuesIn(k_modes), mode_name);
INSTANTIATE_TEST_SUITE_P(Modes, StoreFaults, ::testing::ValuesIn(k_modes), mode_name);

}  // namespace
