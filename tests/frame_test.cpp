#include <gtest/gtest.h>

#include "support.h"

using namespace pbk_test;

TEST(Frame, VersionsAreConstant) {
  EXPECT_STREQ(pbk_version(), "1.0.0");
  EXPECT_EQ(pbk_abi_version(), 1);
}
