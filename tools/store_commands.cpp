// The commands about the context's store: the position noted, a
// checkpoint, and the store's figures. Each fails while no store is open.
#include <cstring>
#include <ostream>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "failure.h"
#include "pbk_store.h"
#include "print.h"
#include "session.h"
#include "store_host.h"

namespace pbk_cli {
namespace {

void need_store(const session& s) {
  if (s.store == nullptr)
    throw failure{"no store (run pbk-queue with --store FILE --library TRACKS)"};
}

// Zeroed first because the result of the stats call is ignored: whatever it doesn't fill in reads
// as 0. Callers check need_store beforehand.
pbk_store_figures figures(const session& s) {
  pbk_store_figures f{};
  pbk_store_stats(s.store, &f);
  return f;
}

// The store's calls write no last-error message: what failed is its errno.
[[noreturn]] void store_rejected(const session& s, int rc, const char* what) {
  // The figures are read at the time of the failure; an errno of 0 adds no reason to the message.
  pbk_store_figures f = figures(s);
  std::string msg = "rejected (" + std::to_string(rc) + "): " + what;
  if (f.last_errno != 0) msg += std::string(": ") + std::strerror(f.last_errno);
  throw failure{msg};
}

}  // namespace

void cmd_position(session& s, const args_t& a, const std::string&) {
  double t = parse_double(a[0], "position");
  // The argument is parsed first, so a malformed number is reported even when no store is open.
  need_store(s);
  int rc = note_position(s, t);
  if (rc != PBK_OK) store_rejected(s, rc, "the store has failed");
  // Prints the position as remember_position kept it, not as typed: -4 shows as 0.
  s.out << "position: " << rc << " (" << fmt_shortest(s.position) << " s)\n";
}

void cmd_checkpoint(session& s, const args_t& a, const std::string&) {
  // The default holds only while the track it was noted in stays current; follow_current sets it
  // to 0 once the stream URL differs.
  double t = a.empty() ? s.position : parse_double(a[0], "position");
  need_store(s);
  int rc = pbk_store_checkpoint(s.store, t);
  if (rc != PBK_OK) store_rejected(s, rc, "the checkpoint failed");
  // Remembered only after success, so a failed checkpoint leaves the earlier default in place. The
  // size printed next is fetched after the checkpoint and so includes its effect.
  remember_position(s, t);
  s.out << "checkpoint: " << rc << " (at " << fmt_shortest(s.position) << " s; "
        << figures(s).file_bytes << " bytes)\n";
}

void cmd_store(session& s, const args_t&, const std::string&) {
  need_store(s);
  pbk_store_figures f = figures(s);
  s.out << "store: " << f.file_bytes << " bytes (the snapshot and "
        << counted(f.log_records, "record") << ", " << f.log_bytes << " bytes); "
        << counted(f.records_written, "record") << " written, " << counted(f.syncs, "sync");
  // A failed store takes precedence; otherwise a nonzero errno is still shown, as the last error
  // of a store that has not failed.
  if (f.failed != 0)
    s.out << "; failed: " << std::strerror(f.last_errno);
  else if (f.last_errno != 0)
    s.out << "; last error: " << std::strerror(f.last_errno);
  s.out << '\n';
}

}  // namespace pbk_cli
