/*
 * navigation.cpp - moving the current track through the play order, and the
 * repeat mode. Constant time; nothing here allocates.
 */
#include "pbk_int.h"

/* Navigation's rule for a current track (ctx_has_current_position), with a
 * NULL context as none. */
static bool nav_has_current(const pbk_ctx* ctx) noexcept {
  return ctx != nullptr && ctx_has_current_position(ctx);
}

/* Steps 2 and 3 of an advance: the following track, or a wrap under repeat all. */
static int advance(pbk_ctx* ctx) noexcept {
  uint64_t next = static_cast<uint64_t>(ctx->current_index) + 1;
  if (next < ctx->play_order.count) {
    ctx->current_index = static_cast<int32_t>(next);
    return 0;
  }
  if (ctx->repeat_mode == PBK_REPEAT_ALL) {
    ctx->current_index = 0;
    return 0;
  }
  return 1;
}

extern "C" {

int pbk_next(pbk_ctx* ctx) noexcept {
  if (!nav_has_current(ctx)) return 1;
  return advance(ctx);
}

int pbk_on_track_ended(pbk_ctx* ctx) noexcept {
  if (!nav_has_current(ctx)) return 1;
  if (ctx->sleep_mode == PBK_SLEEP_END_OF_TRACK) {
    ctx->sleep_mode = PBK_SLEEP_NONE;
    ctx->sleep_deadline = 0;
    return 3;
  }
  if (ctx->repeat_mode == PBK_REPEAT_ONE) return 2;
  return advance(ctx);
}

int pbk_previous(pbk_ctx* ctx, double current_time_sec) noexcept {
  if (!nav_has_current(ctx)) return 1;
  if (current_time_sec > 3.0) return 2; /* NaN falls through */
  if (ctx->current_index != 0) {
    ctx->current_index--;
    return 0;
  }
  if (ctx->repeat_mode == PBK_REPEAT_ALL) {
    ctx->current_index = static_cast<int32_t>(ctx->play_order.count - 1);
    return 0;
  }
  return 2;
}

int pbk_jump(pbk_ctx* ctx, int index) noexcept {
  if (ctx == nullptr || index < 0 || static_cast<size_t>(index) >= ctx->play_order.count) {
    set_err(PBK_ERR_JUMP_RANGE);
    return -1;
  }
  ctx->current_index = index;
  return 0;
}

int pbk_set_repeat(pbk_ctx* ctx, int mode) noexcept {
  if (ctx == nullptr || static_cast<uint32_t>(mode) > PBK_REPEAT_ONE) return -1;
  ctx->repeat_mode = mode;
  return mode;
}

int pbk_cycle_repeat(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return -1;
  ctx->repeat_mode = (ctx->repeat_mode + 1) % 3;
  return ctx->repeat_mode;
}

}  // extern "C"
