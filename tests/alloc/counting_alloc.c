/* A test-only allocator: the process's malloc family, forwarding to the C
 * library's own allocator, counting live blocks and failing one chosen
 * allocation on request. Because the executable defines these symbols, the
 * dynamic linker binds every shared object's calls to them, so the library's
 * and yyjson's allocations are counted and can fail too. */
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <unistd.h>

#include "counting_alloc.h"

/* The C library's allocator under its internal names. */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t n, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void __libc_free(void* p);
extern void* __libc_memalign(size_t align, size_t size);

static atomic_long g_live;
static atomic_long g_attempts;
static atomic_long g_fail_at; /* 0: disarmed */

long alloc_live_blocks(void) { return atomic_load(&g_live); }

void alloc_arm(long k) {
  atomic_store(&g_attempts, 0);
  atomic_store(&g_fail_at, k);
}

long alloc_disarm(void) {
  atomic_store(&g_fail_at, 0);
  return atomic_load(&g_attempts);
}

/* True when this attempt is the one to fail. */
static int refuse(void) {
  long k = atomic_load(&g_fail_at);
  if (k == 0) return 0;
  if (atomic_fetch_add(&g_attempts, 1) + 1 != k) return 0;
  errno = ENOMEM;
  return 1;
}

static void* counted(void* p) {
  if (p != NULL) atomic_fetch_add(&g_live, 1);
  return p;
}

void* malloc(size_t size) { return refuse() ? NULL : counted(__libc_malloc(size)); }

void* calloc(size_t n, size_t size) { return refuse() ? NULL : counted(__libc_calloc(n, size)); }

void* realloc(void* p, size_t size) {
  if (refuse()) return NULL; /* p stays valid, as with a real failure */
  void* q = __libc_realloc(p, size);
  if (p == NULL) return counted(q);
  if (q == NULL && size == 0) atomic_fetch_sub(&g_live, 1); /* glibc freed p */
  return q;
}

void free(void* p) {
  if (p == NULL) return;
  atomic_fetch_sub(&g_live, 1);
  __libc_free(p);
}

void* memalign(size_t align, size_t size) {
  return refuse() ? NULL : counted(__libc_memalign(align, size));
}

void* aligned_alloc(size_t align, size_t size) { return memalign(align, size); }

int posix_memalign(void** out, size_t align, size_t size) {
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = memalign(align, size);
  if (p == NULL) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) { return memalign((size_t)sysconf(_SC_PAGESIZE), size); }
