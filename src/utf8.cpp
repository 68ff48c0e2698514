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
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pbk_int.h"

namespace {

/* The texts are mostly ASCII, so they are taken a block at a time until a
 * block holds a byte of 0x80 or above. */
constexpr size_t k_block = 16;

#if defined(__SSE2__)
/* A bit for each of the 16 bytes at p that is 0x80 or above. */
inline unsigned high_bits(const unsigned char* p) noexcept {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

/* The ASCII bytes at the start of the block at p: all 16 or fewer. */
inline size_t ascii_prefix(const unsigned char* p) noexcept {
  const unsigned mask = high_bits(p);
  return mask == 0 ? k_block : static_cast<size_t>(__builtin_ctz(mask));
}
#else
constexpr uint64_t k_high = 0x8080808080808080ull;

/* The ASCII bytes at the start of the block at p: all 16, or 0 when the
 * two words hold a high byte anywhere, which the caller then takes byte by
 * byte (the words' byte order decides nothing). */
inline size_t ascii_prefix(const unsigned char* p) noexcept {
  uint64_t a, b;
  memcpy(&a, p, 8);
  memcpy(&b, p + 8, 8);
  return ((a | b) & k_high) == 0 ? k_block : 0;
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
    if (left >= k_block) {
      const size_t ascii = ascii_prefix(p);
      p += ascii;
      if (ascii == k_block) continue;
    }
    if (*p < 0x80) {
      p++;
      continue;
    }
    const size_t len = sequence_length(p, static_cast<size_t>(end - p));
    if (len == 0) return false;
    p += len;
  }
  return true;
}
