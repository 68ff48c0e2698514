/*
 * A test-only allocator shim, preloaded into the JVM that runs the Java tests,
 * through which the tests make allocations fail on purpose: FailingAlloc.fail(MASK)
 * makes malloc, calloc and realloc return NULL when they are called from the code of
 * the objects that MASK names (1 the core library, 2 yyjson, 4 the JNI glue; with
 * 8 added, only realloc fails, so that a list cannot grow while strings can still
 * be copied), and FailingAlloc.fail(0) ends that. FailingAlloc.failAt(MASK, K) makes
 * only the K-th of those objects' allocations fail, counting from 1, and
 * FailingAlloc.attempts() tells how many they have made since. Every other caller, the JVM included, is served by
 * the C library's allocator as usual. Not built under a sanitizer, whose runtime
 * owns the allocator itself.
 */
#define _GNU_SOURCE
#include <jni.h>
#include <link.h>
#include <stdint.h>
#include <string.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);

enum { k_objects = 3 };
static const char* const k_names[k_objects] = {
    "/libhalvern-tenvale-queue-playback-state.so", "/libyyjson.so",
    "/libhalvern-tenvale-queue-playback-state-jni.so"};

/* Executable address ranges of the objects that fail, written only while the
 * tests make no other calls into them. */
static struct { uintptr_t lo, hi; } g_fail[8];
static volatile int g_fail_count;
static volatile int g_realloc_only;
/* 0: every allocation of the objects fails; k > 0: only the k-th. */
static long g_fail_at;
static long g_attempts;

static int failing(const void* caller) {
  uintptr_t a = (uintptr_t)caller;
  for (int i = 0; i < g_fail_count; i++) {
    if (a < g_fail[i].lo || a >= g_fail[i].hi) continue;
    long n = __atomic_add_fetch(&g_attempts, 1, __ATOMIC_RELAXED);
    return g_fail_at == 0 || n == g_fail_at;
  }
  return 0;
}

void* malloc(size_t size) {
  return !g_realloc_only && failing(__builtin_return_address(0)) ? NULL : __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  return !g_realloc_only && failing(__builtin_return_address(0)) ? NULL
                                                                  : __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
  return failing(__builtin_return_address(0)) ? NULL : __libc_realloc(p, size);
}

static int add_ranges(struct dl_phdr_info* info, size_t size, void* data) {
  int mask = *(int*)data;
  (void)size;
  for (int k = 0; k < k_objects; k++) {
    const char* hit = (mask & (1 << k)) ? strstr(info->dlpi_name, k_names[k]) : NULL;
    if (!hit) continue;
    for (int s = 0; s < info->dlpi_phnum && g_fail_count < 8; s++) {
      const ElfW(Phdr)* ph = &info->dlpi_phdr[s];
      if (ph->p_type != PT_LOAD || !(ph->p_flags & PF_X)) continue;
      g_fail[g_fail_count].lo = info->dlpi_addr + ph->p_vaddr;
      g_fail[g_fail_count].hi = info->dlpi_addr + ph->p_vaddr + ph->p_memsz;
      g_fail_count++;
    }
  }
  return 0;
}

/* Returns how many executable segments now fail. */
static jint fail_at(JNIEnv* env, jclass cls, jint mask, jlong k) {
  (void)env;
  (void)cls;
  g_fail_count = 0;
  g_fail_at = (long)k;
  __atomic_store_n(&g_attempts, 0, __ATOMIC_RELAXED);
  g_realloc_only = (mask & 8) != 0;
  int m = mask;
  if (m) dl_iterate_phdr(add_ranges, &m);
  return g_fail_count;
}

static jint fail(JNIEnv* env, jclass cls, jint mask) { return fail_at(env, cls, mask, 0); }

static jlong attempts(JNIEnv* env, jclass cls) {
  (void)env;
  (void)cls;
  return __atomic_load_n(&g_attempts, __ATOMIC_RELAXED);
}

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved) {
  JNIEnv* env;
  (void)reserved;
  if ((*vm)->GetEnv(vm, (void**)&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  jclass cls = (*env)->FindClass(env, "halvern/tenvale/queue/FailingAlloc");
  if (!cls) return JNI_ERR;
  JNINativeMethod m[] = {{(char*)"fail", (char*)"(I)I", (void*)fail},
                         {(char*)"failAt", (char*)"(IJ)I", (void*)fail_at},
                         {(char*)"attempts", (char*)"()J", (void*)attempts}};
  jint rc = (*env)->RegisterNatives(env, cls, m, 3);
  (*env)->DeleteLocalRef(env, cls);
  return rc == JNI_OK ? JNI_VERSION_1_6 : JNI_ERR;
}
