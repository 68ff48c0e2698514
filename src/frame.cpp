/*
 * frame.cpp - the private records and their helpers, the per-thread
 * last-error message, the version queries and the context's life.
 */
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "pbk_int.h"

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

char* dup_strn(const char* s, size_t n) noexcept {
  char* p = static_cast<char*>(malloc(n + 1));
  if (p == nullptr) return nullptr;
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

char* dup_str(const char* s) noexcept {
  if (s == nullptr) s = "";
  return dup_strn(s, strlen(s));
}

void track_clear(pbk_track_t* t) noexcept {
  free(t->stream_url);
  free(t->title);
  free(t->artist);
  free(t->artwork_url);
  *t = pbk_track_t{};
}

int track_copy(pbk_track_t* dst, const pbk_track_t* src) noexcept {
  dst->stream_url = dup_str(src->stream_url);
  dst->title = dup_str(src->title);
  dst->artist = dup_str(src->artist);
  dst->artwork_url = src->artwork_url != nullptr ? dup_str(src->artwork_url) : nullptr;
  dst->duration = src->duration;
  if (dst->stream_url == nullptr || dst->title == nullptr || dst->artist == nullptr ||
      (src->artwork_url != nullptr && dst->artwork_url == nullptr)) {
    track_clear(dst);
    return -1;
  }
  return 0;
}

/* A long list whose records were rearranged (a shuffle) holds its strings
 * scattered over the heap, and releasing them in that order misses the cache
 * on nearly every free. The four strings of a record were allocated together,
 * so releasing the records in the address order of their first string walks
 * the heap forwards. The sort runs in place (nothing to allocate, so nothing
 * to fail) and only where it pays: a list whose strings already lie mostly
 * in order, as after a load, is released as it is, and short lists fit the
 * cache anyway. */
static void order_for_release(track_list_t* l) noexcept {
  constexpr size_t min_count = 4096;
  if (l->count < min_count) return;
  auto by_address = [](const pbk_track_t& a, const pbk_track_t& b) {
    return reinterpret_cast<uintptr_t>(a.stream_url) < reinterpret_cast<uintptr_t>(b.stream_url);
  };
  size_t descents = 0;
  for (size_t i = 1; i < l->count; i++) descents += by_address(l->items[i], l->items[i - 1]);
  if (descents > l->count / 4) std::sort(l->items, l->items + l->count, by_address);
}

void list_clear(track_list_t* l) noexcept {
  order_for_release(l);
  for (size_t i = 0; i < l->count; i++) track_clear(&l->items[i]);
  free(l->items);
  *l = track_list_t{};
}

int list_reserve(track_list_t* l, size_t need) noexcept {
  if (l->cap >= need) return 0;
  constexpr size_t max_cap = SIZE_MAX / sizeof(pbk_track_t);
  size_t cap = l->cap == 0 ? PBK_LIST_FIRST_CAP : l->cap;
  if (l->cap != 0) {
    if (cap > max_cap / 2) return -1;
    cap *= 2;
  }
  while (cap < need) {
    if (cap > max_cap / 2) return -1;
    cap *= 2;
  }
  void* items = realloc(l->items, cap * sizeof(pbk_track_t));
  if (items == nullptr) return -1;
  l->items = static_cast<pbk_track_t*>(items);
  l->cap = cap;
  return 0;
}

int list_push_copy(track_list_t* l, const pbk_track_t* t) noexcept {
  if (list_reserve(l, l->count + 1) != 0) return -1;
  if (track_copy(&l->items[l->count], t) != 0) return -1;
  l->count++;
  return 0;
}

void list_insert_move(track_list_t* l, size_t idx, pbk_track_t* t) noexcept {
  if (idx > l->count) idx = l->count;
  if (idx < l->count)
    memmove(&l->items[idx + 1], &l->items[idx], (l->count - idx) * sizeof(pbk_track_t));
  l->items[idx] = *t;
  l->count++;
  *t = pbk_track_t{};
}

int list_insert_copy(track_list_t* l, size_t idx, const pbk_track_t* t) noexcept {
  if (list_reserve(l, l->count + 1) != 0) return -1;
  pbk_track_t tmp;
  if (track_copy(&tmp, t) != 0) return -1;
  list_insert_move(l, idx, &tmp);
  return 0;
}

int list_find_by_url(const track_list_t* l, const char* url) noexcept {
  if (url == nullptr || url[0] == '\0') return -1;
  for (size_t i = 0; i < l->count; i++)
    if (strcmp(l->items[i].stream_url, url) == 0) return static_cast<int>(i);
  return -1;
}

bool ctx_has_current(const pbk_ctx* ctx) noexcept {
  return ctx->current_index >= 0 && static_cast<size_t>(ctx->current_index) < ctx->queue.count;
}

void ctx_release(pbk_ctx* ctx) noexcept {
  list_clear(&ctx->original);
  list_clear(&ctx->queue);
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
