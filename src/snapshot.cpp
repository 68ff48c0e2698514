/*
 * snapshot.cpp - the state snapshot that the user interface renders.
 *
 * The text is written straight from the context by the JSON writer, in one
 * pass: a mutable document would first build eleven values per track and
 * then walk them.
 *
 * A snapshot is either complete or not handed out: a failed allocation
 * frees the buffer and NULL is returned.
 */
#include "pbk_int.h"

namespace {

/* The room a track object can take at most: its members' names and
 * punctuation, each string escaped at worst (6 bytes per byte), the
 * duration and a comma after it. The lengths are summed in 64 bits and
 * checked before they are scaled, so nothing wraps where size_t has 32.
 * False when the room cannot be expressed. */
bool track_room(const pbk_track_t* t, size_t* room) noexcept {
  const size_t art = t->artwork_len == PBK_NO_ARTWORK ? 0 : t->artwork_len;
  const uint64_t text = uint64_t{t->url_len} + t->title_len + t->artist_len + art;
  if (text > (SIZE_MAX - 192) / 6) return false;
  *room = 192 + 6 * static_cast<size_t>(text);
  return true;
}

/* {"streamURL":..,"title":..,"artist":..,"artworkURL":..|null,"duration":..} */
bool put_track(json_writer* w, const pbk_track_t* t) noexcept {
  size_t room;
  if (!track_room(t, &room) || !w->reserve(room)) return false;
  w->put_lit("{\"streamURL\":");
  json_put_string(w, track_url(t), t->url_len);
  w->put_lit(",\"title\":");
  json_put_string(w, track_title(t), t->title_len);
  w->put_lit(",\"artist\":");
  json_put_string(w, track_artist(t), t->artist_len);
  w->put_lit(",\"artworkURL\":");
  const char* art = track_artwork(t);
  if (art != nullptr)
    json_put_string(w, art, t->artwork_len);
  else
    json_put_null(w);
  w->put_lit(",\"duration\":");
  if (!json_put_real(w, t->duration)) return false;
  w->put('}');
  return true;
}

/* The nine scalar members, with the room they need reserved. */
bool put_scalars(json_writer* w, const pbk_ctx* ctx) noexcept {
  const track_list_t* q = &ctx->play_order;
  const bool current = ctx_has_current_track(ctx);
  const uint64_t up_next = current ? q->count - static_cast<size_t>(ctx->current_index) - 1 : 0;
  const bool all = ctx->repeat_mode == PBK_REPEAT_ALL;
  if (!w->reserve(256 + 6 * PBK_JSON_NUMBER_ROOM)) return false;
  w->put_lit("{\"currentIndex\":");
  json_put_int(w, ctx->current_index);
  w->put_lit(",\"queueCount\":");
  json_put_uint(w, q->count);
  w->put_lit(",\"upNextCount\":");
  json_put_uint(w, up_next);
  w->put_lit(",\"repeatMode\":");
  json_put_int(w, ctx->repeat_mode);
  w->put_lit(",\"isShuffled\":");
  json_put_bool(w, ctx->is_shuffled != 0);
  w->put_lit(",\"playbackRate\":");
  if (!json_put_real(w, ctx->playback_rate)) return false;
  w->put_lit(",\"sleepMode\":");
  json_put_int(w, ctx->sleep_mode);
  w->put_lit(",\"hasNext\":");
  json_put_bool(w, current && (up_next != 0 || all));
  w->put_lit(",\"hasPrevious\":");
  json_put_bool(w, current && (ctx->current_index != 0 || all));
  w->put_lit(",\"currentTrack\":");
  return true;
}

bool put_state(json_writer* w, const pbk_ctx* ctx) noexcept {
  const track_list_t* q = &ctx->play_order;
  if (!put_scalars(w, ctx)) return false;
  if (ctx_has_current_track(ctx)) {
    if (!put_track(w, list_track(q, static_cast<size_t>(ctx->current_index)))) return false;
  } else {
    json_put_null(w);
  }
  if (!w->reserve(16)) return false;
  w->put_lit(",\"queue\":[");
  for (size_t i = 0; i < q->count; i++) {
    if (!put_track(w, list_track(q, i))) return false;
    if (i + 1 < q->count) w->put(',');
  }
  if (!w->reserve(3)) return false; /* and the NUL of release_trimmed */
  w->put_lit("]}");
  return true;
}

/* A first guess at the text's size, so that a typical snapshot grows the
 * buffer once or twice, not twenty times. */
size_t first_capacity(const pbk_ctx* ctx) noexcept {
  constexpr size_t k_per_track = 256;
  const size_t n = ctx->play_order.count;
  return n < (SIZE_MAX - 4096) / k_per_track ? 4096 + n * k_per_track : 4096;
}

}  // namespace

extern "C" char* pbk_state_json(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return nullptr;
  json_writer w;
  if (!w.reserve(first_capacity(ctx)) || !put_state(&w, ctx)) return nullptr;
  return w.release_trimmed();
}
