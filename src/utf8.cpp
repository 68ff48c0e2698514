/*
 * utf8.cpp - the UTF-8 check of texts that reach the library without
 * passing yyjson's reader (the typed calls), so that every stored text is
 * valid UTF-8 whichever way it came.
 *
 * A text is valid when it is a sequence of the well-formed byte sequences
 * of The Unicode Standard, Table 3-7:
 *
 *   code points          first    second   third    fourth
 *   U+0000..U+007F       00..7F
 *   U+0080..U+07FF       C2..DF   80..BF
 *   U+0800..U+0FFF       E0       A0..BF   80..BF
 *   U+1000..U+CFFF       E1..EC   80..BF   80..BF
 *   U+D000..U+D7FF       ED       80..9F   80..BF
 *   U+E000..U+FFFF       EE..EF   80..BF   80..BF
 *   U+10000..U+3FFFF     F0       90..BF   80..BF   80..BF
 *   U+40000..U+FFFFF     F1..F3   80..BF   80..BF   80..BF
 *   U+100000..U+10FFFF   F4       80..8F   80..BF   80..BF
 *
 * So no overlong form (C0, C1, E0 80..9F, F0 80..8F), no surrogate (ED
 * A0..BF), nothing above U+10FFFF (F4 90.., F5..FF), no continuation byte
 * without its lead and no sequence cut short.
 */
#include "utf8.h"

#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* The texts are mostly ASCII, so the check takes a window of 16 bytes (8 in
 * a text shorter than 16) at a time and goes straight to the first byte of
 * 0x80 or above in it. The last window of a text is the one that ends with
 * it, which overlaps bytes already checked, so the reads never leave the
 * text. */

#if defined(__SSE2__)
/* A bit for each byte of 0x80 or above: bit i for p[i], of 16 bytes. */
inline unsigned high_mask16(const unsigned char* p) noexcept {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
/* The same of 8 bytes. */
inline unsigned high_mask8(const unsigned char* p) noexcept {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
#else
/* A bit for each byte of 0x80 or above: bit i for p[i], of 8 bytes. Each
 * byte's top bit is moved to its lowest bit, and one multiplication gathers
 * the eight into the top byte: byte i's bit, times the magic's byte 7 - i
 * (2^i), lands on bit 56 + i, and no two products meet, so nothing
 * carries. A big-endian word is turned around first, so that byte i of
 * memory is byte i of the word. */
inline unsigned high_mask8(const unsigned char* p) noexcept {
  uint64_t w;
  memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  const uint64_t tops = (w >> 7) & 0x0101010101010101ull;
  return static_cast<unsigned>((tops * 0x0102040810204080ull) >> 56);
}
inline unsigned high_mask16(const unsigned char* p) noexcept {
  return high_mask8(p) | (high_mask8(p + 8) << 8);
}
#endif

inline bool is_continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

/* The length of the well-formed sequence that starts at p, whose lead byte
 * is 0x80 or above, within the left bytes from p; 0 when there is none. */
inline size_t sequence_length(const unsigned char* p, size_t left) noexcept {
  const unsigned char lead = p[0];
  if (lead < 0xC2) return 0; /* a continuation byte, or an overlong lead C0, C1 */
  if (lead < 0xE0) return left >= 2 && is_continuation(p[1]) ? 2 : 0;
  if (lead < 0xF0) {
    /* E0 would be overlong below A0, ED a surrogate from A0. */
    const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return left >= 3 && p[1] >= lo && p[1] <= hi && is_continuation(p[2]) ? 3 : 0;
  }
  if (lead < 0xF5) {
    /* F0 would be overlong below 90, F4 above U+10FFFF from 90. */
    const unsigned char lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return left >= 4 && p[1] >= lo && p[1] <= hi && is_continuation(p[2]) && is_continuation(p[3])
               ? 4
               : 0;
  }
  return 0; /* F5..FF start nothing */
}

}  // namespace

bool utf8_valid(const char* s, size_t n) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  const unsigned char* const end = p + n;
  while (p != end) {
    const size_t left = static_cast<size_t>(end - p);
    unsigned mask;  /* the high bytes from p on, bit 0 for *p */
    size_t covered; /* the bytes from p that mask tells of */
    if (left >= 16) {
      mask = high_mask16(p);
      covered = 16;
    } else if (n >= 16) {
      mask = high_mask16(end - 16) >> (16 - left);
      covered = left;
    } else if (left >= 8) {
      mask = high_mask8(p);
      covered = 8;
    } else if (n >= 8) {
      mask = high_mask8(end - 8) >> (8 - left);
      covered = left;
    } else {
      mask = *p >= 0x80 ? 1 : 0;
      covered = 1;
    }
    if (mask == 0) {
      p += covered;
      continue;
    }
    p += __builtin_ctz(mask);
    const size_t len = sequence_length(p, static_cast<size_t>(end - p));
    if (len == 0) return false;
    p += len;
  }
  return true;
}
