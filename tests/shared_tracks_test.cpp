// Tracks held by both orders at once: the play order refers to the library
// order's tracks, and a track added with a stream URL the library already
// holds lives in the play order alone. These cases edit, reorder, replace
// and release such tracks in every way the interface allows; the
// sanitizer run turns a track released twice, or never, into a failure.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

using texts = std::vector<std::string>;

// "url/title" of every track of the play order, from the snapshot.
texts queue_tracks(pbk_ctx* c) {
  texts out;
  std::string s = state_json(c);
  yyjson_doc* doc = yyjson_read(s.c_str(), s.size(), 0);
  yyjson_val* q = yyjson_obj_get(yyjson_doc_get_root(doc), "queue");
  size_t i, n;
  yyjson_val* t;
  yyjson_arr_foreach(q, i, n, t) {
    out.push_back(std::string(yyjson_get_str(yyjson_obj_get(t, "streamURL"))) + "/" +
                  yyjson_get_str(yyjson_obj_get(t, "title")));
  }
  yyjson_doc_free(doc);
  EXPECT_TRUE(q != nullptr) << s;
  return out;
}

std::string titled(const std::string& url, const std::string& title) {
  return R"({"streamURL":")" + url + R"(","title":")" + title + R"("})";
}

// Library a..d, each titled after its URL in capitals.
const char* const kLibrary =
    R"([{"streamURL":"a","title":"A"},{"streamURL":"b","title":"B"},)"
    R"({"streamURL":"c","title":"C"},{"streamURL":"d","title":"D"}])";

ctx_ptr library_ctx(int start) {
  ctx_ptr c = make_ctx();
  EXPECT_EQ(pbk_set_tracks_json(c.get(), kLibrary, start, 0), 0);
  return c;
}

// One step of an edit script; the fields used depend on the kind.
struct step {
  enum kind { play_next, add_to_queue, remove, move, clear, shuffle_on, shuffle_off, next } what;
  const char* url = "";
  const char* title = "";
  int a = 0, b = 0;
};

struct script_row {
  const char* name;
  std::vector<step> steps;
  texts want;  // the play order afterwards
};

int run(pbk_ctx* c, const step& s) {
  switch (s.what) {
    case step::play_next: return pbk_play_next_json(c, titled(s.url, s.title).c_str());
    case step::add_to_queue: return pbk_add_to_queue_json(c, titled(s.url, s.title).c_str());
    case step::remove: return pbk_remove_up_next(c, s.a);
    case step::move: return pbk_move_up_next(c, s.a, s.b);
    case step::clear: return pbk_clear_up_next(c);
    case step::shuffle_on: return pbk_set_shuffle(c, 1, static_cast<uint64_t>(s.a));
    case step::shuffle_off: return pbk_set_shuffle(c, 0, 0);
    case step::next: return pbk_next(c);
  }
  return -1;
}

step pn(const char* url, const char* title) { return {step::play_next, url, title}; }
step aq(const char* url, const char* title) { return {step::add_to_queue, url, title}; }
step rm(int off) { return {step::remove, "", "", off}; }
step mv(int from, int to) { return {step::move, "", "", from, to}; }

const script_row kScripts[] = {
    {"copies sit beside the library's tracks",
     {pn("c", "c copy"), aq("a", "a copy")},
     {"a/A", "b/B", "c/c copy", "c/C", "d/D", "a/a copy"}},
    {"moved copies keep their own texts",
     {pn("c", "c copy"), aq("a", "a copy"), mv(0, 3), mv(3, 1)},
     {"a/A", "b/B", "c/C", "c/c copy", "d/D", "a/a copy"}},
    {"removing a copy keeps the library's track of the same URL",
     {pn("c", "c copy"), aq("a", "a copy"), rm(0), rm(2)},
     {"a/A", "b/B", "c/C", "d/D"}},
    {"removing the library's track keeps the copy",
     {pn("c", "c copy"), rm(1)},
     {"a/A", "b/B", "c/c copy", "d/D"}},
    {"clearing drops copies and borrowed tracks alike",
     {pn("c", "c copy"), aq("b", "b copy"), pn("z", "new"), {step::clear}},
     {"a/A", "b/B"}},
    {"switching shuffle off drops the copies, keeps new tracks",
     {pn("c", "c copy"), aq("z", "new"), {step::shuffle_on, "", "", 9}, {step::shuffle_off}},
     {"a/A", "b/B", "c/C", "d/D", "z/new"}},
    {"a copy that became current is found again by its URL",
     {pn("d", "d copy"), {step::next}, {step::shuffle_on, "", "", 3}, {step::shuffle_off}},
     {"a/A", "b/B", "c/C", "d/D"}},
    {"copies of copies",
     {pn("a", "a1"), pn("a", "a2"), aq("a", "a3"), mv(2, 0), rm(1), aq("a", "a4"), rm(3)},
     {"a/A", "b/B", "c/C", "a/a1", "d/D", "a/a4"}},
};

}  // namespace

TEST(PlayOnlyTracks, EditScripts) {
  for (const script_row& r : kScripts) {
    SCOPED_TRACE(r.name);
    ctx_ptr c = library_ctx(1);
    for (const step& s : r.steps) ASSERT_GE(run(c.get(), s), 0);
    EXPECT_EQ(queue_tracks(c.get()), r.want);
  }
}

TEST(PlayOnlyTracks, ShuffledCopiesTravelAndAreReleasedWithTheContext) {
  ctx_ptr c = library_ctx(1);
  ASSERT_EQ(pbk_play_next_json(c.get(), titled("c", "c copy").c_str()), 0);
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), titled("a", "a copy").c_str()), 0);
  for (uint64_t seed = 1; seed <= 6; seed++) {
    ASSERT_EQ(pbk_set_shuffle(c.get(), 1, seed), 0);
    texts q = queue_tracks(c.get());
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0], "b/B");  // the current track leads
    int copies = 0;
    for (const std::string& t : q) copies += t.find("copy") != std::string::npos;
    EXPECT_EQ(copies, 2) << "seed " << seed;
  }
  // Destroyed while shuffled with both copies held: each is released once.
}

TEST(PlayOnlyTracks, CurrentCopyRefoundAtTheFirstLibraryOccurrence) {
  ctx_ptr c = library_ctx(0);
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), titled("c", "c copy").c_str()), 0);
  ASSERT_EQ(pbk_jump(c.get(), 4), 0);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.current_index, 2);
  EXPECT_EQ(s.current_url, "c");
  EXPECT_EQ(queue_tracks(c.get()), (texts{"a/A", "b/B", "c/C", "d/D"}));
}

// ---- the library order replaced under a play order that refers to it ----

TEST(LibraryReplaced, LoadWhileShuffledWithCopies) {
  ctx_ptr c = library_ctx(1);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 4), 0);
  ASSERT_EQ(pbk_play_next_json(c.get(), titled("a", "a copy").c_str()), 0);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), R"([{"streamURL":"x","title":"X"},)"
                                         R"({"streamURL":"a","title":"new A"}])",
                                1, 8),
            0);
  texts q = queue_tracks(c.get());
  EXPECT_EQ(q, (texts{"a/new A", "x/X"}));  // shuffled: the start track first
  ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  EXPECT_EQ(queue_tracks(c.get()), (texts{"x/X", "a/new A"}));
  EXPECT_EQ(read_state(c.get()).current_index, 1);
}

TEST(LibraryReplaced, RestoreWithCopies) {
  ctx_ptr c = library_ctx(2);
  ASSERT_EQ(pbk_play_next_json(c.get(), titled("b", "b copy").c_str()), 0);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 2), 0);
  const char* record =
      R"({"lastTrackURL":"y","lastTrackTime":12.5,"repeatMode":0,"isShuffled":false})";
  double t = 0;
  ASSERT_EQ(pbk_restore_resume_json(c.get(), record,
                                    R"([{"streamURL":"b","title":"B2"},{"streamURL":"y"}])", &t),
            0);
  EXPECT_EQ(t, 12.5);
  EXPECT_EQ(queue_tracks(c.get()), (texts{"b/B2", "y/"}));
  EXPECT_EQ(read_state(c.get()).current_url, "y");
}

TEST(LibraryReplaced, FailedLoadsKeepBothOrders) {
  const char* rejected[] = {"[", "{}", R"({"streamURL":"a"})", "not json"};
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    ctx_ptr c = library_ctx(1);
    ASSERT_EQ(pbk_add_to_queue_json(c.get(), titled("z", "new").c_str()), 0);
    ASSERT_EQ(pbk_play_next_json(c.get(), titled("d", "d copy").c_str()), 0);
    ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 6), 0);
    const std::string before = state_json(c.get());
    EXPECT_EQ(pbk_set_tracks_json(c.get(), text, 0, 1), -1);
    EXPECT_EQ(state_json(c.get()), before);
    // The library order is intact too: shuffle off rebuilds it.
    ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
    EXPECT_EQ(queue_tracks(c.get()), (texts{"a/A", "b/B", "c/C", "d/D", "z/new"}));
  }
}

// ---- the index by stream URL ----

TEST(UrlIndex, DuplicateUrlsResolveToTheFirst) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(c.get(),
                                R"([{"streamURL":"u","title":"first"},{"streamURL":"v"},)"
                                R"({"streamURL":"u","title":"second"},{"streamURL":"w"}])",
                                2, 0),
            0);
  EXPECT_EQ(read_state(c.get()).current_index, 2);  // a load does not look URLs up
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 5), 0);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  EXPECT_EQ(read_state(c.get()).current_index, 0);  // "second" is found as "first"
  // A known URL while a track is current stays out of the library order.
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), titled("u", "third").c_str()), 0);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  EXPECT_EQ(queue_tracks(c.get()), (texts{"u/first", "v/", "u/second", "w/"}));
}

TEST(UrlIndex, ThousandsOfAddsThenKnownUrls) {
  // The library order grows one add at a time far past its first
  // capacities; every URL added once is known from then on.
  ctx_ptr c = library_ctx(0);
  const int added = 3000;
  for (int i = 0; i < added; i++)
    ASSERT_EQ(pbk_add_to_queue_json(c.get(), track_json("n" + std::to_string(i)).c_str()), 0);
  for (int i = added - 1; i >= 0; i -= 7)
    ASSERT_EQ(pbk_play_next_json(c.get(), track_json("n" + std::to_string(i)).c_str()), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue_count, 4u + added + (added + 6) / 7);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 0, 0), 0);
  s = read_state(c.get());
  EXPECT_EQ(s.queue_count, 4u + added);
  EXPECT_EQ(s.queue[4 + 1234], "n1234");
}
