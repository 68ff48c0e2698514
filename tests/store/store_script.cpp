/*
 * Turns op values into calls of the pbk API, prints them as C, and works out the state a script
 * must leave behind. A context op runs through call on both sides: store_side::apply hands it on
 * for the context with a store, and twin::apply wraps it to follow the position and the library
 * last loaded. Store ops act on the store in store_side::apply, while the twin takes no more than
 * a position from them. make_plan drives a twin and records the state before the first op and
 * after each one. An open op must come before a store_side's other store ops, since it sets their
 * handle.
 */
#include "store_script.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "harness.h"
#include "session_twin.h"
#include "typed_json.h"

namespace store_test {

using pbk_model::c_literal;
using pbk_model::take_text;

namespace {

// Mixes full tracks with a null title, a null URL, an empty artwork string, a zero and a negative
// duration, so that typed loading meets input a JSON library may not carry.
const pbk_track_in k_typed[] = {
    {"file:///t/1.m4a", "Typed \xc3\xa9", "TA", "file:///art/t1.jpg", 12.5},
    {"file:///m/02.m4a", nullptr, "TA", nullptr, 0},
    {nullptr, "skipped", nullptr, nullptr, 1},
    {"file:///t/3.m4a", "T3", nullptr, "", -1},
    {"file:///t/4.m4a", "T4", "TB", nullptr, 300},
};
// describe prints this count as a literal 5, so a track added to or taken from k_typed needs that
// text changed too.
constexpr size_t k_typed_count = sizeof k_typed / sizeof k_typed[0];

// The same tracks as JSON, which the twin keeps as its library after a load_typed. It is built
// once, so the reference stays valid for later callers.
const std::string& typed_library_json() {
  static const std::string text = pbk_test::tracks_array(k_typed, k_typed_count);
  return text;
}

// A session of another context, for pbk_restore_session_json. (A child
// process of the kill test makes it too: no test macros here.)
const std::string& side_session() {
  // The lambda runs on the first call and its text is kept, so repeated restores use one identical
  // session. The text is copied into a std::string before the context that made it is destroyed.
  static const std::string text = [] {
    pbk_ctx* c = pbk_create();
    pbk_set_shuffle(c, 1, 3);
    pbk_set_tracks_json(c, k_library_small, 1, 3);
    pbk_add_to_queue_json(c, track_text(90, true).c_str());
    pbk_set_repeat(c, PBK_REPEAT_ONE);
    std::string session = take_text(pbk_export_session_json(c, 42.0));
    pbk_destroy(c);
    return session;
  }();
  return text;
}

const char* const k_resume_record =
    R"({"lastTrackURL":"file:///m/05.m4a","lastTrackTime":93.25,"repeatMode":1,)"
    R"("isShuffled":false,"playbackRate":1.5})";

double kept_position(double t) { return std::isfinite(t) && t > 0 ? t : 0.0; }

std::string number(double d) {
  char b[40];
  // Seventeen significant digits tell any two different doubles apart, so comparing the texts
  // compares the values exactly; 0.1 prints as 0.10000000000000001. The longest result, with sign,
  // point and exponent, fits well within 40 bytes.
  std::snprintf(b, sizeof b, "%.17g", d);
  return b;
}

}  // namespace

bool is_store_call(op_kind k) {
  return k == op_kind::open || k == op_kind::close || k == op_kind::note ||
         k == op_kind::checkpoint || k == op_kind::sync;
}

std::string describe(const op& o) {
  // Formats the numeric fields before the switch, whether or not the kind uses them, so each case
  // just joins strings.
  const std::string a = std::to_string(o.a), b = std::to_string(o.b), t = number(o.t),
                    seed = std::to_string(o.seed) + "u";
  switch (o.kind) {
    case op_kind::open: return "store = pbk_store_open_json(ctx, path, " + c_literal(o.text) + ", &options, &report, &t)";
    case op_kind::close: return "pbk_store_close(store)";
    case op_kind::note: return "pbk_store_note_position(store, " + t + ")";
    case op_kind::checkpoint: return "pbk_store_checkpoint(store, " + t + ")";
    case op_kind::sync: return "pbk_store_sync(store)";
    case op_kind::load: return "pbk_set_tracks_json(ctx, " + c_literal(o.text) + ", " + a + ", " + seed + ")";
    case op_kind::load_typed: return "pbk_set_tracks(ctx, typed_tracks, 5, " + a + ", " + seed + ")";
    case op_kind::play_next: return "pbk_play_next_json(ctx, " + c_literal(o.text) + ")";
    case op_kind::add: return "pbk_add_to_queue_json(ctx, " + c_literal(o.text) + ")";
    case op_kind::remove: return "pbk_remove_up_next(ctx, " + a + ")";
    case op_kind::move: return "pbk_move_up_next(ctx, " + a + ", " + b + ")";
    case op_kind::clear: return "pbk_clear_up_next(ctx)";
    case op_kind::jump: return "pbk_jump(ctx, " + a + ")";
    case op_kind::next: return "pbk_next(ctx)";
    case op_kind::track_ended: return "pbk_on_track_ended(ctx)";
    case op_kind::previous: return "pbk_previous(ctx, " + t + ")";
    case op_kind::repeat: return "pbk_set_repeat(ctx, " + a + ")";
    case op_kind::cycle_repeat: return "pbk_cycle_repeat(ctx)";
    case op_kind::shuffle: return "pbk_set_shuffle(ctx, " + a + ", " + seed + ")";
    case op_kind::rate: return "pbk_set_rate(ctx, " + t + "f)";
    // The seed field carries a time here, printed without the u suffix because call passes it as a
    // signed int64_t.
    case op_kind::sleep: return "pbk_set_sleep_timer(ctx, " + a + ", " + b + ", " + std::to_string(o.seed) + ")";
    case op_kind::check_sleep: return "pbk_check_sleep_timer(ctx, " + std::to_string(o.seed) + ")";
    case op_kind::restore_session:
      return "pbk_restore_session_json(ctx, " + c_literal(o.text) + ", " + c_literal(o.library) + ", &t)";
    case op_kind::restore_resume:
      return "pbk_restore_resume_json(ctx, " + c_literal(o.text) + ", " + c_literal(o.library) + ", &t)";
  }
  return "?";
}

// Prints ops [from, to) with their index in the whole list, so from 2 to 4 gives [2] and [3]. A to
// beyond the end is cut to the list's size, and an empty range gives an empty text.
std::string describe(const std::vector<op>& ops, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < ops.size(); i++)
    out += "  [" + std::to_string(i) + "] " + describe(ops[i]) + ";\n";
  return out;
}

std::string library_of(int n, const char* tag) {
  std::string s = "[";
  for (int i = 0; i < n; i++)
    s += std::string(i > 0 ? "," : "") + R"({"streamURL":"file:///)" + tag + "/" +
         std::to_string(i) + R"(.m4a","title":"Track )" + std::to_string(i) +
         R"(","artist":"Artist","duration":200})";
  return s + "]";
}

std::string track_text(int n, bool artwork) {
  // A negative n names a track of k_library, whose URL the library holds.
  const std::string url = n < 0 ? "file:///m/0" + std::to_string(-n) + ".m4a"
                                : "file:///x/" + std::to_string(n) + ".m4a";
  std::string t = R"({"streamURL":")" + url + R"(","title":"X)" + std::to_string(n) +
                  R"(","artist":"AX")";
  if (artwork) t += R"(,"artworkURL":"file:///art/x)" + std::to_string(n) + R"(.jpg")";
  return t + R"(,"duration":)" + std::to_string(n < 0 ? 7 : n) + ".5}";
}

// ---- state texts ----

std::string state_text(pbk_ctx* c, double resume_time) {
  return pbk_model::session_view(c, 0) + "resume at " + number(resume_time) + "\n";
}

// Exports c and restores the text into a context of its own, so the result shows what survives a
// session rather than what c holds now. A refused restore comes back as text with the reason and
// the session, which then shows up in the failed comparison.
std::string restored_text(pbk_ctx* c, double t, const std::string& library) {
  const std::string session = take_text(pbk_export_session_json(c, t));
  pbk_test::ctx_ptr r = pbk_test::make_ctx();
  // A value that marks a resume time the restore did not write.
  double resumed = -1;
  if (pbk_restore_session_json(r.get(), session.c_str(), library.c_str(), &resumed) < 0)
    return std::string("the restore refused the session: ") + pbk_last_error() + "\n" + session;
  return state_text(r.get(), resumed);
}

std::string fresh_text() {
  pbk_test::ctx_ptr c = pbk_test::make_ctx();
  return state_text(c.get(), 0);
}

// ---- calls ----

current_mark current_of(pbk_ctx* c) {
  // When there is no current track the mark is the empty one, id 0 and a null URL, so two such
  // marks compare as the same entry.
  pbk_track_view v;
  if (pbk_track_at(c, pbk_current_index(c), &v) != PBK_OK) return current_mark{};
  return current_mark{v.entry_id, v.stream_url};
}

outcome call(pbk_ctx* c, const op& o) {
  // Without it the outcome could carry a message left by an earlier failure, and two sides running
  // the same op at different times would disagree.
  pbk_jump(nullptr, 0);  // the sentinel message: "jump index out of range"
  long long rc = 0;
  std::string extra;
  switch (o.kind) {
    // These answer 0 with the sentinel message here, while store_side::apply gives close, note,
    // checkpoint and sync an empty message. Whole outcomes of the two sides are therefore
    // comparable for context calls, not for those four.
    case op_kind::open:
    case op_kind::close:
    case op_kind::note:
    case op_kind::checkpoint:
    case op_kind::sync: break;
    case op_kind::load: rc = pbk_set_tracks_json(c, o.text.c_str(), o.a, o.seed); break;
    case op_kind::load_typed: rc = pbk_set_tracks(c, k_typed, k_typed_count, o.a, o.seed); break;
    case op_kind::play_next: rc = pbk_play_next_json(c, o.text.c_str()); break;
    case op_kind::add: rc = pbk_add_to_queue_json(c, o.text.c_str()); break;
    case op_kind::remove: rc = pbk_remove_up_next(c, o.a); break;
    case op_kind::move: rc = pbk_move_up_next(c, o.a, o.b); break;
    case op_kind::clear: rc = pbk_clear_up_next(c); break;
    case op_kind::jump: rc = pbk_jump(c, o.a); break;
    case op_kind::next: rc = pbk_next(c); break;
    case op_kind::track_ended: rc = pbk_on_track_ended(c); break;
    case op_kind::previous: rc = pbk_previous(c, o.t); break;
    case op_kind::repeat: rc = pbk_set_repeat(c, o.a); break;
    case op_kind::cycle_repeat: rc = pbk_cycle_repeat(c); break;
    case op_kind::shuffle: rc = pbk_set_shuffle(c, o.a, o.seed); break;
    case op_kind::rate: {
      // The result is kept as its bit pattern, so equality is exact and a fraction is not lost in
      // the integer rc: 1.25f becomes 0x3fa00000.
      const float r = pbk_set_rate(c, static_cast<float>(o.t));
      uint32_t bits;
      std::memcpy(&bits, &r, sizeof bits);
      rc = bits;
      break;
    }
    case op_kind::sleep:
      rc = pbk_set_sleep_timer(c, o.a, o.b, static_cast<int64_t>(o.seed));
      break;
    case op_kind::check_sleep: rc = pbk_check_sleep_timer(c, static_cast<int64_t>(o.seed)); break;
    case op_kind::restore_session: {
      // The resume time goes into the message, so comparing outcomes covers it too; -1 stays
      // visible if the restore writes nothing.
      double t = -1;
      rc = pbk_restore_session_json(c, o.text.c_str(), o.library.c_str(), &t);
      extra = " t=" + number(t);
      break;
    }
    case op_kind::restore_resume: {
      double t = -1;
      rc = pbk_restore_resume_json(c, o.text.c_str(), o.library.c_str(), &t);
      extra = " t=" + number(t);
      break;
    }
  }
  return outcome{rc, pbk_last_error() + extra};
}

// ---- the twin ----

twin::twin() : ctx_(pbk_test::make_ctx()) {}

// The restore writes the resume time straight into pos_, so the twin goes on from where the
// session stopped. A refusal is recorded as a test failure but does not stop the constructor.
twin::twin(const std::string& session, const std::string& library)
    : ctx_(pbk_test::make_ctx()), library_(library) {
  if (pbk_restore_session_json(ctx_.get(), session.c_str(), library.c_str(), &pos_) < 0)
    ADD_FAILURE() << "the twin's restore refused: " << pbk_last_error();
}

std::string twin::session() const { return take_text(pbk_export_session_json(ctx(), pos_)); }

// The revision and the current entry have to be read before the call, as the position rules below
// compare them with what the call leaves.
outcome twin::apply(const op& o) {
  pbk_ctx* c = ctx();
  const uint64_t rev = pbk_revision(c);
  const current_mark before = current_of(c);
  const outcome out = call(c, o);
  if (o.kind == op_kind::note || o.kind == op_kind::checkpoint) {
    pos_ = kept_position(o.t);
  } else if (pbk_revision(c) != rev) {
    // One slot is enough, as only the first change is looked at: a reset means the play order was
    // replaced, and then the entry ids of before and after cannot be matched, so the URL decides.
    pbk_change ch;
    const bool replaced = pbk_changes_since(c, rev, &ch, 1) >= 1 && ch.op == PBK_CHANGE_RESET;
    const current_mark after = current_of(c);
    // The URLs are compared as pointers, not as text, so equal text in another track's string
    // counts as another track. A change that leaves the current entry in place, such as a new
    // repeat mode, keeps the position.
    if (replaced ? after.url != before.url : after.id != before.id) pos_ = 0;
  } else if ((o.kind == op_kind::previous || o.kind == op_kind::track_ended) &&
             out.rc == PBK_OUTCOME_REPLAY) {
    // A replay that leaves the revision alone keeps the same entry, so the outcome is the one sign
    // that the position must go back to 0.
    pos_ = 0;  // the track starts again
  }
  // A rejected call must leave library_ as it was, or expected() would restore against a library
  // the context did not take.
  const bool loaded = out.rc != PBK_REJECTED;
  if (loaded && o.kind == op_kind::load) library_ = o.text;
  if (loaded && o.kind == op_kind::load_typed) library_ = typed_library_json();
  if (loaded && (o.kind == op_kind::restore_session || o.kind == op_kind::restore_resume))
    library_ = o.library;
  return out;
}

// ---- the store's side ----

outcome store_side::apply(const op& o) {
  long long rc = 0;
  switch (o.kind) {
    case op_kind::open:
      // The open does not pass through call, so it writes the sentinel message itself.
      pbk_jump(nullptr, 0);
      resume_time = -1;
      // This overwrites the handle, so a store opened earlier on this side has to be closed first.
      store = pbk_store_open_json(ctx.get(), path.c_str(), o.text.c_str(), &options, &report,
                                  &resume_time);
      return outcome{store != nullptr ? 0 : -1, pbk_last_error()};
    case op_kind::close:
      rc = pbk_store_close(store);
      // The destructor calls pbk_store_close again, and must not hand it a handle already closed.
      store = nullptr;
      return outcome{rc, ""};
    case op_kind::note: return outcome{pbk_store_note_position(store, o.t), ""};
    case op_kind::checkpoint: return outcome{pbk_store_checkpoint(store, o.t), ""};
    case op_kind::sync: return outcome{pbk_store_sync(store), ""};
    default: return call(ctx.get(), o);
  }
}

pbk_store_figures store_side::figures() const {
  pbk_store_figures f{};
  // A value no healthy store reports, so a test that expects 0 failures also fails when the
  // figures cannot be read.
  if (pbk_store_stats(store, &f) != PBK_OK) f.failed = -1;
  return f;
}

// ---- scripts ----

plan make_plan(const std::vector<op>& ops, twin& t, const std::string& library) {
  plan p;
  p.ops = ops;
  // Adds one entry to each of the three lists, which keeps their indexes in step. The expected
  // state uses the library given to make_plan, the one the store reopens with, even if the script
  // loaded another.
  auto note = [&] {
    p.views.push_back(pbk_model::session_view(t.ctx(), 0));
    p.positions.push_back(t.position());
    p.expected.push_back(t.expected(library));
  };
  // The state before any op is index 0, so 3 ops give 3 outcomes and 4 states, and ops[j] lies
  // between states j and j + 1.
  note();
  for (const op& o : ops) {
    p.outcomes.push_back(t.apply(o));
    note();
  }
  return p;
}

std::vector<op> first_session() {
  using k = op_kind;
  // The indexes of remove, move and jump refer to the queue as the lines above them left it, so
  // adding or dropping a line changes what later ones act on.
  return {
      {k::open, 0, 0, 0, 0, k_library, ""},
      {k::load, 2, 0, 0, 5, k_library, ""},
      {k::play_next, 0, 0, 0, 0, track_text(1, false), ""},
      {k::add, 0, 0, 0, 0, track_text(2, true), ""},
      {k::add, 0, 0, 0, 0, track_text(-4, false), ""},
      {k::note, 0, 0, 12.5, 0, "", ""},
      {k::remove, 1, 0, 0, 0, "", ""},
      {k::move, 0, 2, 0, 0, "", ""},
      {k::jump, 3, 0, 0, 0, "", ""},
      {k::next, 0, 0, 0, 0, "", ""},
      {k::note, 0, 0, 30.25, 0, "", ""},
      {k::previous, 0, 0, 1.0, 0, "", ""},
      {k::repeat, PBK_REPEAT_ALL, 0, 0, 0, "", ""},
      {k::shuffle, 1, 0, 0, 9, "", ""},
      {k::play_next, 0, 0, 0, 0, track_text(3, true), ""},
      {k::note, 0, 0, 7.0, 0, "", ""},
      {k::shuffle, 0, 0, 0, 0, "", ""},
      {k::rate, 0, 0, 1.25, 0, "", ""},
      {k::sleep, PBK_SLEEP_TIMED, 600, 0, 1000, "", ""},
      {k::checkpoint, 0, 0, 7.5, 0, "", ""},
      {k::clear, 0, 0, 0, 0, "", ""},
      {k::add, 0, 0, 0, 0, track_text(5, false), ""},
      {k::next, 0, 0, 0, 0, "", ""},
      {k::previous, 0, 0, 10.0, 0, "", ""},
      {k::cycle_repeat, 0, 0, 0, 0, "", ""},
      {k::check_sleep, 0, 0, 0, 1700, "", ""},
      {k::sleep, PBK_SLEEP_END_OF_TRACK, 0, 0, 1700, "", ""},
      {k::track_ended, 0, 0, 0, 0, "", ""},
      {k::jump, 0, 0, 0, 0, "", ""},
      {k::note, 0, 0, 4.25, 0, "", ""},
      {k::close, 0, 0, 0, 0, "", ""},
  };
}

std::vector<op> second_session() {
  using k = op_kind;
  return {
      {k::open, 0, 0, 0, 0, k_library, ""},
      {k::next, 0, 0, 0, 0, "", ""},
      {k::add, 0, 0, 0, 0, track_text(6, true), ""},
      {k::note, 0, 0, 3.0, 0, "", ""},
      {k::shuffle, 1, 0, 0, 4, "", ""},
      {k::move, 1, 0, 0, 0, "", ""},
      {k::rate, 0, 0, 0.75, 0, "", ""},
      {k::remove, 0, 0, 0, 0, "", ""},
      {k::checkpoint, 0, 0, 1.5, 0, "", ""},
      {k::jump, 0, 0, 0, 0, "", ""},
      {k::note, 0, 0, 9.0, 0, "", ""},
      {k::close, 0, 0, 0, 0, "", ""},
  };
}

std::vector<op> fixture_session() {
  std::vector<op> ops;
  // Filters first_session rather than listing the calls again, so a change to that script changes
  // this one too.
  for (const op& o : first_session())
    if (o.kind != op_kind::checkpoint) ops.push_back(o);
  return ops;
}

// Repeated case labels are weights out of 26: next has two of its own and a share of case 8.
// Adding, removing or reordering a pick changes the ops that follow from the same seed.
op random_op(std::mt19937_64& rng) {
  using k = op_kind;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const char* const libraries[] = {k_library, k_library_changed, k_library_small};
  // op has no default constructor, so it starts as a next that the switch replaces.
  op o{k::next};
  switch (pick(26)) {
    // The start index runs from -1 to 10, to try a negative one as well.
    case 0: o = {k::load, pick(12) - 1, 0, 0, rng() % 8, libraries[pick(3)], ""}; break;
    case 1: o = {k::load_typed, pick(6), 0, 0, rng() % 8, "", ""}; break;
    case 2:
    case 3: o = {k::play_next, 0, 0, 0, 0, track_text(pick(3) == 0 ? -(1 + pick(8)) : pick(100), pick(2) == 0), ""}; break;
    case 4:
    case 5: o = {k::add, 0, 0, 0, 0, track_text(pick(3) == 0 ? -(1 + pick(8)) : pick(100), pick(2) == 0), ""}; break;
    case 6: o = {k::remove, pick(6) - 1}; break;
    case 7: o = {k::move, pick(6) - 1, pick(6)}; break;
    case 8: o = {pick(3) == 0 ? k::clear : k::next}; break;
    case 9: o = {k::jump, pick(14) - 1}; break;
    case 10:
    case 11: o = {k::next}; break;
    case 12: o = {k::track_ended}; break;
    case 13: o = {k::previous, 0, 0, pick(2) == 0 ? 1.0 : 8.5}; break;
    case 14: o = {k::repeat, pick(4) - (pick(5) == 0 ? 1 : 0)}; break;
    // Gives -1 to 3, so values at both ends of the mode range are tried.
    case 15: o = {k::cycle_repeat}; break;
    case 16: o = {k::shuffle, pick(2), 0, 0, rng() % 16}; break;
    case 17: o = {k::rate, 0, 0, 0.25 + 0.25 * pick(10)}; break;
    case 18: o = {k::sleep, pick(3), pick(4) * 300 - 1, 0, 1000000 + static_cast<uint64_t>(pick(100))}; break;
    // Durations are -1, 299, 599 or 899 and the time is at most 1000099. The check below goes up
    // to 1001399, beyond the largest sum, 1000099 + 899 = 1000998, so it can land on either side.
    case 19: o = {k::check_sleep, 0, 0, 0, 1000000 + static_cast<uint64_t>(pick(1400))}; break;
    case 20:
      o = {k::restore_session, 0, 0, 0, 0, side_session(), pick(2) == 0 ? k_library_small : k_library};
      break;
    // pick(2) leaves out the third library, k_library_small.
    case 21: o = {k::restore_resume, 0, 0, 0, 0, k_resume_record, libraries[pick(2)]}; break;
    case 22:
    case 23: o = {k::note, 0, 0, 0.5 * pick(400)}; break;
    // A checkpoint comes up about once in 104 ops, one case in 26 times one in four.
    case 24: o = {pick(4) == 0 ? k::checkpoint : k::note, 0, 0, 0.25 * pick(400)}; break;
    default: o = {k::sync}; break;
  }
  return o;
}

}  // namespace store_test
