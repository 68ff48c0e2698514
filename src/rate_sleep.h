/*
 * rate_sleep.h - the playback rate's range and its clamp: a context's
 * rate is always within the range.
 */
#ifndef PBK_RATE_SLEEP_H
#define PBK_RATE_SLEEP_H

#include "common.h"

constexpr float PBK_RATE_MIN = 0.5f;
constexpr float PBK_RATE_MAX = 2.0f;

/* Clamps a requested rate into [0.5, 2.0]; NaN and infinities give 0.5.
 * Takes a double so that values outside the float range clamp safely. */
PBK_INTERNAL float rate_clamp(double rate) noexcept;

#endif /* PBK_RATE_SLEEP_H */
