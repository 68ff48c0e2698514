/*
 * library_bench.cpp - the timed runs of the library's own operations, each
 * on a synthetic library of the run's N tracks.
 */
#include <algorithm>
#include <map>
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

/* ---- the read-out ---- */

namespace {

std::map<size_t, pbk_ctx*> g_readout;

/* The read-out context of the run's N, or nullptr (and the run failed). */
const pbk_ctx* readout_ctx(benchmark::State& state) {
  auto it = g_readout.find(arg_n(state));
  if (it != g_readout.end()) return it->second;
  state.SkipWithError("no read-out context");
  return nullptr;
}

/* One row per iteration, as a list view binds it: its view and the first
 * byte of its title. Each read is stride rows after the one before,
 * wrapping at the end of the queue (a stride at or past it reads row 0). */
void track_at_loop(benchmark::State& state, const pbk_ctx* ctx, int32_t stride) {
  const int32_t n = pbk_queue_count(ctx);
  int32_t at = 0;
  for (auto _ : state) {
    pbk_track_view row;
    if (pbk_track_at(ctx, at, &row) != PBK_OK) {
      state.SkipWithError("track_at failed");
      break;
    }
    benchmark::DoNotOptimize(row.title_len > 0 ? row.title[0] : '\0');
    at += stride;
    if (at >= n) at = n > stride ? at - n : 0;
  }
}

}  // namespace

/* Loaded as loaded_ctx loads, but typed: the same tracks in less time. */
bool load_readout(size_t n) {
  const std::vector<pbk_track_in>& tracks = typed_library(n);
  pbk_ctx* ctx = pbk_create();
  if (ctx == nullptr ||
      pbk_set_tracks(ctx, tracks.data(), tracks.size(), static_cast<int>(n / 2), 7) != 0) {
    pbk_destroy(ctx);
    return false;
  }
  pbk_destroy(g_readout[n]);
  g_readout[n] = ctx;
  return true;
}

void release_readout() {
  for (auto& entry : g_readout) pbk_destroy(entry.second);
  g_readout.clear();
}

/* The rows one after another, as a list scrolls through the queue. */
void bm_track_at_in_order(benchmark::State& state) {
  const pbk_ctx* ctx = readout_ctx(state);
  if (ctx != nullptr) track_at_loop(state, ctx, 1);
}

/* The rows a golden-ratio stride apart, so that consecutive reads land far
 * apart in the queue: a queue larger than the cache pays a cache miss on
 * almost every read, the worst a host's reads can meet. */
void bm_track_at_far(benchmark::State& state) {
  const pbk_ctx* ctx = readout_ctx(state);
  if (ctx == nullptr) return;
  const int32_t n = pbk_queue_count(ctx);
  track_at_loop(state, ctx, std::max<int32_t>(1, static_cast<int32_t>(n * 0.6180339887) | 1));
}

/* The status text and its release, as a now-playing screen reads it after
 * a change. */
void bm_status_json(benchmark::State& state) {
  const pbk_ctx* ctx = readout_ctx(state);
  if (ctx == nullptr) return;
  for (auto _ : state) {
    char* s = pbk_status_json(ctx);
    if (s == nullptr) {
      state.SkipWithError("status_json failed");
      break;
    }
    benchmark::DoNotOptimize(s);
    pbk_free(s);
  }
}

}  // namespace bench
