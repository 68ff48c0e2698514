/*
 * peer_check.cpp - drives the library and the peer through the same calls
 * and compares their results and texts after each, so that the peer's times
 * are for the library's work.
 */
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "peer.h"

namespace bench {
namespace {

/* Whether the peer wrote the library's text byte for byte; a difference is
 * named on stderr with the state that shows it and its first differing
 * byte. Takes lib_text over (NULL: the library wrote none). */
bool same_text(const char* what, const char* after, size_t n, char* lib_text,
               const rapidjson::StringBuffer& peer_text) {
  if (lib_text == nullptr) {
    fprintf(stderr, "pbk_bench: after %s (N=%zu), the library wrote no %s\n", after, n, what);
    return false;
  }
  std::string_view a(lib_text);
  std::string_view b(peer_text.GetString(), peer_text.GetSize());
  size_t at =
      static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  bool same = a == b;
  if (!same)
    fprintf(stderr,
            "pbk_bench: after %s (N=%zu), the peer's %s differs from the library's at byte %zu\n",
            after, n, what, at);
  pbk_free(lib_text);
  return same;
}

/* One call, made with the same arguments on the library and on the peer. */
struct peer_step {
  const char* after;
  std::function<int(pbk_ctx*)> lib;
  std::function<int(peer_queue*)> peer;
};

/* Results, snapshots and resume records (exported at one position) must
 * agree after the step; so must the resume times that restores gave. */
bool same_after(const peer_step& step, size_t n, pbk_ctx* ctx, peer_queue* q,
                const double times[2]) {
  int lib_rc = step.lib(ctx);
  int peer_rc = step.peer(q);
  bool ok = lib_rc == peer_rc && times[0] == times[1];
  if (!ok)
    fprintf(stderr,
            "pbk_bench: %s (N=%zu): the library gave %d (time %.17g), the peer %d (time %.17g)\n",
            step.after, n, lib_rc, times[0], peer_rc, times[1]);
  ok = same_text("snapshot", step.after, n, pbk_state_json(ctx), q->state_json()) && ok;
  return same_text("resume record", step.after, n, pbk_export_resume_json(ctx, 61.25),
                   q->export_resume_json(61.25)) &&
         ok;
}

/* What the check hands to both. The tracks added are a library track as
 * the library holds it, a library URL with other fields (the play order
 * shows them, the library order keeps its own), and two new tracks: one
 * whose URL is its "id" (a non-string "streamURL" falls back to it), one
 * whose duration a reader of less than full precision takes for a
 * neighbouring double. */
struct peer_inputs {
  const char* text;
  int mid;
  int n;
  std::string in_lib, in_lib_live, new_a, new_b, rec, rec_shuffled, rec_missing;
  double times[2] = {0.0, 0.0}; /* resume times: the library's restore, the peer's */

  explicit peer_inputs(const synth_library& lib)
      : text(lib.json.c_str()),
        mid(static_cast<int>(lib.size() / 2)),
        n(static_cast<int>(lib.size())),
        in_lib(track_object_json(lib, lib.size() - 1)),
        in_lib_live("{\"streamURL\":\"" + lib.url[lib.size() / 4] +
                    "\",\"title\":\"Live \\\"bis\\\"\",\"duration\":301.25}"),
        new_a("{\"streamURL\":null,\"id\":\"peer-a\",\"title\":\"Ω\\tA\",\"artworkURL\":\"x\"}"),
        new_b("{\"streamURL\":\"peer-b\",\"artworkURL\":\"\",\"duration\":90.085999999999999}"),
        rec(resume_record_json(lib.url[lib.size() / 3], false)),
        rec_shuffled(resume_record_json(lib.url[lib.size() / 3], true)),
        rec_missing(resume_record_json("peer-nowhere", true)) {}
};

peer_step restore_step(const char* after, const std::string* rec, peer_inputs* in) {
  return peer_step{
      after,
      [=](pbk_ctx* c) { return pbk_restore_resume_json(c, rec->c_str(), in->text, &in->times[0]); },
      [=](peer_queue* q) { return q->restore(rec->c_str(), in->text, &in->times[1]); }};
}

peer_step add_step(const char* after, const std::string* track, bool play_next) {
  return peer_step{after,
                   [=](pbk_ctx* c) {
                     return play_next ? pbk_play_next_json(c, track->c_str())
                                      : pbk_add_to_queue_json(c, track->c_str());
                   },
                   [=](peer_queue* q) {
                     return play_next ? q->play_next(track->c_str())
                                      : q->add_to_queue(track->c_str());
                   }};
}

peer_step shuffle_step(const char* after, bool enabled, uint64_t seed) {
  return peer_step{after, [=](pbk_ctx* c) { return pbk_set_shuffle(c, enabled ? 1 : 0, seed); },
                   [=](peer_queue* q) { return q->set_shuffle(enabled, seed); }};
}

peer_step load_step(const char* after, const peer_inputs* in, uint64_t seed) {
  return peer_step{after,
                   [=](pbk_ctx* c) { return pbk_set_tracks_json(c, in->text, in->mid, seed); },
                   [=](peer_queue* q) { return q->load(in->text, in->mid, seed); }};
}

peer_step remove_step(const char* after, int offset) {
  return peer_step{after, [=](pbk_ctx* c) { return pbk_remove_up_next(c, offset); },
                   [=](peer_queue* q) { return q->remove_up_next(offset); }};
}

peer_step next_step(const char* after) {
  return peer_step{after, [](pbk_ctx* c) { return pbk_next(c); },
                   [](peer_queue* q) { return q->next(); }};
}

peer_step previous_step(const char* after, double time) {
  return peer_step{after, [=](pbk_ctx* c) { return pbk_previous(c, time); },
                   [=](peer_queue* q) { return q->previous(time); }};
}

/* The calls of the check, in order; in must outlive them. */
std::vector<peer_step> peer_steps(peer_inputs* in) {
  return {
      add_step("play_next into an empty queue", &in->new_a, true),
      load_step("load, shuffle off", in, 7),
      shuffle_step("shuffle on", true, 11),
      shuffle_step("shuffle on then off", false, 0),
      add_step("play_next of a library track", &in->in_lib, true),
      add_step("add_to_queue of a library URL with other fields", &in->in_lib_live, false),
      add_step("play_next of a track not in the library", &in->new_a, true),
      add_step("add_to_queue of a track not in the library", &in->new_b, false),
      remove_step("remove_up_next of the next track", 0),
      remove_step("remove_up_next of the one after", 1),
      remove_step("remove_up_next past the end", in->n + 8),
      next_step("next"),
      previous_step("previous", 0.0),
      shuffle_step("shuffle on with the default seed", true, 0),
      shuffle_step("shuffle off after the adds", false, 0),
      shuffle_step("shuffle on", true, 5),
      load_step("load, shuffle on", in, 12345),
      previous_step("previous at the first track", 0.0),
      previous_step("previous past 3 seconds", 3.5),
      restore_step("restore of a shuffled record", &in->rec_shuffled, in),
      previous_step("previous at the first track under repeat all", 0.0),
      next_step("next at the last track under repeat all"),
      restore_step("restore of a record whose track is missing", &in->rec_missing, in),
      restore_step("restore", &in->rec, in),
  };
}

}  // namespace

/* The peer must end every call in the library's state, or its times are
 * for other work: the same calls go to both, and each must leave the same
 * texts. */
bool check_peer(size_t n) {
  peer_inputs in(library(n));
  pbk_ctx* ctx = pbk_create();
  peer_queue q;
  bool ok = ctx != nullptr;
  for (const peer_step& step : peer_steps(&in)) ok = ok && same_after(step, n, ctx, &q, in.times);
  pbk_destroy(ctx);
  return ok;
}

}  // namespace bench
