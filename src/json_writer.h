/*
 * json_writer.h - the compact JSON text writer.
 *
 * Every JSON text the library hands out is written by one writer, in the
 * form yyjson writes with flags 0: compact, members in the order put, only
 * '"', '\\' and the control characters escaped (\b \t \n \f \r, the rest as
 * \u00XX in upper case), reals in yyjson's shortest form ("200.0", "1e21").
 * Strings are put as they are: the library stores only text that yyjson
 * read and checked, so it is valid UTF-8 and nothing validates it again.
 *
 * Reserve, then put: reserve() makes room for a stretch of puts, and the
 * puts never check the room, so each caller reserves at least what its
 * puts need as each names it. A text is complete or not handed out: a
 * caller that meets a failed reserve or put returns NULL, and the writer's
 * destructor frees what was written.
 */
#ifndef PBK_JSON_WRITER_H
#define PBK_JSON_WRITER_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <yyjson.h>

#include "common.h"

/* The bytes the string scan reads and copies as one word; a string put may
 * copy up to this many bytes past its end, inside the room reserved. */
#if defined(__SSE2__)
constexpr size_t PBK_JSON_SCAN_WORD = 16;
#else
constexpr size_t PBK_JSON_SCAN_WORD = 8;
#endif

/* The room that json_put_uint, json_put_int and json_put_real need: yyjson's
 * number writer asks for 40 bytes, of which a real takes at most 24. */
constexpr size_t PBK_JSON_NUMBER_ROOM = 40;

/* A text made at compile time, NUL-terminated; put without its NUL. */
template <size_t N>
struct json_lit {
  static constexpr size_t len = N - 1; /* the bytes put */
  char text[N];
};

/* The opening of a member, made at compile time: lead ('{' before the
 * first member of an object, ',' before every other), the name in quotes
 * and the colon, so that a member's opening is one put of a constant. name
 * must need no escape (the names of json_keys.h need none). */
template <size_t N>
constexpr json_lit<N + 4> json_member(char lead, const char (&name)[N]) noexcept {
  json_lit<N + 4> m{};
  m.text[0] = lead;
  m.text[1] = '"';
  for (size_t i = 0; i + 1 < N; i++) m.text[2 + i] = name[i];
  m.text[N + 1] = '"';
  m.text[N + 2] = ':';
  return m;
}

/* The text being written: buf[0 .. len-1] of cap bytes. A zero-filled
 * writer is a valid empty one. */
struct json_writer {
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;

  json_writer() = default;
  ~json_writer() { free(buf); }
  json_writer(const json_writer&) = delete;
  json_writer& operator=(const json_writer&) = delete;

  /* Room for at least more further bytes, growing the buffer to twice its
   * size or to what is asked, whichever is more. On error (out of memory,
   * or a size that cannot be expressed) false is returned and the text is
   * as it was. */
  bool reserve(size_t more) noexcept {
    if (more <= cap - len) return true;
    return grow(more);
  }

  /* Puts n bytes (room: n). */
  void put(const char* s, size_t n) noexcept {
    memcpy(buf + len, s, n);
    len += n;
  }
  /* Puts one byte (room: 1). */
  void put(char c) noexcept { buf[len++] = c; }
  /* Puts a literal without its NUL (room: its length). */
  template <size_t N>
  void put_lit(const char (&s)[N]) noexcept {
    put(s, N - 1);
  }
  template <size_t N>
  void put_lit(const json_lit<N>& s) noexcept {
    put(s.text, s.len);
  }

  /* Hands the text out, NUL-terminated, to the caller, who frees it with
   * pbk_free; the writer is then empty. The NUL takes one byte of the room
   * reserved. Cannot fail: the text keeps whatever room is left, which
   * suits a small text whose room was reserved closely, written with one
   * allocation. */
  PBK_INTERNAL char* release() noexcept;

  /* release(), but first trimmed to the text when more than an eighth of
   * the text and 64 bytes are left over, so that a large text held holds
   * no more than itself. On error (the trim found no memory) NULL is
   * returned and the buffer is freed with the writer, as for any failed
   * allocation of the call. */
  PBK_INTERNAL char* release_trimmed() noexcept;

 private:
  PBK_INTERNAL bool grow(size_t more) noexcept;
};

/* The room json_put_string needs for s[0 .. n-1]: the length it writes
 * (the quotes and every byte, escaped) and PBK_JSON_SCAN_WORD. It reads the
 * string once; a caller that can afford the worst case, 2 + 6 * n +
 * PBK_JSON_SCAN_WORD, reserves that instead. SIZE_MAX (which no reserve
 * grants) when n is over (SIZE_MAX - 2 - PBK_JSON_SCAN_WORD) / 6, where the
 * worst case could not be expressed. */
PBK_INTERNAL size_t json_string_room(const char* s, size_t n) noexcept;

/* Puts s[0 .. n-1] in quotes, escaped (room: json_string_room, at most
 * 2 + 6 * n + PBK_JSON_SCAN_WORD). */
PBK_INTERNAL void json_put_string(json_writer* w, const char* s, size_t n) noexcept;

/* Puts v in decimal (room: PBK_JSON_NUMBER_ROOM). */
PBK_INTERNAL void json_put_uint(json_writer* w, uint64_t v) noexcept;
PBK_INTERNAL void json_put_int(json_writer* w, int64_t v) noexcept;

/* Puts v in yyjson's shortest form, with ".0" after an integral value
 * (room: PBK_JSON_NUMBER_ROOM). False, with nothing put, for NaN and the
 * infinities, which JSON cannot hold and yyjson refuses to write. Inline:
 * the snapshot puts one per track, and a call of its own cost it about 1 %
 * of its instructions. */
inline bool json_put_real(json_writer* w, double v) noexcept {
  if (!isfinite(v)) return false;
  yyjson_mut_val num;
  yyjson_mut_set_real(&num, v);
  char* end = yyjson_mut_write_number(&num, w->buf + w->len);
  if (end == nullptr) return false;
  w->len = static_cast<size_t>(end - w->buf);
  return true;
}

/* Puts true or false (room: 5). */
inline void json_put_bool(json_writer* w, bool v) noexcept {
  if (v)
    w->put_lit("true");
  else
    w->put_lit("false");
}

/* Puts null (room: 4). */
inline void json_put_null(json_writer* w) noexcept { w->put_lit("null"); }

#endif /* PBK_JSON_WRITER_H */
