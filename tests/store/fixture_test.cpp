// A store file written on x86_64 (tests/store/data/x86_64.pbkstore, by
// pbk_store_fixture: see make_fixture.cpp) opens on this platform to
// exactly the state its calls left: every field of the file is
// little-endian and means the same on every ABI. The cross suites run this
// test on ARM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_twin.h"
#include "store/store_format.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;

namespace {

TEST(StoreFixture, AFileOfX86_64OpensToItsState) {
  const std::vector<uint8_t> file = read_file(std::string(PBK_STORE_DATA_DIR) + "/x86_64.pbkstore");
  ASSERT_GT(file.size(), STORE_HEADER_SIZE) << "the committed store file is missing";
  // The records it holds, each whole.
  store_header_t h;
  ASSERT_EQ(store_header_get(file.data(), file.size(), &h), header_check::ok);
  // Written at format version 1, which every later version reads.
  EXPECT_EQ(h.version, 1u);
  EXPECT_LE(h.version, STORE_FORMAT_VERSION);
  size_t at = STORE_HEADER_SIZE, records = 0;
  store_record_view v;
  bool kinds[4] = {};
  while (at < file.size() && store_record_get(file.data() + at, file.size() - at, h.salt, &v)) {
    at += v.size;
    records++;
    if (v.type < 4) kinds[v.type] = true;
  }
  ASSERT_EQ(at, file.size());
  EXPECT_TRUE(kinds[STORE_RECORD_SNAPSHOT] && kinds[STORE_RECORD_CHANGE] && kinds[STORE_RECORD_POSITION]);

  twin t;
  for (const op& o : fixture_session()) t.apply(o);
  fault_world w;
  w.fs.put_file(w.path, file);
  store_side s(w.path, pbk_store_options{});
  const outcome o = s.apply(op{op_kind::open, 0, 0, 0, 0, k_library});
  ASSERT_EQ(o.rc, 0) << o.message;
  EXPECT_EQ(s.report.result, PBK_SESSION_EXACT);
  EXPECT_EQ(s.report.records_applied, records - 1);
  EXPECT_EQ(s.report.torn_bytes, 0u);
  EXPECT_EQ(s.report.corruption, 0);
  EXPECT_EQ(state_text(s.ctx.get(), s.resume_time), t.expected());
  EXPECT_EQ(pbk_model::session_view(s.ctx.get(), 0), pbk_model::session_view(t.ctx(), 0));
}

}  // namespace
