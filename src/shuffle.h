/*
 * shuffle.h - the seeded shuffle of a run of track references: the same
 * seed gives the same order on every platform.
 */
#ifndef PBK_SHUFFLE_H
#define PBK_SHUFFLE_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "track_list.h"

constexpr uint64_t PBK_DEFAULT_SHUFFLE_SEED = 0x5C029101A2B3C4D5ull;

/* One SplitMix64 step: advances *state and returns the next output. */
PBK_INTERNAL uint64_t splitmix64(uint64_t* state) noexcept;

/* Fisher-Yates shuffle of arr[start .. count-1], seeded (0 selects the
 * default seed); the references before start never move. Cannot fail. */
PBK_INTERNAL void shuffle_range(track_ref_t* arr, size_t start, size_t count,
                                uint64_t seed) noexcept;

#endif /* PBK_SHUFFLE_H */
