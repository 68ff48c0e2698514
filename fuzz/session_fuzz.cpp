// Session texts, real and damaged, restored against libraries real and
// damaged. The bytes first drive a context through random calls and take
// its session; then they damage it (or stand for a session text of their
// own) and pick the library. A rejected restore must leave its context as it
// was, with a message and the resume time untouched; an accepted one must
// leave a context whose own session restores exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "harness.h"
#include "session_twin.h"

namespace {

[[noreturn]] void finding(const std::string& what, const std::string& session,
                          const std::string& library) {
  std::fprintf(stderr, "%s\n  session: %s\n  library: %s\n", what.c_str(),
               pbk_model::c_literal(session).c_str(), pbk_model::c_literal(library).c_str());
  std::abort();
}

struct ctx_guard {
  pbk_ctx* c = pbk_create();
  ~ctx_guard() { pbk_destroy(c); }
};

// Random calls that shape a session: loads, shuffles, the adds, removals,
// moves, navigation and the settings. Returns the library loaded last.
std::string shape(pbk_ctx* c, pbk_model::ByteSource& in) {
  std::string library = "[]";
  for (int i = in.u8() % 24; i > 0 && !in.empty(); i--) {
    switch (in.u8() % 9) {
      case 0: {
        const std::string t = pbk_model::gen_tracks_text(in);
        if (pbk_set_tracks_json(c, t.c_str(), pbk_model::pick_int(in), pbk_model::pick_seed(in)) ==
            PBK_OK)
          library = t;
        break;
      }
      case 1: pbk_set_shuffle(c, in.u8() & 1, pbk_model::pick_seed(in)); break;
      case 2: pbk_play_next_json(c, pbk_model::gen_track_text(in).c_str()); break;
      case 3: pbk_add_to_queue_json(c, pbk_model::gen_track_text(in).c_str()); break;
      case 4: pbk_remove_up_next(c, pbk_model::pick_offset(in)); break;
      case 5: pbk_move_up_next(c, pbk_model::pick_offset(in), pbk_model::pick_offset(in)); break;
      case 6: pbk_jump(c, pbk_model::pick_offset(in)); break;
      case 7: pbk_set_sleep_timer(c, in.u8() % 3, pbk_model::pick_duration(in), pbk_model::pick_now(in)); break;
      default: pbk_set_repeat(c, in.u8() % 3); break;
    }
  }
  return library;
}

// Damages text in place: overwritten, inserted and deleted bytes, a cut, a
// doubled stretch.
void damage(std::string* s, pbk_model::ByteSource& in) {
  for (int k = in.u8() % 6; k > 0 && !s->empty(); k--) {
    const size_t at = (static_cast<size_t>(in.u8()) << 8 | in.u8()) % s->size();
    switch (in.u8() % 5) {
      case 0: (*s)[at] = static_cast<char>(in.u8()); break;
      case 1: s->insert(at, 1, static_cast<char>(in.u8())); break;
      case 2: s->erase(at, in.u8() % 16); break;
      case 3: s->resize(at); break;
      default: s->insert(at, s->substr(at, in.u8() % 32)); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pbk_model::ByteSource in(data, size);
  ctx_guard source, target, again;
  if (source.c == nullptr || target.c == nullptr || again.c == nullptr) return 0;
  const std::string library = shape(source.c, in);
  const uint8_t form = in.u8();
  std::string session =
      form % 8 == 0 ? in.text(255) : pbk_model::take_text(pbk_export_session_json(source.c, pbk_model::pick_time(in)));
  if (form % 8 != 1) damage(&session, in);
  std::string lib = (form & 8) != 0 ? pbk_model::gen_tracks_text(in) : library;
  if ((form & 16) != 0) damage(&lib, in);

  // The target holds a state of its own, which a rejection must keep.
  pbk_set_tracks_json(target.c, pbk_model::gen_tracks_text(in).c_str(), 0, 3);
  pbk_set_shuffle(target.c, in.u8() & 1, 9);
  const std::string before = pbk_model::session_view(target.c, 1.5);
  double t = -7.0;
  const int rc = pbk_restore_session_json(target.c, session.c_str(), lib.c_str(), &t);
  if (rc == PBK_REJECTED) {
    if (pbk_model::session_view(target.c, 1.5) != before)
      finding("a rejected restore changed its context", session, lib);
    if (t != -7.0) finding("a rejected restore wrote the resume time", session, lib);
    if (*pbk_last_error() == '\0') finding("a rejected restore wrote no message", session, lib);
    return 0;
  }
  if (rc != PBK_SESSION_EXACT && rc != PBK_SESSION_RECONCILED)
    finding("a restore answered " + std::to_string(rc), session, lib);
  if (!(std::isfinite(t) && t >= 0.0)) finding("a restore gave a bad resume time", session, lib);
  pbk_session_report report;
  if (pbk_last_session_report(target.c, &report) != PBK_OK || report.result != rc)
    finding("the report does not tell the restore's result", session, lib);

  // What a restore rebuilt is a context like any other: its own session
  // restores exactly against the library it now holds.
  const std::string own = pbk_model::take_text(pbk_export_session_json(target.c, t));
  if (pbk_restore_session_json(again.c, own.c_str(), lib.c_str(), nullptr) != PBK_SESSION_EXACT)
    finding("the session of a restored context did not restore exactly: " + own, session, lib);
  if (pbk_model::session_view(again.c, t) != pbk_model::session_view(target.c, t))
    finding("the session of a restored context restored another one: " + own, session, lib);
  return 0;
}
