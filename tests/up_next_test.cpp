// Up-next editing: play next, add to queue, remove, move and clear, through
// the shared object. The library order is not in the snapshot; it is read
// back by switching shuffle off, which rebuilds the play order from it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

using urls = std::vector<std::string>;


void set_sentinel_error() {
  ASSERT_EQ(pbk_set_tracks_json(nullptr, "[]", 0, 0), -1);
  ASSERT_STREQ(pbk_last_error(), "null arg");
}

// The library order, as the play order that switching shuffle off rebuilds.
// This replaces the context's play order.
urls library_order(pbk_ctx* c) {
  EXPECT_EQ(pbk_set_shuffle(c, 0, 0), 0);
  return play_order(c);
}

enum class add_op { play_next, add_to_queue };

int add(add_op op, pbk_ctx* c, const char* json) {
  return op == add_op::play_next ? pbk_play_next_json(c, json) : pbk_add_to_queue_json(c, json);
}

int add_url(add_op op, pbk_ctx* c, const std::string& url) {
  return add(op, c, track_json(url).c_str());
}

const add_op kAddOps[] = {add_op::play_next, add_op::add_to_queue};

std::string op_name(const ::testing::TestParamInfo<add_op>& info) {
  return info.param == add_op::play_next ? "PlayNext" : "AddToQueue";
}

TEST(UpNextAdd, PlayNextThenAddToQueueSequence) {
  ctx_ptr c = loaded_ctx({"A", "B", "C", "D"}, 1);
  EXPECT_EQ(pbk_play_next_json(c.get(), track_json("X").c_str()), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"A", "B", "X", "C", "D"}));
  EXPECT_EQ(pbk_play_next_json(c.get(), track_json("Y").c_str()), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"A", "B", "Y", "X", "C", "D"}));
  EXPECT_EQ(pbk_add_to_queue_json(c.get(), track_json("Z").c_str()), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, (urls{"A", "B", "Y", "X", "C", "D", "Z"}));
  EXPECT_EQ(s.current_index, 1);
  EXPECT_EQ(s.up_next_count, 5u);
  // Each new stream URL is appended to the library order as it arrives.
  EXPECT_EQ(library_order(c.get()), (urls{"A", "B", "C", "D", "X", "Y", "Z"}));
  EXPECT_EQ(read_state(c.get()).current_index, 1);
}

class UpNextAddOp : public ::testing::TestWithParam<add_op> {};

TEST_P(UpNextAddOp, FreshContextMakesTheTrackCurrent) {
  ctx_ptr c = make_ctx();
  set_sentinel_error();
  EXPECT_EQ(add_url(GetParam(), c.get(), "X"), 1);
  EXPECT_STREQ(pbk_last_error(), "");
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, urls{"X"});
  EXPECT_EQ(s.current_index, 0);
  EXPECT_EQ(s.current_url, "X");
  EXPECT_EQ(library_order(c.get()), urls{"X"});
}

// With the current track last, play next appends just as add to queue does.
TEST_P(UpNextAddOp, CurrentLastAppends) {
  ctx_ptr c = loaded_ctx({"A", "B"}, 1);
  EXPECT_EQ(add_url(GetParam(), c.get(), "X"), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, (urls{"A", "B", "X"}));
  EXPECT_EQ(s.current_index, 1);
}

// An index past the end still counts as a current track: the track is
// appended and the index is left as it was.
TEST_P(UpNextAddOp, CurrentBeyondThePlayOrderAppends) {
  ctx_ptr c = loaded_ctx({"A", "B", "C"}, 0);
  force_current_index(c.get(), 7);
  EXPECT_EQ(add_url(GetParam(), c.get(), "X"), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, (urls{"A", "B", "C", "X"}));
  EXPECT_EQ(s.current_index, 7);
}

// Tracks in the play order but none current: the new track goes last and the
// first track becomes current.
TEST_P(UpNextAddOp, NoCurrentWithTracksAppendsAndStartsTheFirst) {
  ctx_ptr c = loaded_ctx({"A", "B", "C"}, 0);
  force_current_index(c.get(), -1);
  EXPECT_EQ(add_url(GetParam(), c.get(), "X"), 1);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, (urls{"A", "B", "C", "X"}));
  EXPECT_EQ(s.current_index, 0);
  EXPECT_EQ(s.current_url, "A");
}

// With a track current, a stream URL already in the library order leaves the
// library order (and the metadata of its entry) as it was; the play order
// still gets the new copy.
TEST_P(UpNextAddOp, KnownUrlNotAppendedToLibraryWhenATrackIsCurrent) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(c.get(), R"([{"streamURL":"A","title":"Old"},{"streamURL":"B"}])",
                                1, 0),
            0);
  EXPECT_EQ(add(GetParam(), c.get(), R"({"streamURL":"A","title":"New"})"), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"A", "B", "A"}));
  EXPECT_EQ(library_order(c.get()), (urls{"A", "B"}));
  const std::string state = state_json(c.get());
  EXPECT_NE(state.find("\"title\":\"Old\""), std::string::npos) << state;
  EXPECT_EQ(state.find("\"title\":\"New\""), std::string::npos) << state;
}

// Without a current track the library order receives the track unconditionally.
TEST_P(UpNextAddOp, KnownUrlAppendedToLibraryWhenNoneIsCurrent) {
  ctx_ptr c = loaded_ctx({"A", "B"}, 0);
  force_current_index(c.get(), -1);
  EXPECT_EQ(add_url(GetParam(), c.get(), "A"), 1);
  EXPECT_EQ(play_order(c.get()), (urls{"A", "B", "A"}));
  EXPECT_EQ(library_order(c.get()), (urls{"A", "B", "A"}));
}

// Neither add looks at the shuffle flag.
TEST(UpNextAdd, ShuffleOnKeepsThePositions) {
  ctx_ptr c = loaded_ctx({"A", "B", "C", "D", "E"}, 2);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
  ASSERT_EQ(pbk_jump(c.get(), 1), 0);  // C B E A D, B current
  EXPECT_EQ(pbk_play_next_json(c.get(), track_json("X").c_str()), 0);
  EXPECT_EQ(pbk_add_to_queue_json(c.get(), track_json("Z").c_str()), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"C", "B", "X", "E", "A", "D", "Z"}));
  EXPECT_EQ(library_order(c.get()), (urls{"A", "B", "C", "D", "E", "X", "Z"}));
}

struct reject_case {
  bool null_ctx;
  const char* json;  // may be NULL
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const reject_case& r) {
  return os << (r.null_ctx ? "NULL ctx, " : "") << (r.json ? r.json : "NULL json");
}

class UpNextAddRejects : public ::testing::TestWithParam<std::tuple<add_op, reject_case>> {};

TEST_P(UpNextAddRejects, MessageAndNoChange) {
  const add_op op = std::get<0>(GetParam());
  const reject_case& r = std::get<1>(GetParam());
  ctx_ptr c = loaded_ctx({"A", "B", "C"}, 1);
  const std::string before = state_json(c.get());
  EXPECT_EQ(add(op, r.null_ctx ? nullptr : c.get(), r.json), -1);
  EXPECT_STREQ(pbk_last_error(), r.message);
  EXPECT_EQ(state_json(c.get()), before);
  EXPECT_EQ(library_order(c.get()), (urls{"A", "B", "C"}));
}

const reject_case kRejects[] = {
    {true, R"({"streamURL":"X"})", "null arg"},
    {false, nullptr, "null arg"},
    {true, nullptr, "null arg"},
    {false, "", "invalid track json"},
    {false, "{", "invalid track json"},
    {false, R"({"streamURL":"X",})", "invalid track json"},
    {false, R"({"streamURL":"X"} {})", "invalid track json"},
    {false, R"([{"streamURL":"X"}])", "missing streamURL"},
    {false, "42", "missing streamURL"},
    {false, R"("X")", "missing streamURL"},
    {false, "null", "missing streamURL"},
    {false, "{}", "missing streamURL"},
    {false, R"({"title":"no url"})", "missing streamURL"},
    {false, R"({"streamURL":""})", "missing streamURL"},
    {false, R"({"streamURL":7})", "missing streamURL"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, UpNextAddRejects,
                         ::testing::Combine(::testing::ValuesIn(kAddOps),
                                            ::testing::ValuesIn(kRejects)));

INSTANTIATE_TEST_SUITE_P(Ops, UpNextAddOp, ::testing::ValuesIn(kAddOps), op_name);

TEST(UpNextAdd, SuccessClearsAnEarlierMessage) {
  for (add_op op : kAddOps) {
    ctx_ptr c = loaded_ctx({"A"}, 0);
    ASSERT_EQ(add(op, c.get(), "{"), -1);
    ASSERT_STREQ(pbk_last_error(), "invalid track json");
    EXPECT_EQ(add_url(op, c.get(), "X"), 0);
    EXPECT_STREQ(pbk_last_error(), "");
  }
}

// Up-next A B C D behind the current track P.
const urls kWithUpNext = {"P", "A", "B", "C", "D"};

struct remove_case {
  int offset;
  int result;
  urls order;
};

class RemoveUpNext : public ::testing::TestWithParam<remove_case> {};

TEST_P(RemoveUpNext, ByOffset) {
  const remove_case& r = GetParam();
  ctx_ptr c = loaded_ctx(kWithUpNext, 0);
  EXPECT_EQ(pbk_remove_up_next(c.get(), r.offset), r.result);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, r.order);
  EXPECT_EQ(s.current_index, 0);
  // The library order keeps what was removed.
  EXPECT_EQ(library_order(c.get()), kWithUpNext);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, RemoveUpNext,
    ::testing::Values(remove_case{0, 0, {"P", "B", "C", "D"}},
                      remove_case{2, 0, {"P", "A", "B", "D"}},
                      remove_case{3, 0, {"P", "A", "B", "C"}},  // up_count - 1
                      remove_case{4, -1, kWithUpNext},          // up_count
                      remove_case{-1, -1, kWithUpNext}, remove_case{INT_MIN, -1, kWithUpNext},
                      remove_case{INT_MAX, -1, kWithUpNext}));

TEST(RemoveUpNextSequence, OffsetsCountFromTheCurrentTrack) {
  ctx_ptr c = loaded_ctx({"A", "B", "C", "D", "E"}, 2);
  EXPECT_EQ(pbk_remove_up_next(c.get(), 1), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"A", "B", "C", "D"}));
  EXPECT_EQ(pbk_remove_up_next(c.get(), 0), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"A", "B", "C"}));
  EXPECT_EQ(pbk_remove_up_next(c.get(), 0), -1);
  EXPECT_EQ(read_state(c.get()).current_index, 2);
}

struct move_case {
  int from;
  int to;
  int result;
  urls order;
};

class MoveUpNext : public ::testing::TestWithParam<move_case> {};

TEST_P(MoveUpNext, ByOffsets) {
  const move_case& m = GetParam();
  ctx_ptr c = loaded_ctx(kWithUpNext, 0);
  EXPECT_EQ(pbk_move_up_next(c.get(), m.from, m.to), m.result);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, m.order);
  EXPECT_EQ(s.current_index, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, MoveUpNext,
    ::testing::Values(move_case{0, 2, 0, {"P", "B", "C", "A", "D"}},
                      move_case{3, 1, 0, {"P", "A", "D", "B", "C"}},
                      move_case{3, 0, 0, {"P", "D", "A", "B", "C"}},
                      move_case{0, 3, 0, {"P", "B", "C", "D", "A"}},
                      move_case{1, 2, 0, {"P", "A", "C", "B", "D"}},
                      move_case{2, 2, 0, kWithUpNext},  // equal offsets in range
                      move_case{4, 4, -1, kWithUpNext},  // equal offsets out of range
                      move_case{4, 0, -1, kWithUpNext}, move_case{0, 4, -1, kWithUpNext},
                      move_case{-1, 0, -1, kWithUpNext}, move_case{0, -1, -1, kWithUpNext},
                      move_case{INT_MIN, INT_MIN, -1, kWithUpNext},
                      move_case{INT_MAX, 0, -1, kWithUpNext}));

// A middle current track: offsets start after it and the tracks before it stay.
TEST(MoveUpNextSequence, BehindAMiddleTrack) {
  ctx_ptr c = loaded_ctx({"A", "B", "C", "D", "E"}, 1);
  EXPECT_EQ(pbk_move_up_next(c.get(), 2, 0), 0);
  EXPECT_EQ(play_order(c.get()), (urls{"A", "B", "E", "C", "D"}));
  EXPECT_EQ(pbk_move_up_next(c.get(), 3, 0), -1);
  EXPECT_EQ(read_state(c.get()).current_index, 1);
}

struct clear_case {
  int current;
  urls order;
};

class ClearUpNext : public ::testing::TestWithParam<clear_case> {};

TEST_P(ClearUpNext, DropsEverythingAfterTheCurrentTrack) {
  const clear_case& k = GetParam();
  ctx_ptr c = loaded_ctx(kWithUpNext, k.current);
  EXPECT_EQ(pbk_clear_up_next(c.get()), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, k.order);
  EXPECT_EQ(s.current_index, k.current);
  EXPECT_EQ(s.up_next_count, 0u);
  EXPECT_EQ(library_order(c.get()), kWithUpNext);
  EXPECT_EQ(read_state(c.get()).current_index, k.current);
}

INSTANTIATE_TEST_SUITE_P(Currents, ClearUpNext,
                         ::testing::Values(clear_case{0, {"P"}}, clear_case{1, {"P", "A"}},
                                           clear_case{3, {"P", "A", "B", "C"}},  // one up-next
                                           clear_case{4, kWithUpNext}));         // none

// States in which there is no up-next to edit: every remove and move is
// rejected, clear answers 0, and nothing changes.
struct no_up_next_case {
  const char* name;
  int tracks;  // 0: a fresh context
  int current;
};

class NoUpNext : public ::testing::TestWithParam<no_up_next_case> {};

TEST_P(NoUpNext, EditsChangeNothing) {
  const no_up_next_case& n = GetParam();
  urls tracks;
  for (int i = 0; i < n.tracks; i++) tracks.push_back("t" + std::to_string(i));
  ctx_ptr c = n.tracks == 0 ? make_ctx() : loaded_ctx(tracks, 0);
  if (n.tracks > 0) force_current_index(c.get(), n.current);
  const std::string before = state_json(c.get());
  set_sentinel_error();

  for (int offset : {0, 1, -1}) {
    EXPECT_EQ(pbk_remove_up_next(c.get(), offset), -1) << offset;
    EXPECT_EQ(pbk_move_up_next(c.get(), offset, 0), -1) << offset;
    EXPECT_EQ(pbk_move_up_next(c.get(), 0, offset), -1) << offset;
  }
  EXPECT_EQ(pbk_clear_up_next(c.get()), 0);
  EXPECT_EQ(state_json(c.get()), before);
  EXPECT_STREQ(pbk_last_error(), "null arg");
}

INSTANTIATE_TEST_SUITE_P(States, NoUpNext,
                         ::testing::Values(no_up_next_case{"CurrentLast", 3, 2},
                                           no_up_next_case{"SingleTrack", 1, 0},
                                           no_up_next_case{"FreshContext", 0, -1},
                                           no_up_next_case{"NoCurrent", 3, -1},
                                           no_up_next_case{"CurrentPastTheEnd", 3, 3},
                                           no_up_next_case{"CurrentFarPastTheEnd", 3, 100}),
                         [](const ::testing::TestParamInfo<no_up_next_case>& info) {
                           return std::string(info.param.name);
                         });

TEST(UpNextEdit, NullContext) {
  EXPECT_EQ(pbk_remove_up_next(nullptr, 0), -1);
  EXPECT_EQ(pbk_move_up_next(nullptr, 0, 1), -1);
  EXPECT_EQ(pbk_clear_up_next(nullptr), 0);
}

// Successful edits neither write nor clear the last-error message.
TEST(UpNextEdit, SuccessLeavesTheMessage) {
  ctx_ptr c = loaded_ctx(kWithUpNext, 0);
  set_sentinel_error();
  EXPECT_EQ(pbk_remove_up_next(c.get(), 0), 0);
  EXPECT_EQ(pbk_move_up_next(c.get(), 0, 2), 0);
  EXPECT_EQ(pbk_clear_up_next(c.get()), 0);
  EXPECT_EQ(play_order(c.get()), urls{"P"});
  EXPECT_STREQ(pbk_last_error(), "null arg");
}

}  // namespace
