// The commands that change what the queue holds: a whole library loaded,
// single tracks inserted, the up-next edited.
#include <ostream>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "file_args.h"
#include "pbk.h"
#include "print.h"
#include "session.h"

namespace pbk_cli {
namespace {

// The result line of an insert, which makes the track current when none was.
void track_edit(session& s, const char* name, int rc) {
  // A rejection is dealt with before the first write to s.out, because a failed command must print
  // nothing of its result.
  if (rc == PBK_REJECTED) s.rejected(rc);
  s.out << name << ": " << rc;
  if (rc == PBK_STARTED) s.out << " (made current)" << now_suffix(s.ctx);
  s.out << '\n';
}

}  // namespace

void cmd_load(session& s, const args_t& a, const std::string&) {
  // The file is read before the library is called, so one that cannot be read leaves the queue as
  // it was.
  std::string text = read_file(s.opts.base_dir, a[0]);
  // A start index or seed left out of the line is passed as 0.
  int start = a.size() > 1 ? parse_int(a[1], "start index") : 0;
  uint64_t seed = a.size() > 2 ? parse_u64(a[2], "seed") : 0;
  s.clear_last_error();
  int rc = pbk_set_tracks_json(s.ctx, text.c_str(), start, seed);
  if (rc != PBK_OK) s.rejected(rc);
  // The count is asked of the context after the load, so it reports what the queue holds.
  uint64_t count = queue_count(s.ctx);
  s.out << "load: " << rc << " (" << count << " tracks)" << now_suffix(s.ctx) << '\n';
}

void cmd_play_next(session& s, const args_t&, const std::string& rest) {
  // The whole rest of the line is used, not its words: text starting with { or [ is the track
  // itself, and anything else names a file holding it.
  std::string track = json_arg(s.opts.base_dir, rest);
  s.clear_last_error();
  track_edit(s, "play-next", pbk_play_next_json(s.ctx, track.c_str()));
}

void cmd_add(session& s, const args_t&, const std::string& rest) {
  std::string track = json_arg(s.opts.base_dir, rest);
  s.clear_last_error();
  track_edit(s, "add", pbk_add_to_queue_json(s.ctx, track.c_str()));
}

void cmd_remove(session& s, const args_t& a, const std::string&) {
  int offset = parse_int(a[0], "offset");
  s.clear_last_error();
  int rc = pbk_remove_up_next(s.ctx, offset);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "remove: " << rc << '\n';
}

void cmd_move(session& s, const args_t& a, const std::string&) {
  int from = parse_int(a[0], "from offset");
  // The table's row demands two arguments, so a[1] exists here.
  int to = parse_int(a[1], "to offset");
  s.clear_last_error();
  int rc = pbk_move_up_next(s.ctx, from, to);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "move: " << rc << '\n';
}

void cmd_clear(session& s, const args_t&, const std::string&) {
  // No code is treated as a rejection here; whatever the library returns is printed.
  int rc = pbk_clear_up_next(s.ctx);
  s.out << "clear: " << rc << '\n';
}

}  // namespace pbk_cli
