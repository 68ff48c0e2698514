// The seeded shuffle: SplitMix64 and the Fisher-Yates walk over a range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal_support.h"
#include "shuffle.h"
#include "track.h"
#include "track_list.h"

using namespace pbk_internal_test;

// ---- the seeded shuffle ----

TEST(Splitmix64, FirstOutputsFromZero) {
  // Fixed outputs pin the generator bit for bit, since a changed constant or shift would change
  // the order that every seed gives.
  uint64_t st = 0;
  EXPECT_EQ(splitmix64(&st), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(splitmix64(&st), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(splitmix64(&st), 0x06C45D188009454Full);
  EXPECT_EQ(st, 3 * 0x9E3779B97F4A7C15ull);  // the state advances by the increment
}

namespace {

// Five owned tracks A..E, released at the end of the test.
struct five_records {
  // Each reference owns its track and the destructor frees all five, so a shuffle that duplicated
  // one and lost another would free a track twice and leak one.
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

// One shuffle worked by hand: js[k] is the index exchanged with i = 4 - k. The walk stops at i =
// start + 1, so a row has 4 - start draws.
struct shuffle_row {
  size_t start;
  uint64_t seed;
  std::vector<uint64_t> draws;  // from i = 4 downwards
  std::vector<size_t> js;
  const char* result;
};

// The first row traced from ABCDE: i=4, j=4 changes nothing; i=3, j=1 gives ADCBE; i=2, j=0 gives
// CDABE; i=1, j=0 gives DCABE.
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
    // splitmix64 is called directly here, so the replacement of seed 0 by the default has to be
    // made by the test.
    uint64_t st = r.seed != 0 ? r.seed : 0x5C029101A2B3C4D5ull;
    for (size_t k = 0; k < r.draws.size(); k++) {
      size_t i = 4 - k;
      uint64_t draw = splitmix64(&st);
      EXPECT_EQ(draw, r.draws[k]) << "draw " << k;
      // j lies in start..i, both included. In the second row i is 4 and start 1, so the draw is
      // taken modulo 4; it ends in A0 and leaves 0, hence j = 1.
      EXPECT_EQ(r.start + draw % (i - r.start + 1), r.js[k]) << "draw " << k;
    }
  }
}

TEST(ShuffleRange, WorkedExampleResults) {
  for (const shuffle_row& r : kShuffleExample) {
    SCOPED_TRACE(testing::Message() << "start " << r.start << " seed " << r.seed);
    five_records f;
    // The raw bits are noted before the shuffle, because they show a changed ownership mark that
    // the names in order() would not.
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
    // The end of the range, counted from the array's beginning, not from start: {4, 5} covers one
    // record. In {7, 5} and {3, 2} start is past the end, where an unsigned count - start would
    // wrap to a huge number.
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

// With i = 1 the draw is taken modulo 2; the first draw for this seed, 0x22118258A9D111A0, is
// even, so j = 0 and A and B change places.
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
  // The same exchanges as before, now from DCABE: 3 with 1 gives DBACE, 2 with 0 gives ABDCE, 1
  // with 0 gives BADCE.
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
    // The order of the tail depends on the seed, so it is sorted to check just that C, D and E are
    // all still there.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, "CDE") << "seed " << seed;
  }
}
