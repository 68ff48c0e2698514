// The reading of a pbk_track_in's texts: what NULL and empty texts become,
// which faults refuse a track, and the longest text a track holds, on both
// sides of the limit, without allocating 4 GiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../huge_text.h"
#include "internal_support.h"
#include "track.h"
#include "typed_load.h"

namespace {

std::string text_of(text_span_t t) { return t.s != nullptr ? std::string(t.s, t.len) : "<none>"; }

TEST(TypedTextsRead, NullAndEmptyTexts) {
  const struct {
    pbk_track_in in;
    const char* url;
    const char* title;
    const char* artist;
    const char* artwork;
  } cases[] = {
      {{"u", "t", "a", "art", 0}, "u", "t", "a", "art"},
      {{"u", nullptr, nullptr, nullptr, 0}, "u", "", "", "<none>"},
      {{"u", "", "", "", 0}, "u", "", "", "<none>"},
      {{nullptr, "t", nullptr, "x", 0}, "", "t", "", "x"},
      {{"", "t", "a", nullptr, 0}, "", "t", "a", "<none>"},
  };
  for (const auto& c : cases) {
    typed_texts_t tx;
    ASSERT_EQ(typed_texts_read(&c.in, &tx), nullptr);
    EXPECT_EQ(text_of(tx.url), c.url);
    EXPECT_EQ(text_of(tx.title), c.title);
    EXPECT_EQ(text_of(tx.artist), c.artist);
    EXPECT_EQ(text_of(tx.artwork), c.artwork);
    EXPECT_EQ(tx.artwork.s == nullptr, tx.artwork.len == 0);  // an artwork is never ""
  }
}

TEST(TypedTextsRead, InvalidUtf8InAnyTextOfAnyTrack) {
  const char* const bad = "ok\xed\xa0\x80";
  const pbk_track_in cases[] = {
      {bad, "t", "a", "x", 0},
      {"u", bad, "a", "x", 0},
      {"u", "t", bad, "x", 0},
      {"u", "t", "a", bad, 0},
      {nullptr, bad, nullptr, nullptr, 0},
      {"", nullptr, nullptr, bad, 0},
  };
  for (const pbk_track_in& in : cases) {
    typed_texts_t tx;
    EXPECT_STREQ(typed_texts_read(&in, &tx), "invalid utf-8");
  }
}

// The lengths alone, so every field can stand at the limit and past it.
TEST(TypedTextsFit, EachTextAtTheLimitAndPastIt) {
  const size_t max = PBK_TRACK_TEXT_MAX;
  ASSERT_EQ(max, sizeof(size_t) >= 8 ? size_t{UINT32_MAX} - 1 : SIZE_MAX / 8);
  const struct {
    size_t len;
    bool fits;
  } lengths[] = {{0, true},   {1, true},        {max - 1, true},
                 {max, true}, {max + 1, false}, {SIZE_MAX, false}};
  const text_span_t none{nullptr, 0};
  for (int field = 0; field < 4; field++) {
    for (const auto& l : lengths) {
      SCOPED_TRACE(testing::Message() << "field " << field << ", length " << l.len);
      text_span_t spans[4] = {{"u", 1}, {"", 0}, {"", 0}, none};
      spans[field] = text_span_t{"never read", l.len};
      const typed_texts_t tx{spans[0], spans[1], spans[2], spans[3]};
      EXPECT_EQ(typed_texts_fit(tx), l.fits);
      // A track without a stream URL stores nothing, so nothing is too long.
      if (field != 0) {
        const typed_texts_t unusable{{"", 0}, spans[1], spans[2], spans[3]};
        EXPECT_TRUE(typed_texts_fit(unusable));
      }
    }
  }
}

// The whole reading on real texts one byte past the limit and at it (2^32 - 1
// and 2^32 - 2 bytes on a 64-bit target): the first is refused without a
// byte allocated, the second passes; track_make, which the JSON forms use,
// refuses the first too (they report "out of memory").
TEST(TypedTextsRead, LongestTextOnBothSidesOfTheLimit) {
  const pbk_test::huge_text huge(size_t{PBK_TRACK_TEXT_MAX} + 1);
  if (!huge.ok()) GTEST_SKIP() << "cannot map a text past the limit here";
  const char* const too_long = huge.c_str();
  const char* const longest = huge.c_str() + 1;  // the same bytes, one fewer

  typed_texts_t tx;
  const pbk_track_in refused = {"u", nullptr, too_long, nullptr, 0};
  EXPECT_STREQ(typed_texts_read(&refused, &tx), "track text too long");
  EXPECT_EQ(tx.artist.len, size_t{PBK_TRACK_TEXT_MAX} + 1);

  const pbk_track_in held = {"u", nullptr, nullptr, longest, 0};
  EXPECT_EQ(typed_texts_read(&held, &tx), nullptr);
  EXPECT_EQ(tx.artwork.len, size_t{PBK_TRACK_TEXT_MAX});

  using pbk_internal_test::span;
  EXPECT_EQ(track_make(span("u"), text_span_t{too_long, size_t{PBK_TRACK_TEXT_MAX} + 1}, span(""),
                       text_span_t{nullptr, 0}, 0),
            nullptr);
}

}  // namespace
