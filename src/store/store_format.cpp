/*
 * store_format.cpp - the store file's header and record frames, and the
 * CRC-32C that checks them.
 */
#include "store_format.h"

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <arm_acle.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace {

/* CRC-32C, reflected polynomial 0x82F63B78, eight tables so that eight
 * bytes are folded per step (slicing-by-8). */
struct crc_tables {
  uint32_t t[8][256];
  constexpr crc_tables() noexcept : t() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
      for (int s = 1; s < 8; s++) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};
constexpr crc_tables k_crc{};

constexpr size_t k_crc_offset = STORE_HEADER_SIZE - 4;

}  // namespace

namespace {

uint32_t crc32c_tables(uint32_t crc, const uint8_t* p, size_t n) noexcept {
  uint32_t c = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    const uint32_t lo = c ^ get_u32(p);
    const uint32_t hi = get_u32(p + 4);
    c = k_crc.t[7][lo & 0xFF] ^ k_crc.t[6][(lo >> 8) & 0xFF] ^ k_crc.t[5][(lo >> 16) & 0xFF] ^
        k_crc.t[4][lo >> 24] ^ k_crc.t[3][hi & 0xFF] ^ k_crc.t[2][(hi >> 8) & 0xFF] ^
        k_crc.t[1][(hi >> 16) & 0xFF] ^ k_crc.t[0][hi >> 24];
  }
  for (; n > 0; n--, p++) c = (c >> 8) ^ k_crc.t[0][(c ^ *p) & 0xFF];
  return ~c;
}

/* The CPU's own CRC-32C instructions, where it has them: the same values,
 * eight bytes an instruction. The check is made once, at the first CRC. */
#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t crc32c_cpu(uint32_t crc, const uint8_t* p,
                                                      size_t n) noexcept {
  uint64_t c = ~crc;
  for (; n >= 8; n -= 8, p += 8) c = __builtin_ia32_crc32di(c, get_u64(p));
  uint32_t c32 = static_cast<uint32_t>(c);
  /* A record's frame and short payload end in a few bytes: four at once. */
  if (n >= 4) {
    c32 = __builtin_ia32_crc32si(c32, get_u32(p));
    n -= 4;
    p += 4;
  }
  for (; n > 0; n--, p++) c32 = __builtin_ia32_crc32qi(c32, *p);
  return ~c32;
}
bool cpu_has_crc32c() noexcept {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSE4_2) != 0;
}
#elif defined(__aarch64__)
__attribute__((target("+crc"))) uint32_t crc32c_cpu(uint32_t crc, const uint8_t* p,
                                                   size_t n) noexcept {
  uint32_t c = ~crc;
  for (; n >= 8; n -= 8, p += 8) c = __crc32cd(c, get_u64(p));
  if (n >= 4) {
    c = __crc32cw(c, get_u32(p));
    n -= 4;
    p += 4;
  }
  for (; n > 0; n--, p++) c = __crc32cb(c, *p);
  return ~c;
}
bool cpu_has_crc32c() noexcept { return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0; }
#else
uint32_t crc32c_cpu(uint32_t crc, const uint8_t* p, size_t n) noexcept {
  return crc32c_tables(crc, p, n);
}
bool cpu_has_crc32c() noexcept { return false; }
#endif

using crc_fn = uint32_t (*)(uint32_t, const uint8_t*, size_t) noexcept;
crc_fn g_crc = nullptr; /* set once; threads that race set the same value */

}  // namespace

uint32_t crc32c(uint32_t crc, const void* data, size_t n) noexcept {
  crc_fn f = __atomic_load_n(&g_crc, __ATOMIC_RELAXED);
  if (f == nullptr) {
    f = cpu_has_crc32c() ? crc32c_cpu : crc32c_tables;
    __atomic_store_n(&g_crc, f, __ATOMIC_RELAXED);
  }
  return f(crc, static_cast<const uint8_t*>(data), n);
}

uint32_t crc32c_portable(uint32_t crc, const void* data, size_t n) noexcept {
  return crc32c_tables(crc, static_cast<const uint8_t*>(data), n);
}

void store_header_put(uint8_t out[STORE_HEADER_SIZE], const store_header_t& h) noexcept {
  memcpy(out, STORE_MAGIC, sizeof STORE_MAGIC);
  put_u32(out + 8, h.version);
  put_u32(out + 12, h.salt);
  put_u64(out + 16, h.first_seq);
  put_u32(out + 24, 0);
  put_u32(out + k_crc_offset, crc32c(0, out, k_crc_offset));
}

header_check store_header_get(const uint8_t* p, size_t n, store_header_t* out) noexcept {
  if (n < STORE_HEADER_SIZE || memcmp(p, STORE_MAGIC, sizeof STORE_MAGIC) != 0 ||
      get_u32(p + k_crc_offset) != crc32c(0, p, k_crc_offset) || get_u32(p + 24) != 0)
    return header_check::not_a_store;
  out->version = get_u32(p + 8);
  out->salt = get_u32(p + 12);
  out->first_seq = get_u64(p + 16);
  return out->version > STORE_FORMAT_VERSION ? header_check::later_version
         : out->version == 0                 ? header_check::not_a_store
                                             : header_check::ok;
}

size_t store_frame_put(uint8_t* out, uint8_t type, uint32_t seq, size_t payload_len) noexcept {
  size_t n = 4;
  n += put_varint(out + n, uint64_t{payload_len} + 5);
  out[n++] = type;
  put_u32(out + n, seq);
  return n + 4;
}

void store_frame_seal(uint8_t* rec, size_t len, uint32_t salt) noexcept {
  put_u32(rec, crc32c(salt, rec + 4, len - 4));
}

bool store_record_get(const uint8_t* p, size_t left, uint32_t salt,
                      store_record_view* out) noexcept {
  if (left < 4 + 1 + 5) return false;
  const uint8_t* q = p + 4;
  const uint8_t* end = p + left;
  uint64_t len;
  /* The length is read before the check, so it is bounded by what is
   * there: a damaged length never reads past the file. */
  if (!get_varint(&q, q + 5 < end ? q + 5 : end, &len) || len < 5 || len > STORE_RECORD_MAX ||
      len > static_cast<uint64_t>(end - q))
    return false;
  const size_t size = static_cast<size_t>(q - p) + static_cast<size_t>(len);
  if (get_u32(p) != crc32c(salt, p + 4, size - 4)) return false;
  out->type = q[0];
  out->seq = get_u32(q + 1);
  out->payload = q + 5;
  out->payload_len = static_cast<size_t>(len) - 5;
  out->size = size;
  return true;
}
