/*
 * range_edit.cpp - removing and moving runs of entries anywhere in the play
 * order, the current entry included, as a queue screen's swipe and drag do.
 * Each call is one change (one revision, one journal edit); neither
 * allocates, so neither fails but for its arguments. The library order
 * keeps every track, as the up-next edits leave it.
 */
#include "common.h"
#include "context.h"
#include "journal.h"
#include "pbk.h"
#include "track_list.h"

namespace {

/* Whether [from, from + count) is a run of at least one entry of a list of
 * size entries; writes the message of a rejection. */
bool run_ok(const pbk_ctx* ctx, int32_t from, int32_t count, size_t size) noexcept {
  if (ctx == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return false;
  }
  if (from < 0 || count < 1 || static_cast<uint64_t>(from) + static_cast<uint64_t>(count) > size) {
    set_err(PBK_ERR_POSITION_RANGE);
    return false;
  }
  return true;
}

/* Passes the door for an edit of the rows that may have moved the
 * current index from before. */
void rows_edited(pbk_ctx* ctx, int32_t before, const row_edit_t& edit) noexcept {
  const uint32_t what =
      PBK_CHANGED_PLAY_ORDER | (ctx->current_index != before ? PBK_CHANGED_CURRENT : 0);
  ctx_changed(ctx, what, edit);
}

}  // namespace

extern "C" {

int pbk_remove_range(pbk_ctx* ctx, int32_t from, int32_t count) noexcept {
  if (!run_ok(ctx, from, count, ctx != nullptr ? ctx->play_order.count : 0)) return PBK_REJECTED;
  const int32_t before = ctx->current_index;
  const int64_t end = static_cast<int64_t>(from) + count;
  /* Judged before the removal: whether the current entry is in the run,
   * and whether an entry follows the run. */
  const bool follows = static_cast<uint64_t>(end) < ctx->play_order.count;
  int rc = PBK_OK;
  list_remove_range(&ctx->play_order, static_cast<size_t>(from), static_cast<size_t>(count));
  if (before >= end) {
    ctx->current_index = static_cast<int32_t>(before - count);
  } else if (before >= from) {
    /* The current entry left: the first entry after the run takes its
     * place, or, with none, the last before it, as at the end of the
     * play order (none when nothing is left). */
    if (follows) {
      ctx->current_index = from;
      rc = PBK_CURRENT_REPLACED;
    } else {
      ctx->current_index = from > 0 ? from - 1 : -1;
      rc = PBK_CURRENT_ENDED;
    }
  }
  rows_edited(ctx, before, rows_removed(static_cast<size_t>(from), static_cast<size_t>(count)));
  return rc;
}

int pbk_move_range(pbk_ctx* ctx, int32_t from, int32_t count, int32_t to) noexcept {
  if (!run_ok(ctx, from, count, ctx != nullptr ? ctx->play_order.count : 0)) return PBK_REJECTED;
  const size_t n = static_cast<size_t>(count);
  if (to < 0 || static_cast<uint64_t>(to) > ctx->play_order.count - n) {
    set_err(PBK_ERR_POSITION_RANGE);
    return PBK_REJECTED;
  }
  if (to == from) return PBK_OK;
  const int32_t before = ctx->current_index;
  list_move_range(&ctx->play_order, static_cast<size_t>(from), n, static_cast<size_t>(to));
  /* The current entry follows: within the block by its offset in it, else
   * by its place among the entries without the block. */
  if (before >= 0) {
    const int64_t c = before;
    int64_t now;
    if (c >= from && c < static_cast<int64_t>(from) + count) {
      now = to + (c - from);
    } else {
      const int64_t without = c >= static_cast<int64_t>(from) + count ? c - count : c;
      now = without >= to ? without + count : without;
    }
    ctx->current_index = static_cast<int32_t>(now);
  }
  rows_edited(ctx, before,
              rows_moved(static_cast<size_t>(from), n, static_cast<size_t>(to)));
  return PBK_OK;
}

}  // extern "C"
