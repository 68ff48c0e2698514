// The commands about the context itself and the library behind it.
#include <ostream>
#include <string>

#include "commands.h"
#include "failure.h"
#include "pbk.h"
#include "session.h"

namespace pbk_cli {

// The old context goes only once the fresh one exists, so a failed `new`
// leaves the session as it was.
void cmd_new(session& s, const args_t&, const std::string&) {
  pbk_ctx* fresh = pbk_create();
  if (!fresh) throw failure{std::string("no context: ") + pbk_last_error()};
  pbk_destroy(s.ctx);
  s.ctx = fresh;
  s.out << "new: fresh context\n";
}

void cmd_selftest(session& s, const args_t&, const std::string&) {
  int rc = pbk_selftest();
  if (rc != 0) throw failure{"failed at step " + std::to_string(rc)};
  s.out << "selftest: 0 (passed)\n";
}

void cmd_version(session& s, const args_t&, const std::string&) {
  s.out << "version: " << pbk_version() << " (abi " << pbk_abi_version() << ")\n";
}

}  // namespace pbk_cli
