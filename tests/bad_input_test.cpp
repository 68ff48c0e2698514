// Hostile input at scale: huge and deeply nested texts, broken encodings,
// numbers beyond a double, NUL characters, and extreme values for every
// integer and floating-point parameter. Each must end in a clear failure or
// in its defined result, and a failure must leave the context as it was.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

const std::vector<std::string> k_urls = {"u0", "u1", "u2", "u3", "u4", "u5"};

// A loaded context with an edit and non-default settings, so that an
// unwanted change to any part of it shows in the snapshot.
ctx_ptr busy_ctx() {
  ctx_ptr c = loaded_ctx(k_urls, 2);
  EXPECT_EQ(pbk_play_next_json(c.get(), track_json("extra").c_str()), 0);
  EXPECT_EQ(pbk_set_repeat(c.get(), 1), 1);
  EXPECT_EQ(pbk_set_rate(c.get(), 1.25f), 1.25f);
  EXPECT_EQ(pbk_set_sleep_timer(c.get(), 1, 600, 1000), 0);
  return c;
}

// A record with the busy context's own settings: restoring it changes
// nothing as long as it does not reload the tracks.
const char* const k_same_settings_record =
    R"({"lastTrackURL":"u3","lastTrackTime":5,"repeatMode":1,"isShuffled":false,"playbackRate":1.25})";

// Every way a text reaches the library, each with the result and message of
// an unreadable text.
struct text_entry {
  const char* name;
  int (*call)(pbk_ctx*, const char*);
  const char* message;  // nullptr: the call writes none
};

const text_entry k_text_entries[] = {
    {"pbk_set_tracks_json", [](pbk_ctx* c, const char* t) { return pbk_set_tracks_json(c, t, 0, 0); },
     "invalid tracks json"},
    {"pbk_play_next_json", pbk_play_next_json, "invalid track json"},
    {"pbk_add_to_queue_json", pbk_add_to_queue_json, "invalid track json"},
    // A failed restore leaves the resume time alone; 99 reports that it did not.
    {"pbk_restore_resume_json (record)",
     [](pbk_ctx* c, const char* t) {
       double time = -1;
       int rc = pbk_restore_resume_json(c, t, tracks_json(k_urls).c_str(), &time);
       return time == -1 ? rc : 99;
     },
     nullptr},
    {"pbk_restore_resume_json (tracks)",
     [](pbk_ctx* c, const char* t) {
       double time = -1;
       int rc = pbk_restore_resume_json(c, k_same_settings_record, t, &time);
       return time == -1 ? rc : 99;
     },
     nullptr},
};

// Feeds an unreadable text through every entry: each fails with -1 and its
// message (others keep the message there before) and changes nothing.
void expect_unreadable_everywhere(const std::string& text, const char* what) {
  for (const text_entry& e : k_text_entries) {
    SCOPED_TRACE(std::string(what) + " through " + e.name);
    ctx_ptr c = busy_ctx();
    const std::string before = state_json(c.get());
    pbk_jump(nullptr, 0);  // a message that calls writing none must keep
    EXPECT_EQ(e.call(c.get(), text.c_str()), -1);
    EXPECT_STREQ(pbk_last_error(), e.message != nullptr ? e.message : "jump index out of range");
    EXPECT_EQ(state_json(c.get()), before);
  }
}

// A track object text whose "title" is the raw JSON string body given.
std::string titled_track(const std::string& url, const std::string& raw_title) {
  return R"({"streamURL":")" + url + R"(","title":")" + raw_title + R"("})";
}

// The titles, by stream URL, of the snapshot's play order.
std::vector<std::pair<std::string, std::string>> queue_titles(pbk_ctx* c) {
  std::vector<std::pair<std::string, std::string>> out;
  char* text = pbk_state_json(c);
  if (text == nullptr) return out;
  yyjson_doc* doc = yyjson_read(text, strlen(text), 0);
  pbk_free(text);
  size_t idx, max;
  yyjson_val* t;
  yyjson_arr_foreach(yyjson_obj_get(yyjson_doc_get_root(doc), "queue"), idx, max, t) {
    yyjson_val* title = yyjson_obj_get(t, "title");
    out.emplace_back(yyjson_get_str(yyjson_obj_get(t, "streamURL")),
                     std::string(yyjson_get_str(title), yyjson_get_len(title)));
  }
  yyjson_doc_free(doc);
  return out;
}

// The duration of the snapshot's current track (NaN when there is none).
double current_duration(pbk_ctx* c) {
  char* text = pbk_state_json(c);
  if (text == nullptr) return std::nan("");
  yyjson_doc* doc = yyjson_read(text, strlen(text), 0);
  pbk_free(text);
  yyjson_val* cur = yyjson_obj_get(yyjson_doc_get_root(doc), "currentTrack");
  yyjson_val* v = yyjson_obj_get(cur, "duration");
  double d = yyjson_is_num(v) ? yyjson_get_num(v) : std::nan("");
  yyjson_doc_free(doc);
  return d;
}

// The seeded shuffle as its rules define it (SplitMix64 driving
// Fisher-Yates over positions start..end), on plain strings.
std::vector<std::string> model_shuffle(std::vector<std::string> v, size_t start, uint64_t seed) {
  uint64_t st = seed != 0 ? seed : 0x5C029101A2B3C4D5ull;
  for (size_t i = v.size(); i-- > start + 1;) {
    st += 0x9E3779B97F4A7C15ull;
    uint64_t z = st;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::swap(v[i], v[start + z % (i - start + 1)]);
  }
  return v;
}

// One member of a JSON text, read back as a double (NaN when absent).
double number_member(const char* text, const char* key) {
  yyjson_doc* doc = yyjson_read(text, strlen(text), 0);
  yyjson_val* v = yyjson_obj_get(yyjson_doc_get_root(doc), key);
  double d = yyjson_is_num(v) ? yyjson_get_num(v) : std::nan("");
  yyjson_doc_free(doc);
  return d;
}

TEST(BadInput, SixtyFourMegabyteTextFailsCleanly) {
  // A well-formed array of 64 MB that only its last bytes make unreadable,
  // so the reader goes through all of it first.
  const std::string element = R"({"streamURL":"https://big.invalid/track","title":"t"},)";
  std::string text = "[";
  text.reserve(64u << 20);
  while (text.size() + element.size() < (64u << 20) - 2) text += element;
  text += "]";  // the trailing comma before it is not standard JSON
  ASSERT_GE(text.size(), 63u << 20);
  expect_unreadable_everywhere(text, "64 MB array with a trailing comma");
  expect_unreadable_everywhere(std::string(64u << 20, ' '), "64 MB of white space");
}

TEST(BadInput, HundredThousandNestedArrays) {
  constexpr size_t depth = 100000;
  const std::string open(depth, '['), close(depth, ']');
  const std::string nested = open + close;

  expect_unreadable_everywhere(open, "unclosed nesting");

  // Well formed: a tracks array whose only element is no track object
  // empties the context, which is the defined result.
  ctx_ptr c = busy_ctx();
  pbk_jump(nullptr, 0);
  EXPECT_EQ(pbk_set_tracks_json(c.get(), nested.c_str(), 0, 0), 0);
  EXPECT_STREQ(pbk_last_error(), "");
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue_count, 0u);
  EXPECT_EQ(s.current_index, -1);

  // As a track object or a resume record it is a rejected root.
  c = busy_ctx();
  const std::string before = state_json(c.get());
  EXPECT_EQ(pbk_play_next_json(c.get(), nested.c_str()), -1);
  EXPECT_STREQ(pbk_last_error(), "missing streamURL");
  EXPECT_EQ(pbk_add_to_queue_json(c.get(), nested.c_str()), -1);
  EXPECT_STREQ(pbk_last_error(), "missing streamURL");
  EXPECT_EQ(pbk_restore_resume_json(c.get(), nested.c_str(), tracks_json(k_urls).c_str(), nullptr),
            -1);
  // Deep nesting in a member's value: no usable URL in the record, and a
  // title that is no string reads as "".
  EXPECT_EQ(pbk_restore_resume_json(c.get(), ("{\"lastTrackURL\":" + nested + "}").c_str(),
                                    tracks_json(k_urls).c_str(), nullptr),
            1);
  EXPECT_EQ(state_json(c.get()), before);
  EXPECT_EQ(pbk_add_to_queue_json(
                c.get(), ("{\"streamURL\":\"deep\",\"title\":" + nested + "}").c_str()),
            0);
  EXPECT_EQ(queue_titles(c.get()).back(), std::make_pair(std::string("deep"), std::string()));
}

TEST(BadInput, TenMegabyteTitleIsWrittenBackIntact) {
  // Every kind of character that the writer has to handle: quotes,
  // backslashes, control characters, non-ASCII text and a surrogate pair.
  const std::string raw_piece = R"(ab\"\\\n\t\u0001/\u00e9\ud83c\udfb5 )";
  const std::string piece = "ab\"\\\n\t\x01/\xc3\xa9\xf0\x9f\x8e\xb5 ";
  std::string raw, expected;
  while (expected.size() < (10u << 20)) {
    raw += raw_piece;
    expected += piece;
  }
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(c.get(), ("[" + titled_track("big", raw) + "]").c_str(), 0, 0), 0);
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), titled_track("big2", raw).c_str()), 0);
  const auto titles = queue_titles(c.get());
  ASSERT_EQ(titles.size(), 2u);
  for (const auto& t : titles) {
    EXPECT_EQ(t.second.size(), expected.size()) << t.first;
    EXPECT_TRUE(t.second == expected) << t.first << ": the title came back altered";
  }
}

TEST(BadInput, BrokenEncodingsAreUnreadable) {
  const struct {
    const char* what;
    const char* raw_title;  // the body of a JSON string
  } cases[] = {
      {"byte 0xFF", "a\xff"},
      {"lone continuation byte", "a\x80"},
      {"overlong slash", "\xc0\xaf"},
      {"overlong NUL", "\xc0\x80"},
      {"truncated sequence", "\xe2\x82"},
      {"truncated at the end", "x\xf0\x9f\x8e"},
      {"UTF-8 encoded surrogate", "\xed\xa0\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
      {"five-byte form", "\xf8\x88\x80\x80\x80"},
      {"lone high surrogate escape", "\\ud800"},
      {"lone low surrogate escape", "\\udc00"},
      {"high surrogate then a letter", "\\ud800x"},
      {"high surrogate then an escaped letter", "\\ud800\\u0041"},
      {"two high surrogates", "\\udbff\\udbff"},
      {"reversed pair", "\\udc00\\ud800"},
      {"raw control character", "a\x01z"},
  };
  for (const auto& tc : cases) {
    const std::string track = titled_track("u9", tc.raw_title);
    expect_unreadable_everywhere("[" + track + "]", tc.what);
    expect_unreadable_everywhere(track, tc.what);
    expect_unreadable_everywhere(
        std::string(R"({"lastTrackURL":"u3","note":")") + tc.raw_title + "\"}", tc.what);
  }
}

TEST(BadInput, NumbersBeyondADouble) {
  const std::string overflowing[] = {"1e400", "-1e400", "1e309", "123456789e999",
                                      "1" + std::string(400, '0'), "-1" + std::string(400, '0')};
  for (const std::string& num : overflowing) {
    SCOPED_TRACE(num.substr(0, 12));
    const std::string track = std::string(R"({"streamURL":"u9","duration":)") + num + "}";
    expect_unreadable_everywhere("[" + track + "]", "a duration");
    expect_unreadable_everywhere(track, "a duration");
    expect_unreadable_everywhere(std::string(R"({"lastTrackURL":"u3","playbackRate":)") + num + "}",
                                 "a rate");
  }

  // Numbers at the edges that do fit: the defined duration rule applies.
  const struct {
    const char* num;
    double stored;
  } fitting[] = {
      {"1.7976931348623157e308", DBL_MAX},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1e-400", 0.0},  // underflows to zero
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", 0.0},
  };
  for (const auto& tc : fitting) {
    SCOPED_TRACE(tc.num);
    ctx_ptr c = make_ctx();
    ASSERT_EQ(pbk_add_to_queue_json(
                  c.get(), (std::string(R"({"streamURL":"u","duration":)") + tc.num + "}").c_str()),
              1);
    EXPECT_EQ(current_duration(c.get()), tc.stored);
  }
}

TEST(BadInput, NulInsideAStringEscapeCutsTheText) {
  ctx_ptr c = make_ctx();
  // The stored text ends at the NUL; the length tests look at the whole
  // JSON string, so "\u0000abc" is a usable (empty) stream URL.
  ASSERT_EQ(pbk_set_tracks_json(
                c.get(),
                R"([{"streamURL":"a\u0000b","title":"x\u0000y"},{"streamURL":"\u0000abc","title":"z"}])",
                0, 0),
            0);
  const auto titles = queue_titles(c.get());
  const std::vector<std::pair<std::string, std::string>> want = {{"a", "x"}, {"", "z"}};
  EXPECT_EQ(titles, want);

  // An "id" fallback is not taken for a "streamURL" cut to nothing.
  ASSERT_EQ(pbk_play_next_json(c.get(), R"({"streamURL":"\u0000","id":"fallback"})"), 0);
  EXPECT_EQ(queue_titles(c.get())[1], std::make_pair(std::string(), std::string()));

  // A raw NUL byte ends the text itself, leaving it unfinished.
  const std::string cut("[{\"streamURL\":\"a\0\"}]", 20);
  expect_unreadable_everywhere(cut, "raw NUL inside a string");
}

TEST(BadInput, ExtremeStartIndexesAndSeeds) {
  const std::vector<std::string> urls = {"a", "b", "c", "d", "e", "f", "g", "h"};
  const std::string tracks = tracks_json(urls);
  for (int start : {INT32_MIN, -1, INT32_MAX}) {
    SCOPED_TRACE(start);
    ctx_ptr c = make_ctx();
    ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks.c_str(), start, 0), 0);
    EXPECT_EQ(read_state(c.get()).current_url, start == INT32_MAX ? "h" : "a");
  }

  // A shuffled load with the extreme seeds and starts: the clamped start
  // track first, the rest in library order shuffled behind it.
  const std::vector<std::string> from_h = {"h", "a", "b", "c", "d", "e", "f", "g"};
  const struct {
    uint64_t seed;
    int start;
    const std::vector<std::string>& before_shuffle;
  } loads[] = {{0, INT32_MAX, from_h}, {UINT64_MAX, INT32_MIN, urls}, {UINT64_MAX, INT32_MAX, from_h}};
  for (const auto& tc : loads) {
    SCOPED_TRACE(testing::Message() << "seed " << tc.seed << ", start " << tc.start);
    ctx_ptr c = make_ctx();
    ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
    ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks.c_str(), tc.start, tc.seed), 0);
    EXPECT_EQ(play_order(c.get()), model_shuffle(tc.before_shuffle, 1, tc.seed));
  }

  // Shuffle mode: any non-zero "enabled" switches on, with either seed.
  const std::vector<std::string> from_d = {"d", "a", "b", "c", "e", "f", "g", "h"};
  for (int enabled : {INT32_MIN, INT32_MAX}) {
    for (uint64_t seed : {uint64_t{0}, UINT64_MAX}) {
      SCOPED_TRACE(testing::Message() << "enabled " << enabled << ", seed " << seed);
      ctx_ptr c = loaded_ctx(urls, 3);
      ASSERT_EQ(pbk_set_shuffle(c.get(), enabled, seed), 0);
      snapshot s = read_state(c.get());
      EXPECT_TRUE(s.is_shuffled);
      EXPECT_EQ(s.current_index, 0);
      EXPECT_EQ(s.queue, model_shuffle(from_d, 1, seed));
    }
  }
}

// Rejected calls with extreme arguments change nothing.
TEST(BadInput, ExtremeIntegersAreRejected) {
  const struct {
    const char* what;
    int (*call)(pbk_ctx*);
    const char* message;  // nullptr: none written
  } cases[] = {
      {"jump INT32_MIN", [](pbk_ctx* c) { return pbk_jump(c, INT32_MIN); }, "jump index out of range"},
      {"jump INT32_MAX", [](pbk_ctx* c) { return pbk_jump(c, INT32_MAX); }, "jump index out of range"},
      {"repeat INT32_MIN", [](pbk_ctx* c) { return pbk_set_repeat(c, INT32_MIN); }, nullptr},
      {"repeat INT32_MAX", [](pbk_ctx* c) { return pbk_set_repeat(c, INT32_MAX); }, nullptr},
      {"remove INT32_MIN", [](pbk_ctx* c) { return pbk_remove_up_next(c, INT32_MIN); }, nullptr},
      {"remove INT32_MAX", [](pbk_ctx* c) { return pbk_remove_up_next(c, INT32_MAX); }, nullptr},
      {"move from INT32_MAX", [](pbk_ctx* c) { return pbk_move_up_next(c, INT32_MAX, 0); }, nullptr},
      {"move to INT32_MAX", [](pbk_ctx* c) { return pbk_move_up_next(c, 0, INT32_MAX); }, nullptr},
      {"move from INT32_MIN", [](pbk_ctx* c) { return pbk_move_up_next(c, INT32_MIN, 0); }, nullptr},
      {"move to INT32_MIN", [](pbk_ctx* c) { return pbk_move_up_next(c, 0, INT32_MIN); }, nullptr},
      {"move INT32_MAX to itself",
       [](pbk_ctx* c) { return pbk_move_up_next(c, INT32_MAX, INT32_MAX); }, nullptr},
      {"sleep mode INT32_MIN",
       [](pbk_ctx* c) { return pbk_set_sleep_timer(c, INT32_MIN, 600, 1000); }, nullptr},
      {"sleep mode INT32_MAX",
       [](pbk_ctx* c) { return pbk_set_sleep_timer(c, INT32_MAX, 600, 1000); }, nullptr},
      {"timed sleep of INT64_MIN seconds",
       [](pbk_ctx* c) { return pbk_set_sleep_timer(c, 1, INT64_MIN, INT64_MAX); }, nullptr},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    ctx_ptr c = busy_ctx();
    const std::string before = state_json(c.get());
    pbk_set_tracks_json(c.get(), "{}", 0, 0);  // a message the silent rejections keep
    EXPECT_EQ(tc.call(c.get()), -1);
    EXPECT_STREQ(pbk_last_error(), tc.message != nullptr ? tc.message : "tracks json must be array");
    EXPECT_EQ(state_json(c.get()), before);
    EXPECT_EQ(pbk_check_sleep_timer(c.get(), 1000), 600) << "the armed timer changed";
  }
}

// The sleep timer's sums and differences saturate at the int64_t limits.
TEST(BadInput, SleepTimerAtTheLimitsOfTime) {
  const struct {
    int64_t duration, now;  // arming
    int64_t check_at;
    int64_t left;  // answer of the check
  } cases[] = {
      {INT64_MAX, INT64_MAX, INT64_MAX, 0},             // deadline saturates; reached at once
      {INT64_MAX, 1000, 1000, INT64_MAX - 1000},        // deadline saturates at INT64_MAX
      {INT64_MAX, 1000, INT64_MIN, INT64_MAX},          // the difference saturates
      {1, INT64_MIN, INT64_MIN, 1},                     // no overflow at the bottom
      {INT64_MAX, INT64_MIN, INT64_MIN, INT64_MAX},     // deadline -1, difference INT64_MAX
      {INT64_MAX, INT64_MIN, INT64_MAX, 0},
      {1, INT64_MAX - 1, INT64_MIN, INT64_MAX},         // deadline INT64_MAX exactly
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.duration << " from " << tc.now << ", checked at "
                                    << tc.check_at);
    ctx_ptr c = make_ctx();
    ASSERT_EQ(pbk_set_sleep_timer(c.get(), 1, tc.duration, tc.now), 0);
    EXPECT_EQ(pbk_check_sleep_timer(c.get(), tc.check_at), tc.left);
    // Expiry disarms; a running timer keeps running.
    EXPECT_EQ(pbk_check_sleep_timer(c.get(), tc.check_at), tc.left == 0 ? -1 : tc.left);
  }
  // Modes 0 and 2 ignore the duration and the time, whatever their values.
  for (int mode : {0, 2}) {
    for (int64_t v : {INT64_MIN, int64_t{0}, INT64_MAX}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", value " << v);
      ctx_ptr c = make_ctx();
      ASSERT_EQ(pbk_set_sleep_timer(c.get(), 1, 600, 1000), 0);
      EXPECT_EQ(pbk_set_sleep_timer(c.get(), mode, v, v), 0);
      EXPECT_EQ(read_state(c.get()).sleep_mode, mode);
      EXPECT_EQ(pbk_check_sleep_timer(c.get(), INT64_MIN), -1);
      EXPECT_EQ(pbk_check_sleep_timer(c.get(), INT64_MAX), -1);
    }
  }
}

TEST(BadInput, NonFiniteAndExtremeRates) {
  const struct {
    float rate;
    float stored;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0.5f},
      {-std::numeric_limits<float>::quiet_NaN(), 0.5f},
      {std::numeric_limits<float>::infinity(), 0.5f},
      {-std::numeric_limits<float>::infinity(), 0.5f},
      {FLT_MAX, 2.0f},
      {-FLT_MAX, 0.5f},
      {std::numeric_limits<float>::denorm_min(), 0.5f},
      {-0.0f, 0.5f},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.rate);
    ctx_ptr c = make_ctx();
    EXPECT_EQ(pbk_set_rate(c.get(), tc.rate), tc.stored);
    EXPECT_EQ(read_state(c.get()).playback_rate, tc.stored);
    char* record = pbk_export_resume_json(c.get(), 1.0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(number_member(record, "playbackRate"), tc.stored);
    pbk_free(record);
  }
}

TEST(BadInput, NonFinitePositionsInPrevious) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double position;
    int outcome;
    long long index_after;  // from index 2
  } cases[] = {
      {nan, 0, 1},  // NaN is not past the threshold: back
      {-nan, 0, 1},
      {inf, 2, 2},  // restart
      {-inf, 0, 1},
      {DBL_MAX, 2, 2},
      {-DBL_MAX, 0, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.position);
    ctx_ptr c = loaded_ctx(k_urls, 2);
    EXPECT_EQ(pbk_previous(c.get(), tc.position), tc.outcome);
    EXPECT_EQ(read_state(c.get()).current_index, tc.index_after);
  }
}

TEST(BadInput, NonFiniteAndExtremeResumeTimes) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double time;
    double written;
  } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0.0},
      {inf, 0.0},
      {-inf, 0.0},
      {-0.0, 0.0},
      {-DBL_MAX, 0.0},
      {DBL_MAX, DBL_MAX},
      {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.time);
    ctx_ptr c = loaded_ctx(k_urls, 1);
    char* record = pbk_export_resume_json(c.get(), tc.time);
    ASSERT_NE(record, nullptr);
    const std::string text(record);
    pbk_free(record);
    const double written = number_member(text.c_str(), "lastTrackTime");
    EXPECT_EQ(written, tc.written) << text;
    EXPECT_FALSE(std::signbit(written)) << text;
    // The record reads back in: the same track, and the time where it is positive.
    ctx_ptr fresh = make_ctx();
    double resume = -1;
    EXPECT_EQ(pbk_restore_resume_json(fresh.get(), text.c_str(), tracks_json(k_urls).c_str(), &resume),
              0);
    EXPECT_EQ(resume, tc.written);
    EXPECT_EQ(read_state(fresh.get()).current_url, "u1");
  }
}

}  // namespace
