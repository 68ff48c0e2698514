// The private records and helpers, tested directly: the track block, the
// list of track references and its ownership marks, the URL index, the
// last-error writer, the seeded shuffle and the reading of one track object.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pbk_int.h"

namespace {

text_span_t span(const char* s) { return text_span_t{s, s != nullptr ? std::strlen(s) : 0}; }

// A new track block with the given texts (art nullptr: no artwork).
pbk_track_t* make_track(const char* url, const char* title = "t", const char* artist = "a",
                        const char* art = nullptr, double duration = 0) {
  pbk_track_t* t = track_make(span(url), span(title), span(artist), span(art), duration);
  EXPECT_NE(t, nullptr);
  return t;
}

// A list released at the end of the test.
struct owned_list {
  track_list_t l{};
  ~owned_list() { list_clear(&l); }
};

// Appends owned tracks whose stream URLs are urls.
void push_urls(track_list_t* l, const std::vector<std::string>& urls) {
  for (const std::string& u : urls) {
    ASSERT_EQ(list_reserve(l, l->count + 1), 0);
    list_insert(l, l->count, ref_owning(make_track(u.c_str())));
  }
}

std::vector<std::string> urls_of(const track_list_t& l) {
  std::vector<std::string> out;
  for (size_t i = 0; i < l.count; i++) out.emplace_back(track_url(list_track(&l, i)));
  return out;
}

}  // namespace

// ---- dup_str and the track block ----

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

// ---- the list of track references ----

TEST(TrackRef, OwnershipMarkTravelsWithTheAddress) {
  pbk_track_t* t = make_track("u");
  track_ref_t own = ref_owning(t), borrow = ref_borrowing(t);
  EXPECT_TRUE(ref_owns(own));
  EXPECT_FALSE(ref_owns(borrow));
  EXPECT_EQ(ref_track(own), t);
  EXPECT_EQ(ref_track(borrow), t);
  track_free(t);
}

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
    track_ref_t* before = o.l.items;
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

TEST(ListReserve, ImpossibleSizeFailsAndKeepsTheList) {
  owned_list o;
  push_urls(&o.l, {"a", "b"});
  track_ref_t* items = o.l.items;
  EXPECT_EQ(list_reserve(&o.l, SIZE_MAX / sizeof(track_ref_t) + 1), -1);
  EXPECT_EQ(o.l.items, items);
  EXPECT_EQ(o.l.cap, 16u);
  EXPECT_EQ(urls_of(o.l), (std::vector<std::string>{"a", "b"}));
}

TEST(ListReserve, KeepsReferencesWhenGrowing) {
  owned_list o;
  push_urls(&o.l, {"a", "b", "c"});
  pbk_track_t* a = ref_track(list_ref(&o.l, 0));
  ASSERT_EQ(list_reserve(&o.l, 40), 0);
  EXPECT_EQ(o.l.cap, 64u);
  EXPECT_EQ(urls_of(o.l), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ref_track(list_ref(&o.l, 0)), a);
  EXPECT_TRUE(ref_owns(list_ref(&o.l, 0)));
}

TEST(ListInsert, PlacesTheReferenceAndMovesTheRestBack) {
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
    ASSERT_EQ(list_reserve(&o.l, o.l.count + 1), 0);
    pbk_track_t* x = make_track("x");
    list_insert(&o.l, r.idx, ref_owning(x));
    EXPECT_EQ(urls_of(o.l), r.want);
    for (size_t i = 0; i < o.l.count; i++) EXPECT_TRUE(ref_owns(list_ref(&o.l, i)));
  }
}

TEST(ListRemove, ReleasesOnlyWhatTheListOwns) {
  // The library owns a, b, c; the play order borrows them and owns p. Under
  // the sanitizers a release of a borrowed track shows as a double free and
  // a missed release of p as a leak.
  owned_list lib, play;
  push_urls(&lib.l, {"a", "b", "c"});
  ASSERT_EQ(list_borrow_all(&play.l, &lib.l), 0);
  ASSERT_EQ(list_reserve(&play.l, play.l.count + 1), 0);
  list_insert(&play.l, 1, ref_owning(make_track("p")));
  EXPECT_EQ(urls_of(play.l), (std::vector<std::string>{"a", "p", "b", "c"}));
  list_remove(&play.l, 0);  // borrowed: a stays alive in the library
  list_remove(&play.l, 0);  // owned: p is released
  EXPECT_EQ(urls_of(play.l), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(urls_of(lib.l), (std::vector<std::string>{"a", "b", "c"}));
  list_remove(&play.l, 1);
  EXPECT_EQ(urls_of(play.l), std::vector<std::string>{"b"});
}

TEST(ListClear, EmptiesTheListAndLeavesItUsable) {
  owned_list o;
  push_urls(&o.l, {"a", "b"});
  list_clear(&o.l);
  EXPECT_EQ(o.l.items, nullptr);
  EXPECT_EQ(o.l.count, 0u);
  EXPECT_EQ(o.l.cap, 0u);
  push_urls(&o.l, {"again"});  // a cleared list is a valid empty list
  EXPECT_EQ(o.l.cap, 16u);
  EXPECT_EQ(urls_of(o.l), std::vector<std::string>{"again"});
}

TEST(ListMoveToFront, RotatesThePrefix) {
  struct row {
    size_t idx;
    const char* want;
  };
  const row rows[] = {{0, "abcd"}, {1, "bacd"}, {3, "dabc"}};
  for (const row& r : rows) {
    owned_list o;
    push_urls(&o.l, {"a", "b", "c", "d"});
    list_move_to_front(&o.l, r.idx);
    std::string got;
    for (const std::string& u : urls_of(o.l)) got += u;
    EXPECT_EQ(got, r.want) << "idx " << r.idx;
  }
}

TEST(ListBorrowAll, SameTracksWithoutOwnership) {
  owned_list lib, play;
  push_urls(&lib.l, {"a", "b", "c"});
  ASSERT_EQ(list_borrow_all(&play.l, &lib.l), 0);
  ASSERT_EQ(play.l.count, 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(list_track(&play.l, i), list_track(&lib.l, i));
    EXPECT_FALSE(ref_owns(list_ref(&play.l, i)));
    EXPECT_TRUE(ref_owns(list_ref(&lib.l, i)));
  }
  owned_list none, from_none;
  ASSERT_EQ(list_borrow_all(&from_none.l, &none.l), 0);
  EXPECT_EQ(from_none.l.count, 0u);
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

TEST(ListGap, EditsAnywhereMatchAPlainArray) {
  // Inserts, takes, removes, moves to the front, flattening, growth and
  // borrowing, in a seeded random mix, against a std::vector of the same
  // URLs. Owned and borrowed references mix as in a play order.
  owned_list lib;
  push_urls(&lib.l, {"l0", "l1", "l2"});
  owned_list o;
  std::vector<std::string> model;
  uint64_t st = 2024;
  int made = 0;
  for (int step = 0; step < 4000; step++) {
    uint64_t r = splitmix64(&st);
    size_t pick = model.empty() ? 0 : static_cast<size_t>((r >> 8) % (model.size() + 1));
    switch (r % 6) {
      case 0:
      case 1: {  // insert an owned or a borrowed reference
        ASSERT_EQ(list_reserve(&o.l, o.l.count + 1), 0);
        if (r & 64) {
          std::string u = "n" + std::to_string(made++);
          list_insert(&o.l, pick, ref_owning(make_track(u.c_str())));
          model.insert(model.begin() + static_cast<long>(std::min(pick, model.size())), u);
        } else {
          const pbk_track_t* t = list_track(&lib.l, pick % 3);
          list_insert(&o.l, pick, ref_borrowing(t));
          model.insert(model.begin() + static_cast<long>(std::min(pick, model.size())),
                       track_url(t));
        }
        break;
      }
      case 2:
        if (pick < model.size()) {
          list_remove(&o.l, pick);
          model.erase(model.begin() + static_cast<long>(pick));
        }
        break;
      case 3:
        if (pick < model.size()) {  // take and put back elsewhere, as a move does
          size_t to = static_cast<size_t>((r >> 40) % model.size());
          list_insert(&o.l, to, list_take(&o.l, pick));
          std::string u = model[pick];
          model.erase(model.begin() + static_cast<long>(pick));
          model.insert(model.begin() + static_cast<long>(to), u);
        }
        break;
      case 4:
        if (pick < model.size()) {
          list_move_to_front(&o.l, pick);
          std::rotate(model.begin(), model.begin() + static_cast<long>(pick),
                      model.begin() + static_cast<long>(pick) + 1);
        }
        break;
      case 5:
        if (r & 128) {
          track_ref_t* flat = list_flat(&o.l);
          for (size_t i = 0; i < model.size(); i++)
            ASSERT_EQ(track_url(ref_track(flat[i])), model[i]);
        } else {
          owned_list copy;
          ASSERT_EQ(list_borrow_all(&copy.l, &o.l), 0);
          ASSERT_EQ(urls_of(copy.l), model);
        }
        break;
    }
    ASSERT_EQ(o.l.count, model.size());
    ASSERT_LE(o.l.gap_at, o.l.count);
    ASSERT_EQ(urls_of(o.l), model) << "step " << step;
  }
}

// ---- the URL index ----

namespace {

// A library of owned tracks with the given URLs and its index.
struct indexed_library {
  track_list_t lib{};
  url_index_t ix{};
  ~indexed_library() {
    index_clear(&ix);
    list_clear(&lib);
  }
  void add(const std::vector<std::string>& urls) { push_urls(&lib, urls); }
  int64_t find(const std::string& url) const {
    return index_find(&ix, &lib, url.data(), url.size());
  }
  // The first position of url by a plain scan, the index's reference.
  int64_t scan(const std::string& url) const {
    if (url.empty()) return -1;
    for (size_t i = 0; i < lib.count; i++)
      if (url == track_url(list_track(&lib, i))) return static_cast<int64_t>(i);
    return -1;
  }
};

}  // namespace

TEST(UrlIndex, FirstOccurrenceAndMisses) {
  indexed_library x;
  x.add({"", "a", "b", "a", "B", "b"});
  ASSERT_EQ(index_update(&x.ix, &x.lib), 0);
  EXPECT_EQ(x.ix.covered, 6u);
  struct row {
    const char* url;
    int64_t want;
  };
  const row rows[] = {
      {"", -1},  // never looked up, even though a track has ""
      {"a", 1},  {"b", 2}, {"B", 4}, {"c", -1}, {"a ", -1}, {"A", -1},
  };
  for (const row& r : rows) EXPECT_EQ(x.find(r.url), r.want) << '"' << r.url << '"';
}

TEST(UrlIndex, EmptyIndexFindsNothing) {
  indexed_library x;
  EXPECT_EQ(x.find("a"), -1);
  ASSERT_EQ(index_update(&x.ix, &x.lib), 0);  // nothing to cover allocates nothing
  EXPECT_EQ(x.ix.buckets, nullptr);
  EXPECT_EQ(x.find("a"), -1);
}

TEST(UrlIndex, GrowsWithTheLibraryAndKeepsTheFirstOccurrence) {
  // Updates in uneven steps cross several bucket doublings; duplicates
  // appended later never displace the first position.
  indexed_library x;
  std::vector<std::string> all;
  size_t step = 1;
  for (int round = 0; round < 12; round++, step = step * 2 + 1) {
    std::vector<std::string> more;
    for (size_t i = 0; i < step; i++) {
      size_t n = all.size() + more.size();
      more.push_back("file:///music/" + std::to_string(n % 97 == 5 ? n / 3 : n) + ".m4a");
    }
    x.add(more);
    all.insert(all.end(), more.begin(), more.end());
    ASSERT_EQ(index_update(&x.ix, &x.lib), 0);
    ASSERT_GE(x.ix.bucket_count, x.lib.count);
    for (size_t i = 0; i < all.size(); i += 1 + all.size() / 300)
      ASSERT_EQ(x.find(all[i]), x.scan(all[i])) << all[i];
  }
  EXPECT_EQ(x.find("file:///music/missing.m4a"), -1);
}

TEST(UrlIndex, CollisionsCostComparisonsNotAnswers) {
  // Real 32-bit hash collisions, found among many URLs, plus URLs that only
  // share a bucket: each is found at its own first position.
  std::map<uint32_t, std::string> seen;
  std::vector<std::string> colliding;
  for (int i = 0; colliding.size() < 6 && i < 2000000; i++) {
    std::string u = "https://c.invalid/" + std::to_string(i);
    auto [it, fresh] = seen.emplace(url_hash(u.data(), u.size()), u);
    if (!fresh) {
      colliding.push_back(it->second);
      colliding.push_back(u);
    }
  }
  ASSERT_GE(colliding.size(), 2u) << "no 32-bit collision among the candidates";
  indexed_library x;
  std::vector<std::string> urls;
  for (const std::string& c : colliding) urls.push_back(c);
  for (const std::string& c : colliding) urls.push_back(c);  // duplicates of colliders
  x.add(urls);
  ASSERT_EQ(index_update(&x.ix, &x.lib), 0);
  // Fill one bucket with many URLs whose hashes share its low bits.
  const uint32_t mask = static_cast<uint32_t>(x.ix.bucket_count) * 64 - 1;
  std::vector<std::string> same_bucket;
  for (int i = 0; same_bucket.size() < 200; i++) {
    std::string u = "https://b.invalid/" + std::to_string(i);
    if ((url_hash(u.data(), u.size()) & mask) == 0) same_bucket.push_back(u);
  }
  x.add(same_bucket);
  ASSERT_EQ(index_update(&x.ix, &x.lib), 0);
  for (size_t i = 0; i < colliding.size(); i++) {
    EXPECT_EQ(url_hash(colliding[i].data(), colliding[i].size()),
              url_hash(colliding[i ^ 1].data(), colliding[i ^ 1].size()));
    EXPECT_EQ(x.find(colliding[i]), static_cast<int64_t>(i)) << colliding[i];
  }
  for (size_t i = 0; i < same_bucket.size(); i++)
    EXPECT_EQ(x.find(same_bucket[i]), static_cast<int64_t>(urls.size() + i));
  EXPECT_EQ(x.find("https://b.invalid/none"), -1);
}

TEST(UrlIndex, ClearedIndexCoversNothingAndRebuilds) {
  indexed_library x;
  x.add({"a", "b"});
  ASSERT_EQ(index_update(&x.ix, &x.lib), 0);
  index_clear(&x.ix);
  EXPECT_EQ(x.ix.covered, 0u);
  EXPECT_EQ(x.find("a"), -1);
  ASSERT_EQ(index_update(&x.ix, &x.lib), 0);
  EXPECT_EQ(x.find("b"), 1);
}

TEST(UrlHash, EveryByteCounts) {
  // URLs that differ in one byte anywhere, or only in length, hash apart.
  const std::string base = "file:///storage/emulated/0/Music/Artist/Album/01 Track.m4a";
  const uint32_t h = url_hash(base.data(), base.size());
  for (size_t i = 0; i < base.size(); i++) {
    std::string v = base;
    v[i] ^= 1;
    EXPECT_NE(url_hash(v.data(), v.size()), h) << "byte " << i;
  }
  for (size_t n = 0; n < base.size(); n++) EXPECT_NE(url_hash(base.data(), n), h) << n;
  EXPECT_EQ(url_hash(base.data(), base.size()), h);
}

namespace {

// Five owned tracks A..E, released at the end of the test.
struct five_records {
  track_ref_t items[5];
  five_records() {
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; i++) items[i] = ref_owning(make_track(names[i]));
  }
  ~five_records() {
    for (track_ref_t r : items) track_free(ref_track(r));
  }
  std::string order() const {
    std::string s;
    for (track_ref_t r : items) s += track_url(ref_track(r));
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
    std::vector<uintptr_t> refs;
    for (track_ref_t r : f.items) refs.push_back(r.bits);
    shuffle_range(f.items, r.start, 5, r.seed);
    EXPECT_EQ(f.order(), r.result);
    // Whole references moved, ownership marks with them: each is still
    // present exactly once.
    for (uintptr_t bits : refs) {
      int seen = 0;
      for (track_ref_t r : f.items) seen += r.bits == bits;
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
    pbk_track_t* out = reinterpret_cast<pbk_track_t*>(uintptr_t{0xA5A5A5A0});
    int rc = parse_track_val(root, &out);
    EXPECT_EQ(rc, r.rc);
    yyjson_val* url = track_val_url(root);
    EXPECT_EQ(url != nullptr, r.rc == 0);  // the allocation-free test agrees
    if (rc != 0) {
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_NE(out, nullptr);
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
        EXPECT_EQ(out->duration, r.duration);
        EXPECT_FALSE(std::signbit(out->duration));
      }
      track_free(out);
    }
    yyjson_doc_free(doc);
  }
}

TEST(ParseTrackVal, NullValueIsRejected) {
  pbk_track_t* out = reinterpret_cast<pbk_track_t*>(uintptr_t{0xA5A5A5A0});
  EXPECT_EQ(parse_track_val(nullptr, &out), -1);
  EXPECT_EQ(out, nullptr);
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

// JSON holds no NaN or infinity: a snapshot that would have to write one is
// not handed out, as yyjson's writer refused it. Stored values never are,
// so the records are set by hand.
TEST(StateSnapshot, NonFiniteRealsGiveNoSnapshot) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(testing::Message() << bad);
    pbk_ctx* ctx = pbk_create();
    ASSERT_NE(ctx, nullptr);
    ctx->playback_rate = static_cast<float>(bad);
    EXPECT_EQ(pbk_state_json(ctx), nullptr) << "rate";
    ctx->playback_rate = 1.0f;
    pbk_track_t* t = make_track("u", "t", "a", nullptr, bad);
    ASSERT_EQ(list_reserve(&ctx->library_order, 1), 0);
    list_insert(&ctx->library_order, 0, ref_owning(t));
    ASSERT_EQ(list_reserve(&ctx->play_order, 1), 0);
    list_insert(&ctx->play_order, 0, ref_borrowing(t));
    ctx->current_index = -1;  // only in the queue array
    EXPECT_EQ(pbk_state_json(ctx), nullptr) << "duration";
    pbk_destroy(ctx);
  }
}
