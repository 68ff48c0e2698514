// The calls a store test makes, as data: each call of pbk.h that changes a
// context, and the store's own (open, note a position, checkpoint, sync,
// close), so that one list of them can run on a context with a store
// attached and on a twin context without one, be replayed by a parent from
// a child's reports, and be printed when a check fails.
//
// What a store must give back is judged by state texts: everything a caller
// can read of a context but its entry ids and revision (session_view), and
// the resume time. The state a store holds after some calls is the state
// that pbk_restore_session_json rebuilds from the twin's session at that
// point, with the library the store is opened with.
#ifndef PBK_STORE_SCRIPT_H
#define PBK_STORE_SCRIPT_H

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pbk_store.h"
#include "store_libraries.h"
#include "support.h"

namespace store_test {

enum class op_kind : uint8_t {
  // the store's calls
  open,  // text: the library
  close,
  note,        // t
  checkpoint,  // t
  sync,
  // the context's calls
  load,        // text: the library, a: start index, seed
  load_typed,  // the same, through pbk_set_tracks
  play_next,   // text: a track object
  add,         // text: a track object
  remove,      // a
  move,        // a, b
  clear,
  jump,  // a
  next,
  track_ended,
  previous,  // t
  repeat,    // a
  cycle_repeat,
  shuffle,          // a: on, seed
  rate,             // t
  sleep,            // a: mode, b: duration, seed: now
  check_sleep,      // seed: now
  restore_session,  // text: the session, library
  restore_resume,   // text: the record, library
};

struct op {
  op_kind kind;
  int a;
  int b;
  double t;
  uint64_t seed;
  std::string text;
  std::string library;
  op(op_kind k, int a_ = 0, int b_ = 0, double t_ = 0, uint64_t seed_ = 0, std::string text_ = {},
     std::string library_ = {})
      : kind(k), a(a_), b(b_), t(t_), seed(seed_), text(std::move(text_)), library(std::move(library_)) {}
};

bool is_store_call(op_kind k);
// The call as C, for a failure's message.
std::string describe(const op& o);
std::string describe(const std::vector<op>& ops, size_t from, size_t to);

// What a call answered: its result and the thread's last-error message,
// which a sentinel written before the call keeps unless the call writes one.
struct outcome {
  long long rc = 0;
  std::string message;
  bool operator==(const outcome& o) const { return rc == o.rc && message == o.message; }
};

// ---- tracks ----

// A track object for play next / add to queue, distinct per n.
std::string track_text(int n, bool artwork);
// A library of n tracks under file:///tag/, titled and with an artist and
// a duration, so that libraries of two tags differ.
std::string library_of(int n, const char* tag);

// ---- state texts ----

// What a caller can read of c but its entry ids and revision, and t.
std::string state_text(pbk_ctx* c, double resume_time);
// The state the store must rebuild from a context's state c with position
// t, opened with library: c's session restored against it.
std::string restored_text(pbk_ctx* c, double t, const std::string& library);
// The state of a fresh context: what a store that holds nothing opens to.
std::string fresh_text();

// ---- the twin ----

// The current entry as a position in it is kept: the store keeps the
// position noted while the current entry stays, and across a call that
// replaces the play order while the current track is the same track.
struct current_mark {
  uint64_t id = 0;
  const char* url = nullptr;  // the view's pointer into the context's track
};
current_mark current_of(pbk_ctx* c);

// A context without a store, driven by the calls a store's context gets,
// keeping the position the store must recover and the library last loaded.
class twin {
 public:
  twin();
  // Starts from the state a store opened to: restore(session, library).
  twin(const std::string& session, const std::string& library);
  outcome apply(const op& o);
  pbk_ctx* ctx() const { return ctx_.get(); }
  double position() const { return pos_; }
  const std::string& library() const { return library_; }
  // restored_text of this state with a library (default: the last loaded).
  std::string expected() const { return restored_text(ctx(), pos_, library_); }
  std::string expected(const std::string& library) const {
    return restored_text(ctx(), pos_, library);
  }
  std::string session() const;

 private:
  pbk_test::ctx_ptr ctx_;
  double pos_ = 0;
  std::string library_ = "[]";
};

// Runs a context call o on c (store calls answer 0 and do nothing), with
// the sentinel message written first.
outcome call(pbk_ctx* c, const op& o);

// A context with a store attached, as the tests drive it.
struct store_side {
  store_side(std::string path_, const pbk_store_options& options_)
      : path(std::move(path_)), options(options_) {}
  pbk_test::ctx_ptr ctx = pbk_test::make_ctx();
  pbk_store* store = nullptr;
  std::string path;
  pbk_store_options options;
  pbk_store_report report{};
  double resume_time = -1;
  ~store_side() { pbk_store_close(store); }
  outcome apply(const op& o);
  pbk_store_figures figures() const;
};

// ---- scripts ----

// A script run on a twin: what each call answered, and after each prefix
// ops [0, i) the twin's view, its position and the state a store must open
// to with library.
struct plan {
  std::vector<op> ops;
  std::vector<outcome> outcomes;      // [j]: what ops[j] answered
  std::vector<std::string> views;     // [i]: session_view after ops [0, i)
  std::vector<double> positions;      // [i]: the position after ops [0, i)
  std::vector<std::string> expected;  // [i]: restored_text after ops [0, i)
};
plan make_plan(const std::vector<op>& ops, twin& t, const std::string& library);

// A short session on a new store: the open, a load, edits of every kind,
// navigation, every setting, positions, a checkpoint and the close.
std::vector<op> first_session();
// A session on the store first_session left: the open and more calls.
std::vector<op> second_session();
// The session of the committed store file of another platform: the first
// session without its checkpoint, so that the file holds a record of
// every kind.
std::vector<op> fixture_session();
// A random call, any kind but open and close; store calls now and then.
op random_op(std::mt19937_64& rng);

}  // namespace store_test

#endif
