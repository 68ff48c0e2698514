/*
 * store_format.h - the bytes of a store file: its header, the frame of
 * every record, and the little-endian fields and varints inside them. The
 * layout means the same on every ABI; nothing here touches a file.
 *
 * A file:
 *   header   32 bytes: the magic "PBKSTORE", the format version (u32), the
 *            file's salt (u32), the sequence number of its first record
 *            (u64), 4 bytes 0, and the CRC-32C of the 28 bytes before it.
 *   records  one after another, the first a snapshot. Each is
 *              crc   u32     CRC-32C, seeded with the salt, of the bytes
 *                            from len to the end of the payload
 *              len   varint  the bytes of type, seq and payload
 *              type  u8      STORE_RECORD_*
 *              seq   u32     the low half of the record's sequence number:
 *                            one more than its predecessor's
 *              payload
 * A checkpoint writes a new file with a new salt, so a record of an older
 * file never checks out in a newer one. Never change a layout in place:
 * a later layout is a new format version, which an older library refuses.
 */
#ifndef PBK_STORE_FORMAT_H
#define PBK_STORE_FORMAT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "common.h"

inline constexpr char STORE_MAGIC[8] = {'P', 'B', 'K', 'S', 'T', 'O', 'R', 'E'};
/* 2: a change record may move a block of entries (store_change.h); a file
 * of version 1 reads as it always has. */
constexpr uint32_t STORE_FORMAT_VERSION = 2;
constexpr size_t STORE_HEADER_SIZE = 32;
/* The frame around a payload: crc, a len of at most 5 bytes, type and seq. */
constexpr size_t STORE_FRAME_MAX = 4 + 5 + 1 + 4;
/* The largest record a reader takes: a snapshot of the largest session. */
constexpr uint64_t STORE_RECORD_MAX = uint64_t{1} << 31;

/* Record types. */
enum : uint8_t {
  STORE_RECORD_SNAPSHOT = 1, /* payload: a session text, its play order written out */
  STORE_RECORD_CHANGE = 2,   /* payload: one pass through the context's door (store_change.h) */
  STORE_RECORD_POSITION = 3  /* payload: the position, f64 */
};

/* CRC-32C (Castagnoli) of n bytes at p, continuing from crc (0 to start),
 * with the CPU's CRC instructions where it has them (SSE 4.2, ARMv8 CRC). */
PBK_INTERNAL uint32_t crc32c(uint32_t crc, const void* p, size_t n) noexcept;
/* The same by tables alone, for the tests that hold both to one value. */
PBK_INTERNAL uint32_t crc32c_portable(uint32_t crc, const void* p, size_t n) noexcept;

/* ---- little-endian fields ---- */

inline void put_u32(uint8_t* p, uint32_t v) noexcept {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_u64(uint8_t* p, uint64_t v) noexcept {
  for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get_u32(const uint8_t* p) noexcept {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= uint32_t{p[i]} << (8 * i);
  return v;
}
inline uint64_t get_u64(const uint8_t* p) noexcept {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= uint64_t{p[i]} << (8 * i);
  return v;
}
/* A double as its IEEE 754 bits, which every ABI the library runs on uses. */
inline uint64_t f64_bits(double d) noexcept {
  uint64_t v;
  memcpy(&v, &d, sizeof v);
  return v;
}
inline double f64_of(uint64_t v) noexcept {
  double d;
  memcpy(&d, &v, sizeof d);
  return d;
}

/* Writes v as a LEB128 varint at p (room: 10) and returns its length. */
inline size_t put_varint(uint8_t* p, uint64_t v) noexcept {
  size_t n = 0;
  for (; v >= 0x80; v >>= 7) p[n++] = static_cast<uint8_t>(v | 0x80);
  p[n++] = static_cast<uint8_t>(v);
  return n;
}

/* Reads a varint from [*p, end) into *v and moves *p past it; false when
 * it runs past end or past 64 bits. */
inline bool get_varint(const uint8_t** p, const uint8_t* end, uint64_t* v) noexcept {
  uint64_t r = 0;
  for (unsigned shift = 0; *p < end && shift < 64; shift += 7) {
    const uint8_t b = *(*p)++;
    if (shift == 63 && b > 1) return false;
    r |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) {
      *v = r;
      return true;
    }
  }
  return false;
}

/* ---- the header ---- */

struct store_header_t {
  uint32_t version;
  uint32_t salt;
  uint64_t first_seq;
};

PBK_INTERNAL void store_header_put(uint8_t out[STORE_HEADER_SIZE], const store_header_t& h) noexcept;

/* How a header reads. */
enum class header_check { ok, not_a_store, later_version };

/* Reads the n bytes at p (n >= STORE_HEADER_SIZE) as a header. */
PBK_INTERNAL header_check store_header_get(const uint8_t* p, size_t n, store_header_t* out) noexcept;

/* ---- records ---- */

/* Writes the frame of a record of payload_len bytes at out (room:
 * STORE_FRAME_MAX) and returns its length; the CRC is left for
 * store_frame_seal, once the payload follows the frame. */
PBK_INTERNAL size_t store_frame_put(uint8_t* out, uint8_t type, uint32_t seq,
                                    size_t payload_len) noexcept;

/* Fills in the CRC of the whole record at rec (frame and payload, len
 * bytes), seeded with salt. */
PBK_INTERNAL void store_frame_seal(uint8_t* rec, size_t len, uint32_t salt) noexcept;

/* One record as a reader finds it. */
struct store_record_view {
  uint8_t type;
  uint32_t seq;
  const uint8_t* payload;
  size_t payload_len;
  size_t size; /* the whole record, frame included */
};

/* Whether a whole record that checks out under salt starts at p, with
 * left bytes from p to the end of the file; fills *out when it does. */
PBK_INTERNAL bool store_record_get(const uint8_t* p, size_t left, uint32_t salt,
                                   store_record_view* out) noexcept;

#endif /* PBK_STORE_FORMAT_H */
