// The journal's ring: its bound, the floor it keeps, and the edits it cannot
// hold (a reset, numbers beyond int32_t), which empty it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "context.h"
#include "internal_support.h"
#include "journal.h"

namespace {

// The edits a journal holds, oldest first, as pbk_change would give them.
std::vector<pbk_change> held(const journal_t& j) {
  std::vector<pbk_change> out;
  for (uint32_t i = 0; i < j.count; i++) {
    // first is the slot of the oldest edit, and the mask wraps first + i back to the start of the
    // ring, so the copy comes out in age order even when the edits straddle the ring's end.
    const journal_edit_t& h = j.ring[(j.first + i) & PBK_JOURNAL_MASK];
    out.push_back(pbk_change{edit_op(h.packed), edit_at(h.packed), static_cast<int32_t>(h.count),
                             edit_to(h.packed)});
  }
  return out;
}

TEST(JournalRing, HoldsTheLatestEditsAndRaisesItsFloorAsTheyGo) {
  journal_t j{};
  j.floor = 10;
  // Revisions 11, 13, 15, ...: revisions between edits have none.
  for (uint32_t k = 0; k < PBK_JOURNAL_EDITS; k++) journal_note(&j, 11 + 2 * k, rows_inserted(k, 1));
  EXPECT_EQ(j.count, PBK_JOURNAL_EDITS);
  EXPECT_EQ(j.floor, 10u) << "nothing dropped yet";
  // One edit more than the ring holds: the oldest, revision 11 (k = 0), gives way, and the floor
  // rises from 10 to that revision. The front is then the k = 1 insert, at row 1.
  journal_note(&j, 11 + 2 * PBK_JOURNAL_EDITS, rows_removed(3, 2));
  EXPECT_EQ(j.count, PBK_JOURNAL_EDITS);
  EXPECT_EQ(j.floor, 11u) << "the rows at the dropped edit's revision are still reached";
  const std::vector<pbk_change> h = held(j);
  EXPECT_EQ(h.front().at, 1);
  EXPECT_EQ(h.back().op, PBK_CHANGE_REMOVE);
  EXPECT_EQ(h.back().at, 3);
  EXPECT_EQ(h.back().count, 2);
  // Three rings' worth of edits, k from 0 to 3N - 1 for a ring of N. The last N stay, so the
  // newest one dropped is k = 2N - 1, whose revision is the floor, and the oldest one held is k =
  // 2N, a move from row 2N % 7.
  for (uint32_t k = 0; k < 3 * PBK_JOURNAL_EDITS; k++)
    journal_note(&j, 1000 + k, row_moved(k % 7, 0));
  EXPECT_EQ(j.floor, 1000u + 2 * PBK_JOURNAL_EDITS - 1);
  EXPECT_EQ(held(j).front().at, static_cast<int32_t>((2 * PBK_JOURNAL_EDITS) % 7));
}

TEST(JournalRing, AResetOrNumbersBeyondInt32EmptyIt) {
  // Widened before the addition, since INT32_MAX + 1 would overflow an int.
  const size_t big = size_t{INT32_MAX} + 1;
  struct row {
    const char* name;
    row_edit_t edit;
    bool kept;
  };
  const row rows[] = {
      {"reset", rows_replaced(), false},
      {"insert far out", rows_inserted(big, 1), false},
      {"remove of too many", rows_removed(0, big), false},
      {"move far out", row_moved(2, big), false},
      {"block move of too many", rows_moved(2, big, 1), false},
      {"the largest that fit", rows_moved(INT32_MAX, INT32_MAX, INT32_MAX), true},
      {"remove at the largest", rows_removed(INT32_MAX, INT32_MAX), true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    journal_t j{};
    j.floor = 1;
    // An ordinary edit goes first, so that the count shows whether the second edit joins it (2) or
    // takes it away too (0).
    journal_note(&j, 2, rows_inserted(0, 1));
    journal_note(&j, 5, r.edit);
    if (r.kept) {
      ASSERT_EQ(j.count, 2u);
      EXPECT_EQ(j.floor, 1u);
      const pbk_change last = held(j).back();
      EXPECT_EQ(last.op, r.edit.op);
      EXPECT_EQ(last.at, INT32_MAX);
      EXPECT_EQ(last.count, INT32_MAX);
      EXPECT_EQ(last.to, r.edit.op == PBK_CHANGE_MOVE ? INT32_MAX : 0);
    } else {
      EXPECT_EQ(j.count, 0u);
      // The floor becomes the refused edit's own revision, 5, not that of the earlier edit, 2.
      EXPECT_EQ(j.floor, 5u);
    }
  }
}

TEST(JournalRing, AnEditItCannotHoldReadsAsReset) {
  pbk_ctx* ctx = pbk_create();
  ASSERT_NE(ctx, nullptr);
  const uint64_t before = pbk_revision(ctx);
  // The edit is reported straight to the context, with no rows behind it: a real list could not
  // reach this index.
  ctx_changed(ctx, PBK_CHANGED_PLAY_ORDER, rows_inserted(size_t{INT32_MAX} + 5, 1));
  // Room for two, so a result of 1 is not the array's limit.
  pbk_change out[2] = {};
  EXPECT_EQ(pbk_changes_since(ctx, before, out, 2), 1);
  EXPECT_EQ(out[0].op, PBK_CHANGE_RESET);
  EXPECT_EQ(pbk_changes_since(ctx, before + 1, out, 2), 0);
  pbk_destroy(ctx);
}

}  // namespace
