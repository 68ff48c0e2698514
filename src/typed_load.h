/*
 * typed_load.h - tracks given as pbk_track_in structs: their texts
 * measured and checked, and collected into a library as a tracks array's
 * are.
 */
#ifndef PBK_TYPED_LOAD_H
#define PBK_TYPED_LOAD_H

#include <stddef.h>

#include "common.h"
#include "pbk.h"
#include "track.h"
#include "track_list.h"

/* The texts of one pbk_track_in, measured: NULL title and artist read as
 * "", a NULL or empty artwork URL as none (a span with a NULL s), a NULL
 * stream URL as "", which makes the track unusable. Each span's len is the
 * length of its text as a C string. */
struct typed_texts_t {
  text_span_t url, title, artist, artwork;
};

/* Measures the texts of in into *out and checks them: NULL when they are
 * fit to store, else the message of the first fault ("invalid utf-8" for
 * any text, "track text too long" for a usable track's). An unusable track
 * (out->url.len == 0) is checked for UTF-8 alone. Reads each text once to
 * measure it and once to check it; allocates nothing. */
PBK_INTERNAL const char* typed_texts_read(const pbk_track_in* in, typed_texts_t* out) noexcept;

/* Collects the usable tracks of tracks[0 .. count-1] into the empty list
 * lib, as collect_tracks does with a tracks array. NULL when all went in;
 * else the message of the first fault met ("invalid utf-8", "track text
 * too long", "out of memory"), with lib and arena released. */
PBK_INTERNAL const char* typed_collect(const pbk_track_in* tracks, size_t count, track_list_t* lib,
                                       track_arena_t* arena) noexcept;

/* Whether a track block can hold the measured texts tx: always for an
 * unusable track, which is not stored; else when no text is longer than
 * PBK_TRACK_TEXT_MAX. Reads the lengths alone. */
PBK_INTERNAL bool typed_texts_fit(const typed_texts_t& tx) noexcept;

#endif /* PBK_TYPED_LOAD_H */
