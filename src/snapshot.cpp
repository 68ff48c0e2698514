/*
 * snapshot.cpp - the state snapshot that the user interface renders.
 *
 * The text is written straight from the context into one growing buffer,
 * in the form yyjson writes with flags 0: compact, members in a fixed
 * order, only '"', '\\' and the control characters escaped (\b \t \n \f \r,
 * the rest as \u00XX in upper case), reals as yyjson formats them. A
 * mutable document would first build eleven values per track and then walk
 * them; this is one pass. The stored strings are valid UTF-8 (they were
 * read from JSON that yyjson checked), so nothing needs validating.
 *
 * A snapshot is either complete or not handed out: a failed allocation
 * frees the buffer and NULL is returned.
 */
#include <math.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pbk_int.h"

namespace {

/* The buffer being written. Writers reserve before they write, so the
 * put_* helpers never check the room. */
struct text_out {
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;

  text_out() = default;
  ~text_out() { free(buf); }
  text_out(const text_out&) = delete;
  text_out& operator=(const text_out&) = delete;

  /* Room for at least more further bytes. On error false is returned and
   * the buffer is left as it was. */
  bool reserve(size_t more) noexcept {
    if (more <= cap - len) return true;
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

  /* Hands the text, NUL-terminated, to the caller (freed with pbk_free),
   * trimmed to its length when the buffer has much room left, so that a
   * snapshot held holds no more than its text. On error (the trim found no
   * memory) NULL is returned and the buffer is freed, as for any failed
   * allocation of the call. */
  char* release() noexcept {
    buf[len] = '\0';
    if (cap - len > len / 8 + 64) {
      char* trimmed = static_cast<char*>(realloc(buf, len + 1));
      if (trimmed == nullptr) return nullptr;
      buf = trimmed;
    }
    char* out = buf;
    buf = nullptr;
    return out;
  }

  void put(const char* s, size_t n) noexcept {
    memcpy(buf + len, s, n);
    len += n;
  }
  void put(char c) noexcept { buf[len++] = c; }
  template <size_t N>
  void put_lit(const char (&s)[N]) noexcept {
    put(s, N - 1);
  }
};

inline bool byte_needs_escape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

/* Writes the escape of c at out and returns the end of it. */
char* put_escape(char* out, unsigned char c) noexcept {
  static const char k_hex[] = "0123456789ABCDEF";
  *out++ = '\\';
  switch (c) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\t': *out++ = 't'; break;
    case '\n': *out++ = 'n'; break;
    case '\f': *out++ = 'f'; break;
    case '\r': *out++ = 'r'; break;
    default:
      memcpy(out, "u00", 3);
      out[3] = k_hex[c >> 4];
      out[4] = k_hex[c & 15];
      out += 5;
  }
  return out;
}

/* The scan takes a word of k_word bytes at a time and copies it to out
 * whole; out then advances past the bytes kept as they are. The copy may
 * run up to k_word - 1 bytes past them, inside the room reserved; the
 * reads never leave the string. */
#if defined(__SSE2__)
constexpr size_t k_word = 16;

/* Index of the first of the 16 bytes at s that needs an escape, or 16. */
inline size_t first_escape(const char* s, char* out) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  const __m128i ctrl = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i hits = _mm_or_si128(ctrl, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
  return mask == 0 ? k_word : static_cast<size_t>(__builtin_ctz(mask));
}
#else
constexpr size_t k_word = 8;

/* Index of the first of the 8 bytes at s that needs an escape, or 8. The
 * word test is exact for the word as a whole, whatever the byte order;
 * only a word with a hit is searched byte by byte. */
inline size_t first_escape(const char* s, char* out) noexcept {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  uint64_t w;
  memcpy(&w, s, 8);
  memcpy(out, &w, 8);
  const uint64_t quote = w ^ (ones * '"');
  const uint64_t slash = w ^ (ones * '\\');
  const uint64_t hits = ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash);
  if ((hits & highs) == 0) return k_word;
  size_t i = 0;
  while (!byte_needs_escape(static_cast<unsigned char>(s[i]))) i++;
  return i;
}
#endif

/* The string s[0..n) in quotes, escaped. Needs 2 + 6 * n + k_word bytes of
 * room. */
void put_string(text_out* o, const char* s, size_t n) noexcept {
  char* out = o->buf + o->len;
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
  o->len = static_cast<size_t>(out - o->buf);
}

/* Room for any number as put_uint, put_int or put_real write it. */
constexpr size_t k_number_room = 40;

void put_uint(text_out* o, uint64_t v) noexcept {
  char digits[20];
  size_t n = 0;
  do {
    digits[sizeof digits - ++n] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  o->put(digits + sizeof digits - n, n);
}

void put_int(text_out* o, int64_t v) noexcept {
  if (v < 0) {
    o->put('-');
    /* Negated as unsigned, so INT64_MIN does not overflow. */
    put_uint(o, 0 - static_cast<uint64_t>(v));
  } else {
    put_uint(o, static_cast<uint64_t>(v));
  }
}

/* A real in yyjson's own shortest form ("200.0", "1e21"). False for NaN
 * and the infinities, which JSON cannot hold and yyjson refuses to write
 * (stored durations and rates are always finite). */
bool put_real(text_out* o, double v) noexcept {
  if (!isfinite(v)) return false;
  yyjson_mut_val num;
  yyjson_mut_set_real(&num, v);
  char* end = yyjson_mut_write_number(&num, o->buf + o->len);
  if (end == nullptr) return false;
  o->len = static_cast<size_t>(end - o->buf);
  return true;
}

void put_bool(text_out* o, bool v) noexcept {
  if (v)
    o->put_lit("true");
  else
    o->put_lit("false");
}

/* The room a track object can take at most: its members' names and
 * punctuation, each string escaped at worst (6 bytes per byte), the
 * duration and a comma after it. The lengths are summed in 64 bits and
 * checked before they are scaled, so nothing wraps where size_t has 32.
 * False when the room cannot be expressed. */
bool track_room(const pbk_track_t* t, size_t* room) noexcept {
  const size_t art = t->artwork_len == PBK_NO_ARTWORK ? 0 : t->artwork_len;
  const uint64_t text = uint64_t{t->url_len} + t->title_len + t->artist_len + art;
  if (text > (SIZE_MAX - 192) / 6) return false;
  *room = 192 + 6 * static_cast<size_t>(text);
  return true;
}

/* {"streamURL":..,"title":..,"artist":..,"artworkURL":..|null,"duration":..} */
bool put_track(text_out* o, const pbk_track_t* t) noexcept {
  size_t room;
  if (!track_room(t, &room) || !o->reserve(room)) return false;
  o->put_lit("{\"streamURL\":");
  put_string(o, track_url(t), t->url_len);
  o->put_lit(",\"title\":");
  put_string(o, track_title(t), t->title_len);
  o->put_lit(",\"artist\":");
  put_string(o, track_artist(t), t->artist_len);
  o->put_lit(",\"artworkURL\":");
  const char* art = track_artwork(t);
  if (art != nullptr)
    put_string(o, art, t->artwork_len);
  else
    o->put_lit("null");
  o->put_lit(",\"duration\":");
  if (!put_real(o, t->duration)) return false;
  o->put('}');
  return true;
}

/* The nine scalar members, with the room they need reserved. */
bool put_scalars(text_out* o, const pbk_ctx* ctx) noexcept {
  const track_list_t* q = &ctx->play_order;
  const bool current = ctx_has_current_track(ctx);
  const uint64_t up_next = current ? q->count - static_cast<size_t>(ctx->current_index) - 1 : 0;
  const bool all = ctx->repeat_mode == PBK_REPEAT_ALL;
  if (!o->reserve(256 + 6 * k_number_room)) return false;
  o->put_lit("{\"currentIndex\":");
  put_int(o, ctx->current_index);
  o->put_lit(",\"queueCount\":");
  put_uint(o, q->count);
  o->put_lit(",\"upNextCount\":");
  put_uint(o, up_next);
  o->put_lit(",\"repeatMode\":");
  put_int(o, ctx->repeat_mode);
  o->put_lit(",\"isShuffled\":");
  put_bool(o, ctx->is_shuffled != 0);
  o->put_lit(",\"playbackRate\":");
  if (!put_real(o, ctx->playback_rate)) return false;
  o->put_lit(",\"sleepMode\":");
  put_int(o, ctx->sleep_mode);
  o->put_lit(",\"hasNext\":");
  put_bool(o, current && (up_next != 0 || all));
  o->put_lit(",\"hasPrevious\":");
  put_bool(o, current && (ctx->current_index != 0 || all));
  o->put_lit(",\"currentTrack\":");
  return true;
}

bool put_state(text_out* o, const pbk_ctx* ctx) noexcept {
  const track_list_t* q = &ctx->play_order;
  if (!put_scalars(o, ctx)) return false;
  if (ctx_has_current_track(ctx)) {
    if (!put_track(o, list_track(q, static_cast<size_t>(ctx->current_index)))) return false;
  } else {
    o->put_lit("null");
  }
  if (!o->reserve(16)) return false;
  o->put_lit(",\"queue\":[");
  for (size_t i = 0; i < q->count; i++) {
    if (!put_track(o, list_track(q, i))) return false;
    if (i + 1 < q->count) o->put(',');
  }
  if (!o->reserve(3)) return false;
  o->put_lit("]}");
  return true;
}

/* A first guess at the text's size, so that a typical snapshot grows the
 * buffer once or twice, not twenty times. */
size_t first_capacity(const pbk_ctx* ctx) noexcept {
  constexpr size_t k_per_track = 256;
  const size_t n = ctx->play_order.count;
  return n < (SIZE_MAX - 4096) / k_per_track ? 4096 + n * k_per_track : 4096;
}

}  // namespace

extern "C" char* pbk_state_json(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return nullptr;
  text_out o;
  if (!o.reserve(first_capacity(ctx)) || !put_state(&o, ctx)) return nullptr;
  return o.release();
}
