/*
 * rate_sleep.cpp - the playback rate and the sleep timer. Constant time;
 * nothing here allocates or writes the last-error message.
 */
#include "rate_sleep.h"

#include <math.h>

#include "context.h"
#include "pbk.h"

float rate_clamp(double rate) noexcept {
  if (!isfinite(rate) || rate < PBK_RATE_MIN) return PBK_RATE_MIN;
  if (rate > PBK_RATE_MAX) return PBK_RATE_MAX;
  return static_cast<float>(rate);
}

/* a + b and a - b, saturated at the limits of int64_t. */
static int64_t sat_add(int64_t a, int64_t b) noexcept {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

static int64_t sat_sub(int64_t a, int64_t b) noexcept {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

/* Stores a sleep mode and deadline, passing the door with what changed. */
static void set_sleep(pbk_ctx* ctx, int32_t mode, int64_t deadline) noexcept {
  uint32_t what = (ctx->sleep_mode != mode ? PBK_CHANGED_SETTINGS : 0) |
                  (ctx->sleep_deadline != deadline ? PBK_CHANGED_SLEEP_DEADLINE : 0);
  ctx->sleep_mode = mode;
  ctx->sleep_deadline = deadline;
  if (what != 0) ctx_changed(ctx, what);
}

extern "C" {

float pbk_set_rate(pbk_ctx* ctx, float rate) noexcept {
  if (ctx == nullptr) return 1.0f;
  const float clamped = rate_clamp(rate);
  if (ctx->playback_rate != clamped) {
    ctx->playback_rate = clamped;
    ctx_changed(ctx, PBK_CHANGED_SETTINGS);
  }
  return ctx->playback_rate;
}

int pbk_set_sleep_timer(pbk_ctx* ctx, int mode, int64_t duration_sec, int64_t now_epoch) noexcept {
  if (ctx == nullptr) return PBK_REJECTED;
  switch (mode) {
    case PBK_SLEEP_NONE:
    case PBK_SLEEP_END_OF_TRACK:
      set_sleep(ctx, mode, 0);
      return PBK_OK;
    case PBK_SLEEP_TIMED:
      if (duration_sec <= 0) return PBK_REJECTED;
      set_sleep(ctx, PBK_SLEEP_TIMED, sat_add(now_epoch, duration_sec));
      return PBK_OK;
    default:
      return PBK_REJECTED;
  }
}

int64_t pbk_check_sleep_timer(pbk_ctx* ctx, int64_t now_epoch) noexcept {
  if (ctx == nullptr || ctx->sleep_mode != PBK_SLEEP_TIMED) return -1;
  if (now_epoch < ctx->sleep_deadline) return sat_sub(ctx->sleep_deadline, now_epoch);
  set_sleep(ctx, PBK_SLEEP_NONE, 0);
  return 0;
}

}  // extern "C"
