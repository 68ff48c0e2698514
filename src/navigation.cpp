/*
 * navigation.cpp - moving the current track through the play order, and the
 * repeat mode. Constant time; nothing here allocates.
 */
#include "common.h"
#include "context.h"
#include "pbk.h"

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

/* The mode after mode in the cycle off -> all -> one -> off. */
static int32_t next_repeat_mode(int32_t mode) noexcept {
  switch (mode) {
    case PBK_REPEAT_OFF: return PBK_REPEAT_ALL;
    case PBK_REPEAT_ALL: return PBK_REPEAT_ONE;
    default: return PBK_REPEAT_OFF;
  }
}

/* Steps 2 and 3 of an advance: the following track, or a wrap under repeat all. */
static int advance(pbk_ctx* ctx) noexcept {
  uint64_t next = static_cast<uint64_t>(ctx->current_index) + 1;
  if (next < ctx->play_order.count) {
    step_to(ctx, static_cast<int32_t>(next));
    return PBK_OUTCOME_MOVED;
  }
  if (ctx->repeat_mode == PBK_REPEAT_ALL) {
    move_to(ctx, 0);
    return PBK_OUTCOME_MOVED;
  }
  return PBK_OUTCOME_NOTHING;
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
      return PBK_OUTCOME_MOVED;
    }
  }
  if (!nav_has_current(ctx)) return PBK_OUTCOME_NOTHING;
  return advance(ctx);
}

int pbk_on_track_ended(pbk_ctx* ctx) noexcept {
  if (!nav_has_current(ctx)) return PBK_OUTCOME_NOTHING;
  if (ctx->sleep_mode == PBK_SLEEP_END_OF_TRACK) {
    ctx->sleep_mode = PBK_SLEEP_NONE;
    ctx->sleep_deadline = 0;
    ctx_changed(ctx, PBK_CHANGED_SETTINGS);
    return PBK_OUTCOME_SLEEP_FIRED;
  }
  if (ctx->repeat_mode == PBK_REPEAT_ONE) return ctx_replay(ctx);
  return advance(ctx);
}

int pbk_previous(pbk_ctx* ctx, double current_time_sec) noexcept {
  if (ctx == nullptr) return PBK_OUTCOME_NOTHING;
  const int32_t at = ctx->current_index;
  /* Back one position: at > 0 in a play order that is not empty, early in
   * the track (NaN counts as early). */
  if (at > 0 && !(current_time_sec > PBK_RESTART_AFTER_SEC) && ctx->play_order.count != 0) {
    step_to(ctx, at - 1);
    return PBK_OUTCOME_MOVED;
  }
  if (!ctx_has_current_position(ctx)) return PBK_OUTCOME_NOTHING;
  if (current_time_sec > PBK_RESTART_AFTER_SEC) return ctx_replay(ctx);
  /* At the first position. */
  if (ctx->repeat_mode == PBK_REPEAT_ALL) {
    move_to(ctx, static_cast<int32_t>(ctx->play_order.count - 1));
    return PBK_OUTCOME_MOVED;
  }
  return ctx_replay(ctx);
}

int pbk_jump(pbk_ctx* ctx, int index) noexcept {
  if (ctx == nullptr || index < 0 || static_cast<size_t>(index) >= ctx->play_order.count) {
    set_err(PBK_ERR_JUMP_RANGE);
    return PBK_REJECTED;
  }
  move_to(ctx, index);
  return PBK_OK;
}

int pbk_set_repeat(pbk_ctx* ctx, int mode) noexcept {
  if (ctx == nullptr || static_cast<uint32_t>(mode) > PBK_REPEAT_ONE) return PBK_REJECTED;
  if (ctx->repeat_mode != mode) {
    ctx->repeat_mode = mode;
    ctx_changed(ctx, PBK_CHANGED_SETTINGS);
  }
  return mode;
}

int pbk_cycle_repeat(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return PBK_REJECTED;
  ctx->repeat_mode = next_repeat_mode(ctx->repeat_mode);
  ctx_changed(ctx, PBK_CHANGED_SETTINGS);
  return ctx->repeat_mode;
}

}  // extern "C"
