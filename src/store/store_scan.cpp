/*
 * store_scan.cpp - a store file read in pieces for its open: the header,
 * the records replayed while each checks out and follows its predecessor,
 * then what lies behind the last good one (store_resync.h), or, for a file
 * with no whole first snapshot, the shape that tells a torn creation from
 * damage.
 */
#include "store_scan.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "store_resync.h"

namespace {

constexpr size_t k_read = 64 * 1024; /* one read's worth */
constexpr uint64_t k_sector = 512;

replay_result apply(store_state_t* st, const store_record_view& r) noexcept {
  switch (r.type) {
    case STORE_RECORD_SNAPSHOT: return replay_snapshot(st, r.payload, r.payload_len);
    case STORE_RECORD_CHANGE: return replay_change(st, r.payload, r.payload_len);
    case STORE_RECORD_POSITION: return replay_position(st, r.payload, r.payload_len);
    default: return replay_result::bad;
  }
}

/* The size of the record whose frame starts the n bytes at p, by its
 * length alone (the check comes later); 0 when the frame does not read. */
size_t framed_size(const uint8_t* p, size_t n) noexcept {
  if (n < 5) return 0;
  const uint8_t* q = p + 4;
  uint64_t len;
  if (!get_varint(&q, p + (n < 9 ? n : 9), &len) || len < 5 || len > STORE_RECORD_MAX) return 0;
  return static_cast<size_t>(q - p) + static_cast<size_t>(len);
}

/* Reads the rest of the file, a sector at a time, into its shape; the
 * reader is still at the file's start. first_end: where the first record
 * ends by its frame (0: unknown); text_from: where the bytes that must be
 * text (a snapshot's, or what lies behind a lost first sector) start. */
bool read_shape(store_reader* r, uint32_t salt, store_file_shape* sh) noexcept {
  if (!r->need(k_sector)) return false;
  const size_t head = r->avail() < sizeof STORE_MAGIC ? r->avail() : sizeof STORE_MAGIC;
  sh->magic_prefix = memcmp(r->data(), STORE_MAGIC, head) == 0;
  /* A first record that fails its check by its length may be whole all
   * the same, under a length damaged in place. */
  const bool relength =
      sh->header_ok && sh->first_end > 0 && r->avail() >= STORE_HEADER_SIZE + STORE_FRAME_MAX;
  uint8_t frame[STORE_FRAME_MAX] = {};
  if (relength) memcpy(frame, r->data() + STORE_HEADER_SIZE, sizeof frame);
  store_relength whole(frame, STORE_HEADER_SIZE, salt);
  uint64_t text_from = 0;
  bool zeros_behind = false; /* a sector that ended in zeros after data */
  for (uint64_t at = 0;;) {
    if (!r->need(k_sector)) return false;
    const size_t n = r->avail() < k_sector ? r->avail() : k_sector;
    if (n == 0) break;
    const uint8_t* p = r->data();
    size_t last = n; /* the last byte that is not 0, n for none */
    for (size_t i = n; i-- > 0;)
      if (p[i] != 0) {
        last = i;
        break;
      }
    if (at == 0) {
      sh->first_sector_zero = last == n;
      /* Past the header and the first record's frame, or past a lost first
       * sector, the first write held text. */
      text_from = sh->first_sector_zero ? k_sector
                  : sh->header_ok && sh->first_end > 0 ? STORE_HEADER_SIZE + STORE_FRAME_MAX
                                                       : UINT64_MAX;
    }
    if (last == n) {
      if (at > 0 && (sh->first_end == 0 || at < sh->first_end)) sh->zero_sector = true;
    } else {
      if (zeros_behind) sh->binary = true;
      sh->data_end = at + last + 1;
      sh->last_byte = p[last];
      for (size_t i = 0; i < last && !sh->binary; i++)
        if (p[i] == 0 && at + i >= text_from) sh->binary = true;
      zeros_behind = last + 1 < n;
    }
    if (relength) whole.feed(p, at, n);
    at += n;
    sh->size = at;
    r->take(n);
  }
  sh->whole_under_length = relength && whole.found();
  return true;
}

/* A file whose first snapshot does not check out: a torn creation, damage,
 * or (without a header that checks out) no store. */
bool judge(store_reader* r, store_scan_t* out) noexcept {
  if (!read_shape(r, out->header.salt, &out->shape)) return false;
  out->size = out->shape.size;
  if (store_torn_creation(out->shape)) out->kind = store_file_kind::torn_creation;
  else out->kind = out->shape.header_ok ? store_file_kind::damaged : store_file_kind::unreadable;
  return true;
}

/* Whether any record that checks out lies behind the bad one at the
 * reader, which then reads on to the file's end. */
bool search_behind(store_reader* r, const store_scan_t& sc, bool* found) noexcept {
  r->take(1);
  store_resync rs(sc.header.salt, sc.last_seq, r->offset());
  for (;;) {
    size_t used = 0;
    if (!rs.done()) {
      if (!rs.feed(r->data(), r->avail(), r->at_eof(), &used)) {
        errno = ENOMEM;
        return false;
      }
    } else {
      used = r->avail();
    }
    r->take(used);
    if (r->at_eof() && (rs.done() || r->avail() == 0)) break;
    if (!r->more()) return false;
  }
  *found = rs.holds_record();
  return true;
}

}  // namespace

store_reader::~store_reader() { free(buf_); }

bool store_reader::fill(size_t want) noexcept {
  if (at_ > 0) {
    memmove(buf_, buf_ + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
  }
  if (cap_ < want) {
    const size_t cap = want > k_read ? want : k_read;
    uint8_t* b = static_cast<uint8_t*>(realloc(buf_, cap));
    if (b == nullptr) {
      errno = ENOMEM;
      return false;
    }
    buf_ = b;
    cap_ = cap;
  }
  while (end_ < want && !eof_) {
    const ssize_t n = io_->read(fd_, buf_ + end_, cap_ - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<size_t>(n);
  }
  return true;
}

bool store_reader::need_more(size_t n) noexcept {
  /* Past the size the file had at the open there is nothing to hold, so a
   * damaged length makes the reader hold no more than the file; should the
   * file hold more all the same, its reads tell. */
  if (hint_ != UINT64_MAX && offset_ + n > hint_ + 1) {
    const size_t bound = hint_ >= offset_ ? static_cast<size_t>(hint_ - offset_) + 1 : avail() + 1;
    if (!fill(bound)) return false;
    if (eof_ || avail() < bound) return true;
  }
  return fill(n);
}

bool store_reader::more() noexcept { return eof_ || fill(avail() + k_read); }

bool store_torn_creation(const store_file_shape& sh) noexcept {
  if (sh.data_end == 0) return true;
  if (sh.first_sector_zero) return !sh.binary;
  if (!sh.magic_prefix) return false;
  if (!sh.header_ok) return sh.data_end <= STORE_HEADER_SIZE;
  /* The first snapshot's frame cut short by the file's end. */
  if (sh.first_end == 0) return sh.size < STORE_HEADER_SIZE + STORE_FRAME_MAX;
  if (sh.data_end > sh.first_end || sh.binary || sh.whole_under_length) return false;
  return sh.zero_sector || sh.size < sh.first_end;
}

bool store_scan(store_reader* r, store_scan_t* out) noexcept {
  if (!r->need(STORE_HEADER_SIZE)) return false;
  const header_check hc = r->avail() >= STORE_HEADER_SIZE
                              ? store_header_get(r->data(), r->avail(), &out->header)
                              : header_check::not_a_store;
  if (hc == header_check::later_version) {
    out->kind = store_file_kind::unreadable;
    return true;
  }
  if (hc != header_check::ok) return judge(r, out);
  out->shape.header_ok = true;

  /* The first record, a snapshot of the sequence number the header names. */
  if (!r->need(STORE_HEADER_SIZE + STORE_FRAME_MAX)) return false;
  const size_t first = framed_size(r->data() + STORE_HEADER_SIZE, r->avail() - STORE_HEADER_SIZE);
  if (first > 0) {
    out->shape.first_end = STORE_HEADER_SIZE + first;
    if (!r->need(STORE_HEADER_SIZE + first)) return false;
  }
  store_record_view v;
  const uint32_t salt = out->header.salt;
  uint32_t expect = static_cast<uint32_t>(out->header.first_seq);
  replay_result rc = replay_result::bad;
  if (first > 0 &&
      store_record_get(r->data() + STORE_HEADER_SIZE, r->avail() - STORE_HEADER_SIZE, salt, &v) &&
      v.seq == expect && v.type == STORE_RECORD_SNAPSHOT)
    rc = replay_snapshot(&out->state, v.payload, v.payload_len);
  if (rc == replay_result::no_memory) {
    errno = ENOMEM;
    return false;
  }
  if (rc == replay_result::bad) return judge(r, out);
  out->kind = store_file_kind::whole;
  out->last_seq = expect++;
  r->take(STORE_HEADER_SIZE + v.size);
  out->base_bytes = out->snapshot_bytes = out->prior_snapshot_bytes = r->offset();

  /* The log, a record at a time. */
  for (;;) {
    if (!r->need(STORE_FRAME_MAX)) return false;
    if (r->avail() == 0) break;
    const size_t size = framed_size(r->data(), r->avail());
    if (size > 0 && !r->need(size)) return false;
    if (size == 0 || !store_record_get(r->data(), r->avail(), salt, &v) || v.seq != expect)
      break;
    rc = apply(&out->state, v);
    if (rc == replay_result::no_memory) {
      errno = ENOMEM;
      return false;
    }
    if (rc == replay_result::bad) break;
    out->records_applied++;
    out->log_records++;
    out->last_seq = expect++;
    if (v.type == STORE_RECORD_SNAPSHOT) {
      out->prior_snapshot_bytes = out->snapshot_bytes;
      out->snapshot_bytes = v.size;
    }
    r->take(v.size);
  }
  out->good_end = r->offset();
  if (r->avail() > 0 && !search_behind(r, *out, &out->corruption)) return false;
  out->size = r->offset() + r->avail();
  return true;
}
