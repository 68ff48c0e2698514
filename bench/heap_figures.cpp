/*
 * heap_figures.cpp - the heap of one load into a fresh context and of the
 * bare parse beneath it, counted by the allocator wrappers (heap_count.h).
 */
#include <yyjson.h>

#include "bench.h"
#include "heap_count.h"

namespace bench {

heap_result measure_heap(const synth_library& lib, bool shuffled) {
  heap_result r;
  r.text = lib.json.size();
  pbk_ctx* ctx = pbk_create();
  if (shuffled) pbk_set_shuffle(ctx, 1, 0);
  heap_count::start();
  int rc = pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(lib.size() / 2), 7);
  heap_count::stop();
  r.after = heap_count::in_use();
  r.peak = heap_count::peak();
  pbk_destroy(ctx);
  if (rc != 0) r.text = 0;
  return r;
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
