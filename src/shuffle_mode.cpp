/*
 * shuffle_mode.cpp - switching shuffle on (in place, seeded) and off
 * (rebuilding the play order from the library order).
 */
#include <string.h>

#include "pbk_int.h"

/* Puts the current track first and shuffles the rest behind it; with no
 * valid current track the whole order is shuffled. Cannot fail. */
static void shuffle_on(pbk_ctx* ctx, uint64_t seed) noexcept {
  track_list_t* q = &ctx->queue;
  if (ctx_has_current(ctx)) {
    size_t cur = static_cast<size_t>(ctx->current_index);
    if (cur > 0) {
      pbk_track_t moved = q->items[cur];
      memmove(&q->items[1], &q->items[0], cur * sizeof(pbk_track_t));
      q->items[0] = moved;
    }
    shuffle_range(q->items, 1, q->count, seed);
  } else {
    shuffle_range(q->items, 0, q->count, seed);
  }
  ctx->current_index = 0;
}

/* Replaces the play order by a copy of the library order and finds the
 * current track again by its stream URL (first occurrence), else position 0.
 * On error -1 is returned and nothing is changed. */
static int shuffle_off(pbk_ctx* ctx) noexcept {
  if (ctx->original.count == 0) return 0;
  track_list_t play{};
  if (list_reserve(&play, ctx->original.count) != 0) return -1;
  for (size_t i = 0; i < ctx->original.count; i++) {
    if (list_push_copy(&play, &ctx->original.items[i]) != 0) {
      list_clear(&play);
      return -1;
    }
  }
  /* The old play order is still alive, so its URL needs no private copy. */
  int found = -1;
  if (ctx_has_current(ctx))
    found = list_find_by_url(&play, ctx->queue.items[ctx->current_index].stream_url);
  list_clear(&ctx->queue);
  ctx->queue = play;
  ctx->current_index = found > 0 ? found : 0;
  return 0;
}

extern "C" int pbk_set_shuffle(pbk_ctx* ctx, int enabled, uint64_t seed) noexcept {
  if (ctx == nullptr) return -1;
  if (ctx->queue.count == 0) {
    ctx->is_shuffled = enabled != 0;
    return 0;
  }
  if (enabled != 0) {
    shuffle_on(ctx, seed);
  } else if (shuffle_off(ctx) != 0) {
    return -1;
  }
  ctx->is_shuffled = enabled != 0;
  return 0;
}
