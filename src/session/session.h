/*
 * session.h - the session text's format, shared by the export, the read
 * and the restore: the position space, the digits and the library's
 * fingerprint.
 *
 * The text names the library's tracks by position and knows them by the
 * 64-bit hashes of their stream URLs (url_hash64). A position space of its
 * own numbers every track a play-order entry can refer to: first the
 * library positions of the tracks the host's library gave (0 .. nL-1),
 * then those of the tracks added to the library one at a time ("added",
 * nL .. nL+nA-1), then the tracks only the play order holds ("own", each
 * exactly once, in play order). Numbers are written as fixed-width runs of
 * base-64 digits, most significant first, in a JSON string: 11 digits per
 * hash, "digits" per play-order entry.
 */
#ifndef PBK_SESSION_H
#define PBK_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "url_index.h"

inline constexpr char PBK_SESSION_FORMAT[] = "halvern-tenvale-queue-session";
constexpr uint64_t PBK_SESSION_VERSION = 1;
constexpr size_t PBK_HASH_DIGITS = 11;      /* 66 bits: the first digit holds 4 */
constexpr size_t PBK_ORDER_DIGITS_MAX = 6;  /* 36 bits: every position a uint32_t holds */
constexpr size_t PBK_AHEAD_ENTRIES = 16;    /* hashes a library-following session keeps */

/* The digit alphabet: RFC 4648's URL-safe one, nothing JSON escapes. */
inline constexpr char PBK_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

/* Writes v as w digits at dst; v must be below 64^w. */
inline void put_digits(char* dst, uint64_t v, size_t w) noexcept {
  for (size_t i = w; i-- > 0; v >>= 6) dst[i] = PBK_DIGITS[v & 63];
}

/* The digits needed for every number below n (at least 1). */
inline size_t digits_for(uint64_t n) noexcept {
  size_t w = 1;
  for (uint64_t room = 64; room < n && w < 11; room <<= 6) w++;
  return w;
}

/* The fingerprint of the library a session follows: its count n and the
 * hashes of its positions 0 .. n-1, hash_of(p), folded in order by
 * url_hash64's steps. */
template <typename HashOf>
uint64_t library_fold(size_t n, HashOf hash_of) noexcept {
  uint64_t h = hash_start(n);
  for (size_t p = 0; p < n; p++) h = hash_step(h, hash_of(p));
  return hash_finish(h);
}

#endif /* PBK_SESSION_H */
