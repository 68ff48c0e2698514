/*
 * heap_figures.cpp - the heap of one load into a fresh context and of the
 * bare parse beneath it, counted by the allocator wrappers (heap_count.h).
 */
#include <yyjson.h>

#include <vector>

#include "bench.h"
#include "heap_count.h"

namespace bench {

namespace {

/* The heap of load(ctx) on a fresh context, shuffle on or off, counted from
 * just before the call; text is 0 when the load fails. */
template <class Load>
heap_result count_load(size_t text, bool shuffled, Load load) {
  heap_result r;
  r.text = text;
  pbk_ctx* ctx = pbk_create();
  if (shuffled) pbk_set_shuffle(ctx, 1, 0);
  heap_count::start();
  int rc = load(ctx);
  heap_count::stop();
  r.after = heap_count::in_use();
  r.peak = heap_count::peak();
  pbk_destroy(ctx);
  if (rc != 0) r.text = 0;
  return r;
}

}  // namespace

heap_result measure_heap(const synth_library& lib, bool shuffled) {
  return count_load(lib.json.size(), shuffled, [&](pbk_ctx* ctx) {
    return pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(lib.size() / 2), 7);
  });
}

heap_result measure_typed_heap(size_t n) {
  const synth_library& lib = library(n);
  const std::vector<pbk_track_in>& tracks = typed_library(n);
  size_t text = 0;
  for (size_t i = 0; i < lib.size(); i++)
    text += lib.url[i].size() + lib.title[i].size() + lib.artist[i].size() + lib.artwork[i].size();
  return count_load(text, false, [&](pbk_ctx* ctx) {
    return pbk_set_tracks(ctx, tracks.data(), tracks.size(), static_cast<int>(n / 2), 7);
  });
}

heap_result measure_parse_heap(const synth_library& lib) {
  heap_result r;
  r.text = lib.json.size();
  heap_count::start();
  yyjson_doc* doc = yyjson_read(lib.json.c_str(), lib.json.size(), 0);
  r.after = heap_count::in_use();
  yyjson_doc_free(doc);
  heap_count::stop();
  r.peak = heap_count::peak();
  if (doc == nullptr) r.text = 0;
  return r;
}

}  // namespace bench
