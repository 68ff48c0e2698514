// The store recovers what the context that wrote it held: random calls on a
// context with a store attached, then a reopen into a fresh context, which
// must export the same session (at the position the store recovered) as the
// writer does at the position last noted in its current entry.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <string>

#include "pbk_store.h"
#include "support.h"

using namespace pbk_test;

namespace {

// Drives a context and its attached store through 40 random runs for each store configuration,
// keeping its own model of the playback position in `pos`. Each run writes a new store file,
// applies up to 59 random steps, exports the session, closes the store, and reopens the file into
// a second context to compare. The small helpers build the library JSON and read the current
// entry, which the test uses to decide when `pos` falls back to 0.
std::string temp_dir() {
  char tmpl[] = "/tmp/pbk-store-XXXXXX";
  // mkdtemp writes the final name over the X's, so the template must be a writable array; the
  // result points into it and is copied into the returned string before the array goes away.
  const char* d = mkdtemp(tmpl);
  return d != nullptr ? d : "";
}

// With dup_every 4, track 3 gets the stream URL u/2 of the track before it but keeps its own title
// T3 and duration 103. With 0 every URL differs.
std::string library_json(int n, int dup_every) {
  std::string out = "[";
  for (int i = 0; i < n; i++) {
    const int u = dup_every > 0 && i % dup_every == dup_every - 1 ? i - 1 : i;
    out += (i ? "," : "") + std::string("{\"streamURL\":\"u/") + std::to_string(u) +
           "\",\"title\":\"T" + std::to_string(i) + "\",\"duration\":" + std::to_string(100 + i) +
           "}";
  }
  return out + "]";
}

std::string session_at(pbk_ctx* c, double t) {
  char* s = pbk_export_session_json(c, t);
  std::string out = s != nullptr ? s : "";
  pbk_free(s);
  return out;
}

// The current entry's id, 0 for none.
uint64_t current_id(pbk_ctx* c) {
  pbk_track_view v;
  return pbk_track_at(c, pbk_current_index(c), &v) == PBK_OK ? v.entry_id : 0;
}
// The address of the URL text, not a copy. The test only compares it with a later address and
// never reads through it after the context has changed.
const char* current_block(pbk_ctx* c) {
  pbk_track_view v;
  return pbk_track_at(c, pbk_current_index(c), &v) == PBK_OK ? v.stream_url : nullptr;
}

struct run_case {
  const char* name;
  int32_t sync_mode;
  int32_t checkpoint_mode;
  uint32_t checkpoint_min_bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const run_case& k, std::ostream* os) { *os << k.name; }

class StoreReplay : public ::testing::TestWithParam<run_case> {};

TEST_P(StoreReplay, ReopenedStoreEqualsTheWriter) {
  const run_case& k = GetParam();
  const std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/queue.pbkstore";
  std::mt19937_64 rng(77);
  // n must be above 0. That is why the calls below pass size + 1, which holds for an empty queue
  // too and also allows the index just past the end.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  for (int run = 0; run < 40; run++) {
    SCOPED_TRACE(run);
    // A file left by the previous run would be recovered instead of created, and the PBK_STORE_NEW
    // check below would fail.
    unlink(path.c_str());
    const std::string lib = library_json(5 + pick(30), pick(3) == 0 ? 4 : 0);
    ctx_ptr a = make_ctx();
    ASSERT_EQ(pbk_set_tracks_json(a.get(), lib.c_str(), pick(5), static_cast<uint64_t>(run)), 0);
    pbk_store_options opt{k.sync_mode, 0, k.checkpoint_mode, k.checkpoint_min_bytes};
    pbk_store_report rep;
    double t = -1;
    pbk_store* s = pbk_store_open_json(a.get(), path.c_str(), lib.c_str(), &opt, &rep, &t);
    ASSERT_NE(s, nullptr) << pbk_last_error();
    EXPECT_EQ(rep.result, PBK_STORE_NEW);
    double pos = 0;
    for (int step = 0, n = pick(60); step < n; step++) {
      const uint64_t id = current_id(a.get());
      const char* block = current_block(a.get());
      bool replaced = false;
      const int32_t size = pbk_queue_count(a.get());
      switch (pick(17)) {
        case 0: pbk_next(a.get()); break;
        // A track that starts again starts at 0.
        case 1:
          // A replay keeps the same entry id, so the comparison at the end of the step would not
          // reset pos.
          if (pbk_previous(a.get(), pick(2) ? 1.0 : 9.0) == PBK_OUTCOME_REPLAY) pos = 0;
          break;
        case 2:
          if (pbk_on_track_ended(a.get()) == PBK_OUTCOME_REPLAY) pos = 0;
          break;
        // Up to 39, often past the end of the queue. The results of most steps are ignored:
        // whatever the context then holds is what the store must recover.
        case 3: pbk_jump(a.get(), pick(40)); break;
        case 4: pbk_set_repeat(a.get(), pick(3)); break;
        case 5:
          replaced = pbk_set_shuffle(a.get(), pick(2), rng()) == 0;
          break;
        case 6: {
          const std::string t1 = "{\"streamURL\":\"" +
                                 (pick(2) ? "u/" + std::to_string(pick(40)) : "x/" + std::to_string(step)) +
                                 "\",\"title\":\"P" + std::to_string(step) + "\"}";
          pick(2) ? pbk_play_next_json(a.get(), t1.c_str()) : pbk_add_to_queue_json(a.get(), t1.c_str());
          break;
        }
        case 7: pbk_remove_up_next(a.get(), pick(5)); break;
        case 8: pbk_move_up_next(a.get(), pick(5), pick(5)); break;
        case 9: if (pick(4) == 0) pbk_clear_up_next(a.get()); break;
        case 10: pbk_set_rate(a.get(), 0.5f + 0.25f * static_cast<float>(pick(7))); break;
        case 11: pbk_set_sleep_timer(a.get(), pick(3), pick(900), 1000000 + pick(100)); break;
        case 12:
          // From 1.5 to 150, never 0, so a noted position differs from a reset one. Multiples of
          // 1.5 are exact in a double, which lets the reopened value be compared with EXPECT_EQ.
          pos = 1.5 * (1 + pick(100));
          ASSERT_EQ(pbk_store_note_position(s, pos), PBK_OK);
          continue;
        case 13: {
          // An album: some tracks the library holds, some new, one twice.
          std::string album = "[";
          for (int i = 0, n = 1 + pick(5); i < n; i++)
            album += std::string(i ? "," : "") + "{\"streamURL\":\"" +
                     (pick(2) ? "u/" + std::to_string(pick(40)) : "x/" + std::to_string(step % 3)) +
                     "\",\"title\":\"I" + std::to_string(step) + "\"}";
          pbk_insert_tracks_json(a.get(), pick(size + 1), (album + "]").c_str());
          break;
        }
        case 14: pbk_remove_range(a.get(), pick(size + 1), 1 + pick(4)); break;
        case 15: pbk_move_range(a.get(), pick(size + 1), 1 + pick(4), pick(size + 1)); break;
        default:
          if (pick(8) == 0) {
            ASSERT_EQ(pbk_store_checkpoint(s, pos), PBK_OK);
            continue;
          }
          replaced = pbk_set_tracks_json(a.get(), lib.c_str(), pick(5), rng()) == 0;
          break;
      }
      // The position belongs to the current entry; a new order keeps it
      // with the same track.
      if (replaced ? current_block(a.get()) != block : current_id(a.get()) != id) pos = 0;
    }
    pbk_store_figures st;
    ASSERT_EQ(pbk_store_stats(s, &st), PBK_OK);
    EXPECT_EQ(st.failed, 0);
    // Must be taken before the close below, as one of the two ways destroys the context.
    const std::string want = session_at(a.get(), pos);
    if (pick(2) == 0) {
      EXPECT_EQ(pbk_store_close(s), PBK_OK);
    } else {
      a.reset();  // pbk_destroy closes the store
    }

    ctx_ptr b = make_ctx();
    // pos is never negative, so -1 cannot pass for a recovered position.
    t = -1;
    pbk_store* s2 = pbk_store_open_json(b.get(), path.c_str(), lib.c_str(), &opt, &rep, &t);
    ASSERT_NE(s2, nullptr) << pbk_last_error();
    EXPECT_EQ(rep.result, PBK_SESSION_EXACT);
    EXPECT_EQ(rep.torn_bytes, 0u);
    EXPECT_EQ(rep.corruption, 0);
    EXPECT_EQ(t, pos);
    EXPECT_EQ(session_at(b.get(), t), want);
    EXPECT_EQ(pbk_store_close(s2), PBK_OK);
  }
  unlink(path.c_str());
  rmdir(dir.c_str());
}

const run_case kRuns[] = {
    {"sync_none_manual", PBK_STORE_SYNC_NONE, PBK_STORE_CHECKPOINT_MANUAL, 0},
    {"sync_each_auto_small", PBK_STORE_SYNC_EACH, PBK_STORE_CHECKPOINT_AUTO, 256},
    {"interval_auto", PBK_STORE_SYNC_INTERVAL, PBK_STORE_CHECKPOINT_AUTO, 0},
};
INSTANTIATE_TEST_SUITE_P(Modes, StoreReplay, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
