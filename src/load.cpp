/*
 * load.cpp - the track object and the tracks array as input: reading one
 * track, and replacing a context's whole library.
 */
#include "load.h"

#include <string.h>

#include "journal.h"
#include "json_keys.h"
#include "shuffle.h"
#include "url_index.h"

yyjson_doc* read_json(const char* text, bool* no_memory) noexcept {
  yyjson_read_err err;
  /* Flags 0: strict standard JSON; the text is never modified. */
  yyjson_doc* doc = yyjson_read_opts(const_cast<char*>(text), strlen(text), 0, nullptr, &err);
  *no_memory = doc == nullptr && err.code == YYJSON_READ_ERROR_MEMORY_ALLOCATION;
  return doc;
}

namespace {

/* The members of a track object that the library reads, each the first
 * member of its name (as yyjson_obj_get finds it), or NULL. */
struct track_members {
  yyjson_val* stream_url;
  yyjson_val* id;
  yyjson_val* title;
  yyjson_val* artist;
  yyjson_val* artwork;
  yyjson_val* duration;
};

/* Keeps val in *slot when key is name (of the same length, which the
 * caller's switch has matched) and *slot is still empty. */
template <size_t N>
void keep_first(yyjson_val** slot, yyjson_val* key, const char (&name)[N],
                yyjson_val* val) noexcept {
  if (*slot == nullptr && memcmp(yyjson_get_str(key), name, key_len(name)) == 0) *slot = val;
}

/* Finds all six members in one pass over obj, where a lookup per name
 * would walk the members six times; a key is told by its length first, so
 * it is compared with one name at most (two names of one length would be
 * two equal case labels, which do not compile). False when obj is not an
 * object with members. */
bool read_members(yyjson_val* obj, track_members* m) noexcept {
  *m = track_members{};
  if (!yyjson_is_obj(obj) || yyjson_obj_size(obj) == 0) return false;
  size_t idx, max;
  yyjson_val *key, *val;
  yyjson_obj_foreach(obj, idx, max, key, val) {
    switch (yyjson_get_len(key)) {
      case key_len(PBK_KEY_ID): keep_first(&m->id, key, PBK_KEY_ID, val); break;
      case key_len(PBK_KEY_TITLE): keep_first(&m->title, key, PBK_KEY_TITLE, val); break;
      case key_len(PBK_KEY_ARTIST): keep_first(&m->artist, key, PBK_KEY_ARTIST, val); break;
      case key_len(PBK_KEY_DURATION): keep_first(&m->duration, key, PBK_KEY_DURATION, val); break;
      case key_len(PBK_KEY_STREAM_URL):
        keep_first(&m->stream_url, key, PBK_KEY_STREAM_URL, val);
        break;
      case key_len(PBK_KEY_ARTWORK_URL):
        keep_first(&m->artwork, key, PBK_KEY_ARTWORK_URL, val);
        break;
      default: break;
    }
  }
  return true;
}

/* The value that gives the track its stream URL, or NULL. Only a string
 * "streamURL" stops the fallback to "id", an empty one included. */
yyjson_val* url_member(const track_members& m) noexcept {
  yyjson_val* url = yyjson_is_str(m.stream_url) ? m.stream_url : m.id;
  return yyjson_is_str(url) && yyjson_get_len(url) > 0 ? url : nullptr;
}

}  // namespace

yyjson_val* track_val_url(yyjson_val* obj) noexcept {
  track_members m;
  return read_members(obj, &m) ? url_member(m) : nullptr;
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
  return yyjson_is_num(v) ? track_duration(yyjson_get_num(v)) : 0.0;
}

int parse_track_val(yyjson_val* obj, pbk_track_t** out, track_arena_t* arena) noexcept {
  *out = nullptr;
  track_members m;
  yyjson_val* url = read_members(obj, &m) ? url_member(m) : nullptr;
  if (url == nullptr) return -1;
  text_span_t art = yyjson_is_str(m.artwork) && yyjson_get_len(m.artwork) > 0
                        ? span_of(m.artwork)
                        : text_span_t{nullptr, 0};
  *out = track_make(span_of(url), span_of(m.title), span_of(m.artist), art,
                    duration_of(m.duration), arena);
  return *out != nullptr ? 0 : PBK_PARSE_NO_MEMORY;
}

int collect_tracks(yyjson_val* arr, track_list_t* lib, track_arena_t* arena) noexcept {
  /* The list grows with the tracks accepted, not with the array's size: an
   * array of unusable elements must load as empty, not run out of memory. */
  size_t idx, max;
  yyjson_val* elem;
  yyjson_arr_foreach(arr, idx, max, elem) {
    pbk_track_t* t;
    int rc = parse_track_val(elem, &t, arena);
    if (rc == -1) continue;
    if (rc != 0 || list_reserve(lib, lib->count + 1) != 0) {
      list_clear(lib);
      arena_clear(arena);
      return -1;
    }
    library_append(lib, ref_borrowing(t));
  }
  return 0;
}

/* Builds the play order for lib into play, borrowing every track: the
 * start track first and the rest shuffled when shuffled is set, else the
 * library order. Its entries' ids stay void (the caller renews them once
 * the load can no longer fail). On error -1 is returned and play is still
 * empty. */
static int build_play_order(const track_list_t* lib, size_t start, bool shuffled, uint64_t seed,
                            track_list_t* play) noexcept {
  if (list_borrow_all(play, lib) != 0) return -1;
  if (shuffled) {
    list_move_to_front(play, start);
    shuffle_range(list_flat(play), 1, play->count, seed);
  }
  return 0;
}

int load_tracks_array(pbk_ctx* ctx, doc_guard* doc, int start_index, uint64_t seed) noexcept {
  /* The new lists and index are built aside, so a failure leaves the
   * context as it was. */
  track_list_t lib{};
  track_arena_t arena{};
  if (collect_tracks(yyjson_doc_get_root(doc->doc), &lib, &arena) != 0) {
    set_err(PBK_ERR_NO_MEMORY);
    return -1;
  }
  doc->release();
  return load_commit(ctx, lib, arena, start_index, seed);
}

int load_commit(pbk_ctx* ctx, track_list_t lib, track_arena_t arena, int start_index,
                uint64_t seed) noexcept {
  size_t start = start_index > 0 ? static_cast<size_t>(start_index) : 0;
  if (lib.count > 0 && start >= lib.count) start = lib.count - 1;
  bool shuffled = ctx->is_shuffled != 0;
  track_list_t play = entry_list();
  url_index_t by_url{};
  if (lib.count > 0 && (build_play_order(&lib, start, shuffled, seed, &play) != 0 ||
                        index_update(&by_url, &lib) != 0)) {
    index_clear(&by_url);
    list_clear(&play);
    list_clear(&lib);
    arena_clear(&arena);
    set_err(PBK_ERR_NO_MEMORY);
    return -1;
  }

  list_clear(&ctx->play_order);
  list_clear(&ctx->library_order);
  arena_clear(&ctx->load_arena);
  index_clear(&ctx->by_url);
  ctx->load_arena = arena;
  ctx->by_url = by_url;
  if (lib.count == 0) {
    list_clear(&lib); /* an array of only unusable elements may have reserved room */
    ctx->current_index = -1;
  } else {
    ctx->library_order = lib;
    ctx->play_order = play;
    list_renew(&ctx->play_order, ctx_new_ids(ctx, play.count));
    ctx->current_index = shuffled ? 0 : static_cast<int32_t>(start);
  }
  set_err("");
  return 0;
}

const char* read_tracks_doc(const char* text, doc_guard* doc) noexcept {
  bool no_memory;
  doc->doc = read_json(text, &no_memory);
  if (doc->doc == nullptr) return no_memory ? PBK_ERR_NO_MEMORY : PBK_ERR_TRACKS_JSON;
  return yyjson_is_arr(yyjson_doc_get_root(doc->doc)) ? nullptr : PBK_ERR_TRACKS_NOT_ARRAY;
}

extern "C" int pbk_set_tracks_json(pbk_ctx* ctx, const char* tracks_json, int start_index,
                                   uint64_t seed) noexcept {
  if (ctx == nullptr || tracks_json == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  doc_guard doc(nullptr);
  const char* fault = read_tracks_doc(tracks_json, &doc);
  if (fault != nullptr) {
    set_err(fault);
    return PBK_REJECTED;
  }
  if (load_tracks_array(ctx, &doc, start_index, seed) != 0) return PBK_REJECTED;
  ctx_changed(ctx, PBK_CHANGED_LOAD, rows_replaced());
  return PBK_OK;
}
