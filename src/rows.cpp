/*
 * rows.cpp - the rows a list view draws, read straight from the context:
 * the counts, the current position and a view of one track, by position in
 * the play order (with the entry's id) or in the library order. Constant
 * time; nothing here allocates, changes the context or writes the
 * last-error message.
 */
#include "context.h"
#include "pbk.h"
#include "track.h"
#include "track_list.h"

/* Writes the view of position index of l into *out; PBK_REJECTED (nothing
 * written) for a NULL out or an index out of range. */
static int view_at(const track_list_t* l, int32_t index, pbk_track_view* out) noexcept {
  if (out == nullptr || index < 0 || static_cast<size_t>(index) >= l->count)
    return PBK_REJECTED;
  const size_t i = static_cast<size_t>(index);
  const pbk_track_t* t = list_track(l, i);
  const char* art = track_artwork(t);
  out->stream_url = track_url(t);
  out->stream_url_len = t->url_len;
  out->title = track_title(t);
  out->title_len = t->title_len;
  out->artist = track_artist(t);
  out->artist_len = t->artist_len;
  out->artwork_url = art;
  out->artwork_url_len = art != nullptr ? t->artwork_len : 0;
  out->duration = t->duration;
  out->entry_id = list_entry_id(l, i);
  return PBK_OK;
}

extern "C" {

int32_t pbk_current_index(const pbk_ctx* ctx) noexcept {
  return ctx != nullptr ? ctx->current_index : -1;
}

int32_t pbk_queue_count(const pbk_ctx* ctx) noexcept {
  return ctx != nullptr ? saturated_count(ctx->play_order.count) : -1;
}

int32_t pbk_library_count(const pbk_ctx* ctx) noexcept {
  return ctx != nullptr ? saturated_count(ctx->library_order.count) : -1;
}

int pbk_track_at(const pbk_ctx* ctx, int32_t index, pbk_track_view* out) noexcept {
  return ctx != nullptr ? view_at(&ctx->play_order, index, out) : PBK_REJECTED;
}

/* The library order keeps no entry ids: list_entry_id gives 0 there. */
int pbk_library_track_at(const pbk_ctx* ctx, int32_t index, pbk_track_view* out) noexcept {
  return ctx != nullptr ? view_at(&ctx->library_order, index, out) : PBK_REJECTED;
}

}  // extern "C"
