// Arbitrary bytes as a tracks array, loaded into a fresh context in library
// order and into one with shuffle on; then the snapshot and the resume record
// must parse and agree with the queue they list, and every result, message
// and snapshot must be the one that the model predicts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first NUL
  // The start index and the seed vary with the input but leave its bytes
  // wholly to the text.
  int start = static_cast<int>(size % 9) - 2;
  uint64_t seed = size % 3 == 0 ? 0 : 0x9E3779B97F4A7C15ull * size;
  for (int shuffled = 0; shuffled < 2; ++shuffled) {
    pbk_model::Harness h;
    pbk_fuzz::require_agreement(h, h.create());
    if (shuffled) pbk_fuzz::require_agreement(h, h.set_shuffle(1, 7));
    pbk_fuzz::require_agreement(h, h.set_tracks(text.c_str(), start, seed));
    pbk_fuzz::require_consistent_snapshot(h);
    pbk_fuzz::require_agreement(h, h.export_resume(93.25));
    // Loading the same text over a loaded context replaces it entirely.
    pbk_fuzz::require_agreement(h, h.set_tracks(text.c_str(), start + 1, seed));
    pbk_fuzz::require_consistent_snapshot(h);
  }
  return 0;
}
