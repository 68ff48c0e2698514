// The last-error writer and the heap copy of a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "context.h"
#include "internal_support.h"

using namespace pbk_internal_test;

// ---- dup_str ----

TEST(DupStr, CopiesIntoANewBlock) {
  const char* cases[] = {"abc", "", "file:///music/01.m4a"};
  for (const char* s : cases) {
    char* p = dup_str(s);
    ASSERT_NE(p, nullptr);
    // A different address shows a real copy, even for the empty text.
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

// ---- set_err ----

TEST(SetErr, CutsLongTextTo255Bytes) {
  struct row {
    size_t len;
    size_t kept;
  };
  // The rows step across the limit: 255 bytes are kept whole, while 256 lose their last one.
  const row rows[] = {{0, 0}, {25, 25}, {254, 254}, {255, 255}, {256, 255}, {1000, 255}};
  for (const row& r : rows) {
    std::string msg;
    // Cycling letters make a shifted or wrongly cut text differ from the expected prefix.
    for (size_t i = 0; i < r.len; i++) msg += static_cast<char>('a' + i % 26);
    set_err(msg.c_str());
    EXPECT_EQ(std::string(pbk_last_error()), msg.substr(0, r.kept)) << "length " << r.len;
  }
  // A message is stored first, so the empty text has something to replace.
  set_err("out of memory");
  set_err("");
  EXPECT_STREQ(pbk_last_error(), "");
}
