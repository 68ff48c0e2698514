// The built-in self-test, through the shared object.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support.h"

using namespace pbk_test;

namespace {

// Leaves a message in the calling thread's last-error buffer.
void leave_last_error() {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(c.get(), "{}", 0, 0), -1);
  ASSERT_STRNE(pbk_last_error(), "");
}

TEST(Selftest, PassesAndClearsLastError) {
  leave_last_error();
  EXPECT_EQ(pbk_selftest(), 0);
  EXPECT_STREQ(pbk_last_error(), "");
}

TEST(Selftest, RepeatedRunsGiveTheSameResult) {
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    leave_last_error();
    EXPECT_EQ(pbk_selftest(), 0);
    EXPECT_STREQ(pbk_last_error(), "");
  }
}

// The private context shares nothing with the host's: its snapshot, its
// resume record and its sleep timer read the same before and after.
TEST(Selftest, LeavesHostContextUntouched) {
  ctx_ptr host = loaded_ctx({"h0", "h1", "h2", "h3"}, 2);
  ASSERT_EQ(pbk_set_repeat(host.get(), 2), 2);
  ASSERT_EQ(pbk_set_shuffle(host.get(), 1, 5), 0);
  ASSERT_EQ(pbk_set_rate(host.get(), 0.75f), 0.75f);
  ASSERT_EQ(pbk_set_sleep_timer(host.get(), 1, 600, 1000), 0);
  const std::string state = state_json(host.get());
  char* record = pbk_export_resume_json(host.get(), 42.5);
  ASSERT_NE(record, nullptr);
  const std::string before(record);
  pbk_free(record);

  ASSERT_EQ(pbk_selftest(), 0);

  EXPECT_EQ(state_json(host.get()), state);
  record = pbk_export_resume_json(host.get(), 42.5);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record), before);
  pbk_free(record);
  EXPECT_EQ(pbk_check_sleep_timer(host.get(), 1100), 500);
}

// The message it clears is that of its own thread only.
TEST(Selftest, OtherThreadKeepsItsLastError) {
  leave_last_error();
  const std::string mine = pbk_last_error();
  int result = -1;
  std::string theirs = "<unset>";
  std::thread t([&] {
    result = pbk_selftest();
    theirs = pbk_last_error();
  });
  t.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(theirs, "");
  EXPECT_EQ(std::string(pbk_last_error()), mine);
}

}  // namespace
