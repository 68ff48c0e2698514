// pbk-queue's command interpreter: one context, one command a line.
//
// Output contract (kept stable for scripts and the committed transcript):
//   - every successful command prints one line "NAME: RESULT[ (meaning)]",
//     where RESULT is the C function's return value; calls that can move the
//     current track append " -> #INDEX TITLE - ARTIST" (or "-> nothing
//     current") read back from the state snapshot;
//   - `state`, `export` and `session` print the library's JSON text (indented with
//     --pretty), `list` and `help` print several lines;
//   - every failing line prints exactly one line on the error stream:
//     "pbk-queue: line N: NAME: WHAT[: LIBRARY MESSAGE]".
#include "cli.h"

#include <yyjson.h>

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "pbk.h"

namespace pbk_cli {
namespace {

// A line that failed; the message becomes the error line's tail.
struct failure {
  std::string message;
};

using args_t = std::vector<std::string>;

struct text_free {
  void operator()(char* p) const { pbk_free(p); }
};
using lib_text = std::unique_ptr<char, text_free>;

struct doc_free {
  void operator()(yyjson_doc* d) const { yyjson_doc_free(d); }
};
using doc_ptr = std::unique_ptr<yyjson_doc, doc_free>;

// Shortest decimal form that reads back as the same value.
template <typename T>
std::string fmt_shortest(T v) {
  char buf[64];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

failure not_a_number(const std::string& what, const std::string& tok) {
  return failure{what + " is not a number: '" + tok + "'"};
}

long long parse_ll(const std::string& tok, const std::string& what, long long lo,
                   long long hi) {
  const char* s = tok.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0') throw not_a_number(what, tok);
  if (errno == ERANGE || v < lo || v > hi) throw failure{what + " out of range: '" + tok + "'"};
  return v;
}

int parse_int(const std::string& tok, const std::string& what) {
  return static_cast<int>(parse_ll(tok, what, INT_MIN, INT_MAX));
}

int64_t parse_i64(const std::string& tok, const std::string& what) {
  return parse_ll(tok, what, LLONG_MIN, LLONG_MAX);
}

uint64_t parse_u64(const std::string& tok, const std::string& what) {
  const char* s = tok.c_str();
  if (*s == '-') throw failure{what + " must not be negative: '" + tok + "'"};
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (end == s || *end != '\0') throw not_a_number(what, tok);
  if (errno == ERANGE) throw failure{what + " out of range: '" + tok + "'"};
  return v;
}

// Accepts what strtod accepts in full, including nan and inf: the library
// defines what such values do.
double parse_double(const std::string& tok, const std::string& what) {
  const char* s = tok.c_str();
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end == s || *end != '\0') throw not_a_number(what, tok);
  return v;
}

// A named mode word or the mode's number; unknown numbers go through to the
// library, which decides whether they are valid.
int parse_mode(const std::string& tok, const char* const* names, int count,
               const std::string& what) {
  for (int i = 0; i < count; ++i)
    if (tok == names[i]) return i;
  const char* s = tok.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    std::string msg = what + " must be ";
    for (int i = 0; i < count; ++i) msg += std::string(names[i]) + (i + 1 < count ? ", " : "");
    throw failure{msg + " or a number: '" + tok + "'"};
  }
  return static_cast<int>(v);
}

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
    case PBK_OUTCOME_MOVED: return "moved";
    case PBK_OUTCOME_NOTHING: return "nothing";
    case PBK_OUTCOME_REPLAY: return "replay";
    case PBK_OUTCOME_SLEEP_FIRED: return "sleep-fired";
    default: return "unknown";
  }
}

std::string str_member(yyjson_val* obj, const char* key) {
  const char* s = yyjson_get_str(yyjson_obj_get(obj, key));
  return s ? s : "";
}

// "TITLE - ARTIST" of a snapshot track object; the stream URL stands in for
// an empty title.
std::string describe(yyjson_val* track) {
  std::string title = str_member(track, "title");
  if (title.empty()) title = str_member(track, "streamURL");
  std::string artist = str_member(track, "artist");
  return artist.empty() ? title : title + " - " + artist;
}

class session {
 public:
  session(std::ostream& out, const options& opts)
      : out_(out), opts_(opts), ctx_(pbk_create()), scratch_(pbk_create()) {}
  ~session() {
    pbk_destroy(ctx_);
    pbk_destroy(scratch_);
  }
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // Runs one command; throws failure.
  void run(const std::string& name, const args_t& args, const std::string& rest);

 private:
  struct command {
    const char* name;
    int min_args;
    int max_args;  // -1: the rest of the line is one argument
    const char* usage;
    void (session::*fn)(const args_t&, const std::string&);
  };
  static const command k_commands[];

  void cmd_load(const args_t&, const std::string&);
  void cmd_next(const args_t&, const std::string&);
  void cmd_previous(const args_t&, const std::string&);
  void cmd_ended(const args_t&, const std::string&);
  void cmd_jump(const args_t&, const std::string&);
  void cmd_repeat(const args_t&, const std::string&);
  void cmd_cycle(const args_t&, const std::string&);
  void cmd_shuffle(const args_t&, const std::string&);
  void cmd_play_next(const args_t&, const std::string&);
  void cmd_add(const args_t&, const std::string&);
  void cmd_remove(const args_t&, const std::string&);
  void cmd_move(const args_t&, const std::string&);
  void cmd_clear(const args_t&, const std::string&);
  void cmd_rate(const args_t&, const std::string&);
  void cmd_sleep(const args_t&, const std::string&);
  void cmd_check(const args_t&, const std::string&);
  void cmd_state(const args_t&, const std::string&);
  void cmd_export(const args_t&, const std::string&);
  void cmd_restore(const args_t&, const std::string&);
  void cmd_session(const args_t&, const std::string&);
  void cmd_resume_session(const args_t&, const std::string&);
  void cmd_new(const args_t&, const std::string&);
  void cmd_now(const args_t&, const std::string&);
  void cmd_list(const args_t&, const std::string&);
  void cmd_selftest(const args_t&, const std::string&);
  void cmd_version(const args_t&, const std::string&);
  void cmd_help(const args_t&, const std::string&);

  // The last-error buffer is per thread and only successful loads clear it,
  // so a message left by an earlier failure would be blamed on the next
  // rejected call. A successful load into a private context empties it
  // before every call whose failure is reported.
  void clear_last_error() {
    if (scratch_) pbk_set_tracks_json(scratch_, "[]", 0, 0);
  }
  [[noreturn]] void rejected(long long code) const {
    std::string msg = "rejected (" + std::to_string(code) + ")";
    const char* lib = pbk_last_error();
    if (lib && *lib) msg += std::string(": ") + lib;
    throw failure{msg};
  }

  std::string read_file(const std::string& name) const;
  // A JSON argument: inline when it starts with '{' or '[', else a file name.
  std::string json_arg(const std::string& rest) const;
  // The saved text that follows the first argument of `rest` (JSON or a file name, as
  // json_arg takes it), else `last`, the one the session printed last; a failure naming
  // `what` when there is neither.
  std::string saved_arg(const std::string& rest, const std::string& first,
                        const std::string& last, const char* what) const;
  void print_json(const char* text);
  doc_ptr snapshot() const;
  std::string now_suffix() const;
  void track_edit(const char* name, int rc);

  std::ostream& out_;
  const options& opts_;
  pbk_ctx* ctx_;
  pbk_ctx* scratch_;
  std::string last_record_;
  std::string last_session_;
};

const session::command session::k_commands[] = {
    {"load", 1, 3, "load FILE [START [SEED]]", &session::cmd_load},
    {"next", 0, 0, "next", &session::cmd_next},
    {"previous", 1, 1, "previous SECONDS", &session::cmd_previous},
    {"prev", 1, 1, "prev SECONDS", &session::cmd_previous},
    {"ended", 0, 0, "ended", &session::cmd_ended},
    {"jump", 1, 1, "jump INDEX", &session::cmd_jump},
    {"repeat", 1, 1, "repeat off|all|one", &session::cmd_repeat},
    {"cycle", 0, 0, "cycle", &session::cmd_cycle},
    {"shuffle", 1, 2, "shuffle on [SEED] | shuffle off", &session::cmd_shuffle},
    {"play-next", 1, -1, "play-next TRACK-JSON|FILE", &session::cmd_play_next},
    {"add", 1, -1, "add TRACK-JSON|FILE", &session::cmd_add},
    {"remove", 1, 1, "remove OFFSET", &session::cmd_remove},
    {"move", 2, 2, "move FROM TO", &session::cmd_move},
    {"clear", 0, 0, "clear", &session::cmd_clear},
    {"rate", 1, 1, "rate RATE", &session::cmd_rate},
    {"sleep", 1, 3, "sleep off|timed|end [DURATION [NOW]]", &session::cmd_sleep},
    {"check", 1, 1, "check NOW", &session::cmd_check},
    {"state", 0, 0, "state", &session::cmd_state},
    {"export", 1, 1, "export SECONDS", &session::cmd_export},
    {"restore", 1, -1, "restore LIBRARY-FILE [RECORD-JSON|FILE]", &session::cmd_restore},
    {"session", 1, 1, "session SECONDS", &session::cmd_session},
    {"resume-session", 1, -1, "resume-session LIBRARY-FILE [SESSION-JSON|FILE]",
     &session::cmd_resume_session},
    {"new", 0, 0, "new", &session::cmd_new},
    {"now", 0, 0, "now", &session::cmd_now},
    {"list", 0, 0, "list", &session::cmd_list},
    {"selftest", 0, 0, "selftest", &session::cmd_selftest},
    {"version", 0, 0, "version", &session::cmd_version},
    {"help", 0, 0, "help", &session::cmd_help},
};

void session::run(const std::string& name, const args_t& args, const std::string& rest) {
  for (const command& c : k_commands) {
    if (name != c.name) continue;
    int n = static_cast<int>(args.size());
    bool ok = n >= c.min_args && (c.max_args < 0 || n <= c.max_args);
    if (!ok) throw failure{"wrong number of arguments (usage: " + std::string(c.usage) + ")"};
    (this->*c.fn)(args, rest);
    return;
  }
  throw failure{"unknown command (try help)"};
}

std::string session::read_file(const std::string& name) const {
  std::string path = name;
  if (!opts_.base_dir.empty() && name[0] != '/') path = opts_.base_dir + "/" + name;
  std::ifstream f(path, std::ios::binary);
  if (!f) throw failure{"cannot read file '" + name + "'"};
  std::ostringstream buf;
  buf << f.rdbuf();
  if (f.bad()) throw failure{"cannot read file '" + name + "'"};
  return buf.str();
}

std::string session::json_arg(const std::string& rest) const {
  if (rest[0] == '{' || rest[0] == '[') return rest;
  return read_file(rest);
}

void session::print_json(const char* text) {
  if (opts_.pretty) {
    doc_ptr doc(yyjson_read(text, std::strlen(text), 0));
    char* pretty = doc ? yyjson_write(doc.get(), YYJSON_WRITE_PRETTY_TWO_SPACES, nullptr)
                       : nullptr;
    if (pretty) {
      out_ << pretty << '\n';
      std::free(pretty);
      return;
    }
  }
  out_ << text << '\n';
}

doc_ptr session::snapshot() const {
  lib_text text(pbk_state_json(ctx_));
  if (!text) return nullptr;
  return doc_ptr(yyjson_read(text.get(), std::strlen(text.get()), 0));
}

std::string session::now_suffix() const {
  doc_ptr doc = snapshot();
  if (!doc) return " -> (no state)";
  yyjson_val* root = yyjson_doc_get_root(doc.get());
  yyjson_val* track = yyjson_obj_get(root, "currentTrack");
  if (!yyjson_is_obj(track)) return " -> nothing current";
  long long idx = yyjson_get_sint(yyjson_obj_get(root, "currentIndex"));
  return " -> #" + std::to_string(idx) + " " + describe(track);
}

void session::cmd_load(const args_t& a, const std::string&) {
  std::string text = read_file(a[0]);
  int start = a.size() > 1 ? parse_int(a[1], "start index") : 0;
  uint64_t seed = a.size() > 2 ? parse_u64(a[2], "seed") : 0;
  clear_last_error();
  int rc = pbk_set_tracks_json(ctx_, text.c_str(), start, seed);
  if (rc != PBK_OK) rejected(rc);
  doc_ptr doc = snapshot();
  uint64_t count = doc ? yyjson_get_uint(yyjson_obj_get(yyjson_doc_get_root(doc.get()), "queueCount")) : 0;
  out_ << "load: " << rc << " (" << count << " tracks)" << now_suffix() << '\n';
}

void session::cmd_next(const args_t&, const std::string&) {
  int rc = pbk_next(ctx_);
  out_ << "next: " << rc << ' ' << outcome_name(rc) << now_suffix() << '\n';
}

void session::cmd_previous(const args_t& a, const std::string&) {
  double t = parse_double(a[0], "position");
  int rc = pbk_previous(ctx_, t);
  out_ << "previous: " << rc << ' ' << outcome_name(rc) << now_suffix() << '\n';
}

void session::cmd_ended(const args_t&, const std::string&) {
  int rc = pbk_on_track_ended(ctx_);
  out_ << "ended: " << rc << ' ' << outcome_name(rc) << now_suffix() << '\n';
}

void session::cmd_jump(const args_t& a, const std::string&) {
  int index = parse_int(a[0], "index");
  clear_last_error();
  int rc = pbk_jump(ctx_, index);
  if (rc != PBK_OK) rejected(rc);
  out_ << "jump: " << rc << now_suffix() << '\n';
}

void session::cmd_repeat(const args_t& a, const std::string&) {
  int mode = parse_mode(a[0], k_repeat_names, k_mode_count, "repeat mode");
  clear_last_error();
  int rc = pbk_set_repeat(ctx_, mode);
  if (rc == PBK_REJECTED) rejected(rc);
  out_ << "repeat: " << rc << " (" << mode_name(k_repeat_names, rc) << ")\n";
}

void session::cmd_cycle(const args_t&, const std::string&) {
  clear_last_error();
  int rc = pbk_cycle_repeat(ctx_);
  if (rc == PBK_REJECTED) rejected(rc);
  out_ << "cycle: " << rc << " (" << mode_name(k_repeat_names, rc) << ")\n";
}

void session::cmd_shuffle(const args_t& a, const std::string&) {
  int enabled;
  if (a[0] == "on") {
    enabled = 1;
  } else if (a[0] == "off") {
    enabled = 0;
  } else {
    throw failure{"expected on or off: '" + a[0] + "'"};
  }
  uint64_t seed = a.size() > 1 ? parse_u64(a[1], "seed") : 0;
  clear_last_error();
  int rc = pbk_set_shuffle(ctx_, enabled, seed);
  if (rc != PBK_OK) rejected(rc);
  out_ << "shuffle: " << rc << " (" << a[0] << ")" << now_suffix() << '\n';
}

void session::track_edit(const char* name, int rc) {
  if (rc == PBK_REJECTED) rejected(rc);
  out_ << name << ": " << rc;
  if (rc == PBK_STARTED) out_ << " (made current)" << now_suffix();
  out_ << '\n';
}

void session::cmd_play_next(const args_t&, const std::string& rest) {
  std::string track = json_arg(rest);
  clear_last_error();
  track_edit("play-next", pbk_play_next_json(ctx_, track.c_str()));
}

void session::cmd_add(const args_t&, const std::string& rest) {
  std::string track = json_arg(rest);
  clear_last_error();
  track_edit("add", pbk_add_to_queue_json(ctx_, track.c_str()));
}

void session::cmd_remove(const args_t& a, const std::string&) {
  int offset = parse_int(a[0], "offset");
  clear_last_error();
  int rc = pbk_remove_up_next(ctx_, offset);
  if (rc != PBK_OK) rejected(rc);
  out_ << "remove: " << rc << '\n';
}

void session::cmd_move(const args_t& a, const std::string&) {
  int from = parse_int(a[0], "from offset");
  int to = parse_int(a[1], "to offset");
  clear_last_error();
  int rc = pbk_move_up_next(ctx_, from, to);
  if (rc != PBK_OK) rejected(rc);
  out_ << "move: " << rc << '\n';
}

void session::cmd_clear(const args_t&, const std::string&) {
  int rc = pbk_clear_up_next(ctx_);
  out_ << "clear: " << rc << '\n';
}

void session::cmd_rate(const args_t& a, const std::string&) {
  double d = parse_double(a[0], "rate");
  // Converting a finite double beyond the float range is undefined; such a
  // rate goes to the library as the largest float of its sign, to be clamped.
  float r = std::isfinite(d) && std::fabs(d) > FLT_MAX ? (d > 0 ? FLT_MAX : -FLT_MAX)
                                                       : static_cast<float>(d);
  out_ << "rate: " << fmt_shortest(pbk_set_rate(ctx_, r)) << '\n';
}

void session::cmd_sleep(const args_t& a, const std::string&) {
  int mode = parse_mode(a[0], k_sleep_names, k_mode_count, "sleep mode");
  int64_t duration = a.size() > 1 ? parse_i64(a[1], "duration") : 0;
  int64_t now = a.size() > 2 ? parse_i64(a[2], "now") : 0;
  clear_last_error();
  int rc = pbk_set_sleep_timer(ctx_, mode, duration, now);
  if (rc != PBK_OK) rejected(rc);
  out_ << "sleep: " << rc << " (" << mode_name(k_sleep_names, mode) << ")\n";
}

void session::cmd_check(const args_t& a, const std::string&) {
  int64_t now = parse_i64(a[0], "now");
  int64_t left = pbk_check_sleep_timer(ctx_, now);
  out_ << "check: " << left;
  if (left == 0) out_ << " (expired: stop playback)";
  else if (left < 0) out_ << " (no timed sleep running)";
  else out_ << " s left";
  out_ << '\n';
}

void session::cmd_state(const args_t&, const std::string&) {
  lib_text text(pbk_state_json(ctx_));
  if (!text) throw failure{"no state (out of memory)"};
  print_json(text.get());
}

void session::cmd_export(const args_t& a, const std::string&) {
  double t = parse_double(a[0], "position");
  lib_text text(pbk_export_resume_json(ctx_, t));
  if (!text) throw failure{"no record (out of memory)"};
  last_record_ = text.get();
  print_json(text.get());
}

std::string session::saved_arg(const std::string& rest, const std::string& first,
                               const std::string& last, const char* what) const {
  std::string::size_type p = rest.find_first_of(" \t", first.size());
  p = p == std::string::npos ? p : rest.find_first_not_of(" \t", p);
  if (p != std::string::npos) return json_arg(rest.substr(p));
  if (last.empty()) throw failure{std::string("no ") + what + " given and none exported yet"};
  return last;
}

void session::cmd_restore(const args_t& a, const std::string& rest) {
  std::string library = read_file(a[0]);
  std::string record = saved_arg(rest, a[0], last_record_, "record");
  clear_last_error();
  double resume_at = 0;
  int rc = pbk_restore_resume_json(ctx_, record.c_str(), library.c_str(), &resume_at);
  if (rc == PBK_REJECTED) rejected(rc);
  out_ << "restore: " << rc;
  if (rc == PBK_OK) out_ << " (resume at " << fmt_shortest(resume_at) << " s)" << now_suffix();
  else out_ << " (nothing to resume: settings applied)";
  out_ << '\n';
}

void session::cmd_session(const args_t& a, const std::string&) {
  double t = parse_double(a[0], "position");
  lib_text text(pbk_export_session_json(ctx_, t));
  if (!text) throw failure{"no session (out of memory)"};
  last_session_ = text.get();
  print_json(text.get());
}

// Prints the result code and what the restore found: "exact", or "reconciled" with the
// report's counts (none for a session that followed the library order, which holds no
// list of saved tracks to count), then the resume position and the current track.
void session::cmd_resume_session(const args_t& a, const std::string& rest) {
  std::string library = read_file(a[0]);
  std::string saved = saved_arg(rest, a[0], last_session_, "session");
  clear_last_error();
  double resume_at = 0;
  int rc = pbk_restore_session_json(ctx_, saved.c_str(), library.c_str(), &resume_at);
  if (rc == PBK_REJECTED) rejected(rc);
  out_ << "resume-session: " << rc;
  pbk_session_report r;
  if (rc == PBK_SESSION_EXACT) {
    out_ << " (exact";
  } else if (pbk_last_session_report(ctx_, &r) != PBK_OK) {
    out_ << " (reconciled, no report";
  } else if (r.dropped < 0 || r.added < 0) {
    out_ << " (reconciled with the library order, current "
         << (r.current_kept ? "kept" : "dropped");
  } else {
    out_ << " (reconciled: " << r.dropped << " dropped, " << r.added << " added, current "
         << (r.current_kept ? "kept" : "dropped");
  }
  out_ << "; resume at " << fmt_shortest(resume_at) << " s)" << now_suffix() << '\n';
}

void session::cmd_new(const args_t&, const std::string&) {
  pbk_ctx* fresh = pbk_create();
  if (!fresh) throw failure{std::string("no context: ") + pbk_last_error()};
  pbk_destroy(ctx_);
  ctx_ = fresh;
  out_ << "new: fresh context\n";
}

void session::cmd_now(const args_t&, const std::string&) {
  doc_ptr doc = snapshot();
  if (!doc) throw failure{"no state (out of memory)"};
  yyjson_val* root = yyjson_doc_get_root(doc.get());
  yyjson_val* track = yyjson_obj_get(root, "currentTrack");
  if (!yyjson_is_obj(track)) {
    out_ << "now: nothing current\n";
    return;
  }
  double dur = yyjson_get_num(yyjson_obj_get(track, "duration"));
  const char* art = yyjson_get_str(yyjson_obj_get(track, "artworkURL"));
  out_ << "now: #" << yyjson_get_sint(yyjson_obj_get(root, "currentIndex")) << " of "
       << yyjson_get_uint(yyjson_obj_get(root, "queueCount")) << ": " << describe(track)
       << " [" << (dur > 0 ? fmt_shortest(dur) + " s" : std::string("no duration"))
       << (art ? ", artwork" : "") << "]\n";
}

void session::cmd_list(const args_t&, const std::string&) {
  doc_ptr doc = snapshot();
  if (!doc) throw failure{"no state (out of memory)"};
  yyjson_val* root = yyjson_doc_get_root(doc.get());
  long long cur = yyjson_get_sint(yyjson_obj_get(root, "currentIndex"));
  yyjson_val* queue = yyjson_obj_get(root, "queue");
  out_ << "list: " << yyjson_arr_size(queue) << " in play order, "
       << yyjson_get_uint(yyjson_obj_get(root, "upNextCount")) << " up next\n";
  size_t idx, max;
  yyjson_val* track;
  yyjson_arr_foreach(queue, idx, max, track) {
    char head[32];
    std::snprintf(head, sizeof head, "%s%3zu  ",
                  static_cast<long long>(idx) == cur ? "  *" : "   ", idx);
    out_ << head << describe(track) << '\n';
  }
}

void session::cmd_selftest(const args_t&, const std::string&) {
  int rc = pbk_selftest();
  if (rc != 0) throw failure{"failed at step " + std::to_string(rc)};
  out_ << "selftest: 0 (passed)\n";
}

void session::cmd_version(const args_t&, const std::string&) {
  out_ << "version: " << pbk_version() << " (abi " << pbk_abi_version() << ")\n";
}

void session::cmd_help(const args_t&, const std::string&) { out_ << help_text(); }

args_t split(const std::string& line) {
  args_t words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string trim(const std::string& s) {
  std::string::size_type b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::string::size_type e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

const char* help_text() {
  return "commands (one a line; # starts a comment):\n"
         "  load FILE [START [SEED]]     load a tracks array (start index, shuffle seed)\n"
         "  next | ended                 advance / report the current track's end\n"
         "  previous SECONDS             go back, or restart when past 3 s (alias prev)\n"
         "  jump INDEX                   make a play-order position current\n"
         "  repeat off|all|one | cycle   set / step the repeat mode\n"
         "  shuffle on [SEED] | shuffle off\n"
         "  play-next TRACK | add TRACK  insert after the current / append; TRACK is a\n"
         "                               JSON object or a file holding one\n"
         "  remove OFFSET | move FROM TO | clear   edit the up-next\n"
         "  rate RATE                    set the playback rate (clamped)\n"
         "  sleep off|timed|end [DURATION [NOW]]   arm or disarm the sleep timer\n"
         "  check NOW                    seconds left of a timed sleep\n"
         "  state | export SECONDS       state snapshot / resume record (JSON)\n"
         "  restore LIBRARY [RECORD]     restore a record (default: the last export)\n"
         "  session SECONDS              the whole session at a position (JSON)\n"
         "  resume-session LIBRARY [SESSION]   rebuild the session against a library\n"
         "                               (default: the last session printed)\n"
         "  new                          replace the context with a fresh one\n"
         "  now | list                   current track / play order\n"
         "  selftest | version | help\n";
}

int run_session(std::istream& in, std::ostream& out, std::ostream& err,
                const options& opts) {
  session s(out, opts);
  int failed = 0;
  int lineno = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++lineno;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') {
      if (opts.echo) out << line << '\n';
      continue;
    }
    if (opts.echo) out << "> " << line << '\n';
    args_t words = split(line);
    std::string name = words[0];
    words.erase(words.begin());
    std::string rest = trim(line.substr(name.size()));
    std::string problem;
    try {
      s.run(name, words, rest);
    } catch (const failure& f) {
      problem = f.message;
    } catch (const std::exception& e) {
      problem = e.what();
    }
    if (!problem.empty()) {
      ++failed;
      out.flush();
      err << "pbk-queue: line " << lineno << ": " << name << ": " << problem << '\n';
      err.flush();
    }
    out.flush();
  }
  return failed;
}

}  // namespace pbk_cli
