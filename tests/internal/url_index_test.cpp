// The index from stream URL to its first position in the library order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "internal_support.h"
#include "track.h"
#include "track_list.h"
#include "url_index.h"

using namespace pbk_internal_test;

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

TEST(UrlHash, SixtyFourBitValueIsFixedAcrossMachines) {
  // Saved sessions carry these values, so they may never change: the words
  // are read little-endian on every machine. The texts are a partial word
  // alone, whole words with a tail, and two whole words.
  const struct {
    const char* text;
    uint64_t hash;
  } cases[] = {
      {"a", UINT64_C(15848929498095900107)},
      {"file:///a.m4a", UINT64_C(15812803618686463188)},
      {"https://music.example/stream/0001", UINT64_C(12928805279548328689)},
      {"file:///01.flac!", UINT64_C(4362140690702027043)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(url_hash64(c.text, std::strlen(c.text)), c.hash) << '"' << c.text << '"';
}

TEST(UrlIndex, KeepsTheWholeHashOfEachPosition) {
  indexed_library x;
  x.add({"a", "file:///b.m4a", "a"});
  ASSERT_EQ(index_update(&x.ix, &x.lib), 0);
  for (size_t pos = 0; pos < x.lib.count; pos++) {
    const pbk_track_t* t = list_track(&x.lib, pos);
    EXPECT_EQ(entry_hash64(x.ix.entries[pos]), url_hash64(track_url(t), t->url_len)) << pos;
  }
}
