/*
 * track.h - the track block (a header and its four texts in one piece)
 * and the arena from which a load carves the blocks of the tracks it reads.
 * Which list owns which block is told in track_list.h.
 */
#ifndef PBK_TRACK_H
#define PBK_TRACK_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "pbk.h"

/* One track: this header, then its strings in one block, each
 * NUL-terminated: stream URL, title, artist and, when present, artwork URL.
 * The lengths are those of the strings as C strings, so nothing measures
 * them again. A track never holds a NULL string: absent text is "". The
 * texts and the duration never change; library_pos is written once, as the
 * track enters the library order (library_append), and tells the session
 * export which library position a play-order entry refers to without a
 * lookup. */
struct pbk_track_t {
  double duration;
  uint32_t url_len;
  uint32_t title_len;
  uint32_t artist_len;
  uint32_t artwork_len; /* PBK_NO_ARTWORK when the track has none */
  uint32_t library_pos; /* its library-order position, PBK_NOT_IN_LIBRARY for none */
};

constexpr uint32_t PBK_NO_ARTWORK = UINT32_MAX;
/* The library_pos of a track that only the play order holds. Library
 * positions stay below it: the URL index refuses a library of more. */
constexpr uint32_t PBK_NOT_IN_LIBRARY = UINT32_MAX;

/* The longest text a track block holds, as pbk.h names it for the typed
 * calls: its lengths are 32-bit and the largest value marks a track without
 * artwork, and no text is over SIZE_MAX / 8, so that the block's size, the
 * sum of four, cannot wrap whatever the width of size_t. */
static_assert(PBK_TRACK_TEXT_MAX == (SIZE_MAX / 8 < PBK_NO_ARTWORK - 1 ? SIZE_MAX / 8
                                                                      : PBK_NO_ARTWORK - 1),
              "the longest text a block's lengths and size can hold");

/* The duration a track keeps of the one it is given: a finite value above
 * 0 as it is, anything else (0, -0, negatives, NaN, the infinities) as +0. */
inline double track_duration(double d) noexcept { return isfinite(d) && d > 0.0 ? d : 0.0; }

inline const char* track_url(const pbk_track_t* t) noexcept {
  return reinterpret_cast<const char*>(t + 1);
}
inline const char* track_title(const pbk_track_t* t) noexcept {
  return track_url(t) + t->url_len + 1;
}
inline const char* track_artist(const pbk_track_t* t) noexcept {
  return track_title(t) + t->title_len + 1;
}
/* NULL when the track has no artwork; a present artwork URL may be "". */
inline const char* track_artwork(const pbk_track_t* t) noexcept {
  return t->artwork_len == PBK_NO_ARTWORK ? nullptr : track_artist(t) + t->artist_len + 1;
}

/* The blocks of the tracks that one load read, carved one after another
 * from a few large chunks and released all together when the library they
 * formed is replaced: a load then allocates and frees a handful of chunks
 * instead of one block per track. Lists only borrow these tracks. A
 * zero-filled arena is a valid empty arena. */
struct arena_chunk_t;
struct track_arena_t {
  arena_chunk_t* chunks; /* the newest chunk; each links to the one before */
  char* at;              /* the next free byte of the newest chunk */
  size_t left;           /* the free bytes from at */
  size_t next_size;      /* the size of the next chunk, 0 before the first */
};

/* A text handed to track_make: at most len bytes at s, read as a C string
 * (it ends at its first NUL). */
struct text_span_t {
  const char* s;
  size_t len;
};

/* A new track block holding copies of the four texts and the duration,
 * carved from arena (a heap block of its own when arena is NULL); an
 * artwork span with a NULL s gives a track without artwork. NULL when out
 * of memory, or when a text is too long for the block's lengths. */
PBK_INTERNAL pbk_track_t* track_make(text_span_t url, text_span_t title, text_span_t artist,
                                     text_span_t artwork, double duration,
                                     track_arena_t* arena = nullptr) noexcept;

/* track_make of texts already measured: each span holds no NUL in its len
 * bytes, so the block takes exactly len bytes of each, and nothing measures
 * them again. */
PBK_INTERNAL pbk_track_t* track_make_measured(text_span_t url, text_span_t title,
                                              text_span_t artist, text_span_t artwork,
                                              double duration,
                                              track_arena_t* arena = nullptr) noexcept;

/* Releases a track block of its own (not one of an arena's); NULL does
 * nothing. */
PBK_INTERNAL void track_free(pbk_track_t* t) noexcept;

/* size bytes from the arena, aligned for a track block; chunks run from
 * 16 KiB, doubling up to 1 MiB, and a larger block takes a chunk of its
 * own. On error (out of memory) NULL is returned and the arena holds what
 * it held. */
PBK_INTERNAL void* arena_alloc(track_arena_t* a, size_t size) noexcept;

/* Releases every chunk; the arena is then a valid empty arena. */
PBK_INTERNAL void arena_clear(track_arena_t* a) noexcept;

#endif /* PBK_TRACK_H */
