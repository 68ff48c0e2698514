// The play order's rows, entry ids, revision and journal over seeded random
// call sequences of every entry point. After every call RowsCheck
// (tests/model/rows_check.h) reads every row against the snapshot, follows the
// ids through the journal, checks that the revision moved exactly with a
// change, and replays the journal from earlier revisions. Two drivers run it:
// the model harness (beside the queue model, so every result and snapshot is
// also predicted), and long edit-heavy sequences of this file, which outrun
// the journal between loads. tests/internal/rows_check_test.cpp shows that it
// notices faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/harness.h"
#include "model/rows_check.h"
#include "support.h"

namespace {

using pbk_model::random_bytes;

using pbk_model::RowsCheck;

void add(RowsCheck::Stats* total, const RowsCheck::Stats& s) {
  total->calls += s.calls;
  total->edits += s.edits;
  total->resets += s.resets;
  total->same_text_edits += s.same_text_edits;
  total->past_replays += s.past_replays;
  total->past_replay_edits += s.past_replay_edits;
  total->past_resets += s.past_resets;
  total->past_overflows += s.past_overflows;
}

void print(const char* what, const RowsCheck::Stats& s) {
  std::printf("%s: %ld calls, %ld edits, %ld replacements, %ld edits with the same text, %ld "
              "replays from earlier revisions over %ld edits, %ld RESETs for them (%ld for "
              "edits beyond the journal)\n",
              what, s.calls, s.edits, s.resets, s.same_text_edits, s.past_replays,
              s.past_replay_edits, s.past_resets, s.past_overflows);
}

TEST(RowsModel, HoldBesideTheQueueModel) {
  RowsCheck::Stats total;
  for (uint64_t seed = 1000; seed < 1048; seed++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::vector<uint8_t> bytes = random_bytes(seed, 24576);
    pbk_model::Harness h;
    ASSERT_TRUE(h.run_ops(bytes.data(), bytes.size(), 600)) << h.report();
    add(&total, h.rows().stats());
  }
  print("rows beside the model", total);
  EXPECT_GT(total.edits, 100);
  EXPECT_GT(total.resets, 100);
  EXPECT_GT(total.same_text_edits, 0) << "no load, switch or move that read as before";
  EXPECT_GT(total.past_replay_edits, 1000);
  EXPECT_GT(total.past_resets, 100);
}

// ---- long sequences, mostly edits ----

struct rng {
  std::mt19937_64 gen;
  int below(int n) { return static_cast<int>(gen() % static_cast<uint64_t>(n)); }
  uint64_t next() { return gen(); }
};

// A library of up to 12 tracks over a few stream URLs, so that duplicates
// are common, some with artwork and durations.
std::string library_text(rng* r) {
  std::string text = "[";
  const int n = r->below(13);
  for (int i = 0; i < n; i++) {
    if (i > 0) text += ",";
    text += R"({"streamURL":"u)" + std::to_string(r->below(6)) + R"(","title":"t)" +
            std::to_string(i) + "\"";
    if (r->below(3) == 0) text += R"(,"artworkURL":"a)" + std::to_string(i) + "\"";
    if (r->below(2) == 0) text += R"(,"duration":)" + std::to_string(60 + i);
    text += "}";
  }
  return text + "]";
}

std::string track_text(rng* r) {
  const int u = r->below(9);  // u0..u5 may be in the library, u6..u8 are not
  return R"({"streamURL":"u)" + std::to_string(u) + R"(","title":"added","artist":"x"})";
}

// One call of any entry point, chosen mostly among the edits. With rare
// replacements, a load, restore or shuffle switch comes once in about 3,000
// calls, so that runs of edits outgrow the journal.
void random_call(pbk_ctx* c, rng* r, std::string* last_library, bool rare_replacements) {
  int pick = r->below(100);
  if (pick < 6 && rare_replacements && r->below(200) != 0) pick = 6 + r->below(94);
  if (pick < 2) {
    *last_library = library_text(r);
    pbk_set_tracks_json(c, last_library->c_str(), r->below(14) - 1, r->next());
  } else if (pick < 3) {
    const std::string record = R"({"lastTrackURL":"u)" + std::to_string(r->below(7)) +
                               R"(","lastTrackTime":5,"isShuffled":)" +
                               (r->below(2) == 0 ? "true" : "false") + "}";
    pbk_restore_resume_json(c, record.c_str(), last_library->c_str(), nullptr);
  } else if (pick < 6) {
    pbk_set_shuffle(c, r->below(2), r->next());
  } else if (pick < 20) {
    pbk_play_next_json(c, track_text(r).c_str());
  } else if (pick < 34) {
    pbk_add_to_queue_json(c, track_text(r).c_str());
  } else if (pick < 58) {
    pbk_remove_up_next(c, r->below(8) - 1);
  } else if (pick < 78) {
    pbk_move_up_next(c, r->below(10) - 1, r->below(10) - 1);
  } else if (pick < 82) {
    pbk_clear_up_next(c);
  } else if (pick < 92) {
    switch (r->below(4)) {
      case 0: pbk_next(c); break;
      case 1: pbk_previous(c, r->below(2) == 0 ? 1.0 : 5.0); break;
      case 2: pbk_on_track_ended(c); break;
      default: pbk_jump(c, r->below(12) - 1); break;
    }
  } else if (pick < 98) {
    switch (r->below(4)) {
      case 0: pbk_set_repeat(c, r->below(4) - 1); break;
      case 1: pbk_set_rate(c, r->below(2) == 0 ? 1.0f : 1.5f); break;
      case 2: pbk_set_sleep_timer(c, r->below(3), 60, 1000); break;
      default: pbk_check_sleep_timer(c, 1000 + 30 * r->below(4)); break;
    }
  } else {
    pbk_play_next_json(c, nullptr);  // rejected: changes nothing
    pbk_remove_up_next(c, -1);
  }
}

TEST(RowsModel, HoldOverLongEditRunsThatOutrunTheJournal) {
  RowsCheck::Stats total;
  for (uint64_t seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    rng r{std::mt19937_64(seed)};
    pbk_test::ctx_ptr c = pbk_test::make_ctx();
    RowsCheck check;
    check.reset(c.get());
    std::string library = "[]";
    const bool rare = seed > 2;
    for (int step = 0; step < 3000; step++) {
      random_call(c.get(), &r, &library, rare);
      const std::string err = check.after_call(c.get(), pbk_test::state_json(c.get()));
      ASSERT_EQ(err, "") << "step " << step;
    }
    add(&total, check.stats());
  }
  print("rows over long edit runs", total);
  EXPECT_GT(total.edits, 5000);
  EXPECT_GT(total.past_replay_edits, 50000);
  EXPECT_GT(total.past_overflows, 0) << "no replay ever reached past the journal's bound";
}

}  // namespace
