// The session's differential check (tests/model/session_twin.h) over seeded
// random call sequences: a context restored from another's session behaves
// as that one in every later call.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/session_twin.h"

namespace {

using pbk_model::random_bytes;

TEST(SessionTwin, RestoredContextBehavesAsTheExportedOne) {
  size_t restores = 0, runs_restored = 0;
  for (uint64_t seed = 1; seed <= 2000; seed++) {
    std::vector<uint8_t> bytes = random_bytes(seed, 4096);
    pbk_model::SessionTwin twin;
    ASSERT_TRUE(twin.run(bytes.data(), bytes.size(), 120)) << "seed " << seed << "\n"
                                                           << twin.report();
    restores += twin.restores();
    runs_restored += twin.restored() ? 1 : 0;
  }
  // Most runs reach a restore, and many restore more than once.
  EXPECT_GT(runs_restored, 1800u);
  EXPECT_GT(restores, 3000u);
}

}  // namespace
