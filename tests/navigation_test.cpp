// Navigation (next, track ended, previous, jump) and the repeat mode, through
// the shared object; positions are read back from the state snapshot.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {


// Leaves a known message in this thread's last-error buffer without touching
// any context.
void set_sentinel_error() {
  ASSERT_EQ(pbk_set_tracks_json(nullptr, "[]", 0, 0), -1);
  ASSERT_STREQ(pbk_last_error(), "null arg");
}

std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.push_back("t" + std::to_string(i));
  return out;
}

enum class call { next, ended, previous, jump };

const char* call_name(call c) {
  switch (c) {
    case call::next: return "next";
    case call::ended: return "ended";
    case call::previous: return "previous";
    case call::jump: return "jump";
  }
  return "?";
}

struct nav_case {
  int tracks;    // 0: a fresh context with an empty play order
  int current;   // the current index before the call (forced when not a position)
  int repeat;    // repeat mode before the call
  int sleep;     // 0 none, 1 a timed sleep running, 2 end-of-track sleep armed
  call op;
  double time;   // position passed to previous
  int index;     // index passed to jump
  int outcome;
  int index_after;
  int sleep_after;
};

std::ostream& operator<<(std::ostream& os, const nav_case& c) {
  return os << call_name(c.op) << " tracks=" << c.tracks << " current=" << c.current
            << " repeat=" << c.repeat << " sleep=" << c.sleep << " time=" << c.time
            << " index=" << c.index;
}

ctx_ptr build(const nav_case& c) {
  ctx_ptr ctx = c.tracks == 0 ? make_ctx() : loaded_ctx(names(c.tracks), c.current);
  if (c.tracks > 0 && (c.current < 0 || c.current >= c.tracks))
    force_current_index(ctx.get(), c.current);
  EXPECT_EQ(pbk_set_repeat(ctx.get(), c.repeat), c.repeat);
  if (c.sleep == 1) {
    EXPECT_EQ(pbk_set_sleep_timer(ctx.get(), 1, 600, 1000), 0);
  } else if (c.sleep == 2) {
    EXPECT_EQ(pbk_set_sleep_timer(ctx.get(), 2, 0, 0), 0);
  }
  return ctx;
}

int run(pbk_ctx* ctx, const nav_case& c) {
  switch (c.op) {
    case call::next: return pbk_next(ctx);
    case call::ended: return pbk_on_track_ended(ctx);
    case call::previous: return pbk_previous(ctx, c.time);
    case call::jump: return pbk_jump(ctx, c.index);
  }
  return -99;
}

class Navigation : public ::testing::TestWithParam<nav_case> {};

TEST_P(Navigation, OutcomeAndCurrentIndex) {
  const nav_case& c = GetParam();
  ctx_ptr ctx = build(c);
  const std::string before = state_json(ctx.get());
  const std::vector<std::string> order_before = play_order(ctx.get());
  set_sentinel_error();

  EXPECT_EQ(run(ctx.get(), c), c.outcome);

  snapshot s = read_state(ctx.get());
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.current_index, c.index_after);
  EXPECT_EQ(s.sleep_mode, c.sleep_after);
  EXPECT_EQ(s.repeat_mode, c.repeat);
  EXPECT_EQ(s.queue, order_before) << "navigation never rearranges the play order";
  // Outcome 0 moves the index (jump: 0 is success); every other answer
  // leaves the whole context as it was, except the consumed end-of-track sleep.
  const bool changed = c.outcome == 0 || c.outcome == 3;
  if (!changed) {
    EXPECT_EQ(state_json(ctx.get()), before);
  }

  const bool jump_rejected = c.op == call::jump && c.outcome == -1;
  EXPECT_STREQ(pbk_last_error(), jump_rejected ? "jump index out of range" : "null arg");
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// {tracks, current, repeat, sleep, call, time, index, outcome, index after, sleep after}
const nav_case kNextCases[] = {
    {3, 0, 0, 0, call::next, 0, 0, 0, 1, 0},
    {3, 1, 2, 0, call::next, 0, 0, 0, 2, 0},
    {3, 2, 0, 0, call::next, 0, 0, 1, 2, 0},
    {3, 2, 2, 0, call::next, 0, 0, 1, 2, 0},  // repeat one does not wrap
    {3, 2, 1, 0, call::next, 0, 0, 0, 0, 0},
    {1, 0, 1, 0, call::next, 0, 0, 0, 0, 0},  // wraps onto itself
    {1, 0, 0, 0, call::next, 0, 0, 1, 0, 0},
    {0, -1, 0, 0, call::next, 0, 0, 1, -1, 0},
    {0, -1, 1, 0, call::next, 0, 0, 1, -1, 0},
    {3, -1, 1, 0, call::next, 0, 0, 1, -1, 0},
    {3, 5, 0, 0, call::next, 0, 0, 1, 5, 0},  // index past the end: nothing follows
    {3, 5, 1, 0, call::next, 0, 0, 0, 0, 0},  // ... or the wrap to the first track
    {3, 0, 0, 2, call::next, 0, 0, 0, 1, 2},  // next never consumes the sleep
};
INSTANTIATE_TEST_SUITE_P(Next, Navigation, ::testing::ValuesIn(kNextCases));

const nav_case kEndedCases[] = {
    {3, 0, 0, 0, call::ended, 0, 0, 0, 1, 0},
    {3, 1, 1, 0, call::ended, 0, 0, 0, 2, 0},
    {3, 2, 0, 0, call::ended, 0, 0, 1, 2, 0},
    {3, 2, 1, 0, call::ended, 0, 0, 0, 0, 0},
    {3, 2, 2, 0, call::ended, 0, 0, 2, 2, 0},
    {3, 1, 2, 0, call::ended, 0, 0, 2, 1, 0},
    {1, 0, 1, 0, call::ended, 0, 0, 0, 0, 0},
    {0, -1, 2, 0, call::ended, 0, 0, 1, -1, 0},
    {3, -1, 2, 0, call::ended, 0, 0, 1, -1, 0},
    // No current track is tested before the end-of-track sleep: it stays armed.
    {0, -1, 0, 2, call::ended, 0, 0, 1, -1, 2},
    {3, -1, 2, 2, call::ended, 0, 0, 1, -1, 2},
    // The end-of-track sleep wins over repeat one and repeat all.
    {3, 1, 2, 2, call::ended, 0, 0, 3, 1, 0},
    {3, 2, 1, 2, call::ended, 0, 0, 3, 2, 0},
    {3, 0, 0, 2, call::ended, 0, 0, 3, 0, 0},
    {3, 5, 2, 2, call::ended, 0, 0, 3, 5, 0},
    // A timed sleep plays no part and stays armed.
    {3, 1, 0, 1, call::ended, 0, 0, 0, 2, 1},
    {3, 2, 0, 1, call::ended, 0, 0, 1, 2, 1},
};
INSTANTIATE_TEST_SUITE_P(TrackEnded, Navigation, ::testing::ValuesIn(kEndedCases));

const nav_case kPreviousCases[] = {
    {3, 1, 0, 0, call::previous, 3.0, 0, 0, 0, 0},  // exactly the threshold falls through
    {3, 1, 0, 0, call::previous, 3.0001, 0, 2, 1, 0},
    {3, 1, 0, 0, call::previous, kNaN, 0, 0, 0, 0},
    {3, 1, 0, 0, call::previous, -kNaN, 0, 0, 0, 0},
    {3, 1, 0, 0, call::previous, kInf, 0, 2, 1, 0},
    {3, 1, 0, 0, call::previous, -kInf, 0, 0, 0, 0},
    {3, 1, 0, 0, call::previous, -1.0, 0, 0, 0, 0},
    {3, 2, 2, 0, call::previous, 0.0, 0, 0, 1, 0},
    {3, 0, 0, 0, call::previous, 0.0, 0, 2, 0, 0},
    {3, 0, 2, 0, call::previous, 0.0, 0, 2, 0, 0},
    {3, 0, 1, 0, call::previous, 0.0, 0, 0, 2, 0},
    {3, 0, 1, 0, call::previous, 3.5, 0, 2, 0, 0},  // the threshold comes before the wrap
    {1, 0, 1, 0, call::previous, 0.0, 0, 0, 0, 0},
    {0, -1, 1, 0, call::previous, 0.0, 0, 1, -1, 0},
    {3, -1, 1, 0, call::previous, 10.0, 0, 1, -1, 0},
};
INSTANTIATE_TEST_SUITE_P(Previous, Navigation, ::testing::ValuesIn(kPreviousCases));

const nav_case kJumpCases[] = {
    {3, 0, 0, 0, call::jump, 0, 2, 0, 2, 0},
    {3, 1, 0, 0, call::jump, 0, 1, 0, 1, 0},  // the position already current
    {3, 2, 0, 0, call::jump, 0, 0, 0, 0, 0},
    {3, -1, 0, 0, call::jump, 0, 1, 0, 1, 0},  // also when nothing was current
    {3, 0, 0, 0, call::jump, 0, 3, -1, 0, 0},
    {3, 0, 0, 0, call::jump, 0, -1, -1, 0, 0},
    {3, 0, 0, 0, call::jump, 0, INT_MIN, -1, 0, 0},
    {3, 0, 0, 0, call::jump, 0, INT_MAX, -1, 0, 0},
    {0, -1, 0, 0, call::jump, 0, 0, -1, -1, 0},
};
INSTANTIATE_TEST_SUITE_P(Jump, Navigation, ::testing::ValuesIn(kJumpCases));

TEST(NavigationNull, NullContext) {
  set_sentinel_error();
  EXPECT_EQ(pbk_next(nullptr), 1);
  EXPECT_EQ(pbk_on_track_ended(nullptr), 1);
  EXPECT_EQ(pbk_previous(nullptr, 0.0), 1);
  EXPECT_EQ(pbk_set_repeat(nullptr, 1), -1);
  EXPECT_EQ(pbk_cycle_repeat(nullptr), -1);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(pbk_jump(nullptr, 0), -1);
  EXPECT_STREQ(pbk_last_error(), "jump index out of range");
}

// The consumed end-of-track sleep leaves repeat one in charge again.
TEST(TrackEndedSequence, SleepThenRepeatOne) {
  ctx_ptr c = loaded_ctx(names(3), 1);
  ASSERT_EQ(pbk_set_repeat(c.get(), 2), 2);
  ASSERT_EQ(pbk_set_sleep_timer(c.get(), 2, 0, 0), 0);
  EXPECT_EQ(pbk_on_track_ended(c.get()), 3);
  EXPECT_EQ(pbk_check_sleep_timer(c.get(), 0), -1);
  EXPECT_EQ(pbk_on_track_ended(c.get()), 2);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.current_index, 1);
  EXPECT_EQ(s.sleep_mode, 0);
}

// An end-of-track sleep armed while nothing is current is kept for the first
// track that ends after a load.
TEST(TrackEndedSequence, SleepSurvivesUntilATrackIsCurrent) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_sleep_timer(c.get(), 2, 0, 0), 0);
  EXPECT_EQ(pbk_on_track_ended(c.get()), 1);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(names(2)).c_str(), 0, 0), 0);
  EXPECT_EQ(pbk_on_track_ended(c.get()), 3);
  EXPECT_EQ(pbk_on_track_ended(c.get()), 0);
  EXPECT_EQ(read_state(c.get()).current_index, 1);
}

struct repeat_case {
  int mode;
  int result;
};

class SetRepeat : public ::testing::TestWithParam<repeat_case> {};

// Starts from repeat all, so that a rejection keeping the old mode differs
// from one falling back to the default.
TEST_P(SetRepeat, StoresOnlyValidModes) {
  const repeat_case& rc = GetParam();
  ctx_ptr c = loaded_ctx(names(3), 2);
  ASSERT_EQ(pbk_set_repeat(c.get(), 1), 1);
  set_sentinel_error();
  EXPECT_EQ(pbk_set_repeat(c.get(), rc.mode), rc.result);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.repeat_mode, rc.result == -1 ? 1 : rc.mode);
  EXPECT_EQ(s.current_index, 2) << "the repeat mode never moves the current track";
  EXPECT_STREQ(pbk_last_error(), "null arg");
}

INSTANTIATE_TEST_SUITE_P(Modes, SetRepeat,
                         ::testing::Values(repeat_case{0, 0}, repeat_case{1, 1}, repeat_case{2, 2},
                                           repeat_case{3, -1}, repeat_case{-1, -1},
                                           repeat_case{INT_MIN, -1}, repeat_case{INT_MAX, -1}));

TEST(CycleRepeat, StepsOffAllOneOff) {
  ctx_ptr c = make_ctx();
  for (int expected : {1, 2, 0, 1}) {
    EXPECT_EQ(pbk_cycle_repeat(c.get()), expected);
    EXPECT_EQ(read_state(c.get()).repeat_mode, expected);
  }
}

TEST(CycleRepeat, ContinuesFromASetMode) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_repeat(c.get(), 2), 2);
  EXPECT_EQ(pbk_cycle_repeat(c.get()), 0);
}

}  // namespace
