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

/* The string value v as a span, or "" when v is absent or not a string.
 * The reader already knows the length, so it is not measured again. A JSON
 * string may hold an escaped U+0000: the track then keeps, as every stored
 * string, the text up to that NUL. */
static text_span_t span_of(yyjson_val* v) noexcept {
  return yyjson_is_str(v) ? text_span_t{yyjson_get_str(v), yyjson_get_len(v)} : text_span_t{"", 0};
}

/* Finite durations above 0 are kept; everything else is stored as +0. */
static double duration_of(yyjson_val* v) noexcept {
  if (!yyjson_is_num(v)) return 0.0;
  double d = yyjson_get_num(v);
  return isfinite(d) && d > 0.0 ? d : 0.0;
}

int parse_track_val(yyjson_val* obj, pbk_track_t** out) noexcept {
  *out = nullptr;
  yyjson_val* url = track_val_url(obj);
  if (url == nullptr) return -1;
  yyjson_val* art = yyjson_obj_get(obj, "artworkURL");
  text_span_t art_span =
      yyjson_is_str(art) && yyjson_get_len(art) > 0 ? span_of(art) : text_span_t{nullptr, 0};
  *out = track_make(span_of(url), span_of(yyjson_obj_get(obj, "title")),
                    span_of(yyjson_obj_get(obj, "artist")), art_span,
                    duration_of(yyjson_obj_get(obj, "duration")));
  return *out != nullptr ? 0 : PBK_PARSE_NO_MEMORY;
}

/* Collects the usable elements of arr into lib, which owns them, in order.
 * On error -1 is returned and lib is released. */
static int collect_tracks(yyjson_val* arr, track_list_t* lib) noexcept {
  /* The list grows with the tracks accepted, not with the array's size: an
   * array of unusable elements must load as empty, not run out of memory. */
  size_t idx, max;
  yyjson_val* elem;
  yyjson_arr_foreach(arr, idx, max, elem) {
    pbk_track_t* t;
    int rc = parse_track_val(elem, &t);
    if (rc == -1) continue;
    if (rc != 0 || list_reserve(lib, lib->count + 1) != 0) {
      track_free(t);
      list_clear(lib);
      return -1;
    }
    list_insert(lib, lib->count, ref_owning(t));
  }
  return 0;
}

/* Builds the play order for lib into play, borrowing every track: the
 * start track first and the rest shuffled when shuffled is set, else the
 * library order. On error -1 is returned and play is still empty. */
static int build_play_order(const track_list_t* lib, size_t start, bool shuffled, uint64_t seed,
                            track_list_t* play) noexcept {
  if (list_borrow_all(play, lib) != 0) return -1;
  if (shuffled) {
    list_move_to_front(play, start);
    shuffle_range(list_flat(play), 1, play->count, seed);
  }
  return 0;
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

  /* The new lists and index are built aside, so a failure leaves the
   * context as it was. */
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
  url_index_t by_url{};
  if (lib.count > 0 && (build_play_order(&lib, start, shuffled, seed, &play) != 0 ||
                        index_update(&by_url, &lib) != 0)) {
    index_clear(&by_url);
    list_clear(&play);
    list_clear(&lib);
    set_err(PBK_ERR_NO_MEMORY);
    return -1;
  }

  list_clear(&ctx->queue);
  list_clear(&ctx->original);
  index_clear(&ctx->by_url);
  ctx->by_url = by_url;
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
