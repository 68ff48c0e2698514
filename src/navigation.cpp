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

/* The tracks that pbk_on_track_ended would make current one after the
 * other, by its rules in its order, without a copy of the context: no
 * current track or an armed end-of-track sleep gives none, repeat one the
 * current position again and again, else each following position, wrapping
 * under repeat all. Constant time a position; the loop holds no test of the
 * modes. */
int32_t pbk_peek_ahead(const pbk_ctx* ctx, int32_t* out_positions, int32_t max) noexcept {
  if (ctx == nullptr || max < 0 || (out_positions == nullptr && max > 0)) return PBK_REJECTED;
  if (!nav_has_current(ctx) || ctx->sleep_mode == PBK_SLEEP_END_OF_TRACK) return 0;
  const int32_t at = ctx->current_index;
  if (ctx->repeat_mode == PBK_REPEAT_ONE) {
    for (int32_t i = 0; i < max; i++) out_positions[i] = at;
    return max;
  }
  const uint64_t count = ctx->play_order.count;
  uint64_t pos = static_cast<uint64_t>(at);
  int32_t n = 0;
  if (ctx->repeat_mode == PBK_REPEAT_ALL) {
    while (n < max) {
      pos = pos + 1 < count ? pos + 1 : 0;
      out_positions[n++] = static_cast<int32_t>(pos);
    }
    return n;
  }
  while (n < max && pos + 1 < count) out_positions[n++] = static_cast<int32_t>(++pos);
  return n;
}

}  // extern "C"
