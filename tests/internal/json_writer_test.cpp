// The JSON text writer's pieces against yyjson's own writer: strings with
// bytes no track can hold (U+0000, lone control characters at every offset
// of a word), the exact room the string measure gives, reals and integers
// at their edges, the member openings and the buffer's growth and release.
#include <gtest/gtest.h>
#include <malloc.h>
#include <yyjson.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "../support.h"
#include "internal_support.h"
#include "json_keys.h"
#include "json_writer.h"

namespace {

// The text of the one value that make builds, as yyjson writes it with
// flags 0.
template <class Make>
std::string yyjson_text(Make make) {
  yyjson_mut_doc* doc = yyjson_mut_doc_new(nullptr);
  yyjson_mut_doc_set_root(doc, make(doc));
  char* text = yyjson_mut_write(doc, 0, nullptr);
  std::string out = text != nullptr ? text : "(yyjson wrote nothing)";
  free(text);
  yyjson_mut_doc_free(doc);
  return out;
}

// What json_put_string writes for s into a writer holding exactly the room
// that json_string_room names (so AddressSanitizer sees any write past it);
// *exact tells whether the text is that room less the scan word.
std::string written_string(const std::string& s, bool* exact) {
  const size_t room = json_string_room(s.data(), s.size());
  json_writer w;
  EXPECT_TRUE(w.reserve(room));
  EXPECT_EQ(w.cap, room);
  json_put_string(&w, s.data(), s.size());
  *exact = w.len + PBK_JSON_SCAN_WORD == room;
  return std::string(w.buf, w.len);
}

// Checks the strings against yyjson and the measure; reports the first few
// that differ.
void expect_strings_as_yyjson(const std::vector<std::string>& strings) {
  int mismatches = 0;
  for (const std::string& s : strings) {
    bool exact = false;
    const std::string got = written_string(s, &exact);
    const std::string want = pbk_test::json_string_text(s);
    if ((got != want || !exact) && ++mismatches <= 5) {
      ADD_FAILURE() << "string of " << s.size() << " bytes\n  got:  " << got
                    << "\n  want: " << want << (exact ? "" : "\n  and the room was not exact");
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << strings.size() << " strings";
}

// s with the byte sequence at every offset of every length up to two scan
// words and a half, so that it falls in the scan's words, on their edges
// and in the bytes after the last word.
std::vector<std::string> at_every_offset(const std::string& seq) {
  std::vector<std::string> out;
  const size_t longest = 2 * PBK_JSON_SCAN_WORD + PBK_JSON_SCAN_WORD / 2;
  for (size_t len = seq.size(); len <= longest; len++)
    for (size_t pos = 0; pos + seq.size() <= len; pos++)
      out.push_back(std::string(pos, 'a') + seq + std::string(len - pos - seq.size(), 'b'));
  return out;
}

// What put writes for v into a writer holding the room of a number.
template <class T>
std::string integer_text(void (*put)(json_writer*, T), T v) {
  json_writer w;
  EXPECT_TRUE(w.reserve(PBK_JSON_NUMBER_ROOM));
  put(&w, v);
  return std::string(w.buf, w.len);
}

}  // namespace

TEST(JsonWriterString, EveryAsciiByteAtEveryOffsetAsYyjson) {
  std::vector<std::string> strings;
  for (int b = 0; b < 0x80; b++) {
    const std::vector<std::string> some = at_every_offset(std::string(1, static_cast<char>(b)));
    strings.insert(strings.end(), some.begin(), some.end());
  }
  expect_strings_as_yyjson(strings);
}

TEST(JsonWriterString, RunsOfEscapesAndUtf8AsYyjson) {
  std::string every_ascii;
  for (int b = 0; b < 0x80; b++) every_ascii += static_cast<char>(b);
  std::vector<std::string> strings = {
      "",
      every_ascii,
      std::string(3 * PBK_JSON_SCAN_WORD + 1, '"'),
      std::string(2 * PBK_JSON_SCAN_WORD, '\0'),
      std::string(PBK_JSON_SCAN_WORD - 1, '\\') + "\x1F\n",
  };
  // Multi-byte UTF-8 is written as it is, wherever a word edge cuts it;
  // U+2028 and U+2029 are not escaped in yyjson's flags-0 form either.
  for (const char* seq : {"\xC3\xB6", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBF\xBF",
                          "\xF0\x9F\x8E\xB5", "\xF4\x8F\xBF\xBF"}) {
    const std::vector<std::string> some = at_every_offset(seq);
    strings.insert(strings.end(), some.begin(), some.end());
  }
  expect_strings_as_yyjson(strings);
}

TEST(JsonWriterString, RoomThatCannotBeExpressedIsRefused) {
  const size_t first_refused = (SIZE_MAX - 2 - PBK_JSON_SCAN_WORD) / 6 + 1;
  const char s[] = "x";  // never read: the length alone decides
  EXPECT_EQ(json_string_room(s, first_refused), SIZE_MAX);
  EXPECT_EQ(json_string_room(s, SIZE_MAX), SIZE_MAX);
  json_writer w;
  ASSERT_TRUE(w.reserve(8));
  w.put_lit("abc");
  EXPECT_FALSE(w.reserve(SIZE_MAX)) << "no reserve grants the refused room";
  EXPECT_FALSE(w.reserve(SIZE_MAX - 2)) << "more than the size can express past the text";
  EXPECT_EQ(std::string(w.buf, w.len), "abc") << "a failed reserve keeps the text";
  EXPECT_EQ(w.cap, 8u);
}

TEST(JsonWriterNumber, RealsAsYyjson) {
  const double reals[] = {0.0,
                          -0.0,
                          5e-324,
                          -5e-324,
                          2.2250738585072009e-308,
                          DBL_MIN,
                          DBL_MAX,
                          -DBL_MAX,
                          1e-7,
                          1.5e-7,
                          0.000001,
                          0.1,
                          0.1 + 0.2,
                          1.0 / 3.0,
                          -1.5,
                          1.0,
                          100.0,
                          215.5,
                          static_cast<double>(1.1f),
                          1e15,
                          1e16,
                          1e17,
                          9007199254740992.0,
                          9007199254740994.0,
                          1e21,
                          1e22,
                          123456789012345678901.0,
                          1e300,
                          -1e300};
  for (double v : reals) {
    json_writer w;
    ASSERT_TRUE(w.reserve(PBK_JSON_NUMBER_ROOM));
    ASSERT_TRUE(json_put_real(&w, v)) << v;
    EXPECT_EQ(std::string(w.buf, w.len),
              yyjson_text([v](yyjson_mut_doc* d) { return yyjson_mut_real(d, v); }))
        << v;
  }
}

TEST(JsonWriterNumber, NonFiniteRealsPutNothing) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(),
                   -std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    json_writer w;
    ASSERT_TRUE(w.reserve(PBK_JSON_NUMBER_ROOM));
    w.put('[');
    EXPECT_FALSE(json_put_real(&w, v)) << v;
    EXPECT_EQ(w.len, 1u) << v;
  }
}

TEST(JsonWriterNumber, IntegersAsYyjson) {
  const int64_t sints[] = {0, 1, -1, 9, 10, -10, 99, 100, 2147483647, -2147483648LL,
                           INT64_MAX, INT64_MIN, INT64_MIN + 1};
  for (int64_t v : sints) {
    EXPECT_EQ(integer_text(json_put_int, v),
              yyjson_text([v](yyjson_mut_doc* d) { return yyjson_mut_sint(d, v); }))
        << v;
  }
  const uint64_t uints[] = {0, 1, 9, 10, 4294967295u, 4294967296u, 10000000000000000000u,
                            UINT64_MAX};
  for (uint64_t v : uints) {
    EXPECT_EQ(integer_text(json_put_uint, v),
              yyjson_text([v](yyjson_mut_doc* d) { return yyjson_mut_uint(d, v); }))
        << v;
  }
}

TEST(JsonWriterLiteral, BooleansAndNull) {
  json_writer w;
  ASSERT_TRUE(w.reserve(5 + 5 + 4));
  json_put_bool(&w, true);
  json_put_bool(&w, false);
  json_put_null(&w);
  EXPECT_EQ(std::string(w.buf, w.len), "truefalsenull");
}

// Every name of json_keys.h, opened as a member: the name must need no
// escape, and the opening is the lead, the name as yyjson writes it and a
// colon.
TEST(JsonWriterMember, OpeningsOfEveryNameAsYyjson) {
  struct row {
    std::string opening;
    size_t len;
    const char* name;
    char lead;
  };
#define PBK_ROW(lead, key) row{json_member(lead, key).text, json_member(lead, key).len, key, lead}
  const row rows[] = {
      PBK_ROW('{', PBK_KEY_STREAM_URL),     PBK_ROW(',', PBK_KEY_ID),
      PBK_ROW(',', PBK_KEY_TITLE),          PBK_ROW(',', PBK_KEY_ARTIST),
      PBK_ROW(',', PBK_KEY_ARTWORK_URL),    PBK_ROW(',', PBK_KEY_DURATION),
      PBK_ROW(',', PBK_KEY_REPEAT_MODE),    PBK_ROW(',', PBK_KEY_IS_SHUFFLED),
      PBK_ROW(',', PBK_KEY_PLAYBACK_RATE),  PBK_ROW('{', PBK_KEY_CURRENT_INDEX),
      PBK_ROW(',', PBK_KEY_QUEUE_COUNT),    PBK_ROW(',', PBK_KEY_UP_NEXT_COUNT),
      PBK_ROW(',', PBK_KEY_SLEEP_MODE),     PBK_ROW(',', PBK_KEY_HAS_NEXT),
      PBK_ROW(',', PBK_KEY_HAS_PREVIOUS),   PBK_ROW(',', PBK_KEY_CURRENT_TRACK),
      PBK_ROW(',', PBK_KEY_QUEUE),          PBK_ROW('{', PBK_KEY_LAST_TRACK_URL),
      PBK_ROW(',', PBK_KEY_LAST_TRACK_TIME),
  };
#undef PBK_ROW
  for (const row& r : rows) {
    const std::string want = std::string(1, r.lead) + pbk_test::json_string_text(r.name) + ":";
    EXPECT_EQ(r.opening, want) << r.name;
    EXPECT_EQ(r.len, want.size()) << r.name;
  }
}

TEST(JsonWriterBuffer, GrowsToTwiceOrToWhatIsAskedAndKeepsTheText) {
  json_writer w;
  ASSERT_TRUE(w.reserve(8));
  EXPECT_EQ(w.cap, 8u);
  w.put_lit("12345678");
  ASSERT_TRUE(w.reserve(1));
  EXPECT_EQ(w.cap, 16u) << "twice the size";
  w.put('9');
  ASSERT_TRUE(w.reserve(7));
  EXPECT_EQ(w.cap, 16u) << "room enough: no growth";
  ASSERT_TRUE(w.reserve(100));
  EXPECT_EQ(w.cap, 109u) << "what is asked, past twice the size";
  EXPECT_EQ(std::string(w.buf, w.len), "123456789");
}

TEST(JsonWriterBuffer, ReleaseHandsOutTheTextAndEmptiesTheWriter) {
  json_writer w;
  ASSERT_TRUE(w.reserve(4096));
  w.put_lit("{}");
  char* text = w.release();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "{}");
  EXPECT_GE(malloc_usable_size(text), 4096u) << "release keeps the room";
  EXPECT_EQ(w.buf, nullptr);
  EXPECT_EQ(w.len, 0u);
  EXPECT_EQ(w.cap, 0u);
  free(text);
}

TEST(JsonWriterBuffer, ReleaseTrimmedTrimsOnlyALargeRest) {
  struct row {
    size_t room;
    size_t text;
    bool trimmed;
  };
  // The rule: trimmed when more than an eighth of the text and 64 bytes
  // are left over (the NUL's byte included in what is left).
  const row rows[] = {{4096, 2, true}, {1000, 800, true}, {100, 36, false}, {1000, 880, false}};
  for (const row& r : rows) {
    json_writer w;
    ASSERT_TRUE(w.reserve(r.room));
    const std::string text(r.text, 'x');
    w.put(text.data(), text.size());
    char* out = w.release_trimmed();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), text);
    if (r.trimmed) {
      EXPECT_LT(malloc_usable_size(out), r.room) << r.room << " for " << r.text;
    } else {
      EXPECT_GE(malloc_usable_size(out), r.room) << r.room << " for " << r.text;
    }
    EXPECT_EQ(w.buf, nullptr);
    free(out);
  }
}
