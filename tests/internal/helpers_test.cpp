// The private records and helpers, tested directly: string and track copies,
// the growable list, the last-error writer, the seeded shuffle and the
// reading of one track object.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pbk_int.h"

namespace {

// A track that owns copies of the given texts (nullptr stays NULL).
pbk_track_t make_track(const char* url, const char* title = "t", const char* artist = "a",
                       const char* art = nullptr, double duration = 0) {
  pbk_track_t t{};
  t.stream_url = url ? strdup(url) : nullptr;
  t.title = title ? strdup(title) : nullptr;
  t.artist = artist ? strdup(artist) : nullptr;
  t.artwork_url = art ? strdup(art) : nullptr;
  t.duration = duration;
  return t;
}

bool is_zero_record(const pbk_track_t& t) {
  return t.stream_url == nullptr && t.title == nullptr && t.artist == nullptr &&
         t.artwork_url == nullptr && t.duration == 0.0 && !std::signbit(t.duration);
}

// A list released at the end of the test.
struct owned_list {
  track_list_t l{};
  ~owned_list() { list_clear(&l); }
};

// Fills l with copies of tracks whose stream URLs are urls.
void push_urls(track_list_t* l, const std::vector<std::string>& urls) {
  for (const std::string& u : urls) {
    pbk_track_t t = make_track(u.c_str());
    ASSERT_EQ(list_push_copy(l, &t), 0);
    track_clear(&t);
  }
}

std::vector<std::string> urls_of(const pbk_track_t* items, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; i++) out.emplace_back(items[i].stream_url);
  return out;
}

std::vector<std::string> urls_of(const track_list_t& l) { return urls_of(l.items, l.count); }

}  // namespace

// ---- dup_str, track_clear, track_copy ----

TEST(DupStr, CopiesIntoANewBlock) {
  const char* cases[] = {"abc", "", "file:///music/01.m4a"};
  for (const char* s : cases) {
    char* p = dup_str(s);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, s);
    EXPECT_STREQ(p, s);
    free(p);
  }
}

TEST(DupStr, NullGivesAnAllocatedEmptyString) {
  char* p = dup_str(nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "");
  free(p);
}

TEST(TrackClear, FreesAndZeroesEveryField) {
  pbk_track_t t = make_track("u", "t", "a", "art", 12.5);
  track_clear(&t);
  EXPECT_TRUE(is_zero_record(t));
  track_clear(&t);  // the zero record owns nothing: clearing it again is harmless
  EXPECT_TRUE(is_zero_record(t));
}

TEST(TrackCopy, IsADeepCopy) {
  pbk_track_t src = make_track("u", "t", "a", "art", 215.5);
  pbk_track_t dst;
  ASSERT_EQ(track_copy(&dst, &src), 0);
  EXPECT_STREQ(dst.stream_url, "u");
  EXPECT_STREQ(dst.title, "t");
  EXPECT_STREQ(dst.artist, "a");
  EXPECT_STREQ(dst.artwork_url, "art");
  EXPECT_EQ(dst.duration, 215.5);
  EXPECT_NE(dst.stream_url, src.stream_url);
  EXPECT_NE(dst.title, src.title);
  EXPECT_NE(dst.artist, src.artist);
  EXPECT_NE(dst.artwork_url, src.artwork_url);
  track_clear(&src);  // the copy must not depend on the source's strings
  EXPECT_STREQ(dst.stream_url, "u");
  track_clear(&dst);
}

TEST(TrackCopy, NullTextBecomesEmptyAndNullArtworkStaysNull) {
  pbk_track_t src = make_track(nullptr, nullptr, nullptr, nullptr, 3);
  pbk_track_t dst;
  ASSERT_EQ(track_copy(&dst, &src), 0);
  ASSERT_NE(dst.stream_url, nullptr);
  ASSERT_NE(dst.title, nullptr);
  ASSERT_NE(dst.artist, nullptr);
  EXPECT_STREQ(dst.stream_url, "");
  EXPECT_STREQ(dst.title, "");
  EXPECT_STREQ(dst.artist, "");
  EXPECT_EQ(dst.artwork_url, nullptr);
  EXPECT_EQ(dst.duration, 3.0);
  track_clear(&dst);
}

// ---- the growable list ----

TEST(ListReserve, CapacityRunsFromSixteenByDoubling) {
  struct row {
    size_t start_need;  // reserved first (0: the list stays empty)
    size_t need;
    size_t cap;
  };
  const row rows[] = {
      {0, 0, 0},   {0, 1, 16},  {0, 16, 16},  {0, 17, 32},   {0, 33, 64},
      {0, 100, 128}, {16, 17, 32}, {32, 200, 256}, {32, 5, 32}, {64, 64, 64},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "from " << r.start_need << " to " << r.need);
    owned_list o;
    ASSERT_EQ(list_reserve(&o.l, r.start_need), 0);
    pbk_track_t* before = o.l.items;
    ASSERT_EQ(list_reserve(&o.l, r.need), 0);
    EXPECT_EQ(o.l.cap, r.cap);
    EXPECT_EQ(o.l.count, 0u);
    if (r.cap == 0) {
      EXPECT_EQ(o.l.items, nullptr);
    }
    if (r.need <= r.start_need) {
      EXPECT_EQ(o.l.items, before);  // nothing reallocated
    }
  }
}

TEST(ListReserve, KeepsRecordsWhenGrowing) {
  owned_list o;
  push_urls(&o.l, {"a", "b", "c"});
  char* a = o.l.items[0].stream_url;
  ASSERT_EQ(list_reserve(&o.l, 40), 0);
  EXPECT_EQ(o.l.cap, 64u);
  EXPECT_EQ(urls_of(o.l), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(o.l.items[0].stream_url, a);  // moved by value, not copied
}

TEST(ListPushCopy, GrowsAtTheSeventeenthTrackAndClearEmpties) {
  owned_list o;
  std::vector<std::string> want;
  for (int i = 0; i < 17; i++) {
    std::string u = "u" + std::to_string(i);
    push_urls(&o.l, {u});
    want.push_back(u);
    EXPECT_EQ(o.l.count, static_cast<size_t>(i + 1));
    EXPECT_EQ(o.l.cap, i < 16 ? 16u : 32u) << "after push " << i + 1;
  }
  EXPECT_EQ(urls_of(o.l), want);
  list_clear(&o.l);
  EXPECT_EQ(o.l.items, nullptr);
  EXPECT_EQ(o.l.count, 0u);
  EXPECT_EQ(o.l.cap, 0u);
  push_urls(&o.l, {"again"});  // a cleared list is a valid empty list
  EXPECT_EQ(o.l.cap, 16u);
  EXPECT_EQ(urls_of(o.l), std::vector<std::string>{"again"});
}

TEST(ListPushCopy, StoresADeepCopy) {
  owned_list o;
  pbk_track_t t = make_track("u", nullptr, "a", "art", 7);
  ASSERT_EQ(list_push_copy(&o.l, &t), 0);
  ASSERT_EQ(o.l.count, 1u);
  const pbk_track_t& s = o.l.items[0];
  EXPECT_NE(s.stream_url, t.stream_url);
  EXPECT_NE(s.artwork_url, t.artwork_url);
  EXPECT_STREQ(s.title, "");
  EXPECT_STREQ(s.artwork_url, "art");
  EXPECT_EQ(s.duration, 7.0);
  track_clear(&t);
}

TEST(ListInsertCopy, PlacesTheCopyAndMovesTheRestBack) {
  struct row {
    size_t idx;
    std::vector<std::string> want;
  };
  const row rows[] = {
      {0, {"x", "a", "b", "c"}},
      {1, {"a", "x", "b", "c"}},
      {2, {"a", "b", "x", "c"}},
      {3, {"a", "b", "c", "x"}},   // idx == count appends
      {99, {"a", "b", "c", "x"}},  // idx > count appends
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "idx " << r.idx);
    owned_list o;
    push_urls(&o.l, {"a", "b", "c"});
    std::vector<char*> old_urls;
    for (size_t i = 0; i < o.l.count; i++) old_urls.push_back(o.l.items[i].stream_url);
    pbk_track_t x = make_track("x");
    ASSERT_EQ(list_insert_copy(&o.l, r.idx, &x), 0);
    EXPECT_EQ(urls_of(o.l), r.want);
    // The records already present were moved, their strings untouched.
    size_t k = 0;
    for (size_t i = 0; i < o.l.count; i++) {
      if (std::strcmp(o.l.items[i].stream_url, "x") == 0) {
        EXPECT_NE(o.l.items[i].stream_url, x.stream_url);
        continue;
      }
      EXPECT_EQ(o.l.items[i].stream_url, old_urls[k++]);
    }
    track_clear(&x);
  }
}

TEST(ListInsertCopy, IntoAnEmptyListAtAnyIndex) {
  owned_list o;
  pbk_track_t x = make_track("x");
  ASSERT_EQ(list_insert_copy(&o.l, 5, &x), 0);
  EXPECT_EQ(urls_of(o.l), std::vector<std::string>{"x"});
  EXPECT_EQ(o.l.cap, 16u);
  track_clear(&x);
}

TEST(ListFindByUrl, FirstExactMatch) {
  owned_list o;
  push_urls(&o.l, {"", "a", "b", "a", "B"});
  struct row {
    const char* url;
    int want;
  };
  const row rows[] = {
      {nullptr, -1}, {"", -1},  // never looked up, even though a track has ""
      {"a", 1},      {"b", 2},  // duplicates: the lower index
      {"B", 4},      {"c", -1}, {"a ", -1}, {"A", -1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(list_find_by_url(&o.l, r.url), r.want) << (r.url ? r.url : "NULL");
  }
  track_list_t empty{};
  EXPECT_EQ(list_find_by_url(&empty, "a"), -1);
}

// ---- set_err ----

TEST(SetErr, CutsLongTextTo255Bytes) {
  struct row {
    size_t len;
    size_t kept;
  };
  const row rows[] = {{0, 0}, {25, 25}, {254, 254}, {255, 255}, {256, 255}, {1000, 255}};
  for (const row& r : rows) {
    std::string msg;
    for (size_t i = 0; i < r.len; i++) msg += static_cast<char>('a' + i % 26);
    set_err(msg.c_str());
    EXPECT_EQ(std::string(pbk_last_error()), msg.substr(0, r.kept)) << "length " << r.len;
  }
  set_err("out of memory");
  set_err("");
  EXPECT_STREQ(pbk_last_error(), "");
}

// ---- the seeded shuffle ----

TEST(Splitmix64, FirstOutputsFromZero) {
  uint64_t st = 0;
  EXPECT_EQ(splitmix64(&st), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(splitmix64(&st), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(splitmix64(&st), 0x06C45D188009454Full);
  EXPECT_EQ(st, 3 * 0x9E3779B97F4A7C15ull);  // the state advances by the increment
}

namespace {

// Five records A..E whose strings are released at the end of the test.
struct five_records {
  pbk_track_t items[5];
  five_records() {
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; i++) items[i] = make_track(names[i]);
  }
  ~five_records() {
    for (pbk_track_t& t : items) track_clear(&t);
  }
  std::string order() const {
    std::string s;
    for (const pbk_track_t& t : items) s += t.stream_url;
    return s;
  }
};

struct shuffle_row {
  size_t start;
  uint64_t seed;
  std::vector<uint64_t> draws;  // from i = 4 downwards
  std::vector<size_t> js;
  const char* result;
};

const shuffle_row kShuffleExample[] = {
    {0, 12345, {0x22118258A9D111A0ull, 0x346EDCE5F713F8EDull, 0x1E9A57BC80E6721Dull,
                0x2D160E7E5C3F42CAull}, {4, 1, 0, 0}, "DCABE"},
    {1, 12345, {0x22118258A9D111A0ull, 0x346EDCE5F713F8EDull, 0x1E9A57BC80E6721Dull},
     {1, 1, 2}, "ADCEB"},
    {0, 0, {0xC07EA0848538E5E2ull, 0x85485FA9EB2FB198ull, 0x3E9A68EE7C52D462ull,
            0x5E8AB2E4E9F540AEull}, {4, 0, 0, 0}, "BCDAE"},
    {1, 0, {0xC07EA0848538E5E2ull, 0x85485FA9EB2FB198ull, 0x3E9A68EE7C52D462ull},
     {3, 1, 1}, "ACEBD"},
};

}  // namespace

TEST(ShuffleRange, WorkedExampleDraws) {
  for (const shuffle_row& r : kShuffleExample) {
    SCOPED_TRACE(testing::Message() << "start " << r.start << " seed " << r.seed);
    uint64_t st = r.seed != 0 ? r.seed : 0x5C029101A2B3C4D5ull;
    for (size_t k = 0; k < r.draws.size(); k++) {
      size_t i = 4 - k;
      uint64_t draw = splitmix64(&st);
      EXPECT_EQ(draw, r.draws[k]) << "draw " << k;
      EXPECT_EQ(r.start + draw % (i - r.start + 1), r.js[k]) << "draw " << k;
    }
  }
}

TEST(ShuffleRange, WorkedExampleResults) {
  for (const shuffle_row& r : kShuffleExample) {
    SCOPED_TRACE(testing::Message() << "start " << r.start << " seed " << r.seed);
    five_records f;
    std::vector<char*> strings;
    for (const pbk_track_t& t : f.items) strings.push_back(t.stream_url);
    shuffle_range(f.items, r.start, 5, r.seed);
    EXPECT_EQ(f.order(), r.result);
    // Whole records moved: each string pointer is still present exactly once.
    for (char* s : strings) {
      int seen = 0;
      for (const pbk_track_t& t : f.items) seen += t.stream_url == s;
      EXPECT_EQ(seen, 1);
    }
  }
}

TEST(ShuffleRange, RangesOfFewerThanTwoRecordsStay) {
  struct row {
    size_t start;
    size_t count;
  };
  const row rows[] = {{0, 0}, {0, 1}, {4, 5}, {5, 5}, {7, 5}, {3, 2}};
  for (const row& r : rows) {
    five_records f;
    shuffle_range(f.items, r.start, r.count, 12345);
    EXPECT_EQ(f.order(), "ABCDE") << "start " << r.start << " count " << r.count;
  }
  shuffle_range(nullptr, 0, 0, 12345);  // an empty array is never touched
}

TEST(ShuffleRange, TwoRecordsExchangeOnAnEvenDraw) {
  five_records f;
  shuffle_range(f.items, 0, 2, 12345);
  EXPECT_EQ(f.order(), "BACDE");
}

TEST(ShuffleRange, SeedZeroIsTheDefaultSeed) {
  for (size_t start : {0, 1, 2}) {
    five_records a, b;
    shuffle_range(a.items, start, 5, 0);
    shuffle_range(b.items, start, 5, 0x5C029101A2B3C4D5ull);
    EXPECT_EQ(a.order(), b.order()) << "start " << start;
  }
}

TEST(ShuffleRange, RepeatableAndAppliedToTheGivenOrder) {
  five_records a, b;
  shuffle_range(a.items, 0, 5, 12345);
  shuffle_range(b.items, 0, 5, 12345);
  EXPECT_EQ(a.order(), b.order());
  shuffle_range(a.items, 0, 5, 12345);  // the same permutation applied to D C A B E
  EXPECT_EQ(a.order(), "BADCE");
}

TEST(ShuffleRange, RecordsBeforeStartNeverMove) {
  for (uint64_t seed : {uint64_t{1}, uint64_t{2}, uint64_t{99}, uint64_t{12345}, uint64_t{0},
                        ~uint64_t{0}}) {
    five_records f;
    shuffle_range(f.items, 2, 5, seed);
    std::string o = f.order();
    EXPECT_EQ(o.substr(0, 2), "AB") << "seed " << seed;
    std::string rest = o.substr(2);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, "CDE") << "seed " << seed;
  }
}

// ---- parse_track_val ----

namespace {

struct parse_row {
  const char* json;
  int rc;
  const char* url = nullptr;  // expected fields when rc is 0
  const char* title = nullptr;
  const char* artist = nullptr;
  const char* art = nullptr;  // nullptr: no artwork
  double duration = 0;
};

const parse_row kParseRows[] = {
    {R"({"streamURL":"s1","title":"T1","artist":"A1","artworkURL":"p1","duration":100})", 0,
     "s1", "T1", "A1", "p1", 100},
    {R"({"id":"s2","title":"T2"})", 0, "s2", "T2", "", nullptr, 0},
    {R"({"streamURL":"s3","duration":-5})", 0, "s3", "", "", nullptr, 0},
    {R"({"duration":1,"artist":"A","streamURL":"late"})", 0, "late", "", "A", nullptr, 1},
    // the stream URL and its "id" fallback
    {R"({"streamURL":""})", -1},
    {R"({"streamURL":"","id":"x"})", -1},
    {R"({"streamURL":5,"id":"x"})", 0, "x", "", "", nullptr, 0},
    {R"({"streamURL":null,"id":"x"})", 0, "x", "", "", nullptr, 0},
    {R"({"streamURL":5,"streamURL":"b","id":"x"})", 0, "x", "", "", nullptr, 0},
    {R"({"id":"x"})", 0, "x", "", "", nullptr, 0},
    {R"({"id":"x","id":"y"})", 0, "x", "", "", nullptr, 0},
    {R"({"id":7})", -1},
    {R"({"id":""})", -1},
    {R"({"id":["x"]})", -1},
    {R"({"title":"only"})", -1},
    {R"({"streamurl":"u"})", -1},
    {R"({"StreamURL":"u","id":"x"})", 0, "x", "", "", nullptr, 0},
    {R"({"streamURL":"a","streamURL":"b"})", 0, "a", "", "", nullptr, 0},
    // values that are not objects, and the empty object
    {"{}", -1}, {"42", -1}, {R"("s")", -1}, {"[]", -1}, {R"([{"streamURL":"u"}])", -1},
    {"null", -1}, {"true", -1},
    // other members of the wrong type fall back to their defaults
    {R"({"streamURL":"u","title":3,"artist":null,"artworkURL":"","duration":"100"})", 0, "u", "",
     "", nullptr, 0},
    {R"({"streamURL":"u","title":"","artist":"","artworkURL":7})", 0, "u", "", "", nullptr, 0},
    {R"({"streamURL":"u","title":"a","title":"b","artworkURL":"p","artworkURL":"q"})", 0, "u",
     "a", "", "p", 0},
    // durations
    {R"({"streamURL":"u","duration":0})", 0, "u", "", "", nullptr, 0},
    {R"({"streamURL":"u","duration":-1})", 0, "u", "", "", nullptr, 0},
    {R"({"streamURL":"u","duration":-0.0})", 0, "u", "", "", nullptr, 0},
    {R"({"streamURL":"u","duration":-9223372036854775808})", 0, "u", "", "", nullptr, 0},
    {R"({"streamURL":"u","duration":1e-300})", 0, "u", "", "", nullptr, 1e-300},
    {R"({"streamURL":"u","duration":5e-324})", 0, "u", "", "", nullptr, 5e-324},
    {R"({"streamURL":"u","duration":250.5})", 0, "u", "", "", nullptr, 250.5},
    {R"({"streamURL":"u","duration":18446744073709551615})", 0, "u", "", "", nullptr,
     18446744073709551615.0},
    {R"({"streamURL":"u","duration":true})", 0, "u", "", "", nullptr, 0},
    // text values end at an escaped NUL; the length tests see the whole string
    {R"({"streamURL":"\u0000abc"})", 0, "", "", "", nullptr, 0},
    {R"({"streamURL":"u","title":"ab\u0000cd","artworkURL":"\u0000"})", 0, "u", "ab", "", "",
     0},
    {R"({"streamURL":"u","title":"caf\u00e9 \"x\""})", 0, "u", "caf\xC3\xA9 \"x\"", "", nullptr,
     0},
};

}  // namespace

TEST(ParseTrackVal, TrackObjectRules) {
  for (const parse_row& r : kParseRows) {
    SCOPED_TRACE(r.json);
    yyjson_doc* doc = yyjson_read(r.json, std::strlen(r.json), 0);
    ASSERT_NE(doc, nullptr);
    yyjson_val* root = yyjson_doc_get_root(doc);
    // Garbage in out: it is overwritten without being read or freed.
    pbk_track_t out;
    std::memset(&out, 0xA5, sizeof out);
    int rc = parse_track_val(root, &out);
    EXPECT_EQ(rc, r.rc);
    yyjson_val* url = track_val_url(root);
    EXPECT_EQ(url != nullptr, r.rc == 0);  // the allocation-free test agrees
    if (rc == 0 && r.rc == 0) {
      EXPECT_STREQ(yyjson_get_str(url), out.stream_url);
      EXPECT_STREQ(out.stream_url, r.url);
      EXPECT_STREQ(out.title, r.title);
      EXPECT_STREQ(out.artist, r.artist);
      if (r.art == nullptr)
        EXPECT_EQ(out.artwork_url, nullptr);
      else
        EXPECT_STREQ(out.artwork_url, r.art);
      EXPECT_EQ(out.duration, r.duration);
      EXPECT_FALSE(std::signbit(out.duration));
      track_clear(&out);
    } else if (rc != 0) {
      EXPECT_TRUE(is_zero_record(out));
    } else {
      track_clear(&out);
    }
    yyjson_doc_free(doc);
  }
}

TEST(ParseTrackVal, NullValueIsRejected) {
  pbk_track_t out;
  std::memset(&out, 0xA5, sizeof out);
  EXPECT_EQ(parse_track_val(nullptr, &out), -1);
  EXPECT_TRUE(is_zero_record(out));
  EXPECT_EQ(track_val_url(nullptr), nullptr);
}

// ---- the snapshot guards a current index that names no track ----

TEST(StateSnapshot, StaleCurrentIndexNamesNoTrack) {
  for (int32_t idx : {-1, 2, 3, 1000}) {
    SCOPED_TRACE(testing::Message() << "current_index " << idx);
    pbk_ctx* ctx = pbk_create();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(pbk_set_tracks_json(ctx, R"([{"streamURL":"a"},{"streamURL":"b"}])", 0, 0), 0);
    ctx->repeat_mode = PBK_REPEAT_ALL;
    ctx->current_index = idx;
    char* s = pbk_state_json(ctx);
    ASSERT_NE(s, nullptr);
    std::string want = "{\"currentIndex\":" + std::to_string(idx) +
                       ",\"queueCount\":2,\"upNextCount\":0,\"repeatMode\":1,\"isShuffled\":false,"
                       "\"playbackRate\":1.0,\"sleepMode\":0,\"hasNext\":false,\"hasPrevious\":"
                       "false,\"currentTrack\":null,\"queue\":[{\"streamURL\":\"a\",\"title\":"
                       "\"\",\"artist\":\"\",\"artworkURL\":null,\"duration\":0.0},{\"streamURL\":"
                       "\"b\",\"title\":\"\",\"artist\":\"\",\"artworkURL\":null,\"duration\":0.0}]}";
    EXPECT_EQ(std::string(s), want);
    free(s);
    pbk_destroy(ctx);
  }
}
