/*
 * url_index.h - the index from stream URL to its first position in the
 * library order, and the 64-bit hash of a URL that it files positions by
 * and that a saved session knows its tracks by.
 */
#ifndef PBK_URL_INDEX_H
#define PBK_URL_INDEX_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "track_list.h"

/* One library position in the URL index: the 64-bit hash of its stream URL
 * (url_hash64) in two halves, and 1 + the next newer position in the same
 * chain (0 ends the chain). The chains file and compare the low half; the
 * whole hash is what a saved session knows its tracks by. */
struct url_entry_t {
  uint32_t hash;      /* the low half: url_hash */
  uint32_t hash_high; /* the high half */
  uint32_t next;
};

inline uint64_t entry_hash64(const url_entry_t& e) noexcept {
  return (uint64_t{e.hash_high} << 32) | e.hash;
}

/* The first library position of each stream URL. It covers the library
 * positions 0 .. covered-1; the library order only grows at its end between
 * two loads, so bringing it up to date only appends entries. Chains run
 * from the oldest position to the newest, so the first match in a chain is
 * the first occurrence, and a URL held many times costs no more to find
 * than one held once. A zero-filled index is a valid empty index. */
struct url_index_t {
  uint32_t* buckets;    /* 1 + the oldest position of each chain, 0 for none */
  url_entry_t* entries; /* one per covered library position */
  size_t bucket_count;  /* a power of two, or 0 while buckets is NULL */
  size_t entry_cap;
  size_t covered;
};

/* The steps of url_hash64, shared with the fingerprint of a session's
 * library, which folds hashes as url_hash64 folds words: the state a text
 * of n units starts from, one unit folded in (a bijection of the state for
 * a given word), and the final mix. */
constexpr uint64_t PBK_HASH_MULTIPLIER = 0x9E3779B97F4A7C15ull;
inline uint64_t hash_start(uint64_t n) noexcept { return n * PBK_HASH_MULTIPLIER; }
inline uint64_t hash_step(uint64_t h, uint64_t word) noexcept {
  h = (h ^ word) * PBK_HASH_MULTIPLIER;
  return h ^ (h >> 29);
}
inline uint64_t hash_finish(uint64_t h) noexcept {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

/* The 64-bit hash of the n bytes at s: the same value on every machine
 * (the bytes are read as little-endian words), since a saved session
 * carries it. Over distinct URLs it behaves as a random 64-bit value, which
 * is what a session's matching of tracks by hash relies on. */
PBK_INTERNAL uint64_t url_hash64(const char* s, size_t n) noexcept;

/* The hash the URL index files the n bytes at s under: url_hash64's low
 * half. */
inline uint32_t url_hash(const char* s, size_t n) noexcept {
  return static_cast<uint32_t>(url_hash64(s, n));
}

/* Releases the index; it is then a valid empty index. */
PBK_INTERNAL void index_clear(url_index_t* ix) noexcept;

/* Brings ix up to every position of lib, whose first ix->covered tracks it
 * already holds. On error -1 is returned and ix still covers what it did. */
PBK_INTERNAL int index_update(url_index_t* ix, const track_list_t* lib) noexcept;

/* First position in lib of a track whose stream URL is the len bytes at
 * url, or -1; always -1 for an empty url. ix must cover all of lib. */
PBK_INTERNAL int64_t index_find(const url_index_t* ix, const track_list_t* lib, const char* url,
                                size_t len) noexcept;

/* index_find of a URL whose url_hash is h, computed by the caller. */
PBK_INTERNAL int64_t index_find_hashed(const url_index_t* ix, const track_list_t* lib,
                                       const char* url, size_t len, uint32_t h) noexcept;

/* Asks the CPU to fetch the bucket of url_hash h, for a lookup soon after:
 * a batch of lookups overlaps the cache misses of its buckets. */
inline void index_prefetch(const url_index_t* ix, uint32_t h) noexcept {
  if (ix->bucket_count != 0) __builtin_prefetch(&ix->buckets[h & (ix->bucket_count - 1)]);
}

/* The covered positions that share a whole hash (url_hash64), counted and
 * found by their rank among themselves, oldest first, as a session names
 * the n-th occurrence of a URL:
 *  - index_count_before: how many positions before pos have the hash h;
 *  - index_nth: the position of rank n among those of hash h; when fewer
 *    than n + 1 have it, -1, or with or_last the last of them (-1 for none). */
PBK_INTERNAL size_t index_count_before(const url_index_t* ix, uint64_t h, size_t pos) noexcept;
PBK_INTERNAL int64_t index_nth(const url_index_t* ix, uint64_t h, size_t n, bool or_last) noexcept;

#endif /* PBK_URL_INDEX_H */
