// Seeded random call sequences, run against the library and the queue model
// side by side: every result, last-error message and snapshot must agree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/harness.h"

namespace {

using pbk_model::random_bytes;

class ModelRandom : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ModelRandom, LibraryAgreesWithModel) {
  std::vector<uint8_t> bytes = random_bytes(GetParam(), 16384);
  pbk_model::Harness h;
  EXPECT_TRUE(h.run_ops(bytes.data(), bytes.size(), 400)) << h.report();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelRandom, ::testing::Range<uint64_t>(1, 65));

// The same with a store attached to every context: after every call a copy
// of its file reopens to the session the context exports.
class ModelRandomStore : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ModelRandomStore, EveryCallReplaysFromTheStore) {
  char tmpl[] = "/tmp/pbk-model-store-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  std::vector<uint8_t> bytes = random_bytes(1000 + GetParam(), 16384);
  {
    pbk_model::Harness h;
    h.attach_stores(dir);
    EXPECT_TRUE(h.run_ops(bytes.data(), bytes.size(), 300)) << h.report();
    EXPECT_GT(h.store_replays(), 50);
  }
  for (const char* f : {"/queue.pbkstore", "/copy.pbkstore", "/queue.pbkstore.tmp"})
    std::remove((std::string(dir) + f).c_str());
  rmdir(dir);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelRandomStore, ::testing::Range<uint64_t>(1, 13));

// The comparison is not vacuous: a change made behind the model's back shows
// at the next snapshot.
TEST(ModelHarness, NoticesStateTheModelDidNotPredict) {
  pbk_model::Harness h;
  ASSERT_TRUE(h.create());
  ASSERT_TRUE(h.set_tracks("[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 0));
  ASSERT_EQ(pbk_next(h.lib()), 0);
  EXPECT_FALSE(h.state());
  EXPECT_NE(h.report().find("pbk_state_json(ctx)"), std::string::npos);
}

TEST(ModelHarness, NoticesADifferentLastError) {
  pbk_model::Harness h;
  ASSERT_TRUE(h.create());
  ASSERT_TRUE(h.set_tracks("[]", 0, 0));  // both sides now hold the empty message
  ASSERT_EQ(pbk_jump(h.lib(), 5), -1);  // writes a message the model does not know of
  EXPECT_FALSE(h.set_shuffle(1, 7));
  EXPECT_NE(h.report().find("last error differs"), std::string::npos);
}

}  // namespace
