// The reading of one track object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "internal_support.h"
#include "load.h"
#include "track.h"

using namespace pbk_internal_test;

// ---- parse_track_val ----

namespace {

// One JSON value and what reading it must give. The fields after rc have defaults, so a row that
// expects rejection lists just its JSON and -1; its url, title and artist then stay null and must
// not be passed to strlen.
struct parse_row {
  const char* json;
  int rc;
  const char* url = nullptr;  // expected fields when rc is 0
  const char* title = nullptr;
  const char* artist = nullptr;
  const char* art = nullptr;  // nullptr: no artwork
  double duration = 0;
};

// The first member of a name decides, even when a later one would do better: in
// {"streamURL":5,"streamURL":"b","id":"x"} the number sends the reader to "id" and "b" is passed
// over, so the URL is "x". An empty string is not treated like a wrong type: "streamURL":""
// rejects the object although "id" is present.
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

// Runs each row through parse_track_val, which builds a track, and track_val_url, which just finds
// the URL's value, and requires both to accept and refuse the same objects.
TEST(ParseTrackVal, TrackObjectRules) {
  for (const parse_row& r : kParseRows) {
    SCOPED_TRACE(r.json);
    // Every row has to be valid JSON, malformed text being stopped by the assertion below. The
    // document owns root and the value that track_val_url returns, so it is freed last.
    yyjson_doc* doc = yyjson_read(r.json, std::strlen(r.json), 0);
    ASSERT_NE(doc, nullptr);
    yyjson_val* root = yyjson_doc_get_root(doc);
    // Garbage in out: it is overwritten without being read or freed.
    pbk_track_t* out = reinterpret_cast<pbk_track_t*>(uintptr_t{0xA5A5A5A0});
    int rc = parse_track_val(root, &out);
    EXPECT_EQ(rc, r.rc);
    yyjson_val* url = track_val_url(root);
    EXPECT_EQ(url != nullptr, r.rc == 0);  // the allocation-free test agrees
    // Branches on the actual result, not the expected one, so that a row with the wrong outcome
    // neither reads a null track nor leaks one that was built.
    if (rc != 0) {
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_NE(out, nullptr);
      // Fields are compared just for rows that expect success, since the others have no strings to
      // compare with.
      if (r.rc == 0) {
        EXPECT_STREQ(yyjson_get_str(url), track_url(out));
        EXPECT_STREQ(track_url(out), r.url);
        EXPECT_EQ(out->url_len, std::strlen(r.url));
        EXPECT_STREQ(track_title(out), r.title);
        EXPECT_EQ(out->title_len, std::strlen(r.title));
        EXPECT_STREQ(track_artist(out), r.artist);
        if (r.art == nullptr)
          EXPECT_EQ(track_artwork(out), nullptr);
        else
          EXPECT_STREQ(track_artwork(out), r.art);
        // Exact equality is meant: 5e-324, the smallest positive double, must not be flushed to 0.
        EXPECT_EQ(out->duration, r.duration);
        // -0.0 compares equal to 0, so the check above would let it through; the sign bit shows
        // whether the -0.0 row became a plain zero.
        EXPECT_FALSE(std::signbit(out->duration));
      }
      track_free(out);
    }
    yyjson_doc_free(doc);
  }
}

// A null value is refused like a wrong type, and out must still be overwritten with null, so a
// caller is not left holding the old pointer.
TEST(ParseTrackVal, NullValueIsRejected) {
  pbk_track_t* out = reinterpret_cast<pbk_track_t*>(uintptr_t{0xA5A5A5A0});
  EXPECT_EQ(parse_track_val(nullptr, &out), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(track_val_url(nullptr), nullptr);
}
