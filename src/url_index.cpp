/*
 * url_index.cpp - the index from stream URL to its first position in the
 * library order: a chained hash table whose chains are threaded through an
 * array of one entry per library position, so it needs no allocation per
 * track.
 */
#include "url_index.h"

#include <stdlib.h>
#include <string.h>

#include "track.h"

/* Positions are stored as 1 + position in 32 bits; 0 ends a chain. */
constexpr size_t PBK_INDEX_MAX = UINT32_MAX - 1;
constexpr size_t PBK_INDEX_FIRST_BUCKETS = 16;

/* The n (<= 8) bytes at p as a little-endian word. */
static uint64_t load_word(const char* p, size_t n) noexcept {
  uint64_t w = 0;
  memcpy(&w, p, n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w); /* the n bytes read land in the low bytes, as on little-endian */
#endif
  return w;
}

uint64_t url_hash64(const char* s, size_t n) noexcept {
  /* Word-at-a-time multiply and fold: URLs share long prefixes
   * ("file:///music/..."), so every byte must reach every output bit. Each
   * step is a bijection of the state for a given word, and the length
   * enters first, so texts of one length differ in state until a later
   * word collides them at random. */
  /* The step is hash_step's, written in place: through the helper the
   * compiler keeps the loop less tight, 11 instructions a track more in a
   * load (callgrind). */
  constexpr uint64_t k = PBK_HASH_MULTIPLIER;
  uint64_t h = hash_start(n);
  for (; n >= 8; s += 8, n -= 8) h = (h ^ load_word(s, 8)) * k, h ^= h >> 29;
  if (n > 0) h = (h ^ load_word(s, n)) * k, h ^= h >> 29;
  return hash_finish(h);
}

void index_clear(url_index_t* ix) noexcept {
  free(ix->buckets);
  free(ix->entries);
  *ix = url_index_t{};
}

static uint32_t* chain_of(url_index_t* ix, size_t pos) noexcept {
  return &ix->buckets[ix->entries[pos].hash & (ix->bucket_count - 1)];
}

/* Refiles positions 0 .. n-1 from their stored hashes. Filing newest first,
 * each at the head of its chain, leaves every chain oldest first. */
static void index_relink(url_index_t* ix, size_t n) noexcept {
  memset(ix->buckets, 0, ix->bucket_count * sizeof(uint32_t));
  for (size_t pos = n; pos-- > 0;) {
    uint32_t* head = chain_of(ix, pos);
    ix->entries[pos].next = *head;
    *head = static_cast<uint32_t>(pos + 1);
  }
}

/* Files pos, newer than every covered position, at the end of its chain.
 * The walk costs what a lookup in that chain costs. */
static void index_append(url_index_t* ix, size_t pos) noexcept {
  uint32_t* slot = chain_of(ix, pos);
  while (*slot != 0) slot = &ix->entries[*slot - 1].next;
  ix->entries[pos].next = 0;
  *slot = static_cast<uint32_t>(pos + 1);
}

/* Makes sure ix has at least as many buckets as n positions. Returns 0
 * when the buckets already sufficed, 1 when a new, unfiled bucket array
 * replaced them; on error -1 is returned and ix is unchanged. */
static int index_grow_buckets(url_index_t* ix, size_t n) noexcept {
  if (ix->bucket_count >= n) return 0;
  size_t count = grown_capacity(ix->bucket_count, PBK_INDEX_FIRST_BUCKETS, n, sizeof(uint32_t));
  if (count == 0) return -1;
  uint32_t* buckets = static_cast<uint32_t*>(malloc(count * sizeof(uint32_t)));
  if (buckets == nullptr) return -1;
  free(ix->buckets);
  ix->buckets = buckets;
  ix->bucket_count = count;
  return 1;
}

/* Room for n entries; capacities double like a list's. On error -1 is
 * returned and ix is unchanged. */
static int index_grow_entries(url_index_t* ix, size_t n) noexcept {
  if (ix->entry_cap >= n) return 0;
  size_t cap = grown_capacity(ix->entry_cap, PBK_LIST_FIRST_CAP, n, sizeof(url_entry_t));
  if (cap == 0) return -1;
  void* entries = realloc(ix->entries, cap * sizeof(url_entry_t));
  if (entries == nullptr) return -1;
  ix->entries = static_cast<url_entry_t*>(entries);
  ix->entry_cap = cap;
  return 0;
}

int index_update(url_index_t* ix, const track_list_t* lib) noexcept {
  if (ix->covered == lib->count) return 0;
  if (lib->count > PBK_INDEX_MAX || index_grow_entries(ix, lib->count) != 0) return -1;
  /* Entries past covered are not part of the index until the end, so a
   * failure below leaves it as it was. */
  for (size_t pos = ix->covered; pos < lib->count; pos++) {
    const pbk_track_t* t = list_track(lib, pos);
    const uint64_t h = url_hash64(track_url(t), t->url_len);
    ix->entries[pos].hash = static_cast<uint32_t>(h);
    ix->entries[pos].hash_high = static_cast<uint32_t>(h >> 32);
  }
  int grown = index_grow_buckets(ix, lib->count);
  if (grown < 0) return -1;
  if (grown > 0) {
    index_relink(ix, lib->count);
  } else {
    for (size_t pos = ix->covered; pos < lib->count; pos++) index_append(ix, pos);
  }
  ix->covered = lib->count;
  return 0;
}

/* The chain walk of both lookups, inlined into each, so that the single
 * lookup of an add pays no further call. */
__attribute__((always_inline)) static inline int64_t find_in_chain(const url_index_t* ix,
                                                                   const track_list_t* lib,
                                                                   const char* url, size_t len,
                                                                   uint32_t h) noexcept {
  for (uint32_t link = ix->buckets[h & (ix->bucket_count - 1)]; link != 0;) {
    const size_t pos = link - 1;
    const url_entry_t* e = &ix->entries[pos];
    if (e->hash == h) {
      const pbk_track_t* t = list_track(lib, pos);
      if (t->url_len == len && memcmp(track_url(t), url, len) == 0)
        return static_cast<int64_t>(pos);
    }
    link = e->next;
  }
  return -1;
}

int64_t index_find(const url_index_t* ix, const track_list_t* lib, const char* url,
                   size_t len) noexcept {
  if (len == 0 || ix->bucket_count == 0) return -1;
  return find_in_chain(ix, lib, url, len, url_hash(url, len));
}

int64_t index_find_hashed(const url_index_t* ix, const track_list_t* lib, const char* url,
                          size_t len, uint32_t h) noexcept {
  if (len == 0 || ix->bucket_count == 0) return -1;
  return find_in_chain(ix, lib, url, len, h);
}

size_t index_count_before(const url_index_t* ix, uint64_t h, size_t pos) noexcept {
  if (ix->bucket_count == 0) return 0;
  size_t n = 0;
  /* Chains run oldest first, so the walk ends at the first position past pos. */
  for (uint32_t link = ix->buckets[static_cast<uint32_t>(h) & (ix->bucket_count - 1)];
       link != 0 && link - 1 < pos; link = ix->entries[link - 1].next)
    n += entry_hash64(ix->entries[link - 1]) == h ? 1 : 0;
  return n;
}

int64_t index_nth(const url_index_t* ix, uint64_t h, size_t n, bool or_last) noexcept {
  if (ix->bucket_count == 0) return -1;
  int64_t last = -1;
  for (uint32_t link = ix->buckets[static_cast<uint32_t>(h) & (ix->bucket_count - 1)];
       link != 0; link = ix->entries[link - 1].next) {
    if (entry_hash64(ix->entries[link - 1]) != h) continue;
    if (n-- == 0) return link - 1;
    last = link - 1;
  }
  return or_last ? last : -1;
}
