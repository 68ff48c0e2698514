// The commands that change what the queue holds: a whole library loaded,
// single tracks and whole arrays inserted, the up-next and any run of the
// play order edited.
#include <ostream>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "failure.h"
#include "file_args.h"
#include "pbk.h"
#include "print.h"
#include "session.h"

namespace pbk_cli {
namespace {

// The result line of an insert, which makes the track current when none was.
void track_edit(session& s, const char* name, int rc) {
  // Adds whatever message the last-error buffer holds, so the callers clear it before the library
  // call that yields `rc`. It throws, which keeps a refused insert from printing half a line.
  if (rc == PBK_REJECTED) s.rejected(rc);
  s.out << name << ": " << rc;
  if (rc == PBK_STARTED) s.out << " (made current)" << now_suffix(s.ctx);
  s.out << '\n';
}

// An insert's position: a play-order position, "next" (after the current
// track; 0 when none is current) or "end" (the count).
int32_t insert_position(pbk_ctx* ctx, const std::string& word) {
  if (word == "next") return pbk_current_index(ctx) + 1;
  if (word == "end") return pbk_queue_count(ctx);
  return parse_int(word, "position");
}

}  // namespace

// Works on `rest` instead of the split words, because JSON written on the line may itself hold
// blanks.
void cmd_insert(session& s, const args_t&, const std::string& rest) {
  const size_t gap = rest.find_first_of(" \t");
  // A missing second word and mere trailing blanks both end as npos, so one test catches them. For
  // `next  [...]` with two blanks, gap is 4 and tracks is 6.
  const size_t tracks = gap == std::string::npos ? gap : rest.find_first_not_of(" \t", gap);
  if (tracks == std::string::npos)
    throw failure{"wrong number of arguments (usage: insert AT|next|end TRACKS-JSON|FILE)"};
  // Resolved before the insert changes the queue: with 5 tracks, `end` becomes 5, and the result
  // line prints that number instead of the word.
  const int32_t at = insert_position(s.ctx, rest.substr(0, gap));
  const std::string text = json_arg(s.opts.base_dir, rest.substr(tracks));
  // The result code is a status and not a count, so the number inserted comes from the difference:
  // 5 before and 8 after prints "3 tracks".
  const int32_t before = pbk_queue_count(s.ctx);
  s.clear_last_error();
  const int rc = pbk_insert_tracks_json(s.ctx, at, text.c_str());
  if (rc == PBK_REJECTED) s.rejected(rc);
  s.out << "insert: " << rc << " ("
        << counted(static_cast<uint64_t>(pbk_queue_count(s.ctx) - before), "track") << " at "
        << at << ")";
  if (rc == PBK_STARTED) s.out << " (made current)" << now_suffix(s.ctx);
  s.out << '\n';
}

void cmd_remove_range(session& s, const args_t& a, const std::string&) {
  const int from = parse_int(a[0], "from");
  const int count = parse_int(a[1], "count");
  s.clear_last_error();
  const int rc = pbk_remove_range(s.ctx, from, count);
  // Only this code is a failure. The two tested below are successful removals that tell the host
  // what to do with its playback.
  if (rc == PBK_REJECTED) s.rejected(rc);
  s.out << "remove-range: " << rc;
  if (rc == PBK_CURRENT_REPLACED) s.out << " current replaced: play from its start";
  if (rc == PBK_CURRENT_ENDED) s.out << " current ended: stop playback";
  s.out << now_suffix(s.ctx) << '\n';
}

void cmd_move_range(session& s, const args_t& a, const std::string&) {
  const int from = parse_int(a[0], "from");
  const int count = parse_int(a[1], "count");
  const int to = parse_int(a[2], "to");
  s.clear_last_error();
  const int rc = pbk_move_range(s.ctx, from, count, to);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "move-range: " << rc << now_suffix(s.ctx) << '\n';
}

void cmd_peek(session& s, const args_t& a, const std::string&) {
  const int max = parse_int(a[0], "count");
  // At most 64 positions: what a player buffers ahead, and bounded memory.
  int32_t positions[64];
  s.clear_last_error();
  // Limits the request to the array's size: `peek 100` asks for 64 and `peek 3` for 3. The loop
  // below trusts n to stay within that limit.
  const int32_t n = pbk_peek_ahead(s.ctx, positions, max < 64 ? max : 64);
  if (n == PBK_REJECTED) s.rejected(n);
  s.out << "peek: " << n;
  // Two positions print as "peek: 2 -> #4 #5", and none as just "peek: 0".
  for (int32_t i = 0; i < n; i++) s.out << (i == 0 ? " -> " : " ") << '#' << positions[i];
  s.out << '\n';
}

void cmd_load(session& s, const args_t& a, const std::string&) {
  // Read before the library is called, so an unreadable file throws with the queue unchanged.
  std::string text = read_file(s.opts.base_dir, a[0]);
  int start = a.size() > 1 ? parse_int(a[1], "start index") : 0;
  uint64_t seed = a.size() > 2 ? parse_u64(a[2], "seed") : 0;
  s.clear_last_error();
  int rc = pbk_set_tracks_json(s.ctx, text.c_str(), start, seed);
  if (rc != PBK_OK) s.rejected(rc);
  uint64_t count = queue_count(s.ctx);
  s.out << "load: " << rc << " (" << count << " tracks)" << now_suffix(s.ctx) << '\n';
}

void cmd_play_next(session& s, const args_t&, const std::string& rest) {
  // Takes the whole rest of the line, so blanks inside the JSON or a file name survive. json_arg
  // needs it non-empty, which rests on the table's argument count.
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
  // Counts within the up-next, unlike the play-order positions of remove-range. The result line
  // names no current track, as this edit does not move it.
  int offset = parse_int(a[0], "offset");
  s.clear_last_error();
  int rc = pbk_remove_up_next(s.ctx, offset);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "remove: " << rc << '\n';
}

void cmd_move(session& s, const args_t& a, const std::string&) {
  int from = parse_int(a[0], "from offset");
  int to = parse_int(a[1], "to offset");
  s.clear_last_error();
  int rc = pbk_move_up_next(s.ctx, from, to);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "move: " << rc << '\n';
}

void cmd_clear(session& s, const args_t&, const std::string&) {
  // The code is printed as it comes and never becomes a failure, so the last error needs no
  // clearing first.
  int rc = pbk_clear_up_next(s.ctx);
  s.out << "clear: " << rc << '\n';
}

}  // namespace pbk_cli
