/*
 * frame.cpp - the track block, the arena that holds a load's blocks, the
 * track list with their helpers, the per-thread last-error message, the
 * version queries and the context's life.
 */
#include <stdlib.h>
#include <string.h>

#include "pbk_int.h"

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

static_assert(sizeof(float) == 4, "the rate is a 32-bit float");
static_assert(sizeof(double) == 8, "durations and times are 64-bit floats");

namespace {
/* Zero-filled on each thread's first use, so it reads as "" until written. */
thread_local char g_last_err[PBK_ERR_SIZE];
}  // namespace

void set_err(const char* msg) noexcept {
  size_t n = strlen(msg);
  if (n >= PBK_ERR_SIZE) n = PBK_ERR_SIZE - 1;
  memcpy(g_last_err, msg, n);
  g_last_err[n] = '\0';
}

char* dup_str(const char* s) noexcept {
  if (s == nullptr) s = "";
  size_t n = strlen(s) + 1;
  char* p = static_cast<char*>(malloc(n));
  if (p != nullptr) memcpy(p, s, n);
  return p;
}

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
static_assert(sizeof(pbk_track_t) == 24, "a track's strings follow its 24-byte header");

pbk_track_t* track_make(text_span_t url, text_span_t title, text_span_t artist,
                        text_span_t artwork, double duration, track_arena_t* arena) noexcept {
  const bool has_art = artwork.s != nullptr;
  const size_t lens[4] = {c_len(url), c_len(title), c_len(artist), c_len(artwork)};
  /* Each length is below both PBK_NO_ARTWORK and SIZE_MAX / 8, so the sum
   * of the four cannot wrap whatever the width of size_t. */
  size_t size = sizeof(pbk_track_t) + 3 + (has_art ? 1 : 0);
  for (size_t n : lens) {
    if (n >= PBK_NO_ARTWORK || n > SIZE_MAX / 8) return nullptr;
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
  char* p = reinterpret_cast<char*>(t + 1);
  p = put_text(p, url.s, lens[0]);
  p = put_text(p, title.s, lens[1]);
  p = put_text(p, artist.s, lens[2]);
  if (has_art) put_text(p, artwork.s, lens[3]);
  return t;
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

/* Releases the tracks that items[from .. to-1] own. Most lists own few or
 * none (the play order borrows its tracks, and so does the library order
 * for those a load read): one pass without branches, which the compiler
 * turns into vector code, finds whether any is owned at all. */
static void release_run(track_ref_t* items, size_t from, size_t to) noexcept {
  uintptr_t any = 0;
  for (size_t i = from; i < to; i++) any |= items[i].bits;
  if ((any & 1) == 0) return;
  for (size_t i = from; i < to; i++)
    if (ref_owns(items[i])) track_free(ref_track(items[i]));
}

/* The index of the first reference after the gap. */
static size_t gap_end(const track_list_t* l) noexcept { return l->gap_at + (l->cap - l->count); }

void list_release_all(track_list_t* l) noexcept {
  release_run(l->items, 0, l->gap_at);
  release_run(l->items, gap_end(l), l->cap);
  l->count = l->gap_at = 0;
}

void list_clear(track_list_t* l) noexcept {
  list_release_all(l);
  free(l->items);
  *l = track_list_t{};
}

/* Moves the gap so that it starts at pos (<= count). */
static void move_gap(track_list_t* l, size_t pos) noexcept {
  const size_t gap = l->cap - l->count;
  if (gap != 0 && pos < l->gap_at)
    memmove(&l->items[pos + gap], &l->items[pos], (l->gap_at - pos) * sizeof(track_ref_t));
  else if (gap != 0 && pos > l->gap_at)
    memmove(&l->items[l->gap_at], &l->items[l->gap_at + gap],
            (pos - l->gap_at) * sizeof(track_ref_t));
  l->gap_at = pos;
}

track_ref_t* list_flat(track_list_t* l) noexcept {
  move_gap(l, l->count);
  return l->items;
}

size_t grown_capacity(size_t cap, size_t first, size_t need, size_t elem_size) noexcept {
  const size_t max_cap = SIZE_MAX / elem_size;
  if (cap == 0) cap = first;
  while (cap < need) {
    if (cap > max_cap / 2) return 0;
    cap *= 2;
  }
  return cap <= max_cap ? cap : 0;
}

int list_reserve(track_list_t* l, size_t need) noexcept {
  if (l->cap >= need) return 0;
  size_t cap = grown_capacity(l->cap, PBK_LIST_FIRST_CAP, need, sizeof(track_ref_t));
  if (cap == 0) return -1;
  void* items = realloc(list_flat(l), cap * sizeof(track_ref_t));
  if (items == nullptr) return -1;
  l->items = static_cast<track_ref_t*>(items);
  l->cap = cap;
  return 0;
}

void list_insert(track_list_t* l, size_t idx, track_ref_t r) noexcept {
  move_gap(l, idx < l->count ? idx : l->count);
  l->items[l->gap_at++] = r;
  l->count++;
}

track_ref_t list_take(track_list_t* l, size_t idx) noexcept {
  move_gap(l, idx + 1);
  l->count--;
  return l->items[--l->gap_at];
}

void list_remove(track_list_t* l, size_t idx) noexcept {
  track_ref_t r = list_take(l, idx);
  if (ref_owns(r)) track_free(ref_track(r));
}

void list_move_to_front(track_list_t* l, size_t idx) noexcept {
  if (idx == 0) return;
  track_ref_t* items = list_flat(l);
  track_ref_t moved = items[idx];
  memmove(&items[1], &items[0], idx * sizeof(track_ref_t));
  items[0] = moved;
}

int list_borrow_all(track_list_t* dst, const track_list_t* src) noexcept {
  if (list_reserve(dst, src->count) != 0) return -1;
  for (size_t i = 0; i < src->count; i++) dst->items[i] = ref_borrowing(list_track(src, i));
  dst->count = dst->gap_at = src->count;
  return 0;
}

bool ctx_has_current(const pbk_ctx* ctx) noexcept {
  return ctx->current_index >= 0 && static_cast<size_t>(ctx->current_index) < ctx->play_order.count;
}

void ctx_release(pbk_ctx* ctx) noexcept {
  list_clear(&ctx->play_order);
  list_clear(&ctx->library_order);
  arena_clear(&ctx->load_arena);
  index_clear(&ctx->by_url);
  free(ctx);
}

extern "C" {

const char* pbk_version(void) noexcept { return "1.0.0"; }

int pbk_abi_version(void) noexcept { return 1; }

const char* pbk_last_error(void) noexcept { return g_last_err; }

void pbk_free(void* ptr) noexcept { free(ptr); }

pbk_ctx* pbk_create(void) noexcept {
  pbk_ctx* ctx = static_cast<pbk_ctx*>(calloc(1, sizeof(pbk_ctx)));
  if (ctx == nullptr) {
    set_err(PBK_ERR_NO_MEMORY);
    return nullptr;
  }
  ctx->current_index = -1;
  ctx->playback_rate = 1.0f;
  return ctx;
}

void pbk_destroy(pbk_ctx* ctx) noexcept {
  if (ctx != nullptr) ctx_release(ctx);
}

}  // extern "C"
