/*
 * Drives a context with calls drawn from a byte string and checks that a second context, restored
 * from its exported session, can't be told apart from it. run creates the first context and feeds
 * bytes to step, which as a rule makes one call with the same arguments on both; results,
 * last-error texts and full views must then agree. split creates or replaces the twin, restoring
 * against the library that the first context last loaded, so step records that library after a
 * load that succeeds. Calls and the failure are kept for report, and a false return ends the run.
 */
#include "session_twin.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "../typed_json.h"

namespace pbk_model {

namespace {

// A null pointer prints as a marker of its own, apart from an empty text. The duration is printed
// with %a, which is exact, so values that differ in the last bit give different lines.
void put_view(std::string* out, const pbk_track_view& v) {
  auto text = [&](const char* s, size_t n) {
    *out += s == nullptr ? std::string("<none>") : c_literal(std::string(s, n));
    *out += ' ';
  };
  text(v.stream_url, v.stream_url_len);
  text(v.title, v.title_len);
  text(v.artist, v.artist_len);
  text(v.artwork_url, v.artwork_url_len);
  char d[40];
  std::snprintf(d, sizeof d, "%a\n", v.duration);
  *out += d;
}

// Texts of typed tracks: valid UTF-8 (emoji, a 2-byte and a 3-byte form,
// control characters) and now and then one that is not, and NULLs.
const char* const kTypedUrls[] = {"u/a", "u/b", "u/c", "u/a", "u/d", "", nullptr,
                                  "file:///music/01.m4a", "u/\xf0\x9f\x8e\xb5"};
// The last literal is split because b, a and d are hex digits: joined up, the escape \x80 would
// take them in too.
const char* const kTypedTexts[] = {"", "T", "\xc3\xa9t\xc3\xa9", "\xe6\xbc\xa2", nullptr,
                                   "\xf0\x9f\x8e\xb5 song", "q\"\\\t", "\x80" "bad"};
const char* const kTypedArt[] = {nullptr, "", "p1", "file:///art/02.jpg"};
const double kTypedDurations[] = {180.0, 0.0, -1.0, 215.5, 1e-300,
                                  std::numeric_limits<double>::quiet_NaN(), 4.9e-324};

}  // namespace

// Both exports take t, so two views can be compared only when made with the same t. Each loop
// stops at the first index the context rejects, so a missing or extra row changes the text.
std::string session_view(pbk_ctx* c, double t) {
  std::string v = take_text(pbk_state_json(c)) + "\n" + take_text(pbk_export_resume_json(c, t)) + "\n" +
                  take_text(pbk_export_session_json(c, t)) + "\nlibrary:\n";
  pbk_track_view row;
  for (int32_t i = 0; pbk_library_track_at(c, i, &row) == PBK_OK; i++) put_view(&v, row);
  v += "play order:\n";
  for (int32_t i = 0; pbk_track_at(c, i, &row) == PBK_OK; i++) put_view(&v, row);
  return v;
}

TypedTracks gen_typed_tracks(ByteSource& in) {
  TypedTracks t;
  // About one list in four has 17 to 36 tracks, the others 0 to 6: 17 + 19 is the largest sum.
  const size_t n = in.u8() % 4 == 0 ? 17 + in.u8() % 20 : in.u8() % 7;
  // The texts are kept first, so that no pointer into them moves.
  t.texts.reserve(4 * n);
  // picked keeps the original pointers, because texts holds an empty string for a null one so that
  // the positions stay regular: track 2's artist is at 4 * 2 + 2 = 10 in both.
  std::vector<const char*> picked;
  for (size_t i = 0; i < n; i++) {
    const char* url = in.pick(kTypedUrls);
    const char* title = in.pick(kTypedTexts);
    const char* artist = in.u8() % 3 == 0 ? in.pick(kTypedTexts) : "A";
    const char* art = in.pick(kTypedArt);
    for (const char* s : {url, title, artist, art}) {
      picked.push_back(s);
      t.texts.push_back(s != nullptr ? s : "");
    }
  }
  for (size_t i = 0; i < n; i++) {
    // These pointers lead into the strings of t.texts, so those must live as long as tracks.
    // Moving a TypedTracks is fine, since a moved vector hands over its elements in place; a copy
    // would still point into the strings of the original.
    auto text = [&](size_t k) { return picked[4 * i + k] ? t.texts[4 * i + k].c_str() : nullptr; };
    t.tracks.push_back(pbk_track_in{text(0), text(1), text(2), text(3), in.pick(kTypedDurations)});
  }
  t.json = pbk_test::tracks_array(t.tracks.data(), t.tracks.size());
  return t;
}

SessionTwin::SessionTwin() = default;

SessionTwin::~SessionTwin() {
  pbk_destroy(first_);
  pbk_destroy(twin_);
}

std::string SessionTwin::report() const {
  std::string o = "calls (on both contexts once the twin exists):\n";
  for (const std::string& t : trace_) o += "  " + t + "\n";
  return o + failure_ + "\n";
}

bool SessionTwin::fail(const std::string& why) {
  failure_ = why;
  return false;
}

bool SessionTwin::compare_views(const std::string& call) {
  if (twin_ == nullptr) return true;
  const std::string a = session_view(first_, view_time_), b = session_view(twin_, view_time_);
  if (a != b) return fail("after " + call + " the contexts differ:\n--- first\n" + a +
                          "--- restored\n" + b);
  return true;
}

// Records the results of one call made on both contexts (or on the first
// alone before the split), with each context's last-error message read
// right after its own call.
bool SessionTwin::both(const std::string& call, long long a, long long b) {
  // Traced before the comparison, so a call whose results or views differ is the last one in the
  // report.
  trace_.push_back(call + " -> " + std::to_string(a));
  if (twin_ != nullptr && a != b)
    return fail(call + ": first " + std::to_string(a) + ", restored " + std::to_string(b));
  return compare_views(call);
}

// Exports the first context's session and restores it into a fresh twin
// against the library the first one loaded last, in either form.
bool SessionTwin::split(ByteSource& in) {
  const double t = pick_time(in);
  const std::string session = take_text(pbk_export_session_json(first_, t));
  trace_.push_back("session = pbk_export_session_json(first, " + std::to_string(t) + ") -> " +
                   c_literal(session));
  if (session == "<null>") return fail("the export returned NULL");
  pbk_destroy(twin_);
  twin_ = pbk_create();
  if (twin_ == nullptr) return fail("pbk_create returned NULL");
  const bool typed = library_is_typed_ && (in.u8() & 1) != 0;
  // Starts at -1.0, which want can't be, so a restore that leaves it unwritten fails the
  // comparison below.
  double resumed = -1.0;
  const int rc = typed ? pbk_restore_session(twin_, session.c_str(), library_typed_.tracks.data(),
                                             library_typed_.tracks.size(), &resumed)
                       : pbk_restore_session_json(twin_, session.c_str(), library_json_.c_str(),
                                                  &resumed);
  trace_.push_back(std::string(typed ? "pbk_restore_session(twin, session, library)"
                                     : "pbk_restore_session_json(twin, session, ") +
                   c_literal(library_json_) + ") -> " + std::to_string(rc));
  // The library is the one the first context loaded last, so anything short of an exact restore is
  // a failure.
  if (rc != PBK_SESSION_EXACT) return fail("restore: " + std::to_string(rc) + " " + pbk_last_error());
  // Times of NaN, infinity or -3.0 are expected back as 0.0, 12.5 as itself. The bits are
  // compared, so -0.0 in place of 0.0 fails.
  const double want = std::isfinite(t) && t > 0 ? t : 0.0;
  if (std::memcmp(&resumed, &want, sizeof want) != 0)
    return fail("resume time " + std::to_string(resumed) + ", exported " + std::to_string(want));
  restores_++;
  view_time_ = want;
  return compare_views("the restore");
}

bool SessionTwin::run(const uint8_t* data, size_t size, size_t max_calls) {
  ByteSource in(data, size);
  first_ = pbk_create();
  if (first_ == nullptr) return fail("pbk_create returned NULL");
  library_json_ = "[]";
  for (size_t i = 0; i < max_calls && !in.empty(); i++)
    if (!step(in)) return false;
  return true;
}

bool SessionTwin::step(ByteSource& in) {
  pbk_ctx* const a = first_;
  pbk_ctx* const b = twin_;
  // Runs f on the first context and, once it exists, on the twin; their
  // results and last-error messages must agree.
  auto call = [&](const std::string& name, auto f) {
    const long long ra = f(a);
    // pbk_last_error takes no context, so the message has to be copied before the call on the twin
    // can change it. Without a twin rb equals ra and the comparison holds.
    const std::string ea = pbk_last_error();
    long long rb = ra;
    if (b != nullptr) {
      rb = f(b);
      const std::string eb = pbk_last_error();
      if (ea != eb) return fail(name + ": last error " + c_literal(ea) + " and " + c_literal(eb));
    }
    return both(name, ra, rb);
  };
  // The values are 0 to 30; 25 and 26 have no case and reach the default. A case with two labels
  // comes up twice as often as one with a single label.
  const uint8_t op = in.u8() % 31;
  switch (op) {
    case 0:
      // The first 0 always makes a twin. After that about one byte in four makes a new one, and
      // the others leave the step without a call.
      if (b == nullptr || in.u8() % 4 == 0) return split(in);
      return true;
    case 1: {
      const std::string t = gen_tracks_text(in);
      const int start = pick_int(in);
      const uint64_t seed = pick_seed(in);
      int rc = 0;
      if (!call("pbk_set_tracks_json(ctx, " + c_literal(t) + ", " + std::to_string(start) + ")",
                [&](pbk_ctx* c) { return rc = pbk_set_tracks_json(c, t.c_str(), start, seed); }))
        return false;
      // rc holds the result of the last context called, which equals the other's since call
      // compared them. A rejected load must not change the recorded library, or the next split
      // would restore against tracks the first context doesn't hold.
      if (rc == PBK_OK) {
        library_json_ = t;
        library_is_typed_ = false;
      }
      return true;
    }
    case 2: {
      TypedTracks t = gen_typed_tracks(in);
      const int start = pick_int(in);
      const uint64_t seed = pick_seed(in);
      int rc = 0;
      if (!call("pbk_set_tracks(ctx, " + c_literal(t.json) + ")", [&](pbk_ctx* c) {
            return rc = pbk_set_tracks(c, t.tracks.data(), t.tracks.size(), start, seed);
          }))
        return false;
      if (rc == PBK_OK) {
        // t gives its content away here, so the JSON is read from library_typed_ afterwards.
        library_typed_ = std::move(t);
        library_json_ = library_typed_.json;
        library_is_typed_ = true;
      }
      return true;
    }
    case 3: return call("pbk_next(ctx)", [](pbk_ctx* c) { return pbk_next(c); });
    case 4: return call("pbk_on_track_ended(ctx)", [](pbk_ctx* c) { return pbk_on_track_ended(c); });
    case 5: {
      const double t = pick_position(in);
      return call("pbk_previous(ctx, " + std::to_string(t) + ")",
                  [&](pbk_ctx* c) { return pbk_previous(c, t); });
    }
    case 6: {
      const int i = pick_offset(in);
      return call("pbk_jump(ctx, " + std::to_string(i) + ")",
                  [&](pbk_ctx* c) { return pbk_jump(c, i); });
    }
    case 7: {
      const int m = in.u8() % 4;
      return call("pbk_set_repeat(ctx, " + std::to_string(m) + ")",
                  [&](pbk_ctx* c) { return pbk_set_repeat(c, m); });
    }
    case 8: return call("pbk_cycle_repeat(ctx)", [](pbk_ctx* c) { return pbk_cycle_repeat(c); });
    case 9:
    case 10: {
      const int en = in.u8() % 2;
      const uint64_t seed = pick_seed(in);
      return call("pbk_set_shuffle(ctx, " + std::to_string(en) + ")",
                  [&](pbk_ctx* c) { return pbk_set_shuffle(c, en, seed); });
    }
    case 11:
    case 12: {
      const std::string t = gen_track_text(in);
      const bool next = op == 11;
      return call(std::string(next ? "pbk_play_next_json" : "pbk_add_to_queue_json") + "(ctx, " +
                      c_literal(t) + ")",
                  [&](pbk_ctx* c) {
                    return next ? pbk_play_next_json(c, t.c_str()) : pbk_add_to_queue_json(c, t.c_str());
                  });
    }
    case 13: {
      TypedTracks t = gen_typed_tracks(in);
      if (t.tracks.empty()) return true;
      const bool next = in.u8() & 1;
      return call(std::string(next ? "pbk_play_next_track" : "pbk_add_to_queue_track") + "(ctx, " +
                      c_literal(pbk_test::track_object(t.tracks[0])) + ")",
                  [&](pbk_ctx* c) {
                    return next ? pbk_play_next_track(c, &t.tracks[0])
                                : pbk_add_to_queue_track(c, &t.tracks[0]);
                  });
    }
    case 14:
    case 15: {
      const int off = pick_offset(in);
      return call("pbk_remove_up_next(ctx, " + std::to_string(off) + ")",
                  [&](pbk_ctx* c) { return pbk_remove_up_next(c, off); });
    }
    case 16: {
      // Drawn into variables first: the lambda runs once per context, and drawing inside it would
      // give the two different arguments. Separate declarators also fix the order of the draws,
      // which function arguments would not.
      const int from = pick_offset(in), to = pick_offset(in);
      return call("pbk_move_up_next(ctx, " + std::to_string(from) + ", " + std::to_string(to) + ")",
                  [&](pbk_ctx* c) { return pbk_move_up_next(c, from, to); });
    }
    case 17: return call("pbk_clear_up_next(ctx)", [](pbk_ctx* c) { return pbk_clear_up_next(c); });
    case 18: {
      const float r = pick_rate(in);
      return call("pbk_set_rate(ctx, " + std::to_string(r) + ")", [&](pbk_ctx* c) {
        const float got = pbk_set_rate(c, r);
        // The rate's bits are the result, so 1.25 and 1.5 stay apart where a conversion to long
        // long would make both 1. bits starts at 0 because the copy fills only the size of a
        // float.
        long long bits = 0;
        std::memcpy(&bits, &got, sizeof got);
        return bits;
      });
    }
    case 19: {
      const int mode = in.u8() % 4;
      const int64_t dur = pick_duration(in), now = pick_now(in);
      return call("pbk_set_sleep_timer(ctx, " + std::to_string(mode) + ", " + std::to_string(dur) +
                      ", " + std::to_string(now) + ")",
                  [&](pbk_ctx* c) { return pbk_set_sleep_timer(c, mode, dur, now); });
    }
    case 20: {
      const int64_t now = pick_now(in);
      return call("pbk_check_sleep_timer(ctx, " + std::to_string(now) + ")",
                  [&](pbk_ctx* c) { return pbk_check_sleep_timer(c, now); });
    }
    case 21: {
      // A resume record of the first context, restored into both.
      const std::string rec = take_text(pbk_export_resume_json(a, pick_time(in)));
      // About three bytes in four reuse the recorded library. The record above is taken once,
      // before either restore, since the call on the first context may change what it exports.
      const bool same = in.u8() % 4 != 0;
      const std::string tracks = same ? library_json_ : gen_tracks_text(in);
      int rc = 0;
      if (!call("pbk_restore_resume_json(ctx, " + c_literal(rec) + ", " + c_literal(tracks) + ")",
                [&](pbk_ctx* c) {
                  double t;
                  return rc = pbk_restore_resume_json(c, rec.c_str(), tracks.c_str(), &t);
                }))
        return false;
      if (rc == PBK_OK) {
        library_json_ = tracks;
        library_is_typed_ = false;
      }
      return true;
    }
    case 22:
    case 23: {
      // The first context's session, as exported or damaged, restored into
      // both against the library or another one: the two must agree.
      std::string s = take_text(pbk_export_session_json(a, pick_time(in)));
      // The low two bits choose the damage: 1 cuts the text short, 2 replaces a byte, 0 and 3
      // leave it. The bit of value 4 asks for another library, so how = 5 gives a shortened
      // session with other tracks. For 200 characters a drawn byte of 255 gives 255 % 200 = 55.
      const uint8_t how = in.u8();
      if ((how & 3) == 1 && !s.empty()) s.resize(in.u8() % s.size());
      if ((how & 3) == 2 && !s.empty()) s[in.u8() % s.size()] = static_cast<char>(in.u8());
      const bool same = (how & 4) == 0;
      const std::string tracks = same ? library_json_ : gen_tracks_text(in);
      // The result and the resume time's bits, which a rejection leaves as
      // they were.
      std::vector<double> times;
      int rc = PBK_REJECTED;
      const std::string name =
          "pbk_restore_session_json(ctx, " + c_literal(s) + ", " + c_literal(tracks) + ")";
      if (!call(name, [&](pbk_ctx* c) {
            // -7.0 marks an unwritten time. times gets one entry per context, so the comparison
            // after the call needs two, and works on bits so that equal NaNs would pass.
            double t = -7.0;
            rc = pbk_restore_session_json(c, s.c_str(), tracks.c_str(), &t);
            times.push_back(rc == PBK_REJECTED && t == -7.0 ? 0.0 : t);
            return rc;
          }))
        return false;
      if (times.size() == 2 && std::memcmp(&times[0], &times[1], sizeof(double)) != 0)
        return fail(name + ": resume times differ");
      // An answer other than a rejection counts as a load here, not just an exact one, so the
      // tracks become the recorded library, now in text form.
      if (rc != PBK_REJECTED) {
        library_json_ = tracks;
        library_is_typed_ = false;
      }
      return true;
    }
    case 24: {
      const std::string t = take_text(pbk_export_session_json(a, 5.0));
      if (b != nullptr && t != take_text(pbk_export_session_json(b, 5.0)))
        return fail("the session texts differ");
      return true;
    }
    case 27: {
      TypedTracks t = gen_typed_tracks(in);
      const int32_t at = pick_row(in, static_cast<size_t>(pbk_queue_count(a)));
      return call("pbk_insert_tracks(ctx, " + std::to_string(at) + ", " + c_literal(t.json) + ")",
                  [&](pbk_ctx* c) { return pbk_insert_tracks(c, at, t.tracks.data(), t.tracks.size()); });
    }
    case 28: {
      const std::string t = gen_tracks_text(in);
      const int32_t at = pick_row(in, static_cast<size_t>(pbk_queue_count(a)));
      return call("pbk_insert_tracks_json(ctx, " + std::to_string(at) + ", " + c_literal(t) + ")",
                  [&](pbk_ctx* c) { return pbk_insert_tracks_json(c, at, t.c_str()); });
    }
    case 29: {
      const size_t size = static_cast<size_t>(pbk_queue_count(a));
      const int32_t from = pick_row(in, size), count = pick_run(in, size, from);
      return call("pbk_remove_range(ctx, " + std::to_string(from) + ", " + std::to_string(count) + ")",
                  [&](pbk_ctx* c) { return pbk_remove_range(c, from, count); });
    }
    case 30: {
      const size_t size = static_cast<size_t>(pbk_queue_count(a));
      const int32_t from = pick_row(in, size), count = pick_run(in, size, from);
      // to is a position in the list without the block: with 10 rows and a count of 3, pick_row is
      // given 7. A count that is not positive or covers the whole queue gives it 0, which also
      // avoids a wrap in the unsigned subtraction.
      const int32_t to = pick_row(in, count > 0 && static_cast<size_t>(count) < size ? size - static_cast<size_t>(count) : 0);
      return call("pbk_move_range(ctx, " + std::to_string(from) + ", " + std::to_string(count) +
                      ", " + std::to_string(to) + ")",
                  [&](pbk_ctx* c) { return pbk_move_range(c, from, count, to); });
    }
    default: {
      const int en = in.u8() % 2;
      return call("pbk_set_shuffle(ctx, " + std::to_string(en) + ", 7)",
                  [&](pbk_ctx* c) { return pbk_set_shuffle(c, en, 7); });
    }
  }
}

}  // namespace pbk_model
