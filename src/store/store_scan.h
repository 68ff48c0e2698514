/*
 * store_scan.h - reading a store file for its open: front to back in
 * pieces, never the whole file at once, its records replayed as they come.
 * What the file is comes out of it: a whole store (with perhaps a torn
 * tail, or corruption, behind its last good record), a torn creation, a
 * store whose first snapshot is damaged, or no store at all.
 *
 * Memory: the state being rebuilt, plus a buffer that holds the record
 * being read and one read's worth of bytes after it.
 */
#ifndef PBK_STORE_SCAN_H
#define PBK_STORE_SCAN_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "store_format.h"
#include "store_io.h"
#include "store_replay.h"

/* A file read front to back: the unread bytes data() .. data() + avail(),
 * from the file's offset offset(). */
class store_reader {
 public:
  /* size_hint: the file's size as fstat gave it, which bounds what a
   * damaged length can make the reader hold; UINT64_MAX for unknown. */
  store_reader(const store_io* io, int fd, uint64_t size_hint) noexcept
      : io_(io), fd_(fd), hint_(size_hint) {}
  ~store_reader();
  store_reader(const store_reader&) = delete;
  store_reader& operator=(const store_reader&) = delete;

  /* Makes n unread bytes available, fewer only where the file ends (by
   * its size hint or its reads);
   * false on a failed read (errno set, ENOMEM when out of memory). */
  bool need(size_t n) noexcept { return avail() >= n || eof_ || need_more(n); }
  /* The next read's worth: more bytes after the unread ones, keeping
   * them; false as need. At the end of the file it adds nothing. */
  bool more() noexcept;
  const uint8_t* data() const noexcept { return buf_ + at_; }
  size_t avail() const noexcept { return end_ - at_; }
  uint64_t offset() const noexcept { return offset_; }
  bool at_eof() const noexcept { return eof_; }
  void take(size_t n) noexcept {
    at_ += n;
    offset_ += n;
  }

 private:
  bool need_more(size_t n) noexcept;
  bool fill(size_t want) noexcept;

  const store_io* io_;
  int fd_;
  uint64_t hint_;
  uint8_t* buf_ = nullptr;
  size_t cap_ = 0, at_ = 0, end_ = 0;
  uint64_t offset_ = 0;
  bool eof_ = false;
};

/* What a file is. */
enum class store_file_kind {
  whole,         /* a header and a first snapshot that check out */
  torn_creation, /* what a new store's first write leaves when a crash tears it */
  damaged,       /* a store whose first snapshot fails its check, and no torn creation */
  unreadable     /* not a store, a header that fails its check, or a later version */
};

/* What the bytes of a file look like where its first snapshot does not
 * check out, taken a 512-byte sector at a time: the grain at which a
 * power cut tears a write. */
struct store_file_shape {
  uint64_t size = 0;
  uint64_t data_end = 0;        /* the end of the last byte that is not 0 */
  bool first_sector_zero = false;
  bool header_ok = false;       /* a header that checks out, of this format */
  bool magic_prefix = false;    /* starts with the magic as far as the file goes */
  uint64_t first_end = 0;       /* where the first record ends by its frame; 0: unknown */
  bool zero_sector = false;     /* a whole aligned sector of zeros before first_end */
  bool binary = false;          /* a 0 byte among bytes that are not 0, past the frames */
  uint8_t last_byte = 0;        /* the byte at data_end - 1 */
  /* A first record that fails its check, and that the file holds whole
   * under its length damaged in place (store_relength). */
  bool whole_under_length = false;
};

/* Whether a file of this shape is a torn creation: it provably holds no
 * record on which a returned call depended. A new store's header and first
 * snapshot go out in one write, synced before the open returns, and
 * nothing is appended before that. So a file is one when it holds no whole
 * first snapshot and its bytes are what a tear of that one write leaves:
 *  - nothing, or nothing but zeros;
 *  - a first sector of zeros, and behind it only the snapshot's text
 *    (no 0 byte but in runs of zeros that a lost sector leaves);
 *  - a header cut short (the magic as far as it goes), zeros after it;
 *  - a header that checks out and a first snapshot that shows a tear (a
 *    sector of zeros in it, or a file that ends before it does by its
 *    length), with nothing but zeros after its end, and no 0 byte in its
 *    text; and no whole snapshot in the bytes the file holds under its
 *    length damaged in place (whole_under_length: the frame's CRC checks
 *    out over the bytes to a closing brace with the length they make),
 *    since a tear never rewrites a byte. A rotted length that claims more
 *    than the file holds, or that reaches into zeros behind the store,
 *    would look cut short or torn by a lost sector without that check.
 * A flipped bit, or anything written behind the first snapshot, is damage. */
PBK_INTERNAL bool store_torn_creation(const store_file_shape& shape) noexcept;

/* What the records of a whole file gave. */
struct store_scan_t {
  store_file_kind kind = store_file_kind::unreadable;
  store_header_t header{};
  store_state_t state;
  uint32_t last_seq = 0;
  uint64_t size = 0;                 /* the bytes read */
  uint64_t good_end = 0;             /* the end of the last good record */
  uint64_t base_bytes = 0;           /* the header and the first snapshot */
  uint64_t snapshot_bytes = 0;       /* the latest snapshot's record (and header) */
  uint64_t prior_snapshot_bytes = 0; /* the one before it (base_bytes for none) */
  uint64_t records_applied = 0;
  uint64_t log_records = 0;
  bool corruption = false;           /* a bad record with one that checks out behind it */
  store_file_shape shape;            /* for a file that is not whole */
};

/* Reads the file at r from its start to its end. false on a failed read
 * or when out of memory (errno set); else *out tells what the file is,
 * and for a whole one the state of its last good record. */
PBK_INTERNAL bool store_scan(store_reader* r, store_scan_t* out) noexcept;

#endif /* PBK_STORE_SCAN_H */
