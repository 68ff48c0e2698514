/*
 * library_bench.cpp - the timed runs of the library's own operations, each
 * on a synthetic library of the run's N tracks.
 */
#include <string>
#include <vector>

#include "bench.h"

namespace bench {
namespace {

/* One load of the library per iteration, from its JSON text or, typed,
 * from the same tracks as structs. */
void bm_load(benchmark::State& state, bool shuffled, bool typed) {
  const synth_library& lib = library(arg_n(state));
  const std::vector<pbk_track_in>* tracks = typed ? &typed_library(lib.size()) : nullptr;
  pbk_ctx* ctx = pbk_create();
  if (shuffled) pbk_set_shuffle(ctx, 1, 0);
  const char* text = lib.json.c_str();
  int start = static_cast<int>(lib.size() / 2);
  uint64_t seed = 1;
  for (auto _ : state) {
    int rc = typed ? pbk_set_tracks(ctx, tracks->data(), tracks->size(), start, seed++)
                   : pbk_set_tracks_json(ctx, text, start, seed++);
    if (rc != 0) {
      state.SkipWithError("load failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

}  // namespace

void bm_load_off(benchmark::State& state) { bm_load(state, false, false); }
void bm_load_on(benchmark::State& state) { bm_load(state, true, false); }
void bm_load_typed_off(benchmark::State& state) { bm_load(state, false, true); }
void bm_load_typed_on(benchmark::State& state) { bm_load(state, true, true); }

void bm_shuffle_toggle(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return;
  uint64_t seed = 1;
  for (auto _ : state) {
    if (pbk_set_shuffle(ctx, 1, seed++) != 0 || pbk_set_shuffle(ctx, 0, 0) != 0) {
      state.SkipWithError("shuffle toggle failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

namespace {

/* Adds the library's last track (so the library order keeps its length)
 * and removes the added copy again, so every iteration sees N tracks. */
void bm_add(benchmark::State& state, bool play_next) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return;
  std::string track = track_object_json(lib, lib.size() - 1);
  int cur = static_cast<int>(lib.size() / 2);
  int last_offset = static_cast<int>(lib.size()) - cur - 1;
  for (auto _ : state) {
    int rc = play_next ? pbk_play_next_json(ctx, track.c_str())
                       : pbk_add_to_queue_json(ctx, track.c_str());
    if (rc != 0 || pbk_remove_up_next(ctx, play_next ? 0 : last_offset) != 0) {
      state.SkipWithError("add failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

}  // namespace

void bm_add_to_queue(benchmark::State& state) { bm_add(state, false); }
void bm_play_next(benchmark::State& state) { bm_add(state, true); }

/* One iteration is two calls: next, then previous. */
void bm_navigation(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pbk_next(ctx));
    benchmark::DoNotOptimize(pbk_previous(ctx, 0.0));
  }
  pbk_destroy(ctx);
}

void bm_restore(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = pbk_create();
  std::string rec = resume_record(lib);
  for (auto _ : state) {
    double t = 0.0;
    if (pbk_restore_resume_json(ctx, rec.c_str(), lib.json.c_str(), &t) != 0) {
      state.SkipWithError("restore failed");
      break;
    }
    benchmark::DoNotOptimize(t);
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

void bm_snapshot(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  snapshot_setup setup(lib, state);
  if (setup.ctx == nullptr) return;
  for (auto _ : state) {
    char* s = pbk_state_json(setup.ctx);
    if (s == nullptr) {
      state.SkipWithError("snapshot failed");
      break;
    }
    benchmark::DoNotOptimize(s);
    pbk_free(s);
  }
  set_tracks(state, lib);
}

}  // namespace bench
