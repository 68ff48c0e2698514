/*
 * fresh.h - measurements taken in a fresh process: resident memory (VmRSS
 * and VmHWM from /proc/self/status) around a load and shuffle toggles, and
 * a soak of seeded random calls on one context. The benchmark binary runs
 * itself as the child, so no heap history of the benchmarks leaks into
 * these figures.
 */
#ifndef PBK_BENCH_FRESH_H
#define PBK_BENCH_FRESH_H

#include <stddef.h>

#include <string>

/* Resident memory in bytes, all taken in one child process. */
struct rss_result {
  size_t text = 0;         /* bytes of the tracks text */
  long before = 0;         /* VmRSS with the text in memory, before the load */
  long after_load = 0;     /* VmRSS after the load */
  long peak_load = 0;      /* VmHWM at the end of the load (reset just before it) */
  long after_toggles = 0;  /* VmRSS after ten shuffle toggles (on, then off) */
  bool ok = false;
};

struct soak_result {
  long calls = 0;
  long rss_early = 0;  /* VmRSS after the first tenth of the calls */
  long rss_end = 0;    /* VmRSS after all of them */
  double seconds = 0;
  bool ok = false;
};

/* Runs the child for a load of the tracks text json. */
rss_result fresh_rss(const std::string& json);

/* Runs the child for calls seeded random calls on an n-track context. */
soak_result fresh_soak(size_t n, long calls);

/* When argv asks for a child run, performs it and returns its exit status;
 * otherwise returns -1. */
int fresh_child_main(int argc, char** argv);

#endif
