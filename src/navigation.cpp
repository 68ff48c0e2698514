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

/* Past this many seconds into the current track, previous restarts it
 * instead of going back. */
constexpr double PBK_RESTART_AFTER_SEC = 3.0;

/* Makes position index current, passing the door; index is another
 * position than the current one. */
static void step_to(pbk_ctx* ctx, int32_t index) noexcept {
  ctx->current_index = index;
  ctx_changed(ctx, PBK_CHANGED_CURRENT);
}

/* Makes position index current, passing the door when it moves: a jump, or
 * a wrap under repeat all, may land on the current track itself. */
static void move_to(pbk_ctx* ctx, int32_t index) noexcept {
  if (ctx->current_index != index) step_to(ctx, index);
}

/* Steps 2 and 3 of an advance: the following track, or a wrap under repeat all. */
static int advance(pbk_ctx* ctx) noexcept {
  uint64_t next = static_cast<uint64_t>(ctx->current_index) + 1;
  if (next < ctx->play_order.count) {
    step_to(ctx, static_cast<int32_t>(next));
    return 0;
  }
  if (ctx->repeat_mode == PBK_REPEAT_ALL) {
    move_to(ctx, 0);
    return 0;
  }
  return 1;
}

extern "C" {

/* pbk_next and pbk_previous take their most common case first, testing
 * only what that case needs; every other case goes through the rules in
 * their order. */

int pbk_next(pbk_ctx* ctx) noexcept {
  /* A following position exists only in a play order that is not empty. */
  if (ctx != nullptr && ctx->current_index >= 0) {
    const uint64_t next = static_cast<uint64_t>(ctx->current_index) + 1;
    if (next < ctx->play_order.count) {
      step_to(ctx, static_cast<int32_t>(next));
      return 0;
    }
  }
  if (!nav_has_current(ctx)) return 1;
  return advance(ctx);
}

int pbk_on_track_ended(pbk_ctx* ctx) noexcept {
  if (!nav_has_current(ctx)) return 1;
  if (ctx->sleep_mode == PBK_SLEEP_END_OF_TRACK) {
    ctx->sleep_mode = PBK_SLEEP_NONE;
    ctx->sleep_deadline = 0;
    ctx_changed(ctx, PBK_CHANGED_SETTINGS);
    return 3;
  }
  if (ctx->repeat_mode == PBK_REPEAT_ONE) return 2;
  return advance(ctx);
}

int pbk_previous(pbk_ctx* ctx, double current_time_sec) noexcept {
  if (ctx == nullptr) return 1;
  const int32_t at = ctx->current_index;
  /* Back one position: at > 0 in a play order that is not empty, early in
   * the track (NaN counts as early). */
  if (at > 0 && !(current_time_sec > PBK_RESTART_AFTER_SEC) && ctx->play_order.count != 0) {
    step_to(ctx, at - 1);
    return 0;
  }
  if (!ctx_has_current_position(ctx)) return 1;
  if (current_time_sec > PBK_RESTART_AFTER_SEC) return 2;
  /* At the first position. */
  if (ctx->repeat_mode == PBK_REPEAT_ALL) {
    move_to(ctx, static_cast<int32_t>(ctx->play_order.count - 1));
    return 0;
  }
  return 2;
}

int pbk_jump(pbk_ctx* ctx, int index) noexcept {
  if (ctx == nullptr || index < 0 || static_cast<size_t>(index) >= ctx->play_order.count) {
    set_err(PBK_ERR_JUMP_RANGE);
    return -1;
  }
  move_to(ctx, index);
  return 0;
}

int pbk_set_repeat(pbk_ctx* ctx, int mode) noexcept {
  if (ctx == nullptr || static_cast<uint32_t>(mode) > PBK_REPEAT_ONE) return -1;
  if (ctx->repeat_mode != mode) {
    ctx->repeat_mode = mode;
    ctx_changed(ctx, PBK_CHANGED_SETTINGS);
  }
  return mode;
}

int pbk_cycle_repeat(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return -1;
  ctx->repeat_mode = (ctx->repeat_mode + 1) % 3;
  ctx_changed(ctx, PBK_CHANGED_SETTINGS);
  return ctx->repeat_mode;
}

}  // extern "C"
