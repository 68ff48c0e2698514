/*
 * floors.cpp - the floors: what each operation's result costs on yyjson and
 * plain arrays alone, timed beside the library's runs.
 */
#include <stdlib.h>
#include <string.h>
#include <yyjson.h>

#include <string>
#include <utility>
#include <vector>

#include "bench.h"

namespace bench {

/* The bare parse that every load and restore starts with. A loaded context
 * sits idle beside it, as the context being reloaded sits beside a load's
 * parse, so that both see a heap of the same size and history. */
void bm_floor_parse(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* idle = loaded_ctx(lib, state);
  if (idle == nullptr) return;
  for (auto _ : state) {
    yyjson_doc* doc = yyjson_read(lib.json.c_str(), lib.json.size(), 0);
    if (doc == nullptr) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(doc);
    yyjson_doc_free(doc);
  }
  pbk_destroy(idle);
  set_tracks(state, lib);
}

/* The parse of the one track object that the add calls read. */
void bm_floor_track_parse(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  std::string track = track_object_json(lib, lib.size() - 1);
  for (auto _ : state) {
    yyjson_doc* doc = yyjson_read(track.c_str(), track.size(), 0);
    benchmark::DoNotOptimize(doc);
    yyjson_doc_free(doc);
  }
}

plain_tracks::~plain_tracks() {
  for (char* c : owned) free(c);
}

const char* plain_tracks::keep(const std::string& s) {
  char* c = static_cast<char*>(malloc(s.size() + 1));
  if (c == nullptr) abort();
  memcpy(c, s.c_str(), s.size() + 1);
  owned.push_back(c);
  return c;
}

void fill_plain(const synth_library& lib, plain_tracks* p) {
  p->owned.reserve(lib.size() * 4);
  for (size_t i = 0; i < lib.size(); i++) {
    p->url.push_back(p->keep(lib.url[i]));
    p->title.push_back(p->keep(lib.title[i]));
    p->artist.push_back(p->keep(lib.artist[i]));
    p->artwork.push_back(lib.artwork[i].empty() ? nullptr : p->keep(lib.artwork[i]));
    p->duration.push_back(lib.duration[i]);
  }
}

namespace {

yyjson_mut_val* plain_track_obj(yyjson_mut_doc* doc, const plain_tracks& p, size_t i) {
  yyjson_mut_val* obj = yyjson_mut_obj(doc);
  yyjson_mut_obj_add_str(doc, obj, "streamURL", p.url[i]);
  yyjson_mut_obj_add_str(doc, obj, "title", p.title[i]);
  yyjson_mut_obj_add_str(doc, obj, "artist", p.artist[i]);
  if (p.artwork[i] != nullptr)
    yyjson_mut_obj_add_str(doc, obj, "artworkURL", p.artwork[i]);
  else
    yyjson_mut_obj_add_null(doc, obj, "artworkURL");
  yyjson_mut_obj_add_real(doc, obj, "duration", p.duration[i]);
  return obj;
}


}  // namespace

char* plain_snapshot(const plain_tracks& p, size_t cur) {
  size_t n = p.url.size();
  yyjson_mut_doc* doc = yyjson_mut_doc_new(nullptr);
  yyjson_mut_val* root = yyjson_mut_obj(doc);
  yyjson_mut_doc_set_root(doc, root);
  yyjson_mut_obj_add_int(doc, root, "currentIndex", static_cast<int64_t>(cur));
  yyjson_mut_obj_add_uint(doc, root, "queueCount", n);
  yyjson_mut_obj_add_uint(doc, root, "upNextCount", n - cur - 1);
  yyjson_mut_obj_add_int(doc, root, "repeatMode", 0);
  yyjson_mut_obj_add_bool(doc, root, "isShuffled", false);
  yyjson_mut_obj_add_real(doc, root, "playbackRate", 1.0);
  yyjson_mut_obj_add_int(doc, root, "sleepMode", 0);
  yyjson_mut_obj_add_bool(doc, root, "hasNext", cur + 1 < n);
  yyjson_mut_obj_add_bool(doc, root, "hasPrevious", cur > 0);
  yyjson_mut_obj_add_val(doc, root, "currentTrack", plain_track_obj(doc, p, cur));
  yyjson_mut_val* arr = yyjson_mut_arr(doc);
  yyjson_mut_obj_add_val(doc, root, "queue", arr);
  for (size_t i = 0; i < n; i++) yyjson_mut_arr_append(arr, plain_track_obj(doc, p, i));
  char* text = yyjson_mut_write(doc, 0, nullptr);
  yyjson_mut_doc_free(doc);
  return text;
}

snapshot_setup::snapshot_setup(const synth_library& lib, benchmark::State& state) {
  ctx = loaded_ctx(lib, state);
  fill_plain(lib, &plain);
}

snapshot_setup::~snapshot_setup() { pbk_destroy(ctx); }

void bm_floor_snapshot(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  snapshot_setup setup(lib, state);
  if (setup.ctx == nullptr) return;
  for (auto _ : state) {
    char* s = plain_snapshot(setup.plain, lib.size() / 2);
    benchmark::DoNotOptimize(s);
    free(s);
  }
  set_tracks(state, lib);
}

/* The least that a shuffle toggle must do: shuffle N references in place
 * (seeded, as the library does), then build a fresh array of N references
 * and release the one it replaces. The tracks themselves are never
 * touched. */
void bm_floor_refs(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  size_t n = lib.size();
  std::vector<const void*> lib_order(n);
  for (size_t i = 0; i < n; i++) lib_order[i] = lib.url[i].c_str();
  std::vector<const void*> play = lib_order;
  const void** held = nullptr;
  uint64_t seed = 1;
  for (auto _ : state) {
    uint64_t st = seed++;
    for (size_t i = n - 1; i > 1; i--) {
      size_t j = 1 + static_cast<size_t>(next_rand(&st) % i);
      std::swap(play[i], play[j]);
    }
    const void** fresh = static_cast<const void**>(malloc(n * sizeof(void*)));
    if (fresh == nullptr) abort();
    memcpy(fresh, lib_order.data(), n * sizeof(void*));
    free(held);
    held = fresh;
    benchmark::ClobberMemory();
  }
  free(held);
  set_tracks(state, lib);
}

}  // namespace bench
