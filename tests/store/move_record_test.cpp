// A block move's record came with format version 2. A store that recovered
// a file of version 1 (the committed x86_64 file) records a block move as a
// snapshot, which a library of version 1 still reads; once a checkpoint has
// written the file anew at version 2, the move takes its short record. Both
// files reopen to the state the writer holds.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "pbk.h"
#include "pbk_store.h"
#include "store/store_format.h"
#include "store_libraries.h"
#include "store_world.h"

namespace {

using store_test::k_library;

std::string session_at(pbk_ctx* c, double t) {
  char* s = pbk_export_session_json(c, t);
  std::string out = s != nullptr ? s : "<null>";
  pbk_free(s);
  return out;
}

TEST(StoreMoveRecord, AFileOfVersion1GetsASnapshotForABlockMoveUntilItsCheckpoint) {
  const std::vector<uint8_t> fixture =
      store_test::read_file(std::string(PBK_STORE_DATA_DIR) + "/x86_64.pbkstore");
  store_header_t h;
  ASSERT_EQ(store_header_get(fixture.data(), fixture.size(), &h), header_check::ok);
  ASSERT_EQ(h.version, 1u);
  char tmpl[] = "/tmp/pbk-move-record-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/queue.pbkstore";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(fixture.data()), static_cast<std::streamsize>(fixture.size()));

  const pbk_store_options opt{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
  pbk_ctx* a = pbk_create();
  double t = -1;
  pbk_store* s = pbk_store_open_json(a, path.c_str(), k_library, &opt, nullptr, &t);
  ASSERT_NE(s, nullptr) << pbk_last_error();
  ASSERT_GE(pbk_queue_count(a), 4);
  pbk_store_figures before{}, after{};
  auto grew = [&] {
    pbk_store_stats(s, &after);
    const uint64_t bytes = after.file_bytes - before.file_bytes;
    EXPECT_EQ(after.records_written - before.records_written, 1u);
    before = after;
    return bytes;
  };
  pbk_store_stats(s, &before);
  ASSERT_EQ(pbk_move_range(a, 0, 2, 1), PBK_OK);
  const uint64_t in_version_1 = grew();
  EXPECT_GT(in_version_1, 20u) << "a file of version 1 got a record of version 2";
  // A single row's move is a record of version 1, short as ever.
  ASSERT_EQ(pbk_move_range(a, 0, 1, 2), PBK_OK);
  EXPECT_LE(grew(), 20u);

  ASSERT_EQ(pbk_store_checkpoint(s, t), PBK_OK);
  const std::vector<uint8_t> rewritten = store_test::read_file(path);
  ASSERT_EQ(store_header_get(rewritten.data(), rewritten.size(), &h), header_check::ok);
  EXPECT_EQ(h.version, STORE_FORMAT_VERSION);
  pbk_store_stats(s, &before);
  ASSERT_EQ(pbk_move_range(a, 1, 2, 0), PBK_OK);
  EXPECT_LE(grew(), 20u);

  const std::string want = session_at(a, t);
  EXPECT_EQ(pbk_store_close(s), PBK_OK);
  pbk_destroy(a);
  pbk_ctx* b = pbk_create();
  double tb = -1;
  pbk_store* s2 = pbk_store_open_json(b, path.c_str(), k_library, &opt, nullptr, &tb);
  ASSERT_NE(s2, nullptr) << pbk_last_error();
  EXPECT_EQ(session_at(b, tb), want);
  EXPECT_EQ(pbk_store_close(s2), PBK_OK);
  pbk_destroy(b);
  unlink(path.c_str());
  unlink((path + ".tmp").c_str());
  rmdir(dir);
}

}  // namespace
