/*
 * synth.h - deterministic synthetic music libraries for the benchmarks.
 */
#ifndef PBK_BENCH_SYNTH_H
#define PBK_BENCH_SYNTH_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

/* One SplitMix64 step (the library's shuffle draws the same sequence):
 * advances *s and returns the next output. */
uint64_t next_rand(uint64_t* s);

/* One library of n tracks, both as plain arrays (the values a loaded
 * context holds) and as the JSON tracks array that yields them. */
struct synth_library {
  std::vector<std::string> url;
  std::vector<std::string> title;
  std::vector<std::string> artist;
  std::vector<std::string> artwork; /* empty: no artwork */
  std::vector<double> duration;
  std::string json;

  size_t size() const { return url.size(); }
};

/* The same n always gives the same library. Stream URLs are 60 to 90 bytes
 * and share long host and path prefixes; titles and artists mix non-ASCII
 * UTF-8 with characters that JSON escapes; about half the tracks have
 * artwork; durations alternate between integers and reals. */
synth_library make_library(size_t n);

/* A track object for a track of lib, as the up-next calls take it. */
std::string track_object_json(const synth_library& lib, size_t i);

/* A resume record for the stream URL url (a generator URL: nothing to
 * escape): 93.5 s in, repeat all, the given shuffle flag, rate 1.25. */
std::string resume_record_json(const std::string& url, bool shuffled);

#endif
