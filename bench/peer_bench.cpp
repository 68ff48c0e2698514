/*
 * peer_bench.cpp - the timed runs of the peer (peer.h): the library's
 * operations on the same queue written without the library.
 */
#include <string>

#include "bench.h"
#include "peer.h"

namespace bench {
namespace {

/* The peer's runs take the inputs of the library's runs. */

/* Runs call once per iteration; a non-zero result fails the run. */
template <class Call>
void peer_loop(benchmark::State& state, Call call) {
  for (auto _ : state) {
    if (call() != 0) {
      state.SkipWithError("peer call failed");
      break;
    }
  }
}

/* Loads lib into q as loaded_ctx loads a context. */
bool loaded_peer(peer_queue* q, const synth_library& lib, benchmark::State& state) {
  if (q->load(lib.json.c_str(), static_cast<int>(lib.size() / 2), 7) == 0) return true;
  state.SkipWithError("peer load failed");
  return false;
}

/* Runs call(&q) once per iteration on a peer q loaded by loaded_peer. */
template <class Call>
void on_loaded_peer(benchmark::State& state, Call call) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  if (!loaded_peer(&q, lib, state)) return;
  peer_loop(state, [&] { return call(&q); });
  set_tracks(state, lib);
}

void bm_peer_load(benchmark::State& state, bool shuffled) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  q.set_shuffle(shuffled, 0);
  int start = static_cast<int>(lib.size() / 2);
  uint64_t seed = 1;
  peer_loop(state, [&] { return q.load(lib.json.c_str(), start, seed++); });
  set_tracks(state, lib);
}

}  // namespace

void bm_peer_load_off(benchmark::State& state) { bm_peer_load(state, false); }
void bm_peer_load_on(benchmark::State& state) { bm_peer_load(state, true); }

/* The text is released at the end of each call, as pbk_free releases the
 * library's. */
void bm_peer_snapshot(benchmark::State& state) {
  on_loaded_peer(state, [](peer_queue* q) { return q->state_json().GetSize() != 0 ? 0 : -1; });
}

void bm_peer_shuffle_toggle(benchmark::State& state) {
  uint64_t seed = 1;
  on_loaded_peer(state, [&](peer_queue* q) {
    return q->set_shuffle(true, seed++) != 0 || q->set_shuffle(false, 0) != 0;
  });
}

namespace {

/* As bm_add: the library's last track is added, and the copy removed. */
void bm_peer_add(benchmark::State& state, bool play_next) {
  const synth_library& lib = library(arg_n(state));
  std::string track = track_object_json(lib, lib.size() - 1);
  int last_offset = static_cast<int>(lib.size() - lib.size() / 2) - 1;
  on_loaded_peer(state, [&](peer_queue* q) {
    int rc = play_next ? q->play_next(track.c_str()) : q->add_to_queue(track.c_str());
    return rc != 0 ? rc : q->remove_up_next(play_next ? 0 : last_offset);
  });
}

}  // namespace

void bm_peer_add_to_queue(benchmark::State& state) { bm_peer_add(state, false); }
void bm_peer_play_next(benchmark::State& state) { bm_peer_add(state, true); }

void bm_peer_navigation(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  if (!loaded_peer(&q, lib, state)) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(q.next());
    benchmark::DoNotOptimize(q.previous(0.0));
  }
}

void bm_peer_restore(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  std::string rec = resume_record(lib);
  double t = 0.0;
  peer_loop(state, [&] { return q.restore(rec.c_str(), lib.json.c_str(), &t); });
  benchmark::DoNotOptimize(t);
  set_tracks(state, lib);
}

}  // namespace bench
