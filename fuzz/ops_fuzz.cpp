// The bytes decode into a sequence of calls of all exported functions; the
// library and the queue model run side by side, and the first disagreement in
// a result, the last-error message or the snapshot aborts with the sequence.
// The same bytes then drive the session's differential check: a context
// restored from another's session must behave as that one from then on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "check.h"
#include "harness.h"
#include "session_twin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pbk_model::Harness h;
  pbk_fuzz::require_agreement(h, h.run_ops(data, size));
  if (h.lib() != nullptr) pbk_fuzz::require_consistent_snapshot(h);
  pbk_model::SessionTwin twin;
  if (!twin.run(data, size)) {
    std::fprintf(stderr, "%s", twin.report().c_str());
    std::abort();
  }
  return 0;
}
