// The commands that move through the queue and set how it plays: next,
// previous, a track's end and jumps; the repeat and shuffle modes, the rate
// and the sleep timer.
#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "failure.h"
#include "pbk.h"
#include "print.h"
#include "session.h"
#include "store_host.h"

namespace pbk_cli {
namespace {

// The names of the repeat and sleep modes, indexed by their codes.
constexpr int k_mode_count = 3;
const char* const k_repeat_names[k_mode_count] = {"off", "all", "one"};
const char* const k_sleep_names[k_mode_count] = {"off", "timed", "end"};
static_assert(PBK_REPEAT_OFF == 0 && PBK_REPEAT_ALL == 1 && PBK_REPEAT_ONE == 2,
              "k_repeat_names follows the repeat codes");
static_assert(PBK_SLEEP_NONE == 0 && PBK_SLEEP_TIMED == 1 && PBK_SLEEP_END_OF_TRACK == 2,
              "k_sleep_names follows the sleep codes");

const char* mode_name(const char* const* names, int mode) {
  return mode >= 0 && mode < k_mode_count ? names[mode] : "?";
}

const char* outcome_name(int code) {
  switch (code) {
    case PBK_OUTCOME_MOVED:
      return "moved";
    case PBK_OUTCOME_NOTHING:
      return "nothing";
    case PBK_OUTCOME_REPLAY:
      return "replay";
    case PBK_OUTCOME_SLEEP_FIRED:
      return "sleep-fired";
    default:
      return "unknown";
  }
}

// A replay restarts the current track at 0, which the store records by
// itself, as it does a change of the current entry; the host's own note
// of the position follows. (Where previous goes back from needs no noting:
// it either moves or restarts.)
void note_replay(session& s, int outcome) {
  if (outcome == PBK_OUTCOME_REPLAY && s.store != nullptr) remember_position(s, 0);
}

}  // namespace

void cmd_next(session& s, const args_t&, const std::string&) {
  int rc = pbk_next(s.ctx);
  s.out << "next: " << rc << ' ' << outcome_name(rc) << now_suffix(s.ctx) << '\n';
}

void cmd_previous(session& s, const args_t& a, const std::string&) {
  double t = parse_double(a[0], "position");
  int rc = pbk_previous(s.ctx, t);
  note_replay(s, rc);
  s.out << "previous: " << rc << ' ' << outcome_name(rc) << now_suffix(s.ctx) << '\n';
}

void cmd_ended(session& s, const args_t&, const std::string&) {
  int rc = pbk_on_track_ended(s.ctx);
  note_replay(s, rc);
  s.out << "ended: " << rc << ' ' << outcome_name(rc) << now_suffix(s.ctx) << '\n';
}

void cmd_jump(session& s, const args_t& a, const std::string&) {
  int index = parse_int(a[0], "index");
  s.clear_last_error();
  int rc = pbk_jump(s.ctx, index);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "jump: " << rc << now_suffix(s.ctx) << '\n';
}

void cmd_repeat(session& s, const args_t& a, const std::string&) {
  int mode = parse_mode(a[0], k_repeat_names, k_mode_count, "repeat mode");
  s.clear_last_error();
  int rc = pbk_set_repeat(s.ctx, mode);
  if (rc == PBK_REJECTED) s.rejected(rc);
  s.out << "repeat: " << rc << " (" << mode_name(k_repeat_names, rc) << ")\n";
}

void cmd_cycle(session& s, const args_t&, const std::string&) {
  s.clear_last_error();
  int rc = pbk_cycle_repeat(s.ctx);
  if (rc == PBK_REJECTED) s.rejected(rc);
  s.out << "cycle: " << rc << " (" << mode_name(k_repeat_names, rc) << ")\n";
}

void cmd_shuffle(session& s, const args_t& a, const std::string&) {
  int enabled;
  if (a[0] == "on") {
    enabled = 1;
  } else if (a[0] == "off") {
    enabled = 0;
  } else {
    throw failure{"expected on or off: '" + a[0] + "'"};
  }
  uint64_t seed = a.size() > 1 ? parse_u64(a[1], "seed") : 0;
  s.clear_last_error();
  int rc = pbk_set_shuffle(s.ctx, enabled, seed);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "shuffle: " << rc << " (" << a[0] << ")" << now_suffix(s.ctx) << '\n';
}

void cmd_rate(session& s, const args_t& a, const std::string&) {
  double d = parse_double(a[0], "rate");
  // Converting a finite double beyond the float range is undefined; such a
  // rate goes to the library as the largest float of its sign, to be clamped.
  float r = std::isfinite(d) && std::fabs(d) > FLT_MAX ? (d > 0 ? FLT_MAX : -FLT_MAX)
                                                       : static_cast<float>(d);
  s.out << "rate: " << fmt_shortest(pbk_set_rate(s.ctx, r)) << '\n';
}

void cmd_sleep(session& s, const args_t& a, const std::string&) {
  int mode = parse_mode(a[0], k_sleep_names, k_mode_count, "sleep mode");
  int64_t duration = a.size() > 1 ? parse_i64(a[1], "duration") : 0;
  int64_t now = a.size() > 2 ? parse_i64(a[2], "now") : 0;
  s.clear_last_error();
  int rc = pbk_set_sleep_timer(s.ctx, mode, duration, now);
  if (rc != PBK_OK) s.rejected(rc);
  s.out << "sleep: " << rc << " (" << mode_name(k_sleep_names, mode) << ")\n";
}

void cmd_check(session& s, const args_t& a, const std::string&) {
  int64_t now = parse_i64(a[0], "now");
  int64_t left = pbk_check_sleep_timer(s.ctx, now);
  s.out << "check: " << left;
  if (left == 0)
    s.out << " (expired: stop playback)";
  else if (left < 0)
    s.out << " (no timed sleep running)";
  else
    s.out << " s left";
  s.out << '\n';
}

}  // namespace pbk_cli
