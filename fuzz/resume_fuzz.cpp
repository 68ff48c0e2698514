// Arbitrary resume-record text and tracks text, restored into a fresh context
// and into loaded ones (library order, shuffled, with up-next edits). The
// input is the record, a NUL byte, then the tracks text; without the NUL the
// tracks are a fixed library. Every outcome must be the model's; a record
// exported afterwards must restore into a fresh context to the same track.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "check.h"
#include "harness.h"

namespace {

const char kLibrary[] =
    "[{\"streamURL\":\"file:///music/01.m4a\",\"title\":\"First\",\"duration\":180},"
    "{\"streamURL\":\"file:///music/02.m4a\",\"title\":\"Second\",\"artworkURL\":\"a\"},"
    "7,{\"id\":\"u/c\"},{\"streamURL\":\"file:///music/01.m4a\",\"title\":\"Again\"},"
    "{\"streamURL\":\"u/d\",\"duration\":1.5}]";

void prepare(pbk_model::Harness& h, int kind) {
  pbk_fuzz::require_agreement(h, h.create());
  if (kind == 0) return;
  if (kind >= 2) pbk_fuzz::require_agreement(h, h.set_shuffle(1, 12345));
  pbk_fuzz::require_agreement(h, h.set_tracks(kLibrary, 2, 99));
  if (kind == 3) {
    pbk_fuzz::require_agreement(h, h.set_shuffle(0, 0));
    pbk_fuzz::require_agreement(h, h.state());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(p, 0, size);
  std::string record(p, nul ? static_cast<const char*>(nul) - p : size);
  std::string tracks = nul ? std::string(static_cast<const char*>(nul) + 1,
                                         size - (static_cast<const char*>(nul) - p) - 1)
                           : std::string(kLibrary);
  tracks = tracks.c_str();  // the text ends at its first NUL
  for (int kind = 0; kind < 4; ++kind) {
    pbk_model::Harness h;
    prepare(h, kind);
    pbk_fuzz::require_agreement(h, h.restore(record.c_str(), tracks.c_str(), kind != 1));
    pbk_fuzz::require_consistent_snapshot(h);
    // Whatever the restore left, its own record restores into a fresh context.
    pbk_fuzz::require_agreement(h, h.export_resume(61.5));
    std::string exported = h.last_export();
    pbk_model::Harness fresh;
    pbk_fuzz::require_agreement(fresh, fresh.create());
    pbk_fuzz::require_agreement(fresh, fresh.restore(exported.c_str(), tracks.c_str(), true));
    pbk_fuzz::require_consistent_snapshot(fresh);
  }
  return 0;
}
