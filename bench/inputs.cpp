/*
 * inputs.cpp - the synthetic libraries and loaded contexts that the runs of
 * pbk_bench start from, made once per size and kept for the whole run.
 */
#include <map>
#include <memory>

#include "bench.h"

namespace bench {

// Kept in ascending order, since main takes back() as the largest size; --smoke and --plot replace
// the list.
std::vector<size_t> g_sizes = {1000, 10000, 100000};
std::vector<size_t> g_readout_sizes = {1000, 100000, 1000000};
std::map<size_t, std::unique_ptr<synth_library>> g_libs;
std::map<size_t, std::vector<pbk_track_in>> g_typed;

// Made on the first request for n; the reference stays valid until forget_library(n).
const synth_library& library(size_t n) {
  auto& slot = g_libs[n];
  if (!slot) slot.reset(new synth_library(make_library(n)));
  return *slot;
}

size_t arg_n(const benchmark::State& state) { return static_cast<size_t>(state.range(0)); }

// Starts at the middle track, so 1,000 tracks start at index 500. On nullptr the run is already
// marked failed and the caller just returns; otherwise the caller destroys the context.
pbk_ctx* loaded_ctx(const synth_library& lib, benchmark::State& state) {
  pbk_ctx* ctx = pbk_create();
  if (ctx == nullptr ||
      pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(lib.size() / 2), 7) != 0) {
    state.SkipWithError("load failed");
    pbk_destroy(ctx);
    return nullptr;
  }
  return ctx;
}

// Called after the timed loop, so that the rate counts tracks: 10 iterations over 1,000 tracks are
// 10,000 items.
void set_tracks(benchmark::State& state, const synth_library& lib) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lib.size()));
}

void forget_library(size_t n) {
  // The structs go first because they point into the library's strings.
  g_typed.erase(n);
  g_libs.erase(n);
}

const std::vector<pbk_track_in>& typed_library(size_t n) {
  std::vector<pbk_track_in>& typed = g_typed[n];
  if (typed.empty()) {
    const synth_library& lib = library(n);
    typed.reserve(lib.size());
    for (size_t i = 0; i < lib.size(); i++)
      typed.push_back(pbk_track_in{lib.url[i].c_str(), lib.title[i].c_str(), lib.artist[i].c_str(),
                                   lib.artwork[i].empty() ? nullptr : lib.artwork[i].c_str(),
                                   lib.duration[i]});
  }
  return typed;
}

// Names the middle track, the one loaded_ctx starts at; lib must not be empty.
std::string resume_record(const synth_library& lib) {
  return resume_record_json(lib.url[lib.size() / 2], false);
}

}  // namespace bench
