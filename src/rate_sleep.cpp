/*
 * rate_sleep.cpp - the playback rate and the sleep timer. Constant time;
 * nothing here allocates or writes the last-error message.
 */
#include <math.h>

#include "pbk_int.h"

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

extern "C" {

float pbk_set_rate(pbk_ctx* ctx, float rate) noexcept {
  if (ctx == nullptr) return 1.0f;
  ctx->playback_rate = rate_clamp(rate);
  return ctx->playback_rate;
}

int pbk_set_sleep_timer(pbk_ctx* ctx, int mode, int64_t duration_sec, int64_t now_epoch) noexcept {
  if (ctx == nullptr) return -1;
  switch (mode) {
    case PBK_SLEEP_NONE:
    case PBK_SLEEP_END_OF_TRACK:
      ctx->sleep_mode = mode;
      ctx->sleep_deadline = 0;
      return 0;
    case PBK_SLEEP_TIMED:
      if (duration_sec <= 0) return -1;
      ctx->sleep_mode = PBK_SLEEP_TIMED;
      ctx->sleep_deadline = sat_add(now_epoch, duration_sec);
      return 0;
    default:
      return -1;
  }
}

int64_t pbk_check_sleep_timer(pbk_ctx* ctx, int64_t now_epoch) noexcept {
  if (ctx == nullptr || ctx->sleep_mode != PBK_SLEEP_TIMED) return -1;
  if (now_epoch < ctx->sleep_deadline) return sat_sub(ctx->sleep_deadline, now_epoch);
  ctx->sleep_mode = PBK_SLEEP_NONE;
  ctx->sleep_deadline = 0;
  return 0;
}

}  // extern "C"
