/*
 * typed_load.cpp - the load and the adds of tracks given as pbk_track_in
 * structs instead of JSON text. A struct stands for a track object and is
 * read by the same rules (load.cpp's parse_track_val); the tracks then go
 * the JSON forms' way into the context: a load through load_commit and the
 * door of a load, an add through add_track. What yyjson's reader checked for
 * the JSON forms, that every text is valid UTF-8, is checked here, since the
 * snapshot writes stored texts as they are.
 */
#include "typed_load.h"

#include <string.h>

#include "context.h"
#include "insert.h"
#include "journal.h"
#include "load.h"
#include "up_next.h"
#include "utf8.h"

namespace {

/* Measures the text s (NULL reads as "") into *out; false when it is not
 * valid UTF-8. */
bool measure(const char* s, text_span_t* out) noexcept {
  if (s == nullptr) {
    *out = text_span_t{"", 0};
    return true;
  }
  *out = text_span_t{s, strlen(s)};
  return utf8_valid(s, out->len);
}

/* A new track block of the checked texts and in's duration, carved from
 * arena (a heap block of its own when arena is NULL); NULL when out of
 * memory. */
pbk_track_t* typed_track_make(const typed_texts_t& tx, const pbk_track_in* in,
                              track_arena_t* arena) noexcept {
  return track_make_measured(tx.url, tx.title, tx.artist, tx.artwork, track_duration(in->duration),
                             arena);
}

}  // namespace

const char* typed_collect(const pbk_track_in* tracks, size_t count, track_list_t* lib,
                          track_arena_t* arena) noexcept {
  for (size_t i = 0; i < count; i++) {
    typed_texts_t tx;
    const char* fault = typed_texts_read(&tracks[i], &tx);
    pbk_track_t* t = nullptr;
    if (fault == nullptr) {
      if (tx.url.len == 0) continue; /* unusable: skipped */
      t = typed_track_make(tx, &tracks[i], arena);
      /* The list grows with the tracks accepted, as the JSON load's does. */
      if (t == nullptr || list_reserve(lib, lib->count + 1) != 0) fault = PBK_ERR_NO_MEMORY;
    }
    if (fault != nullptr) {
      list_clear(lib);
      arena_clear(arena);
      return fault;
    }
    library_append(lib, ref_borrowing(t));
  }
  return nullptr;
}

namespace {

int add_typed(pbk_ctx* ctx, const pbk_track_in* track, add_where where) noexcept {
  if (ctx == nullptr || track == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  typed_texts_t tx;
  const char* fault = typed_texts_read(track, &tx);
  pbk_track_t* t = nullptr;
  if (fault == nullptr && tx.url.len == 0) fault = PBK_ERR_MISSING_URL;
  if (fault == nullptr) {
    t = typed_track_make(tx, track, nullptr);
    if (t == nullptr) fault = PBK_ERR_NO_MEMORY;
  }
  if (fault != nullptr) {
    set_err(fault);
    return PBK_REJECTED;
  }
  int rc = add_track(ctx, t, where);
  set_err(rc < 0 ? PBK_ERR_NO_MEMORY : "");
  return rc;
}

}  // namespace

const char* typed_texts_read(const pbk_track_in* in, typed_texts_t* out) noexcept {
  text_span_t art;
  if (!measure(in->stream_url, &out->url) || !measure(in->title, &out->title) ||
      !measure(in->artist, &out->artist) || !measure(in->artwork_url, &art))
    return PBK_ERR_INVALID_UTF8;
  /* As the JSON reader takes an empty "artworkURL" for none. */
  out->artwork = art.len > 0 ? art : text_span_t{nullptr, 0};
  return typed_texts_fit(*out) ? nullptr : PBK_ERR_TEXT_TOO_LONG;
}

bool typed_texts_fit(const typed_texts_t& tx) noexcept {
  if (tx.url.len == 0) return true; /* unusable: nothing of it is stored */
  return tx.url.len <= PBK_TRACK_TEXT_MAX && tx.title.len <= PBK_TRACK_TEXT_MAX &&
         tx.artist.len <= PBK_TRACK_TEXT_MAX && tx.artwork.len <= PBK_TRACK_TEXT_MAX;
}

extern "C" {

int pbk_set_tracks(pbk_ctx* ctx, const pbk_track_in* tracks, size_t count, int32_t start_index,
                   uint64_t seed) noexcept {
  if (ctx == nullptr || (tracks == nullptr && count > 0)) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  track_list_t lib{};
  track_arena_t arena{};
  const char* fault = typed_collect(tracks, count, &lib, &arena);
  if (fault != nullptr) {
    set_err(fault);
    return PBK_REJECTED;
  }
  if (load_commit(ctx, lib, arena, start_index, seed) != 0) return PBK_REJECTED;
  ctx_changed(ctx, PBK_CHANGED_LOAD, rows_replaced());
  return PBK_OK;
}

int pbk_play_next_track(pbk_ctx* ctx, const pbk_track_in* track) noexcept {
  return add_typed(ctx, track, add_where::next);
}

int pbk_add_to_queue_track(pbk_ctx* ctx, const pbk_track_in* track) noexcept {
  return add_typed(ctx, track, add_where::end);
}

int pbk_insert_tracks(pbk_ctx* ctx, int32_t at, const pbk_track_in* tracks,
                      size_t count) noexcept {
  if (ctx == nullptr || (tracks == nullptr && count > 0)) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  if (!insert_position_ok(ctx, at)) {
    set_err(PBK_ERR_INSERT_RANGE);
    return PBK_REJECTED;
  }
  track_list_t batch{};
  for (size_t i = 0; i < count; i++) {
    typed_texts_t tx;
    const char* fault = typed_texts_read(&tracks[i], &tx);
    if (fault == nullptr) {
      if (tx.url.len == 0) continue; /* unusable: skipped */
      pbk_track_t* t = typed_track_make(tx, &tracks[i], nullptr);
      if (t == nullptr || insert_batch_add(&batch, t) != 0) fault = PBK_ERR_NO_MEMORY;
    }
    if (fault != nullptr) {
      list_clear(&batch);
      set_err(fault);
      return PBK_REJECTED;
    }
  }
  const int rc = insert_commit(ctx, at, &batch);
  set_err(rc < 0 ? PBK_ERR_NO_MEMORY : "");
  return rc;
}

}  // extern "C"
