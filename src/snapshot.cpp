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
#include "snapshot.h"

#include "context.h"
#include "json_keys.h"
#include "track_list.h"

namespace {

/* The members of a track object, in the order written. */
constexpr auto k_track_url = json_member('{', PBK_KEY_STREAM_URL);
constexpr auto k_track_title = json_member(',', PBK_KEY_TITLE);
constexpr auto k_track_artist = json_member(',', PBK_KEY_ARTIST);
constexpr auto k_track_artwork = json_member(',', PBK_KEY_ARTWORK_URL);
constexpr auto k_track_duration = json_member(',', PBK_KEY_DURATION);

/* The room of a track object but its strings' bytes. */
constexpr size_t k_track_fixed_room = 192;
static_assert(k_track_url.len + k_track_title.len + k_track_artist.len + k_track_artwork.len +
                      k_track_duration.len + 4 * (2 + PBK_JSON_SCAN_WORD) +
                      PBK_JSON_NUMBER_ROOM + 2 <=
                  k_track_fixed_room,
              "a track's openings, four strings' quotes and scan words, the duration, '}' and "
              "','");

/* The room a track object can take at most: k_track_fixed_room and each
 * string escaped at worst (6 bytes per byte). The lengths are summed in 64
 * bits and checked before they are scaled, so nothing wraps where size_t
 * has 32. False when the room cannot be expressed. */
bool track_room(const pbk_track_t* t, size_t* room) noexcept {
  const size_t art = t->artwork_len == PBK_NO_ARTWORK ? 0 : t->artwork_len;
  const uint64_t text = uint64_t{t->url_len} + t->title_len + t->artist_len + art;
  if (text > (SIZE_MAX - k_track_fixed_room) / 6) return false;
  *room = k_track_fixed_room + 6 * static_cast<size_t>(text);
  return true;
}

constexpr auto k_track_entry_id = json_member(',', PBK_KEY_ENTRY_ID);

}  // namespace

namespace {

/* {"streamURL":..,"title":..,"artist":..,"artworkURL":..|null,"duration":..
 * without the closing brace, with room for more bytes after it reserved. */
inline bool put_track_members(json_writer* w, const pbk_track_t* t, size_t more,
                              bool mark_empty = false) noexcept {
  size_t room;
  if (!track_room(t, &room) || !w->reserve(room + more)) return false;
  w->put_lit(k_track_url);
  if (t->url_len == 0 && mark_empty)
    w->put_lit("\"\\u0000\""); /* room: a string's quotes and scan word */
  else
    json_put_string(w, track_url(t), t->url_len);
  w->put_lit(k_track_title);
  json_put_string(w, track_title(t), t->title_len);
  w->put_lit(k_track_artist);
  json_put_string(w, track_artist(t), t->artist_len);
  w->put_lit(k_track_artwork);
  const char* art = track_artwork(t);
  if (art != nullptr && t->artwork_len == 0 && mark_empty)
    w->put_lit("\"\\u0000\""); /* room: a string's quotes and scan word */
  else if (art != nullptr)
    json_put_string(w, art, t->artwork_len);
  else
    json_put_null(w);
  w->put_lit(k_track_duration);
  return json_put_real(w, t->duration);
}

/* The snapshot's track object. */
bool put_track(json_writer* w, const pbk_track_t* t) noexcept {
  if (!put_track_members(w, t, 0)) return false;
  w->put('}');
  return true;
}

}  // namespace

bool session_put_track(json_writer* w, const pbk_track_t* t) noexcept {
  if (!put_track_members(w, t, 0, true)) return false;
  w->put('}');
  return true;
}

bool snapshot_put_track(json_writer* w, const pbk_track_t* t, uint64_t entry_id) noexcept {
  if (!put_track_members(w, t, k_track_entry_id.len + PBK_JSON_NUMBER_ROOM)) return false;
  w->put_lit(k_track_entry_id);
  json_put_uint(w, entry_id);
  w->put('}');
  return true;
}

namespace {

/* The snapshot's members before its tracks, in the order written. */
constexpr auto k_current_index = json_member('{', PBK_KEY_CURRENT_INDEX);
constexpr auto k_queue_count = json_member(',', PBK_KEY_QUEUE_COUNT);
constexpr auto k_up_next_count = json_member(',', PBK_KEY_UP_NEXT_COUNT);
constexpr auto k_repeat_mode = json_member(',', PBK_KEY_REPEAT_MODE);
constexpr auto k_is_shuffled = json_member(',', PBK_KEY_IS_SHUFFLED);
constexpr auto k_playback_rate = json_member(',', PBK_KEY_PLAYBACK_RATE);
constexpr auto k_sleep_mode = json_member(',', PBK_KEY_SLEEP_MODE);
constexpr auto k_has_next = json_member(',', PBK_KEY_HAS_NEXT);
constexpr auto k_has_previous = json_member(',', PBK_KEY_HAS_PREVIOUS);
constexpr auto k_current_track = json_member(',', PBK_KEY_CURRENT_TRACK);
constexpr auto k_queue = json_member(',', PBK_KEY_QUEUE);

/* The room of the scalar members and the current track's opening: 256 for
 * the openings and three booleans, and six numbers. */
constexpr size_t k_scalars_room = 256 + 6 * PBK_JSON_NUMBER_ROOM;
static_assert(k_current_index.len + k_queue_count.len + k_up_next_count.len + k_repeat_mode.len +
                      k_is_shuffled.len + k_playback_rate.len + k_sleep_mode.len +
                      k_has_next.len + k_has_previous.len + k_current_track.len + 3 * 5 +
                      6 * PBK_JSON_NUMBER_ROOM <=
                  k_scalars_room,
              "the openings, three booleans and six numbers");

/* The nine scalar members and the opening of the current track, with the
 * room they need reserved. */
bool put_scalars(json_writer* w, const pbk_ctx* ctx) noexcept {
  const track_list_t* q = &ctx->play_order;
  const bool current = ctx_has_current_track(ctx);
  const uint64_t up_next = current ? q->count - static_cast<size_t>(ctx->current_index) - 1 : 0;
  const bool all = ctx->repeat_mode == PBK_REPEAT_ALL;
  if (!w->reserve(k_scalars_room)) return false;
  w->put_lit(k_current_index);
  json_put_int(w, ctx->current_index);
  w->put_lit(k_queue_count);
  json_put_uint(w, q->count);
  w->put_lit(k_up_next_count);
  json_put_uint(w, up_next);
  w->put_lit(k_repeat_mode);
  json_put_int(w, ctx->repeat_mode);
  w->put_lit(k_is_shuffled);
  json_put_bool(w, ctx->is_shuffled != 0);
  w->put_lit(k_playback_rate);
  if (!json_put_real(w, ctx->playback_rate)) return false;
  w->put_lit(k_sleep_mode);
  json_put_int(w, ctx->sleep_mode);
  w->put_lit(k_has_next);
  json_put_bool(w, current && (up_next != 0 || all));
  w->put_lit(k_has_previous);
  json_put_bool(w, current && (ctx->current_index != 0 || all));
  w->put_lit(k_current_track);
  return true;
}

}  // namespace

bool snapshot_put_head(json_writer* w, const pbk_ctx* ctx) noexcept {
  if (!put_scalars(w, ctx)) return false;
  if (!ctx_has_current_track(ctx)) {
    json_put_null(w);
    return true;
  }
  const track_list_t* q = &ctx->play_order;
  return put_track(w, list_track(q, static_cast<size_t>(ctx->current_index)));
}

namespace {

bool put_state(json_writer* w, const pbk_ctx* ctx) noexcept {
  const track_list_t* q = &ctx->play_order;
  if (!snapshot_put_head(w, ctx)) return false;
  if (!w->reserve(k_queue.len + 1)) return false;
  w->put_lit(k_queue);
  w->put('[');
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
