// The extension's reads of the rows: the counts, the current index, the track
// views of both orders, and the entry ids of the play order across every call
// that edits or replaces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

using urls = std::vector<std::string>;
using ids = std::vector<uint64_t>;

// The entry ids of the play order, by position.
ids ids_of(pbk_ctx* c) {
  // A null context reports a count of -1, so the loop does not run and the result is empty.
  ids out;
  for (int32_t i = 0; i < pbk_queue_count(c); i++) {
    pbk_track_view v;
    // A fatal ASSERT returns without a value, so it cannot be used in a function that returns a
    // list. EXPECT records the failure and the loop goes on.
    EXPECT_EQ(pbk_track_at(c, i, &v), PBK_OK);
    out.push_back(v.entry_id);
  }
  return out;
}

std::string url_at(pbk_ctx* c, int32_t i) {
  pbk_track_view v;
  return pbk_track_at(c, i, &v) == PBK_OK ? std::string(v.stream_url, v.stream_url_len) : "<none>";
}

// ---- counts, current index and rejected reads ----

TEST(RowReads, NullContextAndEmptyContext) {
  // With no context the counts are -1, which keeps that case apart from an empty context, where
  // they are 0. The current index is -1 in both.
  EXPECT_EQ(pbk_current_index(nullptr), -1);
  EXPECT_EQ(pbk_queue_count(nullptr), -1);
  EXPECT_EQ(pbk_library_count(nullptr), -1);
  ctx_ptr c = make_ctx();
  EXPECT_EQ(pbk_current_index(c.get()), -1);
  EXPECT_EQ(pbk_queue_count(c.get()), 0);
  EXPECT_EQ(pbk_library_count(c.get()), 0);
}

TEST(RowReads, RejectedReadsWriteNothing) {
  ctx_ptr c = loaded_ctx({"a", "b", "c"});
  // The URL is already in the library, so the play order grows to 4 while the library stays at 3.
  // With different counts, a read that checked its index against the wrong order would be noticed:
  // 3 is in range for the play order and out of range for the library.
  ASSERT_EQ(pbk_play_next_json(c.get(), track_json("a").c_str()), PBK_OK);  // play order only
  ASSERT_EQ(pbk_queue_count(c.get()), 4);
  ASSERT_EQ(pbk_library_count(c.get()), 3);
  using read_fn = int (*)(const pbk_ctx*, int32_t, pbk_track_view*);
  struct row {
    const char* name;
    read_fn read;
    bool null_ctx;
    int32_t index;
  };
  // Each row has one thing wrong. The null context rows use index 0, which is valid for the loaded
  // context, so their rejection can come only from the null.
  const row rows[] = {
      {"queue -1", pbk_track_at, false, -1},         {"queue count", pbk_track_at, false, 4},
      {"queue INT32_MAX", pbk_track_at, false, INT32_MAX},
      {"queue INT32_MIN", pbk_track_at, false, INT32_MIN},
      {"queue NULL ctx", pbk_track_at, true, 0},     {"library -1", pbk_library_track_at, false, -1},
      {"library count", pbk_library_track_at, false, 3},
      {"library INT32_MAX", pbk_library_track_at, false, INT32_MAX},
      {"library NULL ctx", pbk_library_track_at, true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pbk_track_view v;
    // The fill is a nonzero pattern, so that even a write of zeros or null pointers changes the
    // bytes. The comparison below covers the whole struct, not chosen fields.
    std::memset(&v, 0x5A, sizeof v);
    unsigned char before[sizeof v];
    std::memcpy(before, &v, sizeof v);
    EXPECT_EQ(r.read(r.null_ctx ? nullptr : c.get(), r.index, &v), PBK_REJECTED);
    EXPECT_EQ(std::memcmp(before, &v, sizeof v), 0) << "a rejected read wrote the view";
  }
  // Context and index are both good here, which leaves the null view as the reason for the
  // rejection.
  EXPECT_EQ(pbk_track_at(c.get(), 0, nullptr), PBK_REJECTED);
  EXPECT_EQ(pbk_library_track_at(c.get(), 0, nullptr), PBK_REJECTED);
  // The last positions are the ones in range.
  pbk_track_view v;
  EXPECT_EQ(pbk_track_at(c.get(), 3, &v), PBK_OK);
  EXPECT_EQ(pbk_library_track_at(c.get(), 2, &v), PBK_OK);
}

// Makes one call fail to set the message, then mixes reads that succeed with reads that are
// rejected (index 5 of one track, null contexts). Neither kind may replace or clear the message.
TEST(RowReads, ReadsLeaveTheLastErrorAlone) {
  ctx_ptr c = loaded_ctx({"a"});
  ASSERT_EQ(pbk_jump(c.get(), 9), PBK_REJECTED);  // writes "jump index out of range"
  pbk_track_view v;
  pbk_change ch;
  pbk_track_at(c.get(), 0, &v);
  pbk_track_at(c.get(), 5, &v);
  pbk_library_track_at(nullptr, 0, &v);
  pbk_changes_since(c.get(), 0, &ch, 1);
  pbk_changes_since(nullptr, 0, &ch, 1);
  pbk_queue_count(c.get());
  pbk_revision(c.get());
  EXPECT_STREQ(pbk_last_error(), "jump index out of range");
}

// The steps share one context and run in order, so each starts from what the previous ones left.
// Inserting or reordering a step changes the expected values of those after it.
TEST(RowReads, CurrentIndexAndCountsFollowTheSnapshot) {
  ctx_ptr c = loaded_ctx({"a", "b", "c", "d"}, 2);
  struct step {
    const char* name;
    std::function<void(pbk_ctx*)> call;
  };
  const step steps[] = {
      {"next", [](pbk_ctx* x) { pbk_next(x); }},
      {"jump 0", [](pbk_ctx* x) { pbk_jump(x, 0); }},
      {"play next known", [](pbk_ctx* x) { pbk_play_next_json(x, track_json("c").c_str()); }},
      {"add new", [](pbk_ctx* x) { pbk_add_to_queue_json(x, track_json("e").c_str()); }},
      {"remove", [](pbk_ctx* x) { pbk_remove_up_next(x, 1); }},
      {"shuffle on", [](pbk_ctx* x) { pbk_set_shuffle(x, 1, 3); }},
      {"clear", [](pbk_ctx* x) { pbk_clear_up_next(x); }},
      {"shuffle off", [](pbk_ctx* x) { pbk_set_shuffle(x, 0, 0); }},
      {"load empty", [](pbk_ctx* x) { pbk_set_tracks_json(x, "[]", 0, 0); }},
      {"add to empty", [](pbk_ctx* x) { pbk_add_to_queue_json(x, track_json("f").c_str()); }},
  };
  // Library count after each step, one entry per step. It starts at 4. Playing the known "c" next
  // adds nothing, the new "e" makes it 5, and removing, clearing and shuffling touch only the play
  // order. The empty load gives 0 and "f" makes it 1.
  const int32_t library_after[] = {4, 4, 4, 5, 5, 5, 5, 5, 0, 1};
  for (size_t i = 0; i < std::size(steps); i++) {
    SCOPED_TRACE(steps[i].name);
    steps[i].call(c.get());
    const snapshot s = read_state(c.get());
    EXPECT_EQ(pbk_current_index(c.get()), s.current_index);
    EXPECT_EQ(pbk_queue_count(c.get()), static_cast<int32_t>(s.queue_count));
    EXPECT_EQ(pbk_library_count(c.get()), library_after[i]);
    for (int32_t k = 0; k < pbk_queue_count(c.get()); k++) EXPECT_EQ(url_at(c.get(), k), s.queue[k]);
  }
}

// ---- the views ----

struct want_view {
  const char* url;
  const char* title;
  const char* artist;
  const char* art;  // nullptr: no artwork
  // 0.0 stands for a missing duration as well as for one the loader did not accept.
  double duration;
};

// Checks each text twice: by its length, and for the terminator just past it, so that a view can
// be read either way. Missing title and artist are empty strings, whereas missing artwork is a
// null pointer with length 0.
void expect_view(const pbk_track_view& v, const want_view& w) {
  EXPECT_EQ(std::string(v.stream_url, v.stream_url_len), w.url);
  EXPECT_EQ(v.stream_url[v.stream_url_len], '\0');
  EXPECT_EQ(std::string(v.title, v.title_len), w.title);
  EXPECT_EQ(v.title[v.title_len], '\0');
  EXPECT_EQ(std::string(v.artist, v.artist_len), w.artist);
  EXPECT_EQ(v.artist[v.artist_len], '\0');
  if (w.art == nullptr) {
    EXPECT_EQ(v.artwork_url, nullptr);
    EXPECT_EQ(v.artwork_url_len, 0u);
  } else {
    // Fatal, because the next lines read through the pointer. It leaves only this helper, and the
    // calling test carries on.
    ASSERT_NE(v.artwork_url, nullptr);
    EXPECT_EQ(std::string(v.artwork_url, v.artwork_url_len), w.art);
    EXPECT_EQ(v.artwork_url[v.artwork_url_len], '\0');
  }
  EXPECT_EQ(v.duration, w.duration);
}

TEST(RowReads, ViewsShowWhatTheLoaderStored) {
  // Each entry after the first covers odd input. The second has empty artwork and a negative
  // duration, which read as none and 0. The third takes its URL from "id", has its artist cut at
  // the embedded NUL, and its duration is a string, which reads as 0. The fourth has a number as
  // artwork, which reads as none, and a tiny positive duration that must not be rounded to 0.
  const char* library = R"([
    {"streamURL":"https://x.invalid/1.m4a","title":"One","artist":"A","artworkURL":"https://x.invalid/1.jpg","duration":201.5},
    {"streamURL":"https://x.invalid/2.m4a","title":"T\u00fc\"q","artworkURL":"","duration":-3},
    {"id":"https://x.invalid/3.m4a","artist":"cut\u0000here","duration":"7"},
    {"streamURL":"https://x.invalid/4.m4a","title":"","artist":"","artworkURL":5,"duration":1e-300}
  ])";
  const want_view want[] = {
      {"https://x.invalid/1.m4a", "One", "A", "https://x.invalid/1.jpg", 201.5},
      {"https://x.invalid/2.m4a", "T\xc3\xbc\"q", "", nullptr, 0.0},
      {"https://x.invalid/3.m4a", "", "cut", nullptr, 0.0},
      {"https://x.invalid/4.m4a", "", "", nullptr, 1e-300},
  };
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(c.get(), library, 0, 0), PBK_OK);
  ASSERT_EQ(pbk_queue_count(c.get()), 4);
  for (int32_t i = 0; i < 4; i++) {
    SCOPED_TRACE(testing::Message() << "position " << i);
    pbk_track_view q, l;
    ASSERT_EQ(pbk_track_at(c.get(), i, &q), PBK_OK);
    ASSERT_EQ(pbk_library_track_at(c.get(), i, &l), PBK_OK);
    // A plain load leaves both orders the same, so one expected row serves the two views.
    expect_view(q, want[i]);
    expect_view(l, want[i]);
    EXPECT_NE(q.entry_id, 0u);
    EXPECT_EQ(l.entry_id, 0u) << "the library order has no entry ids";
    // Both sides are char pointers, so this compares addresses and not text.
    EXPECT_EQ(q.stream_url, l.stream_url) << "both orders show the one stored copy";
  }
}

TEST(RowReads, ViewsStayValidAcrossReads) {
  ctx_ptr c = loaded_ctx({"a", "b"});
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), R"({"streamURL":"x","title":"own"})"), PBK_OK);
  pbk_track_view v;
  ASSERT_EQ(pbk_track_at(c.get(), 2, &v), PBK_OK);
  // Reads between: the view still points at the same text (under the
  // sanitizers a released block would be caught here).
  pbk_free(pbk_state_json(c.get()));
  // The strings returned by these two calls belong to the caller and are released with pbk_free.
  // The pointers inside a view are not released this way.
  pbk_free(pbk_export_resume_json(c.get(), 1.0));
  pbk_track_view other;
  pbk_track_at(c.get(), 0, &other);
  pbk_library_track_at(c.get(), 2, &other);
  pbk_change ch[4];
  pbk_changes_since(c.get(), 1, ch, 4);
  EXPECT_EQ(std::string(v.stream_url), "x");
  EXPECT_EQ(std::string(v.title), "own");
  pbk_track_view again;
  ASSERT_EQ(pbk_track_at(c.get(), 2, &again), PBK_OK);
  // An address comparison: the text was not moved or copied again by the reads in between.
  EXPECT_EQ(again.stream_url, v.stream_url);
}

// ---- entry ids ----

// Whether no id of a is in b.
bool disjoint(const ids& a, const ids& b) {
  // Compares every pair, which is fine for lists this short. If either list is empty the answer is
  // true, so a caller for whom that would prove nothing has to check for it first.
  for (uint64_t x : a)
    for (uint64_t y : b)
      if (x == y) return false;
  return true;
}

// Five loaded entries and two added ones make seven, five of them with the URL "a". An id
// therefore names an entry and not a URL.
TEST(EntryIds, DistinctNonZeroAndOnePerEntryOfAUrl) {
  ctx_ptr c = loaded_ctx({"a", "b", "a", "a", "c"});
  ASSERT_EQ(pbk_play_next_json(c.get(), track_json("a").c_str()), PBK_OK);
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), track_json("a").c_str()), PBK_OK);
  const ids got = ids_of(c.get());
  ASSERT_EQ(got.size(), 7u);
  const std::set<uint64_t> unique(got.begin(), got.end());
  EXPECT_EQ(unique.size(), got.size()) << "two entries share an id";
  EXPECT_EQ(unique.count(0), 0u);
}

// One edit and the ids it must leave: the positions of the ids before that
// the entries now at each position had (-1: a new entry, whose id is new).
struct edit_case {
  const char* name;
  std::function<int(pbk_ctx*)> call;
  int want_rc;
  // Indexed by the position after the call. Moving the first up-next down two places gives {0, 1,
  // 3, 4, 2}: the entry now at position 2 was at 3, and the one now last was at 2. The replacement
  // test leaves this empty and does not read it.
  std::vector<int> from;
};

TEST(EntryIds, StayWithTheirEntriesThroughEdits) {
  // Five tracks, the second current: the up-next are positions 2, 3, 4.
  const edit_case cases[] = {
      {"play next", [](pbk_ctx* c) { return pbk_play_next_json(c, track_json("n").c_str()); },
       PBK_OK, {0, 1, -1, 2, 3, 4}},
      {"play next, URL known",
       [](pbk_ctx* c) { return pbk_play_next_json(c, track_json("a").c_str()); }, PBK_OK,
       {0, 1, -1, 2, 3, 4}},
      {"add to queue", [](pbk_ctx* c) { return pbk_add_to_queue_json(c, track_json("n").c_str()); },
       PBK_OK, {0, 1, 2, 3, 4, -1}},
      {"remove the first up-next", [](pbk_ctx* c) { return pbk_remove_up_next(c, 0); }, PBK_OK,
       {0, 1, 3, 4}},
      {"remove the last", [](pbk_ctx* c) { return pbk_remove_up_next(c, 2); }, PBK_OK, {0, 1, 2, 3}},
      {"move down", [](pbk_ctx* c) { return pbk_move_up_next(c, 0, 2); }, PBK_OK, {0, 1, 3, 4, 2}},
      {"move up", [](pbk_ctx* c) { return pbk_move_up_next(c, 2, 0); }, PBK_OK, {0, 1, 4, 2, 3}},
      {"move to itself", [](pbk_ctx* c) { return pbk_move_up_next(c, 1, 1); }, PBK_OK,
       {0, 1, 2, 3, 4}},
      {"clear", [](pbk_ctx* c) { return pbk_clear_up_next(c); }, PBK_OK, {0, 1}},
      {"rejected remove", [](pbk_ctx* c) { return pbk_remove_up_next(c, 3); }, PBK_REJECTED,
       {0, 1, 2, 3, 4}},
      {"navigation", [](pbk_ctx* c) { return pbk_next(c) + pbk_previous(c, 0) + pbk_jump(c, 4); },
       PBK_OK, {0, 1, 2, 3, 4}},
      {"settings",
       [](pbk_ctx* c) {
         // pbk_set_repeat hands back the mode now set, not a result code. Subtracting the mode
         // asked for leaves just the sleep timer's result to compare with PBK_OK.
         return pbk_set_repeat(c, PBK_REPEAT_ALL) - PBK_REPEAT_ALL +
                pbk_set_sleep_timer(c, PBK_SLEEP_END_OF_TRACK, 0, 0);
       },
       PBK_OK, {0, 1, 2, 3, 4}},
  };
  for (const edit_case& e : cases) {
    SCOPED_TRACE(e.name);
    // A fresh context for each case keeps the cases independent. Up-next indexes count from the
    // entry after the current one, so up-next 0 is position 2 here.
    ctx_ptr c = loaded_ctx({"a", "b", "c", "d", "e"}, 1);
    // An edit first, so that the ids are not those the load gave in order.
    ASSERT_EQ(pbk_move_up_next(c.get(), 2, 0), PBK_OK);
    // Takes "e" back to the end: c d e became e c d, and is now c d e again. The ids are read
    // after both moves, and the case is measured against them.
    ASSERT_EQ(pbk_move_up_next(c.get(), 0, 2), PBK_OK);
    const ids before = ids_of(c.get());
    EXPECT_EQ(e.call(c.get()), e.want_rc);
    const ids after = ids_of(c.get());
    // Fatal, since the loop uses positions of the new order to index the expected list.
    ASSERT_EQ(after.size(), e.from.size());
    for (size_t i = 0; i < after.size(); i++) {
      if (e.from[i] >= 0) {
        EXPECT_EQ(after[i], before[static_cast<size_t>(e.from[i])]) << "position " << i;
      } else {
        EXPECT_TRUE(disjoint({after[i]}, before)) << "the new entry took an old id";
        EXPECT_NE(after[i], 0u);
      }
    }
  }
}

// Unlike an edit, a call that rebuilds the play order renumbers all of it, even when the same
// tracks come back in the same places.
TEST(EntryIds, EveryReplacementGivesNewIds) {
  const char* const lib = R"([{"streamURL":"a"},{"streamURL":"b"},{"streamURL":"c"}])";
  const edit_case cases[] = {
      {"the same load again", [lib](pbk_ctx* c) { return pbk_set_tracks_json(c, lib, 0, 0); },
       PBK_OK, {}},
      {"shuffle on", [](pbk_ctx* c) { return pbk_set_shuffle(c, 1, 5); }, PBK_OK, {}},
      {"shuffle on while on", [](pbk_ctx* c) { return pbk_set_shuffle(c, 1, 5) + pbk_set_shuffle(c, 1, 9); },
       PBK_OK, {}},
      {"shuffle off", [](pbk_ctx* c) { return pbk_set_shuffle(c, 0, 0); }, PBK_OK, {}},
      {"restore that reloads",
       [lib](pbk_ctx* c) {
         return pbk_restore_resume_json(c, R"({"lastTrackURL":"b"})", lib, nullptr);
       },
       PBK_OK, {}},
  };
  for (const edit_case& e : cases) {
    SCOPED_TRACE(e.name);
    ctx_ptr c = loaded_ctx({"a", "b", "c"});
    // The extra track makes the order differ from the library, so a reload also changes the number
    // of entries. That is why the ids are checked as sets and not by position.
    ASSERT_EQ(pbk_add_to_queue_json(c.get(), track_json("x").c_str()), PBK_OK);
    const ids before = ids_of(c.get());
    EXPECT_EQ(e.call(c.get()), e.want_rc);
    const ids after = ids_of(c.get());
    // An empty list would pass the disjoint check below without showing anything.
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(disjoint(after, before)) << "an entry of the replaced order kept its id";
    const std::set<uint64_t> unique(after.begin(), after.end());
    EXPECT_EQ(unique.size(), after.size());
  }
}

TEST(EntryIds, AreNeverGivenTwice) {
  // Ids leave with removals, clears and replacements; none comes back.
  ctx_ptr c = loaded_ctx({"a", "b", "c", "d"});
  // Starts the record of every id met so far with those of the load, which count as used from the
  // beginning.
  const ids loaded = ids_of(c.get());
  std::set<uint64_t> seen(loaded.begin(), loaded.end());
  for (int round = 0; round < 20; round++) {
    const ids before = ids_of(c.get());
    // Twenty rounds go through the five calls four times.
    switch (round % 5) {
      case 0: pbk_remove_up_next(c.get(), 0); break;
      case 1: pbk_add_to_queue_json(c.get(), track_json("a").c_str()); break;
      case 2: pbk_clear_up_next(c.get()); break;
      // The rounds that get here are 3, 8, 13 and 18, so round % 2 gives 1, 0, 1, 0 and shuffle is
      // switched on and off in turn.
      case 3: pbk_set_shuffle(c.get(), round % 2, 7); break;
      // Loads four tracks again after the clear, so that the next cycle has entries to remove.
      default: pbk_set_tracks_json(c.get(), tracks_json({"a", "b", "c", "d"}).c_str(), 0, 0); break;
    }
    for (uint64_t id : ids_of(c.get())) {
      // An id may be present for one of two reasons: its entry was there just before this call, or
      // it has not been seen before. One that left in an earlier round and returned now would be
      // in seen but not in before, and fails.
      const bool kept = std::find(before.begin(), before.end(), id) != before.end();
      EXPECT_TRUE(kept || seen.count(id) == 0) << "round " << round << ": id " << id << " came back";
      // Inserted inside the loop, so a new id given to two entries in the same round fails at the
      // second one.
      seen.insert(id);
    }
  }
}

}  // namespace
