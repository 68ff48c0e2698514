/*
 * heap_count.cpp - replaces the allocator entry points of the process by
 * thin wrappers around glibc's own (__libc_*), so that blocks allocated by
 * the shared library and by yyjson are seen too. Sizes are the usable sizes
 * of the blocks, which is what the process really holds. Counting is
 * switched on only around a measured call, and only for the thread that
 * measures: the counters are that thread's alone, so they need no atomics.
 */
#include "heap_count.h"

#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
/* Initial-exec: a preloaded object's thread-locals sit in the static TLS
 * block, so reading one from inside malloc allocates nothing itself. */
__attribute__((tls_model("initial-exec"))) thread_local bool g_on = false;
int64_t g_in_use = 0;
int64_t g_peak = 0;
uint64_t g_allocs = 0;

inline void count_new(void* p) noexcept {
  if (!g_on || p == nullptr) return;
  g_allocs++;
  g_in_use += static_cast<int64_t>(malloc_usable_size(p));
  if (g_in_use > g_peak) g_peak = g_in_use;
}

inline void count_gone(void* p) noexcept {
  if (g_on && p != nullptr) g_in_use -= static_cast<int64_t>(malloc_usable_size(p));
}
}  // namespace

namespace heap_count {
void start() noexcept {
  g_in_use = 0;
  g_peak = 0;
  g_allocs = 0;
  g_on = true;
}
void stop() noexcept { g_on = false; }
int64_t in_use() noexcept { return g_in_use; }
int64_t peak() noexcept { return g_peak; }
uint64_t allocations() noexcept { return g_allocs; }
}  // namespace heap_count

extern "C" {

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  count_new(p);
  return p;
}

void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  count_new(p);
  return p;
}

void* realloc(void* old, size_t n) {
  if (!g_on) return __libc_realloc(old, n);
  int64_t old_size = old != nullptr ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  if (p == nullptr) return nullptr; /* the old block is still held */
  /* A block that moves is, for an instant, held twice. */
  if (p != old) {
    g_in_use += static_cast<int64_t>(malloc_usable_size(p));
    if (g_in_use > g_peak) g_peak = g_in_use;
    g_in_use -= old_size;
  } else {
    g_in_use += static_cast<int64_t>(malloc_usable_size(p)) - old_size;
    if (g_in_use > g_peak) g_peak = g_in_use;
  }
  g_allocs++;
  return p;
}

void free(void* p) {
  count_gone(p);
  __libc_free(p);
}

void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  count_new(p);
  return p;
}

void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }

int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (p == nullptr) return 12; /* ENOMEM */
  *out = p;
  return 0;
}

}  // extern "C"
