/*
 * load.cpp - the track object and the tracks array as input: reading one
 * track, and replacing a context's whole library.
 */
#include <math.h>
#include <string.h>

#include "pbk_int.h"

yyjson_doc* read_json(const char* text, bool* no_memory) noexcept {
  yyjson_read_err err;
  /* Flags 0: strict standard JSON; the text is never modified. */
  yyjson_doc* doc = yyjson_read_opts(const_cast<char*>(text), strlen(text), 0, nullptr, &err);
  *no_memory = doc == nullptr && err.code == YYJSON_READ_ERROR_MEMORY_ALLOCATION;
  return doc;
}

yyjson_val* track_val_url(yyjson_val* obj) noexcept {
  if (!yyjson_is_obj(obj) || yyjson_obj_size(obj) == 0) return nullptr;
  yyjson_val* url = yyjson_obj_get(obj, "streamURL");
  /* Only a string "streamURL" stops the fallback, an empty one included. */
  if (!yyjson_is_str(url)) {
    url = yyjson_obj_get(obj, "id");
    if (!yyjson_is_str(url)) return nullptr;
  }
  return yyjson_get_len(url) > 0 ? url : nullptr;
}

/* Heap copy of the string value v, or of "" when v is absent or not a
 * string; NULL when out of memory. The reader already knows the length, so
 * it is not measured again. A JSON string may hold an escaped U+0000: the
 * copy then reads, as a C string, up to that NUL like every stored string. */
static char* dup_val(yyjson_val* v) noexcept {
  return yyjson_is_str(v) ? dup_strn(yyjson_get_str(v), yyjson_get_len(v)) : dup_str("");
}

/* Finite durations above 0 are kept; everything else is stored as +0. */
static double duration_of(yyjson_val* v) noexcept {
  if (!yyjson_is_num(v)) return 0.0;
  double d = yyjson_get_num(v);
  return isfinite(d) && d > 0.0 ? d : 0.0;
}

int parse_track_val(yyjson_val* obj, pbk_track_t* out) noexcept {
  *out = pbk_track_t{};
  yyjson_val* url = track_val_url(obj);
  if (url == nullptr) return -1;
  yyjson_val* art = yyjson_obj_get(obj, "artworkURL");
  out->stream_url = dup_val(url);
  out->title = dup_val(yyjson_obj_get(obj, "title"));
  out->artist = dup_val(yyjson_obj_get(obj, "artist"));
  bool has_art = yyjson_is_str(art) && yyjson_get_len(art) > 0;
  out->artwork_url = has_art ? dup_val(art) : nullptr;
  out->duration = duration_of(yyjson_obj_get(obj, "duration"));
  if (out->stream_url == nullptr || out->title == nullptr || out->artist == nullptr ||
      (has_art && out->artwork_url == nullptr)) {
    track_clear(out);
    return PBK_PARSE_NO_MEMORY;
  }
  return 0;
}

/* Collects the usable elements of arr into lib, in order. On error -1 is
 * returned and lib is released. */
static int collect_tracks(yyjson_val* arr, track_list_t* lib) noexcept {
  /* The list grows with the tracks accepted, not with the array's size: an
   * array of unusable elements must load as empty, not run out of memory. */
  size_t idx, max;
  yyjson_val* elem;
  yyjson_arr_foreach(arr, idx, max, elem) {
    pbk_track_t t;
    int rc = parse_track_val(elem, &t);
    if (rc == -1) continue;
    if (rc != 0 || list_reserve(lib, lib->count + 1) != 0) {
      track_clear(&t);
      list_clear(lib);
      return -1;
    }
    lib->items[lib->count++] = t;
  }
  return 0;
}

/* Builds the play order for lib into play: the start track first and the
 * rest shuffled when shuffled is set, else a copy of lib. On error -1 is
 * returned and play is released. */
static int build_play_order(const track_list_t* lib, size_t start, bool shuffled, uint64_t seed,
                            track_list_t* play) noexcept {
  if (list_reserve(play, lib->count) != 0) return -1;
  if (shuffled && list_push_copy(play, &lib->items[start]) != 0) goto fail;
  for (size_t i = 0; i < lib->count; i++) {
    if (shuffled && i == start) continue;
    if (list_push_copy(play, &lib->items[i]) != 0) goto fail;
  }
  if (shuffled) shuffle_range(play->items, 1, play->count, seed);
  return 0;
fail:
  list_clear(play);
  return -1;
}

extern "C" int pbk_set_tracks_json(pbk_ctx* ctx, const char* tracks_json, int start_index,
                                   uint64_t seed) noexcept {
  if (ctx == nullptr || tracks_json == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return -1;
  }
  bool no_memory;
  doc_guard doc(read_json(tracks_json, &no_memory));
  if (doc.doc == nullptr) {
    set_err(no_memory ? PBK_ERR_NO_MEMORY : PBK_ERR_TRACKS_JSON);
    return -1;
  }
  yyjson_val* root = yyjson_doc_get_root(doc.doc);
  if (!yyjson_is_arr(root)) {
    set_err(PBK_ERR_TRACKS_NOT_ARRAY);
    return -1;
  }

  /* Both new lists are built aside, so a failure leaves the context as it was. */
  track_list_t lib{};
  if (collect_tracks(root, &lib) != 0) {
    set_err(PBK_ERR_NO_MEMORY);
    return -1;
  }
  doc.release();

  size_t start = start_index > 0 ? static_cast<size_t>(start_index) : 0;
  if (lib.count > 0 && start >= lib.count) start = lib.count - 1;
  bool shuffled = ctx->is_shuffled != 0;
  track_list_t play{};
  if (lib.count > 0 && build_play_order(&lib, start, shuffled, seed, &play) != 0) {
    list_clear(&lib);
    set_err(PBK_ERR_NO_MEMORY);
    return -1;
  }

  list_clear(&ctx->original);
  list_clear(&ctx->queue);
  if (lib.count == 0) {
    list_clear(&lib); /* an array of only unusable elements may have reserved room */
    ctx->current_index = -1;
  } else {
    ctx->original = lib;
    ctx->queue = play;
    ctx->current_index = shuffled ? 0 : static_cast<int32_t>(start);
  }
  set_err("");
  return 0;
}
