/*
 * journal.cpp - the revision and the journal of the play order's edits:
 * what a list view that drew the rows at one revision must do to draw the
 * rows of now.
 *
 * Invariant: the edits held are those of the latest revisions above floor,
 * oldest first, every one of them, with strictly growing revisions; the
 * rows at any revision r with floor <= r <= ctx->revision become the rows
 * now by the held edits above r, applied in order. An answer that cannot
 * be given from them is a reset, which is never wrong.
 */
#include "journal.h"

#include "context.h"

/* The ring slot of the i-th oldest edit held. */
static uint32_t slot_of(const journal_t* j, uint32_t i) noexcept {
  return (j->first + i) & PBK_JOURNAL_MASK;
}

void journal_restart(journal_t* j, uint64_t revision) noexcept {
  j->floor = revision;
  j->first = j->count = 0;
}

extern "C" {

uint64_t pbk_revision(const pbk_ctx* ctx) noexcept { return ctx != nullptr ? ctx->revision : 0; }

int32_t pbk_changes_since(const pbk_ctx* ctx, uint64_t revision, pbk_change* out,
                          int32_t cap) noexcept {
  if (ctx == nullptr || cap < 0 || (out == nullptr && cap > 0)) return -1;
  const journal_t* j = &ctx->journal;
  if (revision < j->floor || revision > ctx->revision) {
    /* Before what the journal holds, or a revision this context never had. */
    if (cap > 0)
      *out = pbk_change{PBK_CHANGE_RESET, 0, saturated_count(ctx->play_order.count), 0};
    return 1;
  }
  /* The edits above revision are the newest ones held. */
  uint32_t later = 0;
  while (later < j->count && j->ring[slot_of(j, j->count - 1 - later)].revision > revision)
    later++;
  const uint32_t from = j->count - later;
  const uint32_t n = later < static_cast<uint32_t>(cap) ? later : static_cast<uint32_t>(cap);
  for (uint32_t i = 0; i < n; i++) {
    const journal_edit_t& held = j->ring[slot_of(j, from + i)];
    const uint64_t e = held.packed;
    out[i] = pbk_change{edit_op(e), edit_at(e), static_cast<int32_t>(held.count), edit_to(e)};
  }
  return static_cast<int32_t>(later);
}

}  // extern "C"
