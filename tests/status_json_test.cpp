// The read-out's texts: the queue window and the journal as JSON, and what the status
// struct refuses. (The status text and struct are checked against the snapshot after
// every call of the rows model tests.)
#include <gtest/gtest.h>
#include <yyjson.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/harness.h"
#include "support.h"

using namespace pbk_test;
using pbk_model::take_text;

namespace {

// The snapshot's track objects of the play order, as texts.
std::vector<std::string> snapshot_rows(pbk_ctx* c) {
  // Each queue element is parsed and written again on its own. yyjson keeps the keys in document
  // order, so the row texts can be compared byte for byte. The values point into doc, which is
  // therefore freed only after the loop, while each written string is a separate allocation
  // released with free.
  const std::string state = state_json(c);
  yyjson_doc* doc = yyjson_read(state.data(), state.size(), 0);
  std::vector<std::string> rows;
  size_t idx, max;
  yyjson_val* t;
  yyjson_arr_foreach(yyjson_obj_get(yyjson_doc_get_root(doc), "queue"), idx, max, t) {
    char* s = yyjson_val_write(t, 0, nullptr);
    rows.emplace_back(s);
    free(s);
  }
  yyjson_doc_free(doc);
  return rows;
}

// A requested window and the rows it must return. An empty result is given as first 0 and end 0,
// whatever from was.
struct window_case {
  int32_t from, count;
  int first, end;  // the positions expected, [first, end)
};

TEST(QueueWindow, TheClampedRowsWithTheirEntryIds) {
  ctx_ptr c = loaded_ctx({"a", "b", "c", "d", "e"}, 1);
  // The added track repeats the URL of an existing one, so the two rows share a streamURL, and its
  // title has quotation marks that the window must escape.
  ASSERT_EQ(pbk_play_next_json(c.get(), R"({"streamURL":"a","title":"\"again\""})"), PBK_OK);
  const std::vector<std::string> rows = snapshot_rows(c.get());
  ASSERT_EQ(rows.size(), 6u);
  // The result is the overlap of [from, from + count) with [0, 6). From -2 with count 4 covers -2
  // to 1 and leaves rows 0 and 1; from -5 with count 3 ends before row 0 and is empty, as is a
  // negative count. The INT32_MAX rows have an end that does not fit in 32 bits.
  const window_case cases[] = {
      {0, 6, 0, 6},  {0, 100, 0, 6},         {2, 3, 2, 5},        {5, 1, 5, 6},
      {6, 1, 0, 0},  {0, 0, 0, 0},           {3, -1, 0, 0},       {-2, 4, 0, 2},
      {-5, 3, 0, 0}, {INT32_MAX, INT32_MAX, 0, 0}, {1, INT32_MAX, 1, 6}, {INT32_MIN, 3, 0, 0},
  };
  for (const window_case& w : cases) {
    SCOPED_TRACE(testing::Message() << "from " << w.from << " count " << w.count);
    std::string want = "[";
    for (int i = w.first; i < w.end; i++) {
      pbk_track_view v;
      ASSERT_EQ(pbk_track_at(c.get(), i, &v), PBK_OK);
      const std::string& row = rows[static_cast<size_t>(i)];
      if (i > w.first) want += ",";
      // A window row is the snapshot's row with one more key at the end: the closing brace is cut
      // off, entryId is appended and the brace is put back.
      want += row.substr(0, row.size() - 1) + ",\"entryId\":" + std::to_string(v.entry_id) + "}";
    }
    want += "]";
    EXPECT_EQ(take_text(pbk_queue_window_json(c.get(), w.from, w.count)), want);
  }
  // A null context gives a null pointer, which differs from the empty array that a context without
  // tracks gives.
  EXPECT_EQ(pbk_queue_window_json(nullptr, 0, 1), nullptr);
  ctx_ptr empty = make_ctx();
  EXPECT_EQ(take_text(pbk_queue_window_json(empty.get(), 0, 10)), "[]");
}

// The JSON form of one typed edit.
std::string edit_json(const pbk_change& e) {
  // The at field of a move is written under the key "from". An op outside the three named cases is
  // written as a reset, which carries no positions.
  switch (e.op) {
    case PBK_CHANGE_INSERT:
      return R"({"op":"insert","at":)" + std::to_string(e.at) + ",\"count\":" + std::to_string(e.count) + "}";
    case PBK_CHANGE_REMOVE:
      return R"({"op":"remove","at":)" + std::to_string(e.at) + ",\"count\":" + std::to_string(e.count) + "}";
    case PBK_CHANGE_MOVE:
      return R"({"op":"move","from":)" + std::to_string(e.at) + ",\"to\":" + std::to_string(e.to) + "}";
    default:
      return R"({"op":"reset"})";
  }
}

TEST(ChangesSinceJson, TheTypedEditsAsText) {
  // The fixed seed makes the same sequence of edits on every run, so a failing step can be
  // repeated.
  std::mt19937_64 gen(7);
  ctx_ptr c = loaded_ctx({"a", "b", "c", "d", "e", "f"}, 0);
  // Starts with revision 0, the present one and one 1000 ahead, which the context has not reached
  // yet.
  std::vector<uint64_t> seen = {0, pbk_revision(c.get()), pbk_revision(c.get()) + 1000};
  for (int step = 0; step < 400; step++) {
    // The results are ignored: indexes up to 3 may miss a short queue, and the two read-outs must
    // agree after a refused edit too. Shuffle comes up in about one step of 140, so that long runs
    // of small edits lie between.
    switch (gen() % 7) {
      case 0: pbk_play_next_json(c.get(), R"({"streamURL":"n"})"); break;
      case 1: pbk_add_to_queue_json(c.get(), R"({"streamURL":"m"})"); break;
      case 2: pbk_remove_up_next(c.get(), static_cast<int>(gen() % 4)); break;
      case 3: pbk_move_up_next(c.get(), static_cast<int>(gen() % 4), static_cast<int>(gen() % 4)); break;
      case 4: pbk_clear_up_next(c.get()); break;
      case 5: pbk_next(c.get()); break;
      default:
        if (gen() % 20 == 0) pbk_set_shuffle(c.get(), 1, gen());
        break;
    }
    seen.push_back(pbk_revision(c.get()));
    // Looks back over the last six entries only. With seven entries the loop starts at index 1, so
    // the initial revision 0 is dropped there and is asked for again after the loop.
    for (size_t k = seen.size() > 6 ? seen.size() - 6 : 0; k < seen.size(); k++) {
      const uint64_t rev = seen[k];
      std::vector<pbk_change> edits(1024);
      const int32_t n = pbk_changes_since(c.get(), rev, edits.data(), static_cast<int32_t>(edits.size()));
      ASSERT_GE(n, 0);
      std::string want = "[";
      for (int32_t i = 0; i < n; i++) want += (i > 0 ? "," : "") + edit_json(edits[static_cast<size_t>(i)]);
      want += "]";
      const std::string got = take_text(pbk_changes_since_json(c.get(), rev));
      ASSERT_EQ(got, want) << "since " << rev << " at step " << step;
      // Parsing checks the text independently of edit_json, whose own output would otherwise be
      // the only measure of valid JSON.
      yyjson_doc* doc = yyjson_read(got.data(), got.size(), 0);
      EXPECT_TRUE(yyjson_is_arr(yyjson_doc_get_root(doc)));
      yyjson_doc_free(doc);
    }
  }
  EXPECT_EQ(pbk_changes_since_json(nullptr, 1), nullptr);
  EXPECT_EQ(take_text(pbk_changes_since_json(c.get(), pbk_revision(c.get()))), "[]");
  // Revision 0 yields a single reset, whereas asking from the present revision yields no edits.
  EXPECT_EQ(take_text(pbk_changes_since_json(c.get(), 0)), R"([{"op":"reset"}])");
}

// pbk_status refuses a NULL context or struct and then writes nothing; a context
// without a current track reads with its view all empty.
TEST(StatusView, RefusesNullsAndShowsNoTrackWhenNoneIsCurrent) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_jump(c.get(), 3), PBK_REJECTED);  // a message that the reads must leave
  pbk_status_view v;
  // The struct is filled with a pattern and copied first, so that any byte changed by the refused
  // call shows up in the memcmp.
  std::memset(&v, 0xA5, sizeof v);
  unsigned char before[sizeof v];
  std::memcpy(before, &v, sizeof v);
  EXPECT_EQ(pbk_status(nullptr, &v), PBK_REJECTED);
  EXPECT_EQ(std::memcmp(before, &v, sizeof v), 0);
  EXPECT_EQ(pbk_status(c.get(), nullptr), PBK_REJECTED);
  ASSERT_EQ(pbk_status(c.get(), &v), PBK_OK);
  EXPECT_EQ(v.current_index, -1);
  EXPECT_EQ(v.entry_id, 0u);
  EXPECT_EQ(v.current_track.stream_url, nullptr);
  EXPECT_EQ(v.current_track.title, nullptr);
  EXPECT_EQ(v.revision, pbk_revision(c.get()));
  EXPECT_EQ(v.playback_rate, 1.0f);
  // The message of the refused jump must outlive both the refused and the successful status calls.
  EXPECT_STREQ(pbk_last_error(), "jump index out of range");
}

}  // namespace
