// Editing the queue as a queue screen does: many tracks inserted in one
// change, runs removed and moved anywhere (the current entry included), and
// the positions that will play next.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

// The indices in the remove and move tables below are positions in this list, so 2 is "c". A test
// that loads it starts with five tracks in both the play order and the library.
const std::vector<std::string> kFive = {"a", "b", "c", "d", "e"};

// The one journal edit since revision, or an edit of op 0 when there is not
// exactly one.
pbk_change only_edit(pbk_ctx* c, uint64_t revision) {
  // Room for two edits lets a second one show as a count other than 1. The op 0 edit then fails
  // the caller's comparison with a real op.
  pbk_change ch[2] = {};
  return pbk_changes_since(c, revision, ch, 2) == 1 ? ch[0] : pbk_change{0, 0, 0, 0};
}

std::string changes_json(pbk_ctx* c, uint64_t revision) {
  // The text is copied before pbk_free releases it, so callers hold no library memory. A null
  // result becomes "<null>", which shows up readably in a failed comparison.
  char* s = pbk_changes_since_json(c, revision);
  std::string out = s != nullptr ? s : "<null>";
  pbk_free(s);
  return out;
}

std::string current_url(pbk_ctx* c) { return read_state(c).current_url; }

// One removal from a fresh five-track queue: current is the index before the call, from and count
// give the run, order is what must remain, and current_after is the new index, -1 when nothing is
// left.
struct remove_case {
  const char* name;
  int32_t current, from, count;
  int result;
  std::vector<std::string> order;
  int32_t current_after;
};

// Five entries a..e; the current entry and the run removed.
TEST(RemoveRange, CurrentEntryRules) {
  // A run before the current entry lowers its index by the count: 2 - 2 = 0. If the run holds the
  // current entry, the first entry after the run takes over at index from: removing 1..3 leaves
  // "e" at 1. If nothing follows the run, the last remaining entry takes over at from - 1, and the
  // result is PBK_CURRENT_ENDED instead of PBK_CURRENT_REPLACED.
  const remove_case cases[] = {
      {"run before the current", 2, 0, 2, PBK_OK, {"c", "d", "e"}, 0},
      {"run after the current", 2, 3, 2, PBK_OK, {"a", "b", "c"}, 2},
      {"run around the current", 2, 1, 3, PBK_CURRENT_REPLACED, {"a", "e"}, 1},
      {"the current alone, entries follow", 2, 2, 1, PBK_CURRENT_REPLACED, {"a", "b", "d", "e"}, 2},
      {"from the first through the current", 2, 0, 3, PBK_CURRENT_REPLACED, {"d", "e"}, 0},
      {"the current through the end", 2, 2, 3, PBK_CURRENT_ENDED, {"a", "b"}, 1},
      {"the last entry, current", 4, 4, 1, PBK_CURRENT_ENDED, {"a", "b", "c", "d"}, 3},
      {"the whole queue", 2, 0, 5, PBK_CURRENT_ENDED, {}, -1},
      {"the whole queue from its first, current first", 0, 0, 5, PBK_CURRENT_ENDED, {}, -1},
  };
  for (const remove_case& k : cases) {
    SCOPED_TRACE(k.name);
    ctx_ptr c = loaded_ctx(kFive, k.current);
    // Read after the load, so that the revision and journal checks below see the removal alone.
    const uint64_t rev = pbk_revision(c.get());
    const std::string lib_before = std::to_string(pbk_library_count(c.get()));
    EXPECT_EQ(pbk_remove_range(c.get(), k.from, k.count), k.result);
    EXPECT_EQ(play_order(c.get()), k.order);
    EXPECT_EQ(pbk_current_index(c.get()), k.current_after);
    // The whole run counts as one change: the revision rises by one however many rows go, and the
    // journal holds one edit with the run's own bounds.
    EXPECT_EQ(pbk_revision(c.get()), rev + 1);
    const pbk_change e = only_edit(c.get(), rev);
    EXPECT_EQ(e.op, PBK_CHANGE_REMOVE);
    EXPECT_EQ(e.at, k.from);
    EXPECT_EQ(e.count, k.count);
    // The library order keeps every track.
    EXPECT_EQ(std::to_string(pbk_library_count(c.get())), lib_before);
  }
}

TEST(RemoveRange, RejectsRunsOutsideThePlayOrderAndChangesNothing) {
  // With five entries a run needs from >= 0, count >= 1 and from + count <= 5, so {4, 2} is one
  // row too long. For {1, INT32_MAX} and {INT32_MAX, 1} that sum does not fit in 32 bits, and they
  // must still be rejected.
  const int32_t runs[][2] = {{-1, 1}, {0, 0}, {0, -1}, {4, 2}, {5, 1}, {0, 6},
                             {INT32_MAX, 1}, {1, INT32_MAX}, {INT32_MIN, 2}};
  ctx_ptr c = loaded_ctx(kFive, 2);
  const std::string before = state_json(c.get());
  const uint64_t rev = pbk_revision(c.get());
  for (const auto& r : runs) {
    SCOPED_TRACE(std::to_string(r[0]) + ", " + std::to_string(r[1]));
    EXPECT_EQ(pbk_remove_range(c.get(), r[0], r[1]), PBK_REJECTED);
    EXPECT_STREQ(pbk_last_error(), "position out of range");
  }
  // Compared once after all the rejected calls, since the same context served every run and a
  // change left by one of them would still be there.
  EXPECT_EQ(state_json(c.get()), before);
  EXPECT_EQ(pbk_revision(c.get()), rev);
  EXPECT_EQ(pbk_remove_range(nullptr, 0, 1), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  // Nothing current: the run goes and nothing becomes current.
  ctx_ptr empty = make_ctx();
  // An empty play order has no position 0, so even the smallest run is rejected.
  EXPECT_EQ(pbk_remove_range(empty.get(), 0, 1), PBK_REJECTED);
}

// Here to is the index the block's first row has after the move, which means it is counted in the
// list with the block already taken out. Moving 0..1 to 3 takes out "a" and "b", leaves "c", "d",
// "e", and puts the block behind them.
struct move_case {
  const char* name;
  int32_t current, from, count, to;
  std::vector<std::string> order;
  int32_t current_after;
};

TEST(MoveRange, TheCurrentEntryFollowsItsEntry) {
  // A block that crosses the current entry shifts its index by the count: 2 - 2 = 0 going forward,
  // 2 + 2 = 4 going back. A current entry inside the block keeps its offset in it: to + (current -
  // from) = 2 + (2 - 1) = 3.
  const move_case cases[] = {
      {"a block forward across the current", 2, 0, 2, 3, {"c", "d", "e", "a", "b"}, 0},
      {"a block back across the current", 2, 3, 2, 0, {"d", "e", "a", "b", "c"}, 4},
      {"a block holding the current", 2, 1, 3, 2, {"a", "e", "b", "c", "d"}, 3},
      {"the current alone to the front", 2, 2, 1, 0, {"c", "a", "b", "d", "e"}, 0},
      {"a block behind the current", 1, 2, 2, 3, {"a", "b", "e", "c", "d"}, 1},
      {"one row past the current", 2, 4, 1, 1, {"a", "e", "b", "c", "d"}, 3},
      {"the whole queue but one", 0, 1, 4, 0, {"b", "c", "d", "e", "a"}, 4},
  };
  for (const move_case& k : cases) {
    SCOPED_TRACE(k.name);
    ctx_ptr c = loaded_ctx(kFive, k.current);
    // The index may change with the move, so the URL is what shows that the same entry is still
    // current.
    const std::string playing = current_url(c.get());
    const uint64_t rev = pbk_revision(c.get());
    EXPECT_EQ(pbk_move_range(c.get(), k.from, k.count, k.to), PBK_OK);
    EXPECT_EQ(play_order(c.get()), k.order);
    EXPECT_EQ(pbk_current_index(c.get()), k.current_after);
    EXPECT_EQ(current_url(c.get()), playing);
    const pbk_change e = only_edit(c.get(), rev);
    EXPECT_EQ(e.op, PBK_CHANGE_MOVE);
    EXPECT_EQ(e.at, k.from);
    EXPECT_EQ(e.count, k.count);
    EXPECT_EQ(e.to, k.to);
  }
}

TEST(MoveRange, RejectionsAndTheMoveThatIsNone) {
  ctx_ptr c = loaded_ctx(kFive, 2);
  const std::string before = state_json(c.get());
  const uint64_t rev = pbk_revision(c.get());
  // The highest valid target is 5 - count. Two rows can go to 3 at most, which makes {0, 2, 4} one
  // too far, and the whole queue can go only to 0, so {0, 5, 1} is rejected as well.
  const int32_t bad[][3] = {{0, 1, 5}, {0, 2, 4}, {0, 1, -1}, {-1, 1, 0}, {0, 0, 0},
                            {4, 2, 0}, {0, 5, 1}, {2, INT32_MAX, 0}, {0, 1, INT32_MAX}};
  for (const auto& m : bad) {
    EXPECT_EQ(pbk_move_range(c.get(), m[0], m[1], m[2]), PBK_REJECTED);
    EXPECT_STREQ(pbk_last_error(), "position out of range");
  }
  EXPECT_EQ(pbk_move_range(nullptr, 0, 1, 0), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  // to = from: accepted, and no change at all.
  EXPECT_EQ(pbk_move_range(c.get(), 1, 3, 1), PBK_OK);
  EXPECT_EQ(pbk_move_range(c.get(), 0, 5, 0), PBK_OK);
  EXPECT_EQ(state_json(c.get()), before);
  EXPECT_EQ(pbk_revision(c.get()), rev);
  EXPECT_EQ(pbk_changes_since(c.get(), rev, nullptr, 0), 0);
}

TEST(MoveRange, JournalTextKeepsASingleRowsMoveAndCountsABlock) {
  ctx_ptr c = loaded_ctx(kFive, 0);
  const uint64_t rev = pbk_revision(c.get());
  ASSERT_EQ(pbk_move_range(c.get(), 1, 1, 3), PBK_OK);
  // A single row's move is written without a count; the block move further down carries "count":3.
  EXPECT_EQ(changes_json(c.get(), rev), "[{\"op\":\"move\",\"from\":1,\"to\":3}]");
  // Up-next positions start right after the current entry. That entry is at 0, so up-next 0 and 2
  // are play positions 1 and 3, and the journal records those.
  ASSERT_EQ(pbk_move_up_next(c.get(), 0, 2), PBK_OK);
  ASSERT_EQ(pbk_move_range(c.get(), 0, 3, 2), PBK_OK);
  EXPECT_EQ(changes_json(c.get(), rev),
            "[{\"op\":\"move\",\"from\":1,\"to\":3},{\"op\":\"move\",\"from\":1,\"to\":3},"
            "{\"op\":\"move\",\"from\":0,\"to\":2,\"count\":3}]");
}

// Rows and ids stay together through block moves and range removals of a
// list large enough to have its gap in the middle.
TEST(MoveRange, IdsTravelWithTheirRowsInALongList) {
  std::vector<std::string> urls;
  for (int i = 0; i < 300; i++) urls.push_back("u" + std::to_string(i));
  ctx_ptr c = loaded_ctx(urls, 150);
  std::vector<std::pair<std::string, uint64_t>> rows;
  // Reads until pbk_track_at refuses the position past the last row. The URLs are copied into
  // strings, so a saved list does not depend on the context staying unchanged.
  auto read_rows = [&] {
    std::vector<std::pair<std::string, uint64_t>> out;
    pbk_track_view v;
    for (int32_t i = 0; pbk_track_at(c.get(), i, &v) == PBK_OK; i++) out.emplace_back(v.stream_url, v.entry_id);
    return out;
  };
  rows = read_rows();
  // The fixed seed repeats the same steps in every run, so the step number in a failure is enough
  // to find it again.
  std::mt19937 rng(5);
  for (int step = 0; step < 200; step++) {
    const int32_t size = static_cast<int32_t>(rows.size());
    if (size < 4) break;
    // The count is between 1 and the smaller of 40 and size, and from and to stay within size -
    // count. Every generated call is therefore valid, and a rejection is a failure.
    const int32_t count = 1 + static_cast<int32_t>(rng() % 40) % size;
    const int32_t from = static_cast<int32_t>(rng() % static_cast<uint32_t>(size - count + 1));
    // Every fifth step removes a run, so the list keeps shrinking; the loop stops early once fewer
    // than four rows are left.
    if (step % 5 == 4) {
      // The run may hold the current entry or reach the end of the queue, so any result that is
      // not negative is accepted.
      ASSERT_GE(pbk_remove_range(c.get(), from, count), 0);
      rows.erase(rows.begin() + from, rows.begin() + from + count);
    } else {
      const int32_t to = static_cast<int32_t>(rng() % static_cast<uint32_t>(size - count + 1));
      ASSERT_EQ(pbk_move_range(c.get(), from, count, to), PBK_OK);
      // The plain vector repeats the move: copy the block, erase it, then insert it at to. Erasing
      // has to come first because to is an index into the list without the block.
      std::vector<std::pair<std::string, uint64_t>> block(rows.begin() + from, rows.begin() + from + count);
      rows.erase(rows.begin() + from, rows.begin() + from + count);
      rows.insert(rows.begin() + to, block.begin(), block.end());
    }
    // URL and entry id are compared as a pair, so an id that ends up beside another row fails even
    // when the order of the URLs is right.
    ASSERT_EQ(read_rows(), rows) << "step " << step;
  }
}

TEST(InsertTracks, AnAlbumAsPlayNextKeepsItsOrderInOneChange) {
  ctx_ptr c = loaded_ctx({"a", "b", "c"}, 1);
  const uint64_t rev = pbk_revision(c.get());
  // Position 2 is the one right after the current entry at 1, which makes this a "play next" of
  // three tracks.
  EXPECT_EQ(pbk_insert_tracks_json(c.get(), 2, tracks_json({"x", "y", "z"}).c_str()), PBK_OK);
  EXPECT_STREQ(pbk_last_error(), "");
  EXPECT_EQ(play_order(c.get()), (std::vector<std::string>{"a", "b", "x", "y", "z", "c"}));
  EXPECT_EQ(pbk_current_index(c.get()), 1);
  EXPECT_EQ(pbk_revision(c.get()), rev + 1);
  EXPECT_EQ(changes_json(c.get(), rev), "[{\"op\":\"insert\",\"at\":2,\"count\":3}]");
  EXPECT_EQ(pbk_library_count(c.get()), 6);
  // Before the current entry: its index moves on by the count.
  EXPECT_EQ(pbk_insert_tracks_json(c.get(), 0, tracks_json({"p", "q"}).c_str()), PBK_OK);
  // The order is now p, q, a, b, x, y, z, c, so "b" has moved from 1 to 1 + 2 = 3.
  EXPECT_EQ(pbk_current_index(c.get()), 3);
  EXPECT_EQ(current_url(c.get()), "b");
  // At the current entry's own position: the tracks go in before it.
  EXPECT_EQ(pbk_insert_tracks_json(c.get(), 3, tracks_json({"s"}).c_str()), PBK_OK);
  EXPECT_EQ(pbk_current_index(c.get()), 4);
  EXPECT_EQ(current_url(c.get()), "b");
  // At the count: added to the queue.
  EXPECT_EQ(pbk_insert_tracks_json(c.get(), 9, tracks_json({"r"}).c_str()), PBK_OK);
  EXPECT_EQ(play_order(c.get()).back(), "r");
}

TEST(InsertTracks, LibraryJoinsByTheAddRuleJudgedAtEachTrack) {
  // A track is current: a URL the library holds, or one that an earlier
  // track of the same array brought, stays out of the library order; the
  // entries keep their own titles.
  ctx_ptr c = loaded_ctx({"a", "b"}, 0);
  const char* tracks =
      "[{\"streamURL\":\"b\",\"title\":\"again\"},{\"streamURL\":\"n\",\"title\":\"n1\"},"
      "{\"streamURL\":\"n\",\"title\":\"n2\"},{\"title\":\"no url\"}]";
  // The last track has no URL and is skipped. The play order becomes a, b, b, n, n: five entries,
  // with "again" at 2 and "n2" at 4.
  ASSERT_EQ(pbk_insert_tracks_json(c.get(), 2, tracks), PBK_OK);
  // Only the first "n" joins "a" and "b" in the library. In the fresh context below the count is
  // also 3, but there it comes from "b" and both "n" tracks.
  EXPECT_EQ(pbk_library_count(c.get()), 3);
  pbk_track_view v;
  ASSERT_EQ(pbk_library_track_at(c.get(), 2, &v), PBK_OK);
  EXPECT_STREQ(v.title, "n1");
  ASSERT_EQ(pbk_track_at(c.get(), 2, &v), PBK_OK);
  EXPECT_STREQ(v.title, "again");
  ASSERT_EQ(pbk_track_at(c.get(), 4, &v), PBK_OK);
  EXPECT_STREQ(v.title, "n2");
  EXPECT_EQ(pbk_queue_count(c.get()), 5);

  // Nothing current: every track joins, repeats included, and the first
  // inserted becomes current.
  ctx_ptr fresh = make_ctx();
  EXPECT_EQ(pbk_insert_tracks_json(fresh.get(), 0, tracks), PBK_STARTED);
  EXPECT_EQ(pbk_library_count(fresh.get()), 3);
  EXPECT_EQ(pbk_current_index(fresh.get()), 0);
  EXPECT_EQ(current_url(fresh.get()), "b");
}

TEST(InsertTracks, NothingUsableIsNoChangeAndRejectionsChangeNothing) {
  ctx_ptr c = loaded_ctx({"a", "b"}, 0);
  const std::string before = state_json(c.get());
  const uint64_t rev = pbk_revision(c.get());
  EXPECT_EQ(pbk_insert_tracks_json(c.get(), 1, "[1,{},{\"title\":\"x\"}]"), PBK_OK);
  EXPECT_EQ(pbk_insert_tracks_json(c.get(), 0, "[]"), PBK_OK);
  // A null array is accepted with a count of 0; with a count of 2, further down, it is rejected as
  // a null argument.
  EXPECT_EQ(pbk_insert_tracks(c.get(), 0, nullptr, 0), PBK_OK);
  // Two entries allow insert positions 0 to 2, so 3 is the first one past the end.
  const struct {
    int32_t at;
    const char* text;
    const char* message;
  } bad[] = {
      {0, nullptr, "null arg"},
      {-1, "[]", "insert position out of range"},
      {3, "[]", "insert position out of range"},
      {INT32_MIN, "[]", "insert position out of range"},
      {0, "[", "invalid tracks json"},
      {0, "", "invalid tracks json"},
      {0, "{\"streamURL\":\"x\"}", "tracks json must be array"},
      // The position is checked before the text.
      {7, "[", "insert position out of range"},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(pbk_insert_tracks_json(c.get(), b.at, b.text), PBK_REJECTED);
    EXPECT_STREQ(pbk_last_error(), b.message);
  }
  EXPECT_EQ(pbk_insert_tracks_json(nullptr, 0, "[]"), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(pbk_insert_tracks(c.get(), 0, nullptr, 2), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  // The first track is valid and the second has a title that breaks off inside a UTF-8 sequence.
  // The call must reject both, and the state comparison at the end shows that "x" was not left
  // behind.
  const pbk_track_in bad_utf8[] = {{"x", "ok", nullptr, nullptr, 1.0},
                                   {"y", "\xc3", nullptr, nullptr, 1.0}};
  EXPECT_EQ(pbk_insert_tracks(c.get(), 0, bad_utf8, 2), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "invalid utf-8");
  EXPECT_EQ(pbk_insert_tracks(c.get(), 9, bad_utf8, 2), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "insert position out of range");
  EXPECT_EQ(state_json(c.get()), before);
  EXPECT_EQ(pbk_revision(c.get()), rev);
}

TEST(InsertTracks, TypedFormReadsAsTheJsonForm) {
  // The typed array and the JSON text describe the same four tracks. An empty URL skips the track
  // just as a missing one does, and a null or empty text or a duration of 0 must read like a key
  // left out.
  const pbk_track_in tracks[] = {{"x", "X", "AX", "art", 12.5},
                                 {"", "skipped", nullptr, nullptr, 1.0},
                                 {"a", nullptr, nullptr, "", -3.0},
                                 {"x", "X again", nullptr, nullptr, 0.0}};
  const char* json =
      "[{\"streamURL\":\"x\",\"title\":\"X\",\"artist\":\"AX\",\"artworkURL\":\"art\","
      "\"duration\":12.5},{\"title\":\"skipped\"},{\"streamURL\":\"a\",\"duration\":-3},"
      "{\"streamURL\":\"x\",\"title\":\"X again\"}]";
  // Here -1 stands for nothing current: the loaded contexts are replaced by fresh ones, so the
  // insert has to start playback and return PBK_STARTED.
  for (int32_t current : {0, -1}) {
    ctx_ptr typed = loaded_ctx({"a", "b"}, 0), text = loaded_ctx({"a", "b"}, 0);
    if (current < 0) {
      typed = make_ctx();
      text = make_ctx();
    }
    const int rt = pbk_insert_tracks(typed.get(), 0, tracks, 4);
    const int rj = pbk_insert_tracks_json(text.get(), 0, json);
    EXPECT_EQ(rt, current < 0 ? PBK_STARTED : PBK_OK);
    EXPECT_EQ(rt, rj);
    EXPECT_EQ(state_json(typed.get()), state_json(text.get()));
    EXPECT_EQ(pbk_library_count(typed.get()), pbk_library_count(text.get()));
  }
}

// pbk_peek_ahead gives what repeated pbk_on_track_ended would make current,
// on a copy of the context, over random states in every repeat and sleep
// mode.
TEST(PeekAhead, PredictsTrackEndedOnACopy) {
  std::mt19937 rng(11);
  int compared = 0;
  for (int run = 0; run < 400; run++) {
    const int n = static_cast<int>(rng() % 7);  // 0: an empty play order
    std::vector<std::string> urls;
    for (int i = 0; i < n; i++) urls.push_back("u" + std::to_string(i));
    // An empty list starts at 0, which also avoids a remainder by zero.
    const int start = n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0;
    const int repeat = static_cast<int>(rng() % 3), sleep = static_cast<int>(rng() % 3);
    const int32_t max = static_cast<int32_t>(rng() % 12);
    ctx_ptr c = make_ctx(), copy = make_ctx();
    for (pbk_ctx* x : {c.get(), copy.get()}) {
      ASSERT_EQ(pbk_set_tracks_json(x, tracks_json(urls).c_str(), start, 0), PBK_OK);
      pbk_set_repeat(x, repeat);
      pbk_set_sleep_timer(x, sleep, 60, 1000);
    }
    const uint64_t rev = pbk_revision(c.get());
    // One slot more than max, all filled with -7, which is no position, so a write past the
    // reported count can be seen.
    std::vector<int32_t> got(static_cast<size_t>(max) + 1, -7);
    const int32_t k = pbk_peek_ahead(c.get(), got.data(), max);
    std::vector<int32_t> want;
    // Collects the index after each track end until one neither moves nor replays. With three
    // tracks, start 1, repeat all, no end-of-track sleep and max 4 this gives 2, 0, 1, 2; with an
    // end-of-track sleep armed the first call already stops it.
    while (static_cast<int32_t>(want.size()) < max) {
      const int r = pbk_on_track_ended(copy.get());
      if (r != PBK_OUTCOME_MOVED && r != PBK_OUTCOME_REPLAY) break;
      want.push_back(pbk_current_index(copy.get()));
    }
    SCOPED_TRACE("n " + std::to_string(n) + " start " + std::to_string(start) + " repeat " +
                 std::to_string(repeat) + " sleep " + std::to_string(sleep) + " max " +
                 std::to_string(max));
    ASSERT_EQ(k, static_cast<int32_t>(want.size()));
    // k equals want.size() here and so is at most max. The resize only cuts the buffer, and its
    // last element is the first slot after the reported positions.
    got.resize(static_cast<size_t>(k) + 1);
    EXPECT_EQ(got.back(), -7) << "wrote past its count";
    got.pop_back();
    EXPECT_EQ(got, want);
    EXPECT_EQ(pbk_revision(c.get()), rev);
    if (k > 0) compared++;
  }
  // Runs with an empty queue, a max of 0 or an end-of-track sleep predict nothing, so this makes
  // sure enough runs compared real positions.
  EXPECT_GT(compared, 100);
}

TEST(PeekAhead, RejectsBadArguments) {
  ctx_ptr c = loaded_ctx({"a", "b"}, 0);
  int32_t out[2] = {-7, -7};
  pbk_jump(c.get(), 9);  // leaves "jump index out of range", which the peek keeps
  EXPECT_EQ(pbk_peek_ahead(nullptr, out, 2), PBK_REJECTED);
  EXPECT_EQ(pbk_peek_ahead(c.get(), out, -1), PBK_REJECTED);
  EXPECT_EQ(pbk_peek_ahead(c.get(), nullptr, 1), PBK_REJECTED);
  EXPECT_EQ(out[0], -7);
  // A null buffer is accepted when max is 0, since nothing is to be written.
  EXPECT_EQ(pbk_peek_ahead(c.get(), nullptr, 0), 0);
  // Only position 1 follows position 0 with repeat off, so the count is 1 although the buffer has
  // room for two.
  EXPECT_EQ(pbk_peek_ahead(c.get(), out, 2), 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_STREQ(pbk_last_error(), "jump index out of range");
}

}  // namespace
