// Loading a tracks array: the worked examples, the messages, the strict
// reading of the text, the track-object rules, clamping of the start and a
// failed load that must leave the context exactly as it was.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

// One letter each, so that joined gives a text in which every track can still be told apart.
const std::vector<std::string> kABCDE = {"A", "B", "C", "D", "E"};

// A context with shuffle switched on (before any track is loaded).
ctx_ptr shuffled_ctx() {
  ctx_ptr c = make_ctx();
  // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
  return c;
}

// Puts no separator between the items, so it is meant for short names whose borders are plain.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x;
  return s;
}

// Empties this thread's last-error message through a successful load of a
// scratch context, so that a following failure must write its own message.
void clear_last_error() {
  // The message belongs to the thread and not to a context, so a load of this scratch context
  // clears it while the context under test stays untouched.
  ctx_ptr scratch = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(scratch.get(), "[]", 0, 0), 0);
  ASSERT_STREQ(pbk_last_error(), "");
}

// The "queue" member of the snapshot, one track object text per track.
std::vector<std::string> queue_objects(pbk_ctx* c) {
  std::vector<std::string> out;
  std::string s = state_json(c);
  // Parsing the snapshot and writing each track again gives compact text that shows member order,
  // null against empty text, and how numbers are written, none of which a list of URLs would show.
  yyjson_doc* doc = yyjson_read(s.c_str(), s.size(), 0);
  size_t idx, max;
  yyjson_val* t;
  yyjson_arr_foreach(yyjson_obj_get(yyjson_doc_get_root(doc), "queue"), idx, max, t) {
    // yyjson allocates this text with malloc when no allocator is passed, so free releases it.
    char* text = yyjson_val_write(t, 0, nullptr);
    out.emplace_back(text);
    free(text);
  }
  // The values iterated above live inside the document, so it is released only after the last one
  // has been written out.
  yyjson_doc_free(doc);
  return out;
}

}  // namespace

TEST(Load, WorkedExample) {
  struct row {
    bool shuffle;
    uint64_t seed;
    int start;
    const char* order;
    // A position in the play order, not in the loaded array: a shuffled load from start 2 has "C"
    // current at 0, because the start track is put first.
    long long current;
    const char* current_url;
  };
  // Without shuffle the seed has no effect, as the first two rows show. The start is clamped
  // before the order is made, so 9 means "E" both in the plain order and at the front of the
  // shuffled one.
  const row rows[] = {
      {false, 12345, 2, "ABCDE", 2, "C"}, {false, 0, 2, "ABCDE", 2, "C"},
      {true, 12345, 2, "CDBEA", 0, "C"},  {true, 0, 2, "CBEAD", 0, "C"},
      {false, 0, -3, "ABCDE", 0, "A"},    {false, 0, 9, "ABCDE", 4, "E"},
      {true, 12345, 9, "ECBDA", 0, "E"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "shuffle " << r.shuffle << " seed " << r.seed
                                    << " start " << r.start);
    ctx_ptr c = r.shuffle ? shuffled_ctx() : make_ctx();
    ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(kABCDE).c_str(), r.start, r.seed), 0);
    snapshot s = read_state(c.get());
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(joined(s.queue), r.order);
    EXPECT_EQ(s.current_index, r.current);
    EXPECT_EQ(s.current_url, r.current_url);
    EXPECT_EQ(s.is_shuffled, r.shuffle);  // read by the load, never changed
  }
}

TEST(Load, ExampleArrayKeepsUsableElementsInOrder) {
  // Two of the five elements are dropped, the number 42 and the object with an empty streamURL.
  // The second track takes its URL from id, and the negative duration of the third becomes 0.
  ctx_ptr c = make_ctx();
  const char* text =
      R"([{"streamURL":"s1","title":"T1","artist":"A1","artworkURL":"p1","duration":100},)"
      R"( {"id":"s2","title":"T2"}, {"streamURL":"s3","duration":-5}, 42, {"streamURL":""}])";
  ASSERT_EQ(pbk_set_tracks_json(c.get(), text, 0, 0), 0);
  EXPECT_EQ(queue_objects(c.get()),
            (std::vector<std::string>{
                R"({"streamURL":"s1","title":"T1","artist":"A1","artworkURL":"p1","duration":100.0})",
                R"({"streamURL":"s2","title":"T2","artist":"","artworkURL":null,"duration":0.0})",
                R"({"streamURL":"s3","title":"","artist":"","artworkURL":null,"duration":0.0})"}));
}

TEST(Load, TrackObjectRulesThroughTheArray) {
  struct row {
    const char* text;
    std::vector<std::string> urls;
  };
  // A streamURL that is text decides alone, even when empty, so the first row gets no track
  // although it has an id. Only a missing streamURL or one of another type falls back to id, which
  // must itself be text. Of a repeated member the first counts, and nested arrays are not
  // searched.
  const row rows[] = {
      {R"([{"streamURL":"","id":"x"}])", {}},
      {R"([{"streamURL":5,"id":"x"}])", {"x"}},
      {R"([{"id":"x"}])", {"x"}},
      {R"([{"id":7}])", {}},
      {R"([{"streamURL":"a","streamURL":"b"}])", {"a"}},
      {R"([{"streamURL":"a"},{"streamURL":"a"}])", {"a", "a"}},  // no de-duplication
      {R"([null,true,"s",[],{},{"streamURL":"b"},[{"streamURL":"c"}],{"streamURL":"d"}])",
       {"b", "d"}},
  };
  for (const row& r : rows) {
    ctx_ptr c = make_ctx();
    ASSERT_EQ(pbk_set_tracks_json(c.get(), r.text, 0, 0), 0) << r.text;
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.queue, r.urls) << r.text;
    // An array without any usable track is still a successful load, with no current track.
    EXPECT_EQ(s.current_index, r.urls.empty() ? -1 : 0) << r.text;
  }
}

// A wrong type costs only that member its value, not the track its place. An empty artworkURL
// becomes null whereas title and artist become empty text, and a duration given as text is not
// converted.
TEST(Load, OtherMembersOfTheWrongTypeFallBack) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(
                c.get(),
                R"([{"streamURL":"u","title":3,"artist":null,"artworkURL":"","duration":"100"}])",
                0, 0),
            0);
  EXPECT_EQ(queue_objects(c.get()),
            std::vector<std::string>{
                R"({"streamURL":"u","title":"","artist":"","artworkURL":null,"duration":0.0})"});
}

TEST(Load, Durations) {
  struct row {
    const char* value;
    const char* written;
  };
  // Negative values and minus zero become 0.0, but 1e-300 is kept, so no small positive duration
  // is rounded away. The last value is the largest unsigned 64-bit integer; as a double it rounds
  // up to 2 to the power 64, written with the fewest digits that read back the same.
  const row rows[] = {{"0", "0.0"},      {"-1", "0.0"},        {"-0.0", "0.0"},
                      {"1e-300", "1e-300"}, {"250.5", "250.5"}, {"100", "100.0"},
                      {"18446744073709551615", "18446744073709552000.0"}};
  for (const row& r : rows) {
    ctx_ptr c = make_ctx();
    // The value is pasted in unquoted, so the parser sees the number exactly as the table spells
    // it.
    std::string text = std::string(R"([{"streamURL":"u","duration":)") + r.value + "}]";
    ASSERT_EQ(pbk_set_tracks_json(c.get(), text.c_str(), 0, 0), 0) << text;
    std::vector<std::string> q = queue_objects(c.get());
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], std::string(R"({"streamURL":"u","title":"","artist":"","artworkURL":null,)") +
                        R"("duration":)" + r.written + "}")
        << text;
  }
}

TEST(Load, EmptyArrayEmptiesTheContext) {
  // The last text has elements, but none that makes a track, and must empty the context just as
  // the others do.
  const char* texts[] = {"[]", " [ ] ", "[42,{},{\"streamURL\":\"\"}]"};
  for (const char* text : texts) {
    ctx_ptr c = loaded_ctx({"a", "b"}, 1);
    ASSERT_EQ(pbk_set_tracks_json(c.get(), "{}", 0, 0), -1);  // leaves a message to clear
    // With no track left there is nothing to clamp the start to, so the 3 is ignored and the
    // current index becomes -1.
    EXPECT_EQ(pbk_set_tracks_json(c.get(), text, 3, 0), 0) << text;
    EXPECT_STREQ(pbk_last_error(), "") << text;
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.current_index, -1);
    EXPECT_EQ(s.queue_count, 0u);
    EXPECT_TRUE(s.queue.empty());
  }
}

// Every rejected text: the result, the message, and a context left byte for
// byte as it was (a loaded library with an edited state).
TEST(Load, RejectedTextsLeaveTheContextUntouched) {
  struct row {
    const char* name;
    std::string text;
    const char* message;
  };
  // Two kinds of failure with their own messages: text that is not strict JSON, and valid JSON
  // whose root is not an array. In "[1,]" the element would be dropped anyway, yet the comma alone
  // rejects the whole text, and 1e400 fails because a double ends near 1.8e308.
  const row rows[] = {
      {"empty text", "", "invalid tracks json"},
      {"only whitespace", " \n\t", "invalid tracks json"},
      {"trailing comma in array", "[1,]", "invalid tracks json"},
      {"trailing comma in object", R"([{"streamURL":"a",}])", "invalid tracks json"},
      {"block comment", R"([/* c */{"streamURL":"a"}])", "invalid tracks json"},
      {"line comment", "[{\"streamURL\":\"a\"}] // c", "invalid tracks json"},
      {"NaN", R"([{"streamURL":"a","duration":NaN}])", "invalid tracks json"},
      {"Infinity", R"([{"streamURL":"a","duration":Infinity}])", "invalid tracks json"},
      {"number overflowing a double", R"([{"streamURL":"a","duration":1e400}])",
       "invalid tracks json"},
      {"byte order mark", "\xEF\xBB\xBF[]", "invalid tracks json"},
      {"invalid UTF-8", "[{\"streamURL\":\"a\xFF\"}]", "invalid tracks json"},
      {"truncated UTF-8", "[{\"streamURL\":\"a\xC3\"}]", "invalid tracks json"},
      {"trailing garbage", "[] x", "invalid tracks json"},
      {"two values", "[][]", "invalid tracks json"},
      {"single quotes", "['a']", "invalid tracks json"},
      {"hexadecimal number", R"([{"streamURL":"a","duration":0x10}])", "invalid tracks json"},
      {"unterminated", R"([{"streamURL":"a"})", "invalid tracks json"},
      {"object root", R"({"streamURL":"a"})", "tracks json must be array"},
      {"empty object root", "{}", "tracks json must be array"},
      {"null root", "null", "tracks json must be array"},
      {"string root", R"("[]")", "tracks json must be array"},
      {"number root", "1", "tracks json must be array"},
      {"true root", "true", "tracks json must be array"},
      {"false root", "false", "tracks json must be array"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Current track, repeat mode and an added track all differ from a new context, so a failed
    // load that reset even one of them would change the snapshot.
    ctx_ptr c = loaded_ctx({"x", "y", "z"}, 1);
    ASSERT_EQ(pbk_set_repeat(c.get(), 1), 1);
    ASSERT_EQ(pbk_add_to_queue_json(c.get(), track_json("w").c_str()), 0);
    std::string before = state_json(c.get());
    // Without this, a message left over from the previous row could satisfy the check below.
    clear_last_error();
    std::string text = r.text;
    EXPECT_EQ(pbk_set_tracks_json(c.get(), text.c_str(), 0, 0), -1);
    EXPECT_STREQ(pbk_last_error(), r.message);
    EXPECT_EQ(state_json(c.get()), before);
    EXPECT_EQ(text, r.text);  // the text is only read
  }
}

TEST(Load, NullArguments) {
  ctx_ptr c = loaded_ctx({"x", "y"}, 1);
  std::string before = state_json(c.get());
  clear_last_error();
  EXPECT_EQ(pbk_set_tracks_json(c.get(), nullptr, 0, 0), -1);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(state_json(c.get()), before);
  // Both calls give the same message, so it is cleared again to prove that the second one writes
  // its own.
  clear_last_error();
  EXPECT_EQ(pbk_set_tracks_json(nullptr, "[]", 0, 0), -1);
  EXPECT_STREQ(pbk_last_error(), "null arg");
}

TEST(Load, TextEndsAtItsFirstNul) {
  // The length is given because the constructor would otherwise stop at the NUL: 19 characters of
  // JSON, the NUL and 8 more make 28.
  const std::string text("[{\"streamURL\":\"a\"}]\0 garbage", 28);
  ctx_ptr c = make_ctx();
  EXPECT_EQ(pbk_set_tracks_json(c.get(), text.c_str(), 0, 0), 0);
  EXPECT_EQ(play_order(c.get()), std::vector<std::string>{"a"});
}

TEST(Load, StartIndexIsClamped) {
  struct row {
    int start;
    long long current;
  };
  // Five tracks allow 0 to 4. The two extremes of int check that clamping does not overflow on the
  // way.
  const row rows[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {3, 3}, {4, 4}, {5, 4}, {INT_MAX, 4}};
  for (const row& r : rows) {
    ctx_ptr c = make_ctx();
    ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(kABCDE).c_str(), r.start, 0), 0);
    snapshot s = read_state(c.get());
    EXPECT_EQ(s.current_index, r.current) << "start " << r.start;
    // Without shuffle the start only chooses the current track; the order is not rotated to begin
    // there.
    EXPECT_EQ(joined(s.queue), "ABCDE") << "start " << r.start;
  }
}

TEST(Load, ShuffledStartTrackComesFirst) {
  const std::vector<std::string> lib = {"A", "B", "C", "D", "E", "F", "G", "H"};
  struct row {
    int start;
    const char* first;
  };
  const row rows[] = {{-5, "A"}, {0, "A"}, {3, "D"}, {7, "H"}, {100, "H"}};
  for (const row& r : rows) {
    // The last seed has all 64 bits set, so both ends of the seed's range are tried.
    for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{12345}, ~uint64_t{0}}) {
      SCOPED_TRACE(testing::Message() << "start " << r.start << " seed " << seed);
      ctx_ptr c = shuffled_ctx();
      ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(lib).c_str(), r.start, seed), 0);
      snapshot s = read_state(c.get());
      EXPECT_EQ(s.current_index, 0);
      EXPECT_EQ(s.current_url, r.first);
      ASSERT_EQ(s.queue.size(), lib.size());
      EXPECT_EQ(s.queue[0], r.first);
      // A sorted copy equals lib because lib is itself in ascending order; s.queue keeps its
      // shuffled order.
      std::vector<std::string> sorted = s.queue;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, lib);  // a permutation: nothing lost, nothing doubled
    }
  }
}

TEST(Load, ShuffledLoadOfOneOrTwoTracksDrawsNothing) {
  struct row {
    std::vector<std::string> lib;
    int start;
    const char* order;
  };
  // With the start track fixed at the front at most one other remains, so there is only one
  // possible order, whatever the seed.
  const row rows[] = {{{"a"}, 0, "a"}, {{"a", "b"}, 0, "ab"}, {{"a", "b"}, 1, "ba"}};
  for (const row& r : rows) {
    for (uint64_t seed : {uint64_t{0}, uint64_t{12345}, uint64_t{7}}) {
      ctx_ptr c = shuffled_ctx();
      ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(r.lib).c_str(), r.start, seed), 0);
      EXPECT_EQ(joined(play_order(c.get())), r.order) << "seed " << seed;
    }
  }
}

TEST(Load, ShuffledLoadIsReproducible) {
  std::vector<std::string> lib;
  // The names are distinct, so equal orders mean equal tracks in equal places.
  for (int i = 0; i < 40; i++) lib.push_back("t" + std::to_string(i));
  ctx_ptr a = shuffled_ctx();
  ctx_ptr b = shuffled_ctx();
  ASSERT_EQ(pbk_set_tracks_json(a.get(), tracks_json(lib).c_str(), 11, 987654321), 0);
  ASSERT_EQ(pbk_set_tracks_json(b.get(), tracks_json(lib).c_str(), 11, 987654321), 0);
  // Whole snapshots are compared, so the current track and the settings must agree as well as the
  // order.
  EXPECT_EQ(state_json(a.get()), state_json(b.get()));
  std::vector<std::string> order = play_order(a.get());
  EXPECT_NE(order, lib);  // forty tracks: the start moved to the front, the rest shuffled
  // Loading again replaces the play order afresh from the same seed.
  ASSERT_EQ(pbk_set_tracks_json(a.get(), tracks_json(lib).c_str(), 11, 987654321), 0);
  // The context was already shuffled when loaded again, so an order built from the old one instead
  // of the given array would differ here.
  EXPECT_EQ(play_order(a.get()), order);
}

TEST(Load, KeepsModesRateAndSleepTimer) {
  ctx_ptr c = shuffled_ctx();
  ASSERT_EQ(pbk_set_repeat(c.get(), 2), 2);
  ASSERT_FLOAT_EQ(pbk_set_rate(c.get(), 1.5f), 1.5f);
  // Set at 1000 for 600, the timer ends at 1600. The check at 1100 after the load must therefore
  // find 500 left; a load that restarted or cleared the timer would give another number.
  ASSERT_EQ(pbk_set_sleep_timer(c.get(), 1, 600, 1000), 0);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json(kABCDE).c_str(), 2, 12345), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.repeat_mode, 2);
  EXPECT_TRUE(s.is_shuffled);
  // Exact comparison is fine here, since 1.5 has the same value as a float and as a double.
  EXPECT_EQ(s.playback_rate, 1.5);
  EXPECT_EQ(s.sleep_mode, 1);
  EXPECT_EQ(pbk_check_sleep_timer(c.get(), 1100), 500);
}

TEST(Load, ReplacesEditsAndAddedTracks) {
  // The current track is at index 2, which does not exist in the two-track array loaded next, so
  // the index must come from the new start.
  ctx_ptr c = loaded_ctx({"a", "b", "c"}, 2);
  // Before the second load the order is a b c n q. Neither added track may survive it, even though
  // both were put in by separate calls and not by a load.
  ASSERT_EQ(pbk_play_next_json(c.get(), track_json("n").c_str()), 0);
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), track_json("q").c_str()), 0);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json({"d", "e"}).c_str(), 1, 0), 0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, (std::vector<std::string>{"d", "e"}));
  EXPECT_EQ(s.current_index, 1);
}
