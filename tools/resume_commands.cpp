// The commands that save the queue and bring it back: the resume record
// (export, restore) and the whole session (session, resume-session). Each
// restore defaults to the last text its saving command printed.
#include <ostream>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "failure.h"
#include "file_args.h"
#include "pbk.h"
#include "print.h"
#include "session.h"
#include "store_host.h"

namespace pbk_cli {
namespace {

// The saved text that follows the first argument of `rest` (JSON or a file name, as
// json_arg takes it), else `last`, the one the session printed last; a failure naming
// `what` when there is neither.
std::string saved_arg(const session& s, const std::string& rest, const std::string& first,
                      const std::string& last, const char* what) {
  std::string::size_type p = rest.find_first_of(" \t", first.size());
  p = p == std::string::npos ? p : rest.find_first_not_of(" \t", p);
  if (p != std::string::npos) return json_arg(s.opts.base_dir, rest.substr(p));
  if (last.empty()) throw failure{std::string("no ") + what + " given and none exported yet"};
  return last;
}

}  // namespace

void cmd_export(session& s, const args_t& a, const std::string&) {
  double t = parse_double(a[0], "position");
  lib_text text(pbk_export_resume_json(s.ctx, t));
  if (!text) throw failure{"no record (out of memory)"};
  s.last_record = text.get();
  print_json(s.out, s.opts.pretty, text.get());
}

void cmd_restore(session& s, const args_t& a, const std::string& rest) {
  std::string library = read_file(s.opts.base_dir, a[0]);
  std::string record = saved_arg(s, rest, a[0], s.last_record, "record");
  s.clear_last_error();
  double resume_at = 0;
  int rc = pbk_restore_resume_json(s.ctx, record.c_str(), library.c_str(), &resume_at);
  if (rc == PBK_REJECTED) s.rejected(rc);
  // Where playback resumes is the host's to note: the store keeps a new
  // order's position only with the track that was current before it.
  if (rc == PBK_OK) note_position(s, resume_at);
  s.out << "restore: " << rc;
  if (rc == PBK_OK)
    s.out << " (resume at " << fmt_shortest(resume_at) << " s)" << now_suffix(s.ctx);
  else
    s.out << " (nothing to resume: settings applied)";
  s.out << '\n';
}

void cmd_session(session& s, const args_t& a, const std::string&) {
  double t = parse_double(a[0], "position");
  lib_text text(pbk_export_session_json(s.ctx, t));
  if (!text) throw failure{"no session (out of memory)"};
  s.last_session = text.get();
  print_json(s.out, s.opts.pretty, text.get());
}

// Prints the result code and what the restore found (restore_found), then the resume
// position and the current track.
void cmd_resume_session(session& s, const args_t& a, const std::string& rest) {
  std::string library = read_file(s.opts.base_dir, a[0]);
  std::string saved = saved_arg(s, rest, a[0], s.last_session, "session");
  s.clear_last_error();
  double resume_at = 0;
  int rc = pbk_restore_session_json(s.ctx, saved.c_str(), library.c_str(), &resume_at);
  if (rc == PBK_REJECTED) s.rejected(rc);
  note_position(s, resume_at);
  pbk_session_report r{};
  bool reported = rc == PBK_SESSION_EXACT || pbk_last_session_report(s.ctx, &r) == PBK_OK;
  s.out << "resume-session: " << rc << " (" << restore_found(rc, reported ? &r : nullptr)
        << "; resume at " << fmt_shortest(resume_at) << " s)" << now_suffix(s.ctx) << '\n';
}

}  // namespace pbk_cli
