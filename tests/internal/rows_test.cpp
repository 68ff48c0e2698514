// The storage behind the rows: the ids a list keeps beside its references
// (in its ids array, numbered from a base, or void during a replacement),
// and the counts of the interface, saturated at INT32_MAX.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "context.h"
#include "internal_support.h"
#include "shuffle.h"
#include "track.h"
#include "track_list.h"

using namespace pbk_internal_test;

namespace {

// An id list released at the end of the test.
struct id_list {
  track_list_t l = entry_list();
  ~id_list() { list_clear(&l); }
};

using entry = std::pair<std::string, uint64_t>;  // stream URL, id

std::vector<entry> entries_of(const track_list_t& l) {
  std::vector<entry> out;
  for (size_t i = 0; i < l.count; i++)
    out.emplace_back(track_url(list_track(&l, i)), list_entry_id(&l, i));
  return out;
}

void insert(track_list_t* l, size_t at, const std::string& url, uint64_t id) {
  ASSERT_EQ(list_reserve(l, l->count + 1), 0);
  list_insert(l, at, ref_owning(make_track(url.c_str())), id);
}

TEST(ListEntryIds, StayWithTheirEntriesThroughEveryHelper) {
  // Every helper, in a seeded random mix, against a vector of (URL, id):
  // inserts anywhere, takes, removes, moves, moves to the front, flattening,
  // growth, and replacements (void ids, references rearranged, renewed from a
  // base) with the gap anywhere, so that ids are written out from every
  // layout.
  id_list o;
  std::vector<entry> model;
  uint64_t st = 77, next_id = 1;
  int made = 0;
  for (int step = 0; step < 6000; step++) {
    const uint64_t r = splitmix64(&st);
    const size_t n = model.size();
    const size_t pick = n == 0 ? 0 : static_cast<size_t>((r >> 8) % n);
    switch (r % 8) {
      case 0:
      case 1: {
        const size_t at = static_cast<size_t>((r >> 8) % (n + 1));
        const std::string u = "n" + std::to_string(made++);
        insert(&o.l, at, u, next_id);
        model.insert(model.begin() + static_cast<long>(at), entry{u, next_id++});
        break;
      }
      case 2:
        if (n > 0) {
          list_remove(&o.l, pick);
          model.erase(model.begin() + static_cast<long>(pick));
        }
        break;
      case 3:
        if (n > 0) {
          const size_t to = static_cast<size_t>((r >> 40) % n);
          list_move(&o.l, pick, to);
          entry e = model[pick];
          model.erase(model.begin() + static_cast<long>(pick));
          model.insert(model.begin() + static_cast<long>(to), e);
        }
        break;
      case 4:
        if (n > 0) {
          list_move_to_front(&o.l, pick);
          std::rotate(model.begin(), model.begin() + static_cast<long>(pick),
                      model.begin() + static_cast<long>(pick) + 1);
        }
        break;
      case 5:
        if (n > 0) {
          pbk_track_t* t = ref_track(list_take(&o.l, pick));
          EXPECT_EQ(track_url(t), model[pick].first);
          track_free(t);
          model.erase(model.begin() + static_cast<long>(pick));
        }
        break;
      case 6:
        if ((r & 256) != 0 && o.l.cap < 4096) {
          ASSERT_EQ(list_reserve(&o.l, o.l.cap + 1), 0);  // grows both arrays
        } else {
          list_flat(&o.l);
        }
        break;
      case 7: {
        // A replacement: the references reversed while the ids are void,
        // then every entry renumbered. The gap stays where it was unless
        // the rearrangement flattened the list.
        list_forget_ids(&o.l);
        if (r & 512) {
          track_ref_t* flat = list_flat(&o.l);
          std::reverse(flat, flat + o.l.count);
          std::reverse(model.begin(), model.end());
        }
        const uint64_t base = next_id;
        next_id += n;
        list_renew(&o.l, base);
        for (size_t i = 0; i < n; i++) model[i].second = base + i;
        break;
      }
    }
    ASSERT_EQ(entries_of(o.l), model) << "step " << step;
  }
}

TEST(ListEntryIds, NumberedIdsAreWrittenOutFromAnyGap) {
  // The gap at the front, in the middle and at the end when the first edit
  // after a renewal writes the ids out: taking the entry at g leaves the
  // gap at g.
  for (size_t g : {0, 2, 4}) {
    SCOPED_TRACE(testing::Message() << "gap at " << g);
    id_list o;
    for (int i = 0; i < 5; i++) insert(&o.l, o.l.count, "u" + std::to_string(i), 0);
    track_free(ref_track(list_take(&o.l, g)));
    ASSERT_EQ(o.l.gap_at, g);
    list_renew(&o.l, 100);
    EXPECT_EQ(o.l.ids_mode, PBK_IDS_NUMBERED);
    list_move(&o.l, 3, 0);
    EXPECT_EQ(o.l.ids_mode, PBK_IDS_OWN);
    std::vector<uint64_t> got;
    for (const entry& e : entries_of(o.l)) got.push_back(e.second);
    EXPECT_EQ(got, (std::vector<uint64_t>{103, 100, 101, 102}));
  }
}

TEST(ListEntryIds, AListWithoutIdsKeepsNone) {
  owned_list o;  // zero-filled: the library order's kind
  push_urls(&o.l, {"a", "b"});
  EXPECT_EQ(o.l.ids, nullptr);
  list_renew(&o.l, 50);
  list_forget_ids(&o.l);
  EXPECT_EQ(o.l.ids_mode, PBK_IDS_NONE);
  list_move(&o.l, 0, 1);
  EXPECT_EQ(urls_of(o.l), (std::vector<std::string>{"b", "a"}));
  for (size_t i = 0; i < o.l.count; i++) EXPECT_EQ(list_entry_id(&o.l, i), 0u);
}

TEST(ListEntryIds, ClearingAndEmptyingKeepTheKind) {
  id_list o;
  insert(&o.l, 0, "a", 9);
  list_renew(&o.l, 20);
  list_release_all(&o.l);
  EXPECT_EQ(o.l.ids_mode, PBK_IDS_OWN);
  insert(&o.l, 0, "b", 21);
  EXPECT_EQ(list_entry_id(&o.l, 0), 21u);
  list_clear(&o.l);
  EXPECT_EQ(o.l.ids_mode, PBK_IDS_OWN);
  EXPECT_EQ(o.l.ids, nullptr);
  insert(&o.l, 0, "c", 22);
  EXPECT_EQ(list_entry_id(&o.l, 0), 22u);
  EXPECT_EQ(o.l.cap, 16u);
}

TEST(ListEntryIds, BorrowingAllLeavesVoidIdsUntilRenewed) {
  owned_list lib;
  push_urls(&lib.l, {"a", "b", "c"});
  id_list play;
  ASSERT_EQ(list_borrow_all(&play.l, &lib.l), 0);
  EXPECT_EQ(play.l.ids_mode, PBK_IDS_VOID);
  EXPECT_EQ(list_entry_id(&play.l, 0), 0u);
  list_move_to_front(&play.l, 2);  // references only while void
  list_renew(&play.l, 7);
  EXPECT_EQ(entries_of(play.l), (std::vector<entry>{{"c", 7}, {"a", 8}, {"b", 9}}));
}

// ---- the counts of the interface ----

TEST(RowCounts, SaturateAtInt32Max) {
  // The counts are set without tracks behind them, so only the counts are
  // read, and they are put back before the context is released.
  struct row {
    size_t count;
    int32_t reported;
  };
  const row rows[] = {{0, 0},
                      {1, 1},
                      {size_t{INT32_MAX} - 1, INT32_MAX - 1},
                      {size_t{INT32_MAX}, INT32_MAX},
                      {size_t{INT32_MAX} + 1, INT32_MAX},
                      {SIZE_MAX, INT32_MAX}};
  pbk_ctx* ctx = pbk_create();
  ASSERT_NE(ctx, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "count " << r.count);
    ctx->play_order.count = r.count;
    ctx->library_order.count = r.count;
    EXPECT_EQ(pbk_queue_count(ctx), r.reported);
    EXPECT_EQ(pbk_library_count(ctx), r.reported);
    pbk_change reset{};
    ASSERT_EQ(pbk_changes_since(ctx, 0, &reset, 1), 1);
    EXPECT_EQ(reset.op, PBK_CHANGE_RESET);
    EXPECT_EQ(reset.count, r.reported);
  }
  ctx->play_order.count = ctx->library_order.count = 0;
  pbk_destroy(ctx);
}

}  // namespace
