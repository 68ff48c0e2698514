/*
 * store_resync.h - the search, behind a record that does not check out,
 * for one that does: what tells a torn tail (nothing good behind) from
 * corruption in the middle (good records behind). The bytes are fed once,
 * in order, in pieces; the search keeps no more of them than a piece.
 *
 * Linear in the bytes searched, whatever they are. A record that checks
 * out at offset a covers [a, b); its CRC is seeded with the salt. A naive
 * search computes the CRC of [a + 4, b) at every offset a that could start
 * a record, which is quadratic on a file crafted to look like records
 * everywhere. Here the CRC runs once over all the bytes, and a candidate's
 * check is arithmetic on two values of that running CRC, at a + 4 and at
 * b: CRC-32C is linear over GF(2), so the CRC of [a + 4, b) under the salt
 * is the register at b plus the register at a + 4 (and the salt's
 * register) carried over b - a - 4 zero bytes, which is one multiplication
 * modulo the polynomial. A candidate waits for its end in a small heap.
 *
 * A candidate is a frame whose length fits, whose type is known, whose
 * sequence number runs a little past the last good record's, and whose
 * payload starts as its type's must (a snapshot with '{', a position of 8
 * bytes). Candidates are found by the top byte of that sequence number,
 * which memchr finds fast. A tail crafted with more waiting candidates
 * than the heap holds is taken, conservatively, as holding a record.
 */
#ifndef PBK_STORE_RESYNC_H
#define PBK_STORE_RESYNC_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "store_format.h"

/* How far a record's sequence number may run ahead of the last good one
 * for it to count as a good record behind a bad one. */
constexpr uint32_t STORE_SEQ_WINDOW = 1u << 20;
/* The bytes a candidate's frame needs to be judged: crc, a len of at most
 * 5 bytes, type, seq and the payload's first byte. */
constexpr size_t STORE_RESYNC_LOOKAHEAD = 4 + 5 + 1 + 4 + 1;
/* The most candidates that wait for their end at once. */
constexpr size_t STORE_RESYNC_PENDING_MAX = 4096;

/* The raw CRC-32C register v carried over n zero bytes: v times x^(8n)
 * modulo the polynomial. */
PBK_INTERNAL uint32_t crc32c_shift(uint32_t v, uint64_t n) noexcept;

class store_resync {
 public:
  /* A search of the bytes from offset from on, for a record under salt
   * whose sequence number is after_seq + 1 .. after_seq + STORE_SEQ_WINDOW. */
  store_resync(uint32_t salt, uint32_t after_seq, uint64_t from) noexcept;
  ~store_resync();
  store_resync(const store_resync&) = delete;
  store_resync& operator=(const store_resync&) = delete;

  /* Feeds the n bytes at p, the file's bytes from offset next(). Unless
   * eof (p ends the file), the last STORE_RESYNC_LOOKAHEAD - 1 bytes are
   * only looked ahead at: *used receives how many bytes were taken, and
   * the next feed starts with the rest. false when out of memory. */
  bool feed(const uint8_t* p, size_t n, bool eof, size_t* used) noexcept;

  /* Whether the search is over: a record found (or the heap outgrown). */
  bool done() const noexcept { return found_ || overflow_; }
  /* Whether the bytes may hold a record that checks out. */
  bool holds_record() const noexcept { return found_ || overflow_; }
  uint64_t next() const noexcept { return crc_pos_; }
  /* The work done: bytes run through the CRC, and candidates checked. */
  uint64_t crc_bytes() const noexcept { return crc_bytes_; }
  uint64_t candidates() const noexcept { return candidates_; }

 private:
  struct pending {
    uint64_t end;
    uint32_t want; /* the running register the record's end must show */
  };
  void advance(const uint8_t* p, uint64_t base, uint64_t to) noexcept;
  /* Whether a candidate's frame starts the left bytes at p; *size its record's. */
  bool candidate_at(const uint8_t* p, size_t left, size_t* size) const noexcept;
  bool push(uint64_t end, uint32_t want) noexcept;
  void pop() noexcept;
  /* Checks the candidates that end at or before to (bytes at p, from
   * offset base); stops at a match. */
  void settle(const uint8_t* p, uint64_t base, uint64_t to) noexcept;

  uint32_t salt_;
  uint32_t after_seq_;
  uint8_t top_[2]; /* the top byte a candidate's sequence number may have */
  uint32_t reg_ = 0;     /* the raw CRC register over [start, crc_pos_) */
  uint64_t crc_pos_;
  pending* heap_ = nullptr;
  size_t heap_count_ = 0, heap_cap_ = 0;
  bool found_ = false;
  bool overflow_ = false;
  uint64_t crc_bytes_ = 0;
  uint64_t candidates_ = 0;
};

/* The search, in a snapshot's record that fails its check, for the
 * record whole in the bytes the file holds under a length damaged in
 * place: a tear cuts a record short or loses a sector of it, but never
 * rewrites its length, so such a record is damage, not a tear. A candidate
 * end e, the end of a byte '}' (a snapshot's text ends at its closing
 * brace), makes the length the bytes from the length field's end to e, for
 * each size (1 to 5 bytes) its varint may have; the record is whole when
 * the frame's CRC, over that varint and the file's bytes behind it to e,
 * checks out. The CRC runs once over the bytes, a candidate costing one
 * multiplication as above. */
class store_relength {
 public:
  /* A search of the record whose frame (at least STORE_FRAME_MAX bytes of
   * it) is at frame, at the file's offset at, under salt. */
  store_relength(const uint8_t* frame, uint64_t at, uint32_t salt) noexcept;

  /* Feeds the n bytes at p, the file's bytes from offset off; bytes
   * already fed are skipped, and none may be left out between feeds. */
  void feed(const uint8_t* p, uint64_t off, size_t n) noexcept;

  bool found() const noexcept { return found_; }

 private:
  void check(uint64_t end) noexcept;

  uint8_t frame_[STORE_FRAME_MAX];
  uint64_t at_;
  uint32_t salt_;
  uint32_t reg_ = 0; /* the raw register over [at_ + 9, pos_) from 0 */
  uint64_t pos_;
  bool found_ = false;
};

#endif /* PBK_STORE_RESYNC_H */
