// The commands about the context itself and the library behind it.
#include <ostream>
#include <string>

#include "commands.h"
#include "failure.h"
#include "pbk.h"
#include "pbk_store.h"
#include "session.h"

namespace pbk_cli {

// The old context goes only once the fresh one exists, so a failed `new`
// leaves the session as it was. A store belongs to the context it was
// opened on and is closed with it: the fresh context has none.
void cmd_new(session& s, const args_t&, const std::string&) {
  pbk_ctx* fresh = pbk_create();
  if (!fresh) throw failure{std::string("no context: ") + pbk_last_error()};
  const bool had_store = s.store != nullptr;
  const int closed = pbk_store_close(s.store);
  s.store = nullptr;
  pbk_destroy(s.ctx);
  s.ctx = fresh;
  s.out << "new: fresh context";
  if (had_store)
    s.out << (closed == PBK_OK ? " (store closed)" : " (store closed; its last sync failed)");
  s.out << '\n';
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
