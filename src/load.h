/*
 * load.h - the track object and the tracks array as input: reading JSON,
 * one track and a whole library, and the second half that every load
 * shares. A load that fails leaves the context as it was.
 */
#ifndef PBK_LOAD_H
#define PBK_LOAD_H

#include <stddef.h>
#include <stdint.h>
#include <yyjson.h>

#include "common.h"
#include "context.h"
#include "pbk.h"
#include "track.h"
#include "track_list.h"

/* Results of parse_track_val beyond 0 and -1. */
constexpr int PBK_PARSE_NO_MEMORY = -2;

/* The value that gives a track object its stream URL ("streamURL", or
 * "id" as the fallback), or NULL when obj is not a usable track object.
 * Allocates nothing. */
PBK_INTERNAL yyjson_val* track_val_url(yyjson_val* obj) noexcept;

/* Reads one track object into a new track block in *out, carved from
 * arena (a heap block of its own when arena is NULL). Returns 0 with the
 * block; -1 when obj is not a usable track object; PBK_PARSE_NO_MEMORY
 * when the block could not be allocated. On every error *out is NULL. */
PBK_INTERNAL int parse_track_val(yyjson_val* obj, pbk_track_t** out,
                                 track_arena_t* arena = nullptr) noexcept;

/* Collects the usable elements of the tracks array arr into the empty list
 * lib, in order, their blocks carved from arena and stamped with their
 * positions. On error (out of memory) -1 is returned and lib and arena are
 * released. */
PBK_INTERNAL int collect_tracks(yyjson_val* arr, track_list_t* lib, track_arena_t* arena) noexcept;

/* Reads a whole JSON text (up to its first NUL) strictly. Returns the
 * document, or NULL with *no_memory telling whether memory ran out. */
PBK_INTERNAL yyjson_doc* read_json(const char* text, bool* no_memory) noexcept;

/* Owns an immutable document for the length of a scope; release() frees it
 * early. */
struct doc_guard {
  yyjson_doc* doc;
  explicit doc_guard(yyjson_doc* d) noexcept : doc(d) {}
  ~doc_guard() { yyjson_doc_free(doc); }
  void release() noexcept {
    yyjson_doc_free(doc);
    doc = nullptr;
  }
  doc_guard(const doc_guard&) = delete;
  doc_guard& operator=(const doc_guard&) = delete;
};

/* Reads text as a tracks array into doc, which must be empty: NULL when
 * its root is an array, else the message of the rejection ("out of
 * memory", "invalid tracks json", "tracks json must be array"). */
PBK_INTERNAL const char* read_tracks_doc(const char* text, doc_guard* doc) noexcept;

/* Replaces the library of ctx by the usable elements of the tracks array at
 * the root of doc->doc, as pbk_set_tracks_json does with a text, freeing
 * the document as soon as the tracks are copied out of it. Returns 0 with
 * the last-error message cleared; on error (out of memory) -1 is returned
 * with "out of memory" written, and ctx is unchanged. Every entry of the
 * new play order has a new id. The caller passes the door (ctx_changed),
 * once for all that its call changed, with the rows replaced. */
PBK_INTERNAL int load_tracks_array(pbk_ctx* ctx, doc_guard* doc, int start_index,
                                   uint64_t seed) noexcept;

/* The second half of every load: replaces the library of ctx by lib, whose
 * tracks are all borrowed and carved from arena, taking both over. Builds
 * the play order (the start track first and the rest shuffled when ctx is
 * shuffled, else the library order, start_index clamped into it) and the
 * URL index. Returns 0 with the last-error message cleared; on error (out
 * of memory) -1 is returned with "out of memory" written, lib and arena
 * are released, and ctx is unchanged. The caller passes the door
 * (ctx_changed), once for all that its call changed. */
PBK_INTERNAL int load_commit(pbk_ctx* ctx, track_list_t lib, track_arena_t arena,
                             int start_index, uint64_t seed) noexcept;

/* What a load changes, as both load forms tell the door. */
constexpr uint32_t PBK_CHANGED_LOAD = PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT;

#endif /* PBK_LOAD_H */
