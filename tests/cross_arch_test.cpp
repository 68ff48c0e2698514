// The seeded play order must be the same on every architecture the library
// ships for (64-bit and 32-bit ARM, x86_64). The expected orders below come
// from a separate model of SplitMix64 driving Fisher-Yates, not from a run of
// the library, and the same values are checked on every architecture, so a
// seed, count or index that is narrowed through a 32-bit size_t or long
// anywhere on the way shows up as a different order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

// How the play order is shuffled.
enum class via {
  load,        // shuffle switched on first, then the tracks loaded at start
  shuffle_on,  // tracks loaded in library order at start, then shuffle switched on
  restore,     // a resume record with isShuffled true restores the track at start
};

std::vector<std::string> numbered_urls(int n) {
  std::vector<std::string> urls;
  char buf[16];
  for (int i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "t%04d", i);
    urls.push_back(buf);
  }
  return urls;
}

std::vector<std::string> shuffled_order(via how, const std::vector<std::string>& urls, int start,
                                        uint64_t seed) {
  ctx_ptr c = make_ctx();
  const std::string lib = tracks_json(urls);
  switch (how) {
    case via::load:
      EXPECT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
      EXPECT_EQ(pbk_set_tracks_json(c.get(), lib.c_str(), start, seed), 0);
      break;
    case via::shuffle_on:
      EXPECT_EQ(pbk_set_tracks_json(c.get(), lib.c_str(), start, 0), 0);
      EXPECT_EQ(pbk_set_shuffle(c.get(), 1, seed), 0);
      break;
    case via::restore: {
      const std::string rec = "{\"lastTrackURL\":\"" + urls.at(start) +
                              "\",\"lastTrackTime\":1.5,\"repeatMode\":0,\"isShuffled\":true,"
                              "\"playbackRate\":1.0}";
      double at = -1;
      EXPECT_EQ(pbk_restore_resume_json(c.get(), rec.c_str(), lib.c_str(), &at), 0);
      EXPECT_EQ(at, 1.5);
      break;
    }
  }
  snapshot s = read_state(c.get());
  EXPECT_TRUE(s.ok);
  EXPECT_TRUE(s.is_shuffled);
  EXPECT_EQ(s.current_index, 0);
  EXPECT_EQ(s.queue_count, urls.size());
  if (!s.queue.empty()) {
    EXPECT_EQ(s.current_url, s.queue.front());
  }
  return s.queue;
}

// FNV-1a (64-bit) over every stream URL followed by a newline.
uint64_t order_digest(const std::vector<std::string>& order) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const std::string& url : order) {
    for (unsigned char ch : url + "\n") {
      h ^= ch;
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

struct small_case {
  const char* name;
  via how;
  const char* tracks;  // one letter per track, in library order
  int start;
  uint64_t seed;
  const char* order;  // expected play order
};

// Test names come from the case's name; the default would print raw bytes.
void PrintTo(const small_case& c, std::ostream* os) { *os << c.name; }

class WorkedShuffle : public ::testing::TestWithParam<small_case> {};

TEST_P(WorkedShuffle, GivesThePlayOrder) {
  const small_case& p = GetParam();
  std::vector<std::string> urls;
  for (const char* t = p.tracks; *t != '\0'; t++) urls.emplace_back(1, *t);
  std::string got;
  for (const std::string& u : shuffled_order(p.how, urls, p.start, p.seed)) got += u;
  EXPECT_EQ(got, p.order);
}

// A D C E B and A C E B D are the published examples for start 1 with seeds
// 12345 and 0 (the default seed); the others reuse the same draws.
INSTANTIATE_TEST_SUITE_P(
    CrossArch, WorkedShuffle,
    ::testing::Values(
        small_case{"LoadSeed12345", via::load, "ABCDE", 0, 12345, "ADCEB"},
        small_case{"LoadSeed0", via::load, "ABCDE", 0, 0, "ACEBD"},
        small_case{"LoadExplicitDefaultSeed", via::load, "ABCDE", 0, 0x5C029101A2B3C4D5ull,
                   "ACEBD"},
        small_case{"LoadStartLast", via::load, "ABCDE", 4, 12345, "ECBDA"},
        small_case{"LoadStartPastEndClamps", via::load, "ABCDE", 70000, 12345, "ECBDA"},
        small_case{"LoadThreeTracks", via::load, "ABC", 0, 12345, "ACB"},
        small_case{"ShuffleOnAtFirst", via::shuffle_on, "ABCDE", 0, 12345, "ADCEB"},
        small_case{"ShuffleOnMovesCurrentFirst", via::shuffle_on, "ABCDE", 2, 12345, "CDBEA"},
        small_case{"RestoreUsesItsFixedSeed", via::restore, "ABCDE", 0, 0, "ADBEC"}),
    [](const ::testing::TestParamInfo<small_case>& i) { return std::string(i.param.name); });

struct large_case {
  const char* name;
  via how;
  int start;
  uint64_t seed;
  const char* first[4];  // expected first four entries of the play order
  const char* last;      // expected last entry
  uint64_t digest;       // order_digest of the whole expected order
};

void PrintTo(const large_case& c, std::ostream* os) { *os << c.name; }

class ThousandTracks : public ::testing::TestWithParam<large_case> {};

TEST_P(ThousandTracks, SamePlayOrderOnEveryArchitecture) {
  const large_case& p = GetParam();
  const std::vector<std::string> urls = numbered_urls(1000);
  const std::vector<std::string> order = shuffled_order(p.how, urls, p.start, p.seed);
  ASSERT_EQ(order.size(), urls.size());
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), urls.size())
      << "the play order is not a permutation of the library";
  for (int i = 0; i < 4; i++) EXPECT_EQ(order[i], p.first[i]) << "position " << i;
  EXPECT_EQ(order.back(), p.last);
  EXPECT_EQ(order_digest(order), p.digest);
}

// Seeds with their top bit set and bits above 32 catch a seed narrowed to
// long or size_t; start indices past the first 256 and past the end catch
// narrowed counts and clamping.
INSTANTIATE_TEST_SUITE_P(
    CrossArch, ThousandTracks,
    ::testing::Values(
        large_case{"LoadWideSeed", via::load, 437, 0xF00DFACECAFEBEEFull,
                   {"t0437", "t0853", "t0198", "t0318"}, "t0987", 0xF8DD9675556E64B9ull},
        large_case{"LoadDefaultSeed", via::load, 0, 0,
                   {"t0000", "t0443", "t0482", "t0985"}, "t0484", 0xFF5B122635139189ull},
        large_case{"LoadStartPastEnd", via::load, 5000, 1,
                   {"t0999", "t0133", "t0270", "t0165"}, "t0545", 0xBB7D6F12ADEC47F9ull},
        large_case{"ShuffleOnTopBitSeed", via::shuffle_on, 999, 0x8000000000000001ull,
                   {"t0999", "t0928", "t0341", "t0559"}, "t0206", 0x8BA9C19A4B37FF59ull},
        large_case{"Restore", via::restore, 250, 0,
                   {"t0250", "t0830", "t0376", "t0196"}, "t0127", 0xB35C03D2FF3EA6E1ull}),
    [](const ::testing::TestParamInfo<large_case>& i) { return std::string(i.param.name); });

}  // namespace
