// The session's contexts and its handling of the library's last error.
#include "session.h"

#include <string>

#include "failure.h"

namespace pbk_cli {

session::session(std::ostream& out_stream, const options& run_options)
    : out(out_stream), opts(run_options), ctx(pbk_create()), scratch(pbk_create()) {}

session::~session() {
  pbk_destroy(ctx);
  pbk_destroy(scratch);
}

void session::clear_last_error() const {
  if (scratch) pbk_set_tracks_json(scratch, "[]", 0, 0);
}

void session::rejected(long long code) const {
  std::string msg = "rejected (" + std::to_string(code) + ")";
  const char* lib = pbk_last_error();
  if (lib && *lib) msg += std::string(": ") + lib;
  throw failure{msg};
}

}  // namespace pbk_cli
