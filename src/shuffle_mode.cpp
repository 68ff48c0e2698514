/*
 * shuffle_mode.cpp - switching shuffle on (in place, seeded) and off
 * (rebuilding the play order from the library order).
 */
#include "common.h"
#include "context.h"
#include "journal.h"
#include "pbk.h"
#include "shuffle.h"
#include "track_list.h"

/* Puts the current track first and shuffles the rest behind it; with no
 * valid current track the whole order is shuffled. Every entry gets a new
 * id: the references move while the ids are void, so no id moves with
 * them. Cannot fail. */
static void shuffle_on(pbk_ctx* ctx, uint64_t seed) noexcept {
  track_list_t* q = &ctx->play_order;
  list_forget_ids(q);
  if (ctx_has_current_track(ctx)) {
    list_move_to_front(q, static_cast<size_t>(ctx->current_index));
    shuffle_range(list_flat(q), 1, q->count, seed);
  } else {
    shuffle_range(list_flat(q), 0, q->count, seed);
  }
  list_renew(q, ctx_new_ids(ctx, q->count));
  ctx->current_index = 0;
}

/* Replaces the play order by references to the library order, entries
 * with new ids, and finds the current track again by its stream URL (first
 * occurrence), else position 0. Tracks that only the old play order held
 * are released. The play order's arrays are reused (grown when the library
 * order has outgrown them), so toggling shuffle on a library of constant
 * size allocates nothing. On error (out of memory) -1 is returned and
 * nothing is changed. */
static int shuffle_off(pbk_ctx* ctx) noexcept {
  if (ctx->library_order.count == 0) return 0;
  int64_t found = -1;
  if (ctx_has_current_track(ctx) &&
      library_find(ctx, list_track(&ctx->play_order, static_cast<size_t>(ctx->current_index)),
                   &found) != 0)
    return -1;
  if (list_reserve(&ctx->play_order, ctx->library_order.count) != 0) return -1;
  list_release_all(&ctx->play_order);
  list_borrow_all(&ctx->play_order, &ctx->library_order); /* fits: cannot fail */
  list_renew(&ctx->play_order, ctx_new_ids(ctx, ctx->play_order.count));
  ctx->current_index = found > 0 ? static_cast<int32_t>(found) : 0;
  return 0;
}

extern "C" int pbk_set_shuffle(pbk_ctx* ctx, int enabled, uint64_t seed) noexcept {
  if (ctx == nullptr) return PBK_REJECTED;
  const int32_t flag = enabled != 0 ? 1 : 0;
  uint32_t what = ctx->is_shuffled != flag ? PBK_CHANGED_SETTINGS : 0;
  if (ctx->play_order.count != 0) {
    if (flag != 0) {
      shuffle_on(ctx, seed);
    } else if (shuffle_off(ctx) != 0) {
      set_err(PBK_ERR_NO_MEMORY);
      return PBK_REJECTED;
    }
    /* Switching off with an empty library order keeps the play order. */
    if (flag != 0 || ctx->library_order.count != 0)
      what |= PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT;
  }
  ctx->is_shuffled = flag;
  if (what != 0) ctx_changed(ctx, what, rows_replaced());
  return PBK_OK;
}
