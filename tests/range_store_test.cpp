// A store attached to a long queue records each range edit as one small
// record: a removal or a move of a thousand entries in at most 20 bytes, an
// insert of many tracks in one record that carries their texts, and a
// reopen gives the session the writer holds.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "pbk_store.h"
#include "support.h"

using namespace pbk_test;

namespace {

std::string numbered_tracks(int n, const char* prefix) {
  std::string out = "[";
  for (int i = 0; i < n; i++)
    out += (i ? ",{\"streamURL\":\"" : "{\"streamURL\":\"") + std::string(prefix) +
           std::to_string(i) + "\",\"title\":\"T\",\"duration\":200}";
  return out + "]";
}

std::string session_at(pbk_ctx* c) {
  char* s = pbk_export_session_json(c, 0.0);
  std::string out = s != nullptr ? s : "<null>";
  pbk_free(s);
  return out;
}

TEST(RangeStore, EachEditIsOneSmallRecordAndReplaysExactly) {
  char tmpl[] = "/tmp/pbk-range-store-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/queue.pbkstore";
  const std::string library = numbered_tracks(100000, "u/");
  ctx_ptr a = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(a.get(), library.c_str(), 30000, 0), PBK_OK);
  const pbk_store_options opt{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
  pbk_store* s = pbk_store_open_json(a.get(), path.c_str(), library.c_str(), &opt, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << pbk_last_error();

  pbk_store_figures before{}, after{};
  auto one_record = [&](const char* what, uint64_t max_bytes) {
    ASSERT_EQ(pbk_store_stats(s, &after), PBK_OK);
    EXPECT_EQ(after.log_records - before.log_records, 1u) << what;
    EXPECT_LE(after.log_bytes - before.log_bytes, max_bytes) << what;
    before = after;
  };
  ASSERT_EQ(pbk_store_stats(s, &before), PBK_OK);
  ASSERT_EQ(pbk_remove_range(a.get(), 50000, 1000), PBK_OK);
  one_record("a removal behind the current entry", 20);
  ASSERT_EQ(pbk_remove_range(a.get(), 29500, 1000), PBK_CURRENT_REPLACED);
  one_record("a removal of the current entry", 20);
  ASSERT_EQ(pbk_move_range(a.get(), 10000, 1000, 60000), PBK_OK);
  one_record("a block moved across the current entry", 20);
  ASSERT_EQ(pbk_move_range(a.get(), 70000, 1000, 20000), PBK_OK);
  one_record("a block moved back", 20);
  ASSERT_EQ(pbk_move_range(a.get(), 5, 1, 90000), PBK_OK);
  one_record("one entry moved", 20);
  // 1,000 new tracks: their texts and little more.
  const std::string album = numbered_tracks(1000, "new/");
  ASSERT_EQ(pbk_insert_tracks_json(a.get(), pbk_current_index(a.get()) + 1, album.c_str()), PBK_OK);
  one_record("an insert of a thousand new tracks", album.size());
  // Tracks whose URLs the library holds: the play order keeps their own
  // copies, whose texts the record carries as well.
  const std::string again = numbered_tracks(1000, "u/");
  ASSERT_EQ(pbk_insert_tracks_json(a.get(), 0, again.c_str()), PBK_OK);
  one_record("an insert of a thousand library tracks", again.size());

  const std::string want = session_at(a.get());
  ASSERT_EQ(pbk_store_close(s), PBK_OK);
  ctx_ptr b = make_ctx();
  pbk_store_report rep;
  double t = -1;
  pbk_store* s2 = pbk_store_open_json(b.get(), path.c_str(), library.c_str(), &opt, &rep, &t);
  ASSERT_NE(s2, nullptr) << pbk_last_error();
  EXPECT_EQ(rep.result, PBK_SESSION_EXACT);
  EXPECT_EQ(rep.records_applied, 7u);
  EXPECT_EQ(session_at(b.get()), want);
  EXPECT_EQ(pbk_store_close(s2), PBK_OK);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
