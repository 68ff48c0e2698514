// The track block and the arena that a load carves blocks from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal_support.h"
#include "track.h"

using namespace pbk_internal_test;

TEST(TrackMake, HoldsCopiesOfTheTextsWithTheirLengths) {
  std::string url = "file:///music/01.m4a", title = "Title", artist = "", art = "cover.jpg";
  pbk_track_t* t = track_make(span(url.c_str()), span(title.c_str()), span(artist.c_str()),
                              span(art.c_str()), 215.5);
  ASSERT_NE(t, nullptr);
  url[0] = title[0] = art[0] = 'X';  // the block must not refer to its sources
  EXPECT_STREQ(track_url(t), "file:///music/01.m4a");
  EXPECT_STREQ(track_title(t), "Title");
  EXPECT_STREQ(track_artist(t), "");
  EXPECT_STREQ(track_artwork(t), "cover.jpg");
  EXPECT_EQ(t->url_len, 20u);
  EXPECT_EQ(t->title_len, 5u);
  EXPECT_EQ(t->artist_len, 0u);
  EXPECT_EQ(t->artwork_len, 9u);
  EXPECT_EQ(t->duration, 215.5);
  track_free(t);
}

TEST(TrackMake, ArtworkAbsentOrEmptyAndNullTexts) {
  pbk_track_t* none = make_track("u", nullptr, nullptr, nullptr, 3);
  EXPECT_EQ(track_artwork(none), nullptr);
  EXPECT_EQ(none->artwork_len, PBK_NO_ARTWORK);
  EXPECT_STREQ(track_title(none), "");
  EXPECT_STREQ(track_artist(none), "");
  pbk_track_t* empty = make_track("u", "t", "a", "");
  ASSERT_NE(track_artwork(empty), nullptr);  // present but empty is not absent
  EXPECT_STREQ(track_artwork(empty), "");
  track_free(none);
  track_free(empty);
  track_free(nullptr);
}

TEST(TrackMake, TextsEndAtTheirFirstNul) {
  const char url[] = "ab\0cd", title[] = "\0x", art[] = "p\0";
  pbk_track_t* t = track_make({url, sizeof url - 1}, {title, sizeof title - 1}, {"art", 2},
                              {art, sizeof art - 1}, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(track_url(t)), "ab");
  EXPECT_EQ(t->url_len, 2u);
  EXPECT_EQ(t->title_len, 0u);
  EXPECT_EQ(std::string(track_artist(t)), "ar");  // the span's length bounds the copy
  EXPECT_EQ(std::string(track_artwork(t)), "p");
  track_free(t);
}

// The measured form takes exactly each span's bytes and builds the block
// track_make builds of the same texts, carved or of its own.
TEST(TrackMakeMeasured, SameBlockAsTrackMakeOfTheSameTexts) {
  const text_span_t url{"file:///a.m4aXYZ", 13}, title{"T\xc3\xa9", 3}, artist{"", 0};
  const text_span_t arts[] = {{"cover.jpg", 9}, {nullptr, 0}};
  track_arena_t a{};
  for (const text_span_t& art : arts) {
    for (track_arena_t* arena : {static_cast<track_arena_t*>(nullptr), &a}) {
      pbk_track_t* m = track_make_measured(url, title, artist, art, 7.5, arena);
      pbk_track_t* t = track_make(url, title, artist, art, 7.5);
      ASSERT_NE(m, nullptr);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::string(track_url(m)), "file:///a.m4a");
      EXPECT_EQ(m->url_len, 13u);
      EXPECT_EQ(m->duration, t->duration);
      EXPECT_EQ(m->title_len, t->title_len);
      EXPECT_EQ(m->artist_len, t->artist_len);
      EXPECT_EQ(m->artwork_len, t->artwork_len);
      EXPECT_EQ(m->library_pos, PBK_NOT_IN_LIBRARY);
      const size_t texts = 13 + 3 + 0 + (art.s != nullptr ? 9 + 4 : 3);
      EXPECT_EQ(std::memcmp(m + 1, t + 1, texts), 0);
      if (arena == nullptr) track_free(m);
      track_free(t);
    }
  }
  arena_clear(&a);
}

// ---- the arena of a load's track blocks ----

// Blocks of every size up to past the largest chunk: each aligned for a
// track, none overlapping another, each keeping what was written to it
// while the others are carved; then the arena is empty again.
TEST(TrackArena, AlignedBlocksThatKeepTheirBytes) {
  track_arena_t a{};
  std::vector<std::pair<unsigned char*, size_t>> blocks;
  const size_t sizes[] = {1, 7, 8, 24, 25, 300, 4096, 16 << 10, (1 << 20) + 3, 100};
  for (int round = 0; round < 40; round++) {
    for (size_t n : sizes) {
      auto* p = static_cast<unsigned char*>(arena_alloc(&a, n));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(pbk_track_t), 0u);
      std::memset(p, static_cast<int>(blocks.size() & 0xFF), n);
      blocks.emplace_back(p, n);
    }
  }
  for (size_t i = 0; i < blocks.size(); i++) {
    const auto [p, n] = blocks[i];
    const unsigned char want = static_cast<unsigned char>(i & 0xFF);
    EXPECT_TRUE(std::all_of(p, p + n, [&](unsigned char c) { return c == want; })) << i;
  }
  std::vector<std::pair<unsigned char*, size_t>> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); i++)
    EXPECT_LE(sorted[i - 1].first + sorted[i - 1].second, sorted[i].first);
  arena_clear(&a);
  EXPECT_EQ(a.chunks, nullptr);
  EXPECT_EQ(a.left, 0u);
  EXPECT_NE(arena_alloc(&a, 10), nullptr);  // usable again
  arena_clear(&a);
}

#if defined(__SANITIZE_ADDRESS__)
#define PBK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PBK_TEST_ASAN 1
#endif
#endif

// Blocks carved side by side must still let AddressSanitizer catch a read
// past a block, as it does for a heap block of its own.
TEST(TrackArena, ReadPastABlockIsCaughtUnderAddressSanitizer) {
#ifndef PBK_TEST_ASAN
  GTEST_SKIP() << "needs AddressSanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  track_arena_t a{};
  auto* p = static_cast<volatile char*>(arena_alloc(&a, 24));
  ASSERT_NE(arena_alloc(&a, 24), nullptr);  // a neighbour right behind it
  EXPECT_DEATH((void)p[24], "use-after-poison");
  arena_clear(&a);
#endif
}

TEST(TrackArena, ImpossibleSizeFailsAndKeepsTheArena) {
  track_arena_t a{};
  void* first = arena_alloc(&a, 64);
  ASSERT_NE(first, nullptr);
  const track_arena_t before = a;
  EXPECT_EQ(arena_alloc(&a, SIZE_MAX - 4), nullptr);
  EXPECT_EQ(a.chunks, before.chunks);
  EXPECT_EQ(a.at, before.at);
  EXPECT_EQ(a.left, before.left);
  arena_clear(&a);
}

TEST(TrackArena, TracksCarvedFromItReadBack) {
  track_arena_t a{};
  std::vector<pbk_track_t*> tracks;
  for (int i = 0; i < 2000; i++) {
    std::string url = "https://x.test/" + std::to_string(i);
    pbk_track_t* t = track_make(span(url.c_str()), span("title"), span("artist"),
                                i % 2 ? span("art") : text_span_t{nullptr, 0}, i, &a);
    ASSERT_NE(t, nullptr);
    tracks.push_back(t);
  }
  for (int i = 0; i < 2000; i++) {
    EXPECT_EQ(track_url(tracks[i]), "https://x.test/" + std::to_string(i));
    EXPECT_STREQ(track_artist(tracks[i]), "artist");
    EXPECT_EQ(track_artwork(tracks[i]) != nullptr, i % 2 == 1);
    EXPECT_EQ(tracks[i]->duration, i);
  }
  arena_clear(&a);
}
