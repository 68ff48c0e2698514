// The bytes decode into a sequence of calls of all exported functions; the
// library and the queue model run side by side, and the first disagreement in
// a result, the last-error message or the snapshot aborts with the sequence.
#include <cstddef>
#include <cstdint>

#include "check.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pbk_model::Harness h;
  pbk_fuzz::require_agreement(h, h.run_ops(data, size));
  if (h.lib() != nullptr) pbk_fuzz::require_consistent_snapshot(h);
  return 0;
}
