// Opening and closing the context's store, and the positions pbk-queue
// notes in it.
#include "store_host.h"

#include <cmath>
#include <ostream>
#include <string>

#include "failure.h"
#include "file_args.h"
#include "pbk_store.h"
#include "print.h"
#include "session.h"

namespace pbk_cli {
namespace {

// The open's findings after "store: ": what it restored, the records it
// applied and what it repaired, then where playback resumes.
std::string describe_open(const session& s, const pbk_store_report& r, double resume_at) {
  std::string line;
  if (r.result == PBK_STORE_NEW) {
    line = "new";
    // Damage takes precedence here: when both are set, the torn bytes go unmentioned, whereas a
    // restored store lists both.
    if (r.corruption != 0)
      line += " (damaged: no state to read, the whole file kept as '" + s.opts.store_path +
              ".corrupt')";
    else if (r.torn_bytes > 0)
      line += " (" + counted(r.torn_bytes, "torn byte") + " cut)";
    // Returns before the resume part, so a new store's line never gives a position, even though
    // open_store passes one in.
    return line;
  }
  line = restore_found(r.result, &r.session) + ", " + counted(r.records_applied, "record") +
         " applied";
  if (r.torn_bytes > 0) line += ", " + counted(r.torn_bytes, "torn byte") + " cut";
  if (r.corruption != 0)
    line += ", damaged: the state before the damage, the whole file kept as '" + s.opts.store_path +
            ".corrupt'";
  return line + "; resume at " + fmt_shortest(resume_at) + " s" + now_suffix(s.ctx);
}

}  // namespace

bool open_store(session& s, std::ostream& err) {
  std::string library;
  try {
    // Read before the store is opened, so an unreadable library returns with s.store and s.ctx as
    // they were.
    library = read_file("", s.opts.library_path);
  } catch (const failure& f) {
    err << "pbk-queue: store: " << f.message << '\n';
    return false;
  }
  pbk_store_options opt{};
  opt.sync_mode = s.opts.store_sync;
  pbk_store_report report{};
  double resume_at = 0;
  s.clear_last_error();
  s.store = pbk_store_open_json(s.ctx, s.opts.store_path.c_str(), library.c_str(), &opt, &report,
                                &resume_at);
  if (s.store == nullptr) {
    const char* msg = pbk_last_error();
    err << "pbk-queue: store: cannot open '" << s.opts.store_path << "'"
        << (msg && *msg ? std::string(": ") + msg : std::string()) << '\n';
    return false;
  }
  // Has to follow the open, since the URL saved beside resume_at is that of the track current at
  // this moment.
  remember_position(s, resume_at);
  s.out << "store: " << describe_open(s, report, resume_at) << '\n';
  return true;
}

bool close_store(session& s, std::ostream& err) {
  if (s.store == nullptr) return true;
  int rc = pbk_store_close(s.store);
  // Cleared before rc is checked, so even after a failed sync a second close returns true and
  // note_position rejects.
  s.store = nullptr;
  if (rc == PBK_OK) return true;
  err << "pbk-queue: store: close: rejected (" << rc << "): the last sync failed\n";
  return false;
}

void remember_position(session& s, double t) {
  // NaN, either infinity and negatives all become 0; 12.5 stays 12.5.
  s.position = std::isfinite(t) && t > 0 ? t : 0.0;
  s.position_url = current_url(s.ctx);
}

int note_position(session& s, double t) {
  if (s.store == nullptr) return PBK_REJECTED;
  remember_position(s, t);
  // The store gets t as given, not the adjusted s.position, which stays changed even if this call
  // fails.
  return pbk_store_note_position(s.store, t);
}

void follow_current(session& s) {
  if (s.store == nullptr) return;
  std::string url = current_url(s.ctx);
  if (url == s.position_url) return;
  // Only one position is kept: with 42 remembered on track A, moving to B gives 0, and a later
  // return to A gives 0 as well.
  s.position = 0;
  s.position_url = url;
}

}  // namespace pbk_cli
