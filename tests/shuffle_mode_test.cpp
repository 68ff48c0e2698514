// Switching shuffle on (in place, current track first) and off (rebuilt from
// the library order), through the shared object.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "../src/context.h"
#include "../src/track_list.h"
#include "support.h"

using namespace pbk_test;

namespace {

using urls = std::vector<std::string>;

const urls kABCDE = {"A", "B", "C", "D", "E"};

struct seed_case {
  uint64_t seed;
  urls order;
};

class ShuffleOnWithCurrent : public ::testing::TestWithParam<seed_case> {};

// A B C D E with C current: C goes first, the rest is shuffled behind it.
TEST_P(ShuffleOnWithCurrent, WorkedExample) {
  ctx_ptr c = loaded_ctx(kABCDE, 2);
  EXPECT_EQ(pbk_set_shuffle(c.get(), 1, GetParam().seed), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, GetParam().order);
  EXPECT_EQ(s.current_index, 0);
  EXPECT_EQ(s.current_url, "C");
  EXPECT_TRUE(s.is_shuffled);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShuffleOnWithCurrent,
                         ::testing::Values(seed_case{0, {"C", "B", "E", "A", "D"}},
                                           seed_case{7, {"C", "B", "D", "A", "E"}},
                                           seed_case{12345, {"C", "D", "B", "E", "A"}},
                                           // 0 stands for the default seed
                                           seed_case{0x5C029101A2B3C4D5ull,
                                                     {"C", "B", "E", "A", "D"}}));

// Switching on while already on shuffles the present order again.
TEST(ShuffleOn, SecondShuffleStartsFromThePresentOrder) {
  ctx_ptr c = loaded_ctx(kABCDE, 2);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"C", "E", "D", "B", "A"}));
  EXPECT_EQ(read_state(c.get()).current_index, 0);
}

class ShuffleOnNoValidCurrent : public ::testing::TestWithParam<int32_t> {};

// Without a valid current track every position takes part, the first one
// included, and the first track of the result becomes current.
TEST_P(ShuffleOnNoValidCurrent, ShufflesAllPositions) {
  const struct {
    uint64_t seed;
    urls order;
  } rows[] = {{12345, {"D", "C", "A", "B", "E"}}, {0, {"B", "C", "D", "A", "E"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seed);
    ctx_ptr c = loaded_ctx(kABCDE, 0);
    force_current_index(c.get(), GetParam());
    EXPECT_EQ(pbk_set_shuffle(c.get(), 1, row.seed), 0);
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.queue, row.order);
    EXPECT_EQ(s.current_index, 0);
    EXPECT_EQ(s.current_url, row.order[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, ShuffleOnNoValidCurrent,
                         ::testing::Values(-1, INT32_MIN, 5, 9, INT32_MAX));

struct equivalence_case {
  int tracks;
  int current;
  uint64_t seed;
};

class ShuffleOnEqualsShuffledLoad : public ::testing::TestWithParam<equivalence_case> {};

// Over a play order equal to the library order, switching on gives what a
// load with the flag already set gives for the same start and seed.
TEST_P(ShuffleOnEqualsShuffledLoad, SameSnapshot) {
  const equivalence_case& e = GetParam();
  urls tracks;
  for (int i = 0; i < e.tracks; i++) tracks.push_back("u" + std::to_string(i));

  ctx_ptr switched = loaded_ctx(tracks, e.current);
  ASSERT_EQ(pbk_set_shuffle(switched.get(), 1, e.seed), 0);

  ctx_ptr loaded = make_ctx();
  ASSERT_EQ(pbk_set_shuffle(loaded.get(), 1, 0), 0);
  ASSERT_EQ(pbk_set_tracks_json(loaded.get(), tracks_json(tracks).c_str(), e.current, e.seed), 0);

  EXPECT_EQ(state_json(switched.get()), state_json(loaded.get()));
  EXPECT_EQ(read_state(switched.get()).current_url, tracks[e.current]);
}

INSTANTIATE_TEST_SUITE_P(Orders, ShuffleOnEqualsShuffledLoad,
                         ::testing::Values(equivalence_case{5, 2, 0}, equivalence_case{5, 2, 7},
                                           equivalence_case{5, 4, 12345},
                                           equivalence_case{9, 0, 99},
                                           equivalence_case{9, 8, 0xFFFFFFFFFFFFFFFFull},
                                           equivalence_case{40, 17, 31337},
                                           equivalence_case{2, 1, 3}, equivalence_case{1, 0, 5}));

TEST(ShuffleOn, SmallOrders) {
  const struct {
    urls tracks;
    int current;
    urls order;
  } rows[] = {
      {{"A", "B"}, 1, {"B", "A"}},  // moved to the front; nothing left to shuffle
      {{"A", "B"}, 0, {"A", "B"}},
      {{"A"}, 0, {"A"}},
  };
  for (const auto& row : rows) {
    ctx_ptr c = loaded_ctx(row.tracks, row.current);
    for (uint64_t seed : {0ull, 1ull, 12345ull}) {
      ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
      ASSERT_EQ(pbk_jump(c.get(), row.current), 0);
      EXPECT_EQ(pbk_set_shuffle(c.get(), 1, seed), 0);
      EXPECT_EQ(play_order(c.get()), row.order) << "seed " << seed;
      EXPECT_EQ(read_state(c.get()).current_index, 0);
    }
  }
}

class ShuffleEnabledValue : public ::testing::TestWithParam<int> {};

// Every non-zero value switches on, exactly as 1 does.
TEST_P(ShuffleEnabledValue, NonZeroMeansOn) {
  ctx_ptr reference = loaded_ctx(kABCDE, 2);
  ASSERT_EQ(pbk_set_shuffle(reference.get(), 1, 7), 0);
  ctx_ptr c = loaded_ctx(kABCDE, 2);
  EXPECT_EQ(pbk_set_shuffle(c.get(), GetParam(), 7), 0);
  EXPECT_EQ(state_json(c.get()), state_json(reference.get()));
  EXPECT_TRUE(read_state(c.get()).is_shuffled);
}

INSTANTIATE_TEST_SUITE_P(Values, ShuffleEnabledValue, ::testing::Values(5, -1, INT_MIN, INT_MAX));

struct round_trip_case {
  uint64_t seed;
  int start;  // current position in the library order before switching on
  int jump;   // position jumped to while shuffled, or -1 to stay
};

class ShuffleRoundTrip : public ::testing::TestWithParam<round_trip_case> {};

// Off after on gives back the library order, and the track that was current
// is current again at its library position.
TEST_P(ShuffleRoundTrip, LibraryOrderAndCurrentTrackComeBack) {
  const round_trip_case& r = GetParam();
  const urls library = {"A", "B", "C", "D", "E", "F", "G"};
  ctx_ptr c = loaded_ctx(library, r.start);
  const std::string before = state_json(c.get());
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, r.seed), 0);
  if (r.jump >= 0) {
    ASSERT_EQ(pbk_jump(c.get(), r.jump), 0);
  }
  const std::string current = read_state(c.get()).current_url;

  EXPECT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, library);
  EXPECT_FALSE(s.is_shuffled);
  EXPECT_EQ(s.current_url, current);
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(s.current_index, current[0] - 'A');
  if (r.jump < 0) {
    EXPECT_EQ(state_json(c.get()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShuffleRoundTrip,
                         ::testing::Values(round_trip_case{0, 2, -1}, round_trip_case{7, 0, -1},
                                           round_trip_case{12345, 6, -1},
                                           round_trip_case{12345, 3, 4}, round_trip_case{99, 5, 6},
                                           round_trip_case{1, 1, 0}));

// The current track is found again by stream URL: the first occurrence in the
// library order wins, whichever copy was current.
TEST(ShuffleOff, DuplicateStreamUrlFirstOccurrenceWins) {
  const struct {
    urls library;
    int start;
    int index_after;
  } rows[] = {
      {{"X", "B", "X", "C"}, 2, 0},
      {{"B", "X", "C", "X", "X"}, 4, 1},
      {{"B", "X", "C", "X"}, 1, 1},
  };
  for (const auto& row : rows) {
    ctx_ptr c = loaded_ctx(row.library, row.start);
    ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 12345), 0);
    ASSERT_EQ(read_state(c.get()).current_url, "X");
    EXPECT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.queue, row.library);
    EXPECT_EQ(s.current_index, row.index_after);
  }
}

// Switching off rebuilds even when shuffle was never on: up-next edits are
// thrown away, and added tracks stay because the library order has them.
TEST(ShuffleOff, RebuildsWhenAlreadyOff) {
  ctx_ptr c = loaded_ctx({"A", "B", "C", "D"}, 1);
  ASSERT_EQ(pbk_remove_up_next(c.get(), 0), 0);
  ASSERT_EQ(pbk_move_up_next(c.get(), 0, 0), 0);
  ASSERT_EQ(pbk_play_next_json(c.get(), track_json("X").c_str()), 0);
  ASSERT_EQ(play_order(c.get()), (urls{"A", "B", "X", "D"}));
  EXPECT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, (urls{"A", "B", "C", "D", "X"}));
  EXPECT_EQ(s.current_index, 1);
}

TEST(ShuffleOff, NoValidCurrentMakesTheFirstTrackCurrent) {
  for (int32_t index : {-1, 4, 100}) {
    ctx_ptr c = loaded_ctx({"A", "B", "C"}, 2);
    ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 12345), 0);
    force_current_index(c.get(), index);
    EXPECT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.queue, (urls{"A", "B", "C"}));
    EXPECT_EQ(s.current_index, 0) << "from index " << index;
  }
}

// With an empty library order the play order is kept as it is. No public
// call empties the library order while the play order keeps tracks, so the
// case swaps the list out and back.
TEST(ShuffleOff, EmptyLibraryOrderChangesOnlyTheFlag) {
  ctx_ptr c = loaded_ctx(kABCDE, 2);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 7), 0);
  ASSERT_EQ(pbk_jump(c.get(), 3), 0);
  const track_list_t library = c->library_order;
  c->library_order = track_list_t{};
  snapshot before = read_state(c.get());

  EXPECT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  snapshot after = read_state(c.get());
  c->library_order = library;

  EXPECT_FALSE(after.is_shuffled);
  EXPECT_EQ(after.queue, before.queue);
  EXPECT_EQ(after.current_index, 3);
}

TEST(ShuffleMode, EmptyPlayOrder) {
  ctx_ptr c = make_ctx();
  const std::string empty_state = state_json(c.get());
  EXPECT_EQ(pbk_set_shuffle(c.get(), 1, 7), 0);
  snapshot s = read_state(c.get());
  EXPECT_TRUE(s.is_shuffled);
  EXPECT_EQ(s.current_index, -1);
  EXPECT_TRUE(s.queue.empty());
  EXPECT_EQ(pbk_set_shuffle(c.get(), 0, 7), 0);
  EXPECT_EQ(state_json(c.get()), empty_state);

  // The flag set on an empty context decides how the next load is built.
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 7), 0);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(kABCDE).c_str(), 2, 0), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"C", "B", "E", "A", "D"}));
}

// Shuffling touches neither the repeat mode, the rate nor the sleep timer,
// and never writes the last-error message.
TEST(ShuffleMode, LeavesOtherSettingsAlone) {
  ctx_ptr c = loaded_ctx(kABCDE, 2);
  ASSERT_EQ(pbk_set_repeat(c.get(), 2), 2);
  ASSERT_EQ(pbk_set_rate(c.get(), 1.5f), 1.5f);
  ASSERT_EQ(pbk_set_sleep_timer(c.get(), 1, 600, 1000), 0);
  ASSERT_EQ(pbk_set_tracks_json(nullptr, "[]", 0, 0), -1);
  for (int enabled : {1, 0}) {
    EXPECT_EQ(pbk_set_shuffle(c.get(), enabled, 3), 0);
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.repeat_mode, 2);
    EXPECT_EQ(s.playback_rate, 1.5);
    EXPECT_EQ(s.sleep_mode, 1);
    EXPECT_EQ(pbk_check_sleep_timer(c.get(), 1000), 600);
    EXPECT_STREQ(pbk_last_error(), "null arg");
  }
}

// Long lists take other paths when they are released (they are put back in
// heap order first); a toggle over thousands of tracks must still give the
// library order and the same current track back, and free everything once.
TEST(ShuffleRoundTrip, LongLibrary) {
  urls library;
  for (int i = 0; i < 6000; i++)
    library.push_back("https://media.example/track/" + std::to_string(i));
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(library).c_str(), 4321, 99), 0);
  urls shuffled = play_order(c.get());
  ASSERT_EQ(shuffled.size(), library.size());
  EXPECT_EQ(shuffled[0], library[4321]);
  EXPECT_NE(shuffled, library);
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.queue, library);
    EXPECT_EQ(s.current_index, 4321);
    ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 99), 0);
    EXPECT_EQ(play_order(c.get()), shuffled);
  }
}

TEST(ShuffleMode, NullContext) { EXPECT_EQ(pbk_set_shuffle(nullptr, 1, 0), -1); }

}  // namespace
