/*
 * json_writer.cpp - the compact JSON text writer: the buffer's growth and
 * release, and the string and number puts. The form it writes, and the
 * reserve-then-put rule its callers keep, are stated in json_writer.h.
 */
#include "json_writer.h"

#include <stdlib.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool json_writer::grow(size_t more) noexcept {
  if (more > SIZE_MAX - len) return false;
  size_t want = len + more;
  size_t next = cap > SIZE_MAX / 2 ? SIZE_MAX : cap * 2;
  if (next < want) next = want;
  char* grown = static_cast<char*>(realloc(buf, next));
  if (grown == nullptr) return false;
  buf = grown;
  cap = next;
  return true;
}

char* json_writer::release() noexcept {
  buf[len] = '\0';
  char* out = buf;
  buf = nullptr;
  len = 0;
  cap = 0;
  return out;
}

char* json_writer::release_trimmed() noexcept {
  if (cap - len > len / 8 + 64) {
    char* trimmed = static_cast<char*>(realloc(buf, len + 1));
    if (trimmed == nullptr) return nullptr;
    buf = trimmed;
    cap = len + 1;
  }
  return release();
}

namespace {

inline bool byte_needs_escape(unsigned char c) noexcept {
  return c < 0x20 || c == '"' || c == '\\';
}

/* The letter of the two-byte escape of c, a byte that needs an escape
 * ('n' for a line feed, '"' for a quotation mark), or 0 when c takes the
 * six-byte form \u00XX. */
inline char short_escape(unsigned char c) noexcept {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

/* Writes the escape of c at out and returns the end of it. */
char* put_escape(char* out, unsigned char c) noexcept {
  static const char k_hex[] = "0123456789ABCDEF";
  *out++ = '\\';
  const char letter = short_escape(c);
  if (letter != 0) {
    *out++ = letter;
    return out;
  }
  memcpy(out, "u00", 3);
  out[3] = k_hex[c >> 4];
  out[4] = k_hex[c & 15];
  return out + 5;
}

/* The bytes that escaping s[0 .. n-1] adds to its length. */
size_t escapes_added(const char* s, size_t n) noexcept {
  size_t added = 0;
  for (size_t i = 0; i < n; i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (byte_needs_escape(c)) added += short_escape(c) != 0 ? 1 : 5;
  }
  return added;
}

/* The scan takes a word of PBK_JSON_SCAN_WORD bytes at a time and copies it
 * to out whole; out then advances past the bytes kept as they are. The copy
 * may run up to a word less one byte past them, inside the room reserved;
 * the reads never leave the string. */
constexpr size_t k_word = PBK_JSON_SCAN_WORD;

#if defined(__SSE2__)
/* A bit for each of the 16 bytes of v that needs an escape. */
inline unsigned escape_mask(__m128i v) noexcept {
  const __m128i ctrl = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i hits = _mm_or_si128(ctrl, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

inline bool word_needs_escape(const char* s) noexcept {
  return escape_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))) != 0;
}

/* Index of the first of the 16 bytes at s that needs an escape, or 16. */
inline size_t first_escape(const char* s, char* out) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  const unsigned mask = escape_mask(v);
  return mask == 0 ? k_word : static_cast<size_t>(__builtin_ctz(mask));
}
#else
/* Whether any of the 8 bytes at s needs an escape. The word test is exact
 * for the word as a whole, whatever the byte order, though not for each
 * byte: a borrow may mark a byte above a hit. */
inline bool word_needs_escape(const char* s) noexcept {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  uint64_t w;
  memcpy(&w, s, 8);
  const uint64_t quote = w ^ (ones * '"');
  const uint64_t slash = w ^ (ones * '\\');
  const uint64_t hits =
      ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash);
  return (hits & highs) != 0;
}

/* Index of the first of the 8 bytes at s that needs an escape, or 8; only
 * a word with a hit is searched byte by byte. */
inline size_t first_escape(const char* s, char* out) noexcept {
  memcpy(out, s, 8);
  if (!word_needs_escape(s)) return k_word;
  size_t i = 0;
  while (!byte_needs_escape(static_cast<unsigned char>(s[i]))) i++;
  return i;
}
#endif

}  // namespace

size_t json_string_room(const char* s, size_t n) noexcept {
  if (n > (SIZE_MAX - 2 - k_word) / 6) return SIZE_MAX;
  size_t room = 2 + n + k_word;
  const char* end = s + n;
  for (; static_cast<size_t>(end - s) >= k_word; s += k_word)
    if (word_needs_escape(s)) room += escapes_added(s, k_word);
  return room + escapes_added(s, static_cast<size_t>(end - s));
}

void json_put_string(json_writer* w, const char* s, size_t n) noexcept {
  char* out = w->buf + w->len;
  const char* end = s + n;
  *out++ = '"';
  while (static_cast<size_t>(end - s) >= k_word) {
    const size_t clean = first_escape(s, out);
    s += clean;
    out += clean;
    if (clean < k_word) out = put_escape(out, static_cast<unsigned char>(*s++));
  }
  while (s < end) {
    const unsigned char c = static_cast<unsigned char>(*s++);
    if (byte_needs_escape(c))
      out = put_escape(out, c);
    else
      *out++ = static_cast<char>(c);
  }
  *out++ = '"';
  w->len = static_cast<size_t>(out - w->buf);
}

void json_put_uint(json_writer* w, uint64_t v) noexcept {
  char digits[20];
  size_t n = 0;
  do {
    digits[sizeof digits - ++n] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  w->put(digits + sizeof digits - n, n);
}

void json_put_int(json_writer* w, int64_t v) noexcept {
  if (v < 0) {
    w->put('-');
    /* Negated as unsigned, so INT64_MIN does not overflow. */
    json_put_uint(w, 0 - static_cast<uint64_t>(v));
  } else {
    json_put_uint(w, static_cast<uint64_t>(v));
  }
}
