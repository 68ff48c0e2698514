/*
 * snapshot.cpp - the state snapshot that the user interface renders, and the
 * writing rules of the track object.
 *
 * Every member is checked: a snapshot is either complete or not handed out.
 * Strings are referenced, not copied, into the document: it is written out
 * before the call returns, while the context's strings are still alive.
 */
#include "pbk_int.h"

bool add_track_to_json(yyjson_mut_doc* doc, yyjson_mut_val* obj, const pbk_track_t* t) noexcept {
  if (doc == nullptr || !yyjson_mut_is_obj(obj)) return false;
  const char* art = track_artwork(t);
  return yyjson_mut_obj_add_strn(doc, obj, "streamURL", track_url(t), t->url_len) &&
         yyjson_mut_obj_add_strn(doc, obj, "title", track_title(t), t->title_len) &&
         yyjson_mut_obj_add_strn(doc, obj, "artist", track_artist(t), t->artist_len) &&
         (art != nullptr ? yyjson_mut_obj_add_strn(doc, obj, "artworkURL", art, t->artwork_len)
                         : yyjson_mut_obj_add_null(doc, obj, "artworkURL")) &&
         yyjson_mut_obj_add_real(doc, obj, "duration", t->duration);
}

/* A new track object for t, or NULL when out of memory. */
static yyjson_mut_val* track_obj(yyjson_mut_doc* doc, const pbk_track_t* t) noexcept {
  yyjson_mut_val* obj = yyjson_mut_obj(doc);
  return obj != nullptr && add_track_to_json(doc, obj, t) ? obj : nullptr;
}

/* Adds the eleven members of the snapshot of ctx to root. */
static bool add_state(yyjson_mut_doc* doc, yyjson_mut_val* root, const pbk_ctx* ctx) noexcept {
  const track_list_t* q = &ctx->queue;
  bool current = ctx_has_current(ctx);
  uint64_t up_next = current ? q->count - static_cast<size_t>(ctx->current_index) - 1 : 0;
  bool all = ctx->repeat_mode == PBK_REPEAT_ALL;
  bool has_next = current && (up_next != 0 || all);
  bool has_previous = current && (ctx->current_index != 0 || all);
  if (!yyjson_mut_obj_add_int(doc, root, "currentIndex", ctx->current_index) ||
      !yyjson_mut_obj_add_uint(doc, root, "queueCount", q->count) ||
      !yyjson_mut_obj_add_uint(doc, root, "upNextCount", up_next) ||
      !yyjson_mut_obj_add_int(doc, root, "repeatMode", ctx->repeat_mode) ||
      !yyjson_mut_obj_add_bool(doc, root, "isShuffled", ctx->is_shuffled != 0) ||
      !yyjson_mut_obj_add_real(doc, root, "playbackRate", ctx->playback_rate) ||
      !yyjson_mut_obj_add_int(doc, root, "sleepMode", ctx->sleep_mode) ||
      !yyjson_mut_obj_add_bool(doc, root, "hasNext", has_next) ||
      !yyjson_mut_obj_add_bool(doc, root, "hasPrevious", has_previous))
    return false;
  if (current) {
    yyjson_mut_val* cur = track_obj(doc, list_track(q, static_cast<size_t>(ctx->current_index)));
    if (!yyjson_mut_obj_add_val(doc, root, "currentTrack", cur)) return false;
  } else if (!yyjson_mut_obj_add_null(doc, root, "currentTrack")) {
    return false;
  }
  yyjson_mut_val* arr = yyjson_mut_arr(doc);
  if (!yyjson_mut_obj_add_val(doc, root, "queue", arr)) return false;
  for (size_t i = 0; i < q->count; i++)
    if (!yyjson_mut_arr_append(arr, track_obj(doc, list_track(q, i)))) return false;
  return true;
}

extern "C" char* pbk_state_json(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return nullptr;
  mut_doc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_val* root = yyjson_mut_obj(doc.doc);
  if (root == nullptr) return nullptr;
  yyjson_mut_doc_set_root(doc.doc, root);
  if (!add_state(doc.doc, root, ctx)) return nullptr;
  return yyjson_mut_write(doc.doc, 0, nullptr);
}
