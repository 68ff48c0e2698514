// The playback rate clamp and the sleep timer, through the shared object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

// The ends of the 64-bit range feed the saturation rows of the sequence table. With a deadline of
// 10, a check at kMin + 11 has exactly kMax seconds left, the largest value that still fits. An
// earlier check must stay at kMax instead of overflowing, and kMin + 12 gives kMax - 1.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// stored is expected twice: as the return value of the call and, widened to double, as the rate in
// the snapshot.
struct rate_case {
  float requested;
  float stored;
};

// gtest finds this overload through the namespace of rate_case, so a failing row shows its
// requested rate instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const rate_case& r) { return os << r.requested; }

class RateClamp : public ::testing::TestWithParam<rate_case> {};

// Every row starts from a rate other than both bounds and the default, so a
// call that stores nothing shows.
TEST_P(RateClamp, StoresAndReturnsTheClampedRate) {
  const rate_case& r = GetParam();
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_rate(c.get(), 1.75f), 1.75f);
  const float got = pbk_set_rate(c.get(), r.requested);
  // The comparison is exact on purpose. Rows that lie one float step beside a bound would pass a
  // tolerant comparison even if the clamp were slightly off.
  EXPECT_EQ(got, r.stored);
  EXPECT_EQ(read_state(c.get()).playback_rate, static_cast<double>(r.stored));
}

constexpr float kFInf = std::numeric_limits<float>::infinity();

// The nextafter rows pin both bounds to a single float step: just inside is kept, just outside
// becomes the bound. Size alone does not decide the result, since the largest finite float gives
// 2.0 while positive infinity gives 0.5, as NaN of either sign does.
INSTANTIATE_TEST_SUITE_P(
    Rates, RateClamp,
    ::testing::Values(rate_case{1.25f, 1.25f}, rate_case{1.0f, 1.0f}, rate_case{0.5f, 0.5f},
                      rate_case{2.0f, 2.0f}, rate_case{0.49f, 0.5f}, rate_case{2.01f, 2.0f},
                      rate_case{std::nextafter(0.5f, 0.0f), 0.5f},
                      rate_case{std::nextafter(0.5f, 1.0f), std::nextafter(0.5f, 1.0f)},
                      rate_case{std::nextafter(2.0f, 3.0f), 2.0f},
                      rate_case{std::nextafter(2.0f, 1.0f), std::nextafter(2.0f, 1.0f)},
                      rate_case{0.0f, 0.5f}, rate_case{-0.0f, 0.5f}, rate_case{-1.0f, 0.5f},
                      rate_case{std::numeric_limits<float>::denorm_min(), 0.5f},
                      rate_case{std::numeric_limits<float>::max(), 2.0f},
                      rate_case{std::numeric_limits<float>::lowest(), 0.5f},
                      rate_case{kFInf, 0.5f}, rate_case{-kFInf, 0.5f},
                      rate_case{std::numeric_limits<float>::quiet_NaN(), 0.5f},
                      rate_case{-std::numeric_limits<float>::quiet_NaN(), 0.5f}));

TEST(Rate, NullContextGivesTheDefault) {
  EXPECT_EQ(pbk_set_rate(nullptr, 1.5f), 1.0f);
  EXPECT_EQ(pbk_set_rate(nullptr, std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

// 0.75 is exact in binary, so the snapshot's double can be compared with a plain literal.
TEST(Rate, LoadKeepsTheRate) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_rate(c.get(), 0.75f), 0.75f);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json({"A", "B"}).c_str(), 0, 0), 0);
  EXPECT_EQ(read_state(c.get()).playback_rate, 0.75);
}

// One step of a sleep-timer sequence and what it must give.
struct step {
  // The kind picks the library call and decides which of the fields below are read. The
  // enumerators live inside step, so they do not clash with the builder functions of the same
  // names.
  enum kind_t { arm, check, ended } kind;
  int mode;          // arm
  int64_t duration;  // arm
  int64_t now;       // arm, check
  // 64 bits wide because a check can return as much as kMax seconds; the int results of the other
  // calls widen to it.
  int64_t result;
  int sleep_after;   // the sleep mode in the snapshot afterwards
  int index_after;   // the current index afterwards
};

// The trailing zero for index_after is never read, because the test takes an index from ended
// steps only.
step arm(int mode, int64_t duration, int64_t now, int result, int sleep_after) {
  return {step::arm, mode, duration, now, result, sleep_after, 0};
}
step check(int64_t now, int64_t result, int sleep_after) {
  return {step::check, 0, 0, now, result, sleep_after, 0};
}
// Only this builder sets index_after, as the end of a track is the one event in a sequence that
// may move the current track.
step ended(int result, int sleep_after, int index_after) {
  return {step::ended, 0, 0, 0, result, sleep_after, index_after};
}

// The name becomes part of the generated test's name, so it must be unique and made of letters,
// digits or underscores.
struct sequence {
  const char* name;
  std::vector<step> steps;
};

class SleepTimer : public ::testing::TestWithParam<sequence> {};

// Runs on three tracks with the first one current, so that the end-of-track
// sleep can fire; no step may move the current track unless it says so.
TEST_P(SleepTimer, Sequence) {
  ctx_ptr c = loaded_ctx({"A", "B", "C"}, 0);
  // Plants a known error message for the check after the loop. It has to follow the loading of the
  // context, because a successful load can clear the message.
  ASSERT_EQ(pbk_set_tracks_json(nullptr, "[]", 0, 0), -1);
  // The expected index carries over from step to step, so an arm or check step that moved the
  // track would fail below.
  int index = 0;
  for (size_t i = 0; i < GetParam().steps.size(); i++) {
    const step& s = GetParam().steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (s.kind) {
      case step::arm:
        EXPECT_EQ(pbk_set_sleep_timer(c.get(), s.mode, s.duration, s.now), s.result);
        break;
      case step::check:
        EXPECT_EQ(pbk_check_sleep_timer(c.get(), s.now), s.result);
        break;
      case step::ended:
        EXPECT_EQ(pbk_on_track_ended(c.get()), s.result);
        index = s.index_after;
        break;
    }
    snapshot st = read_state(c.get());
    EXPECT_EQ(st.sleep_mode, s.sleep_after);
    EXPECT_EQ(st.current_index, index);
  }
  EXPECT_STREQ(pbk_last_error(), "null arg") << "the timer never writes the message";
}

// Mode 1 is a timed sleep, 2 sleeps at the end of the track and 0 cancels. Arming 600 seconds at
// 1000 puts the deadline at 1600: a check at 1599 gives 1, at 1600 it gives 0 once and turns the
// mode to 0, and later checks give -1. A check before the arming time is not capped at the
// duration, so time 0 gives 1600. A rejected arming returns -1 and leaves the earlier timer
// running.
const sequence kSequences[] = {
    {"TimedCountsDownAndExpiresOnce",
     {arm(1, 600, 1000, 0, 1), check(1000, 600, 1), check(1599, 1, 1), check(1600, 0, 0),
      check(1600, -1, 0), check(1700, -1, 0)}},
    {"CheckBeforeArmingTime", {arm(1, 600, 1000, 0, 1), check(0, 1600, 1)}},
    {"LongPastTheDeadline", {arm(1, 10, 0, 0, 1), check(1000000, 0, 0), check(1000001, -1, 0)}},
    {"RejectedArmingKeepsTheTimedSleep",
     {arm(1, 600, 1000, 0, 1), arm(1, 0, 5000, -1, 1), arm(1, -5, 5000, -1, 1),
      arm(1, kMin, 5000, -1, 1), arm(3, 60, 5000, -1, 1), arm(-1, 60, 5000, -1, 1),
      arm(INT32_MIN, 60, 5000, -1, 1), arm(INT32_MAX, 60, 5000, -1, 1), check(1000, 600, 1)}},
    {"RejectedArmingKeepsTheEndOfTrackSleep",
     {arm(2, 0, 0, 0, 2), arm(1, 0, 0, -1, 2), arm(3, 1, 0, -1, 2), ended(3, 0, 0)}},
    {"RejectedArmingOnNoTimer", {arm(1, 0, 1000, -1, 0), arm(4, 10, 0, -1, 0), check(0, -1, 0)}},
    {"RearmingMovesTheDeadline",
     {arm(1, 600, 1000, 0, 1), arm(1, 10, 2000, 0, 1), check(2000, 10, 1), check(1500, 510, 1)}},
    {"EndOfTrackFiresOnce",
     {arm(2, 999, 12345, 0, 2), check(12345, -1, 2), ended(3, 0, 0), ended(0, 0, 1),
      check(12345, -1, 0)}},
    {"EndOfTrackIgnoresDurationAndTime", {arm(2, -5, kMin, 0, 2), ended(3, 0, 0)}},
    {"CancelStopsATimedSleep",
     {arm(1, 600, 1000, 0, 1), arm(0, -7, 0, 0, 0), check(1000, -1, 0), check(1600, -1, 0)}},
    {"CancelStopsAnEndOfTrackSleep", {arm(2, 0, 0, 0, 2), arm(0, 0, 0, 0, 0), ended(0, 0, 1)}},
    {"EndOfTrackReplacesATimedSleep",
     {arm(1, 600, 1000, 0, 1), arm(2, 0, 0, 0, 2), check(1000, -1, 2), ended(3, 0, 0),
      check(1000, -1, 0)}},
    {"TimedReplacesAnEndOfTrackSleep",
     {arm(2, 0, 0, 0, 2), arm(1, 5, 0, 0, 1), ended(0, 1, 1), check(0, 5, 1)}},
    {"TimedSleepIgnoredByTrackEnded",
     {arm(1, 600, 1000, 0, 1), ended(0, 1, 1), ended(0, 1, 2), check(1599, 1, 1)}},
    {"NegativeNowIsAccepted", {arm(1, 5, -10, 0, 1), check(-10, 5, 1), check(-5, 0, 0)}},
    // Deadlines and seconds left saturate at the limits of the 64-bit range.
    {"DeadlineSaturatesAtMax",
     {arm(1, 1, kMax, 0, 1), check(kMin, kMax, 1), check(kMax - 1, 1, 1), check(kMax, 0, 0)}},
    {"LongestDurationFromZero",
     {arm(1, kMax, 0, 0, 1), check(1, kMax - 1, 1), check(0, kMax, 1), check(-1, kMax, 1),
      check(kMin, kMax, 1)}},
    {"LongestDurationFromMax", {arm(1, kMax, kMax, 0, 1), check(0, kMax, 1), check(kMax, 0, 0)}},
    {"SecondsLeftSaturate",
     {arm(1, 5, 5, 0, 1), check(kMin, kMax, 1), check(kMin + 10, kMax, 1),
      check(kMin + 11, kMax, 1), check(kMin + 12, kMax - 1, 1)}},
    {"DeadlineJustBelowTheLimit",
     {arm(1, kMax, -1, 0, 1), check(-1, kMax, 1), check(0, kMax - 1, 1), check(kMin, kMax, 1)}},
    {"WideButRepresentableDifference", {arm(1, 5, -10, 0, 1), check(kMin, kMax - 4, 1)}},
    {"SmallestDeadline", {arm(1, 1, kMin, 0, 1), check(kMin, 1, 1), check(kMin + 1, 0, 0)}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, SleepTimer, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<sequence>& info) {
                           return std::string(info.param.name);
                         });

TEST(SleepTimerNull, NullContext) {
  // A null context gives -1 even for mode 0, which needs no valid duration. For a check this is
  // the same value as for no running timer.
  EXPECT_EQ(pbk_set_sleep_timer(nullptr, 1, 600, 1000), -1);
  EXPECT_EQ(pbk_set_sleep_timer(nullptr, 0, 0, 0), -1);
  EXPECT_EQ(pbk_check_sleep_timer(nullptr, 1000), -1);
}

// Loading and shuffling leave an armed timer alone.
TEST(SleepTimerKept, ByLoadAndShuffle) {
  // The timer is armed while the context still has no tracks, so the load below replaces the whole
  // library under a running timer.
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_sleep_timer(c.get(), 1, 600, 1000), 0);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json({"A", "B", "C"}).c_str(), 1, 0), 0);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 3), 0);
  // The deadline is still 1000 + 600 = 1600, which leaves 500 seconds at 1100.
  EXPECT_EQ(pbk_check_sleep_timer(c.get(), 1100), 500);
  EXPECT_EQ(read_state(c.get()).sleep_mode, 1);
}

}  // namespace
