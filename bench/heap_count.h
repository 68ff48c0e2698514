/*
 * heap_count.h - a counting layer over the C allocator, linked into the
 * benchmark binary, and preloaded into the JVM as the heap probe of
 * scripts/bench --jvm (jvm/heap_probe_jni.cpp). Every malloc, calloc,
 * realloc and free of the process (the library's and yyjson's included)
 * goes through it; while counting is on it tracks the bytes in use and
 * their peak of the thread that started it. The other threads (a JVM's
 * compiler and collector) are served uncounted; the library makes its
 * calls' allocations on the calling thread.
 */
#ifndef PBK_BENCH_HEAP_COUNT_H
#define PBK_BENCH_HEAP_COUNT_H

#include <stddef.h>
#include <stdint.h>

namespace heap_count {

/* Starts counting the calling thread's allocations from zero: in_use() and
 * peak() read 0 right after. One thread counts at a time. */
void start() noexcept;
/* Stops counting; the last values stay readable. Called on the thread that
 * started. */
void stop() noexcept;
/* Usable bytes allocated and not yet freed since start() (may be negative
 * when blocks from before start() are freed). */
int64_t in_use() noexcept;
/* Highest in_use() seen since start(). */
int64_t peak() noexcept;
/* Number of allocations since start(). */
uint64_t allocations() noexcept;

}  // namespace heap_count

#endif
