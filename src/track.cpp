/*
 * track.cpp - the track block (a header and its four texts in one piece)
 * and the arena from which a load carves the blocks of the tracks it reads.
 */
#include "track.h"

#include <stdlib.h>
#include <string.h>

/* Under AddressSanitizer every block is followed by a poisoned gap, so that
 * reading or writing past a track's block is caught as it is in a heap
 * block of its own. */
#if defined(__SANITIZE_ADDRESS__)
#define PBK_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PBK_ARENA_ASAN 1
#endif
#endif
#ifdef PBK_ARENA_ASAN
#include <sanitizer/asan_interface.h>
constexpr size_t PBK_ARENA_GAP = 16;
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
constexpr size_t PBK_ARENA_GAP = 0;
#endif

/* The length of a span read as a C string: up to its first NUL. */
static size_t c_len(text_span_t t) noexcept {
  if (t.s == nullptr) return 0;
  const void* nul = memchr(t.s, '\0', t.len);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - t.s) : t.len;
}

/* Copies the n bytes at s and a NUL to dst; returns the byte after it. */
static char* put_text(char* dst, const char* s, size_t n) noexcept {
  if (n > 0) memcpy(dst, s, n);
  dst[n] = '\0';
  return dst + n + 1;
}

static_assert(alignof(pbk_track_t) >= 2, "the lowest bit of a track's address is free");
static_assert(sizeof(pbk_track_t) == 32, "a track's strings follow its 32-byte header");

/* The block of the four texts, lens[i] bytes of each. Inline in both
 * makers, which differ only in how they measure. */
static inline pbk_track_t* track_build(text_span_t url, text_span_t title, text_span_t artist,
                                       text_span_t artwork, const size_t (&lens)[4],
                                       double duration, track_arena_t* arena) noexcept {
  const bool has_art = artwork.s != nullptr;
  /* Each length is at most PBK_TRACK_TEXT_MAX, below both PBK_NO_ARTWORK
   * and SIZE_MAX / 8, so the sum of the four cannot wrap whatever the width
   * of size_t. */
  size_t size = sizeof(pbk_track_t) + 3 + (has_art ? 1 : 0);
  for (size_t n : lens) {
    if (n > PBK_TRACK_TEXT_MAX) return nullptr;
    size += n;
  }
  pbk_track_t* t = static_cast<pbk_track_t*>(arena != nullptr ? arena_alloc(arena, size)
                                                                : malloc(size));
  if (t == nullptr) return nullptr;
  t->duration = duration;
  t->url_len = static_cast<uint32_t>(lens[0]);
  t->title_len = static_cast<uint32_t>(lens[1]);
  t->artist_len = static_cast<uint32_t>(lens[2]);
  t->artwork_len = has_art ? static_cast<uint32_t>(lens[3]) : PBK_NO_ARTWORK;
  t->library_pos = PBK_NOT_IN_LIBRARY;
  char* p = reinterpret_cast<char*>(t + 1);
  p = put_text(p, url.s, lens[0]);
  p = put_text(p, title.s, lens[1]);
  p = put_text(p, artist.s, lens[2]);
  if (has_art) put_text(p, artwork.s, lens[3]);
  return t;
}

pbk_track_t* track_make(text_span_t url, text_span_t title, text_span_t artist,
                        text_span_t artwork, double duration, track_arena_t* arena) noexcept {
  const size_t lens[4] = {c_len(url), c_len(title), c_len(artist), c_len(artwork)};
  return track_build(url, title, artist, artwork, lens, duration, arena);
}

pbk_track_t* track_make_measured(text_span_t url, text_span_t title, text_span_t artist,
                                 text_span_t artwork, double duration,
                                 track_arena_t* arena) noexcept {
  const size_t lens[4] = {url.len, title.len, artist.len, artwork.len};
  return track_build(url, title, artist, artwork, lens, duration, arena);
}

void track_free(pbk_track_t* t) noexcept { free(t); }

/* A chunk's header; the blocks follow it, so its size keeps them aligned. */
struct alignas(8) arena_chunk_t {
  arena_chunk_t* prev;
  size_t bytes; /* the whole chunk, header included */
};

constexpr size_t PBK_ARENA_FIRST_CHUNK = size_t{16} << 10;
constexpr size_t PBK_ARENA_MAX_CHUNK = size_t{1} << 20;
static_assert(sizeof(arena_chunk_t) % alignof(pbk_track_t) == 0, "blocks stay aligned");

void* arena_alloc(track_arena_t* a, size_t size) noexcept {
  constexpr size_t align = alignof(arena_chunk_t);
  if (size > SIZE_MAX - sizeof(arena_chunk_t) - align - PBK_ARENA_GAP) return nullptr;
  const size_t used = size;
  size = ((size + align - 1) & ~(align - 1)) + PBK_ARENA_GAP;
  if (size > a->left) {
    const size_t usual = a->next_size != 0 ? a->next_size : PBK_ARENA_FIRST_CHUNK;
    const size_t bytes = size > usual - sizeof(arena_chunk_t) ? size + sizeof(arena_chunk_t) : usual;
    arena_chunk_t* c = static_cast<arena_chunk_t*>(malloc(bytes));
    if (c == nullptr) return nullptr;
    c->prev = a->chunks;
    c->bytes = bytes;
    a->chunks = c;
    a->at = reinterpret_cast<char*>(c + 1);
    a->left = bytes - sizeof(arena_chunk_t);
    a->next_size = usual < PBK_ARENA_MAX_CHUNK ? usual * 2 : PBK_ARENA_MAX_CHUNK;
    ASAN_POISON_MEMORY_REGION(a->at, a->left);
  }
  void* p = a->at;
  ASAN_UNPOISON_MEMORY_REGION(p, used);
  a->at += size;
  a->left -= size;
  return p;
}

void arena_clear(track_arena_t* a) noexcept {
  for (arena_chunk_t* c = a->chunks; c != nullptr;) {
    arena_chunk_t* prev = c->prev;
    ASAN_UNPOISON_MEMORY_REGION(c, c->bytes);
    free(c);
    c = prev;
  }
  *a = track_arena_t{};
}

