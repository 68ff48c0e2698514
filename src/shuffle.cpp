/*
 * shuffle.cpp - the seeded shuffle: SplitMix64 driving Fisher-Yates.
 *
 * All arithmetic is on uint64_t, so the same seed gives the same order on
 * every platform, whatever the width of size_t.
 */
#include "shuffle.h"

uint64_t splitmix64(uint64_t* state) noexcept {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void shuffle_range(track_ref_t* arr, size_t start, size_t count, uint64_t seed) noexcept {
  if (start >= count || start + 1 >= count) return;
  uint64_t st = seed != 0 ? seed : PBK_DEFAULT_SHUFFLE_SEED;
  for (size_t i = count - 1; i > start; i--) {
    uint64_t r = splitmix64(&st);
    uint64_t span = static_cast<uint64_t>(i - start) + 1;
    size_t j = start + static_cast<size_t>(r % span);
    if (j != i) {
      track_ref_t tmp = arr[i];
      arr[i] = arr[j];
      arr[j] = tmp;
    }
  }
}
