/*
 * store_resync.cpp - the linear search for a good record behind a bad one
 * (store_resync.h), and the arithmetic of CRC-32C registers it rests on.
 */
#include "store_resync.h"

#include <stdlib.h>
#include <string.h>

#include "store_format.h"

namespace {

/* CRC-32C's polynomial, reflected: bit 31 is x^0, bit 0 is x^31. */
constexpr uint32_t k_poly = 0x82F63B78u;
constexpr uint32_t k_one = 1u << 31;

/* a times b modulo the polynomial. */
constexpr uint32_t mult(uint32_t a, uint32_t b) noexcept {
  uint32_t p = 0;
  for (uint32_t m = k_one; m != 0; m >>= 1) {
    if ((a & m) != 0) p ^= b;
    b = (b & 1u) != 0 ? (b >> 1) ^ k_poly : b >> 1;
  }
  return p;
}

/* t[j][v] = x^(8 * v * 256^j): x to eight times any 64-bit count of bytes
 * is the product of one entry a byte of the count. */
struct power_tables {
  uint32_t t[8][256];
  constexpr power_tables() noexcept : t() {
    uint32_t step = k_one >> 8; /* x^8 */
    for (int j = 0; j < 8; j++) {
      t[j][0] = k_one;
      for (int v = 1; v < 256; v++) t[j][v] = mult(t[j][v - 1], step);
      const uint32_t next = mult(t[j][255], step); /* x^(8 * 256^(j + 1)) */
      step = next;
    }
  }
};
constexpr power_tables k_powers{};

/* The raw register after the n bytes at p, from the register reg. */
uint32_t run(uint32_t reg, const uint8_t* p, size_t n) noexcept { return ~crc32c(~reg, p, n); }

}  // namespace

uint32_t crc32c_shift(uint32_t v, uint64_t n) noexcept {
  for (int j = 0; n != 0; j++, n >>= 8)
    if ((n & 0xFF) != 0) v = mult(k_powers.t[j][n & 0xFF], v);
  return v;
}

store_resync::store_resync(uint32_t salt, uint32_t after_seq, uint64_t from) noexcept
    : salt_(salt), after_seq_(after_seq), crc_pos_(from) {
  top_[0] = static_cast<uint8_t>((after_seq + 1) >> 24);
  top_[1] = static_cast<uint8_t>((after_seq + STORE_SEQ_WINDOW) >> 24);
}

store_resync::~store_resync() { free(heap_); }

void store_resync::advance(const uint8_t* p, uint64_t base, uint64_t to) noexcept {
  if (to <= crc_pos_) return;
  reg_ = run(reg_, p + (crc_pos_ - base), static_cast<size_t>(to - crc_pos_));
  crc_bytes_ += to - crc_pos_;
  crc_pos_ = to;
}

bool store_resync::candidate_at(const uint8_t* q, size_t left, size_t* size) const noexcept {
  if (left < STORE_RESYNC_LOOKAHEAD - 4) return false;
  const uint8_t* v = q + 4;
  uint64_t len;
  if (!get_varint(&v, q + (left < 9 ? left : 9), &len) || len < 6 || len > STORE_RECORD_MAX)
    return false;
  const size_t frame = static_cast<size_t>(v - q);
  if (left < frame + 6) return false;
  const uint32_t ahead = get_u32(v + 1) - after_seq_;
  if (ahead == 0 || ahead > STORE_SEQ_WINDOW) return false;
  switch (v[0]) {
    case STORE_RECORD_SNAPSHOT:
      if (v[5] != '{') return false;
      break;
    case STORE_RECORD_CHANGE: break;
    case STORE_RECORD_POSITION:
      if (len != 5 + 8) return false;
      break;
    default: return false;
  }
  *size = frame + static_cast<size_t>(len);
  return true;
}

bool store_resync::push(uint64_t end, uint32_t want) noexcept {
  if (heap_count_ == heap_cap_) {
    if (heap_cap_ == STORE_RESYNC_PENDING_MAX) {
      overflow_ = true;
      return true;
    }
    const size_t cap = heap_cap_ == 0 ? 64 : heap_cap_ * 2;
    pending* h = static_cast<pending*>(realloc(heap_, cap * sizeof(pending)));
    if (h == nullptr) return false;
    heap_ = h;
    heap_cap_ = cap;
  }
  size_t i = heap_count_++;
  for (; i > 0 && heap_[(i - 1) / 2].end > end; i = (i - 1) / 2) heap_[i] = heap_[(i - 1) / 2];
  heap_[i] = pending{end, want};
  return true;
}

void store_resync::pop() noexcept {
  const pending last = heap_[--heap_count_];
  size_t i = 0;
  for (;;) {
    size_t c = 2 * i + 1;
    if (c >= heap_count_) break;
    if (c + 1 < heap_count_ && heap_[c + 1].end < heap_[c].end) c++;
    if (heap_[c].end >= last.end) break;
    heap_[i] = heap_[c];
    i = c;
  }
  if (heap_count_ > 0) heap_[i] = last;
}

void store_resync::settle(const uint8_t* p, uint64_t base, uint64_t to) noexcept {
  while (heap_count_ > 0 && heap_[0].end <= to) {
    advance(p, base, heap_[0].end);
    if (reg_ == heap_[0].want) {
      found_ = true;
      return;
    }
    pop();
  }
}

bool store_resync::feed(const uint8_t* p, size_t n, bool eof, size_t* used) noexcept {
  const uint64_t base = crc_pos_;
  if (done()) {
    *used = n;
    return true;
  }
  const size_t look = STORE_RESYNC_LOOKAHEAD - 1;
  const size_t limit = eof ? n : n > look ? n - look : 0;
  /* A candidate at a has the top byte of its sequence number at h = a + 8
   * + its len's size (1 to 5): the hits of that byte, in order, give the
   * candidates nearly in order, a few bytes apart at most; they wait in
   * found[] until no later hit can give an earlier one. */
  size_t found[16];
  size_t found_count = 0;
  const size_t hit_end = limit + 13 < n ? limit + 13 : n;
  const void* next_hit[2] = {nullptr, nullptr};
  const bool two = top_[1] != top_[0];
  size_t h = 9;
  auto take = [&](size_t upto) -> bool {
    /* Checks the waiting candidates at or before upto, in order. */
    size_t k = 0;
    for (; k < found_count && found[k] <= upto; k++) {
      const size_t a = found[k];
      size_t size = 0;
      if (!candidate_at(p + a, n - a, &size)) continue;
      candidates_++;
      settle(p, base, base + a);
      if (found_) return true;
      advance(p, base, base + a);
      const uint32_t at_payload = run(reg_, p + a, 4);
      crc_bytes_ += 4;
      const uint32_t want = ~get_u32(p + a) ^ crc32c_shift(~salt_ ^ at_payload, size - 4);
      if (!push(base + a + size, want)) return false;
      if (overflow_) return true;
    }
    memmove(found, found + k, (found_count - k) * sizeof found[0]);
    found_count -= k;
    return true;
  };
  while (h < hit_end && !done()) {
    for (int i = 0; i < (two ? 2 : 1); i++) {
      if (next_hit[i] == nullptr || static_cast<const uint8_t*>(next_hit[i]) < p + h) {
        const void* f = memchr(p + h, top_[i], hit_end - h);
        next_hit[i] = f != nullptr ? f : p + hit_end;
      }
    }
    const uint8_t* hit = static_cast<const uint8_t*>(next_hit[0]);
    if (two && static_cast<const uint8_t*>(next_hit[1]) < hit)
      hit = static_cast<const uint8_t*>(next_hit[1]);
    h = static_cast<size_t>(hit - p);
    if (h >= hit_end) break;
    if (h >= 14 && !take(h - 14)) return false;
    for (size_t len_size = 5; len_size >= 1; len_size--) {
      if (h < 8 + len_size) continue;
      const size_t a = h - 8 - len_size;
      if (a >= limit || n - a < 4 + len_size) continue;
      /* Only the len's own size makes this hit the candidate's. */
      const uint8_t* v = p + a + 4;
      uint64_t len;
      if (!get_varint(&v, p + a + 4 + len_size, &len) ||
          static_cast<size_t>(v - (p + a + 4)) != len_size)
        continue;
      size_t i = found_count++;
      for (; i > 0 && found[i - 1] > a; i--) found[i] = found[i - 1];
      found[i] = a;
    }
    h++;
  }
  if (!done() && !take(SIZE_MAX)) return false;
  if (!done()) settle(p, base, base + limit);
  if (!done()) advance(p, base, base + limit);
  *used = done() ? n : limit;
  if (done()) crc_pos_ = base + n;
  return true;
}

namespace {

/* Where the register starts in a frame: past its crc and its longest len. */
constexpr size_t k_fixed_from = 4 + 5;

size_t varint_size(uint64_t v) noexcept {
  size_t n = 1;
  for (; v >= 0x80; v >>= 7) n++;
  return n;
}

}  // namespace

store_relength::store_relength(const uint8_t* frame, uint64_t at, uint32_t salt) noexcept
    : at_(at), salt_(salt), pos_(at + k_fixed_from) {
  memcpy(frame_, frame, sizeof frame_);
}

void store_relength::check(uint64_t end) noexcept {
  const uint32_t want = ~get_u32(frame_);
  for (size_t k = 1; k <= 5 && !found_; k++) {
    const uint64_t from = at_ + 4 + k; /* the type byte, for a len of k bytes */
    if (end < from + 5 || frame_[4 + k] != STORE_RECORD_SNAPSHOT) continue;
    const uint64_t len = end - from;
    if (len > STORE_RECORD_MAX || varint_size(len) != k) continue;
    uint8_t head[5];
    put_varint(head, len);
    uint32_t reg = run(~salt_, head, k);
    reg = run(reg, frame_ + 4 + k, k_fixed_from - 4 - k);
    found_ = (crc32c_shift(reg, end - (at_ + k_fixed_from)) ^ reg_) == want;
  }
}

void store_relength::feed(const uint8_t* p, uint64_t off, size_t n) noexcept {
  if (found_ || off + n <= pos_) return;
  if (off < pos_) {
    p += pos_ - off;
    n -= static_cast<size_t>(pos_ - off);
    off = pos_;
  }
  /* The register runs to each byte '}', and the end after it is checked. */
  for (size_t i = 0; !found_ && i < n;) {
    const void* brace = memchr(p + i, '}', n - i);
    const size_t stop =
        brace != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(brace) - p) + 1 : n;
    reg_ = run(reg_, p + i, stop - i);
    pos_ = off + stop;
    i = stop;
    if (brace != nullptr) check(pos_);
  }
}
