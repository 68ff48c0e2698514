// The store file's bytes: the CRC against its check value and against the
// tables, varints at their edges, the header's checks, and record frames
// that a reader takes only whole and unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "store/store_format.h"
#include "store/store_resync.h"

namespace {

TEST(StoreCrc, CheckValueAndTheTablesAgreeWithTheCpu) {
  const char* check = "123456789";
  EXPECT_EQ(crc32c(0, check, 9), 0xE3069283u);
  EXPECT_EQ(crc32c_portable(0, check, 9), 0xE3069283u);
  std::mt19937 rng(5);
  std::vector<uint8_t> bytes(4096);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  // Every length to three words, so that each tail (a word, four bytes,
  // single bytes) is taken at every alignment, and long runs.
  std::vector<size_t> lengths = {63, 1000, 4000};
  for (size_t n = 0; n <= 24; n++) lengths.push_back(n);
  for (size_t start = 0; start < 9; start++)
    for (size_t n : lengths) {
      EXPECT_EQ(crc32c(0x1234u, bytes.data() + start, n),
                crc32c_portable(0x1234u, bytes.data() + start, n))
          << start << " " << n;
    }
  // Continuing a CRC is the CRC of the whole.
  EXPECT_EQ(crc32c(crc32c(0, bytes.data(), 100), bytes.data() + 100, 900),
            crc32c(0, bytes.data(), 1000));
}

// The search behind a bad record carries a CRC register over zero bytes
// by arithmetic: it must give what running the zeros through the CRC gives.
TEST(StoreCrc, ARegisterCarriedOverZerosIsTheCrcOfTheZeros) {
  std::mt19937 rng(11);
  const std::vector<uint8_t> zeros(70000, 0);
  for (size_t n : {size_t{0}, size_t{1}, size_t{4}, size_t{36}, size_t{255}, size_t{256},
                   size_t{1000}, size_t{65537}, size_t{70000}}) {
    for (int k = 0; k < 4; k++) {
      const uint32_t v = static_cast<uint32_t>(rng());
      EXPECT_EQ(crc32c_shift(v, n), ~crc32c_portable(~v, zeros.data(), n)) << n << " " << v;
    }
  }
}

TEST(StoreVarint, RoundTripsAndRefusesOverlongOrCutOff) {
  // At seven bits a byte, 127 is the last value in one byte and 128 the first in two; 2^35 takes
  // six bytes and UINT64_MAX all ten of buf.
  for (uint64_t v : {uint64_t{0}, uint64_t{127}, uint64_t{128}, uint64_t{1} << 35, UINT64_MAX}) {
    uint8_t buf[10];
    const size_t n = put_varint(buf, v);
    const uint8_t* p = buf;
    uint64_t got = 0;
    ASSERT_TRUE(get_varint(&p, buf + n, &got));
    EXPECT_EQ(got, v);
    EXPECT_EQ(p, buf + n);
    p = buf;
    EXPECT_FALSE(get_varint(&p, buf + n - 1, &got)) << "cut off";
  }
  // Nine bytes hold 63 bits, so the tenth may add only bit 63, while 0x7F sets six bits beyond it.
  const uint8_t overlong[11] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0};
  const uint8_t* p = overlong;
  uint64_t got;
  EXPECT_FALSE(get_varint(&p, overlong + 11, &got)) << "past 64 bits";
}

TEST(StoreHeader, ChecksItsMagicItsCrcAndItsVersion) {
  uint8_t h[STORE_HEADER_SIZE];
  store_header_put(h, store_header_t{STORE_FORMAT_VERSION, 0xABCDEF01u, 77});
  store_header_t got{};
  ASSERT_EQ(store_header_get(h, sizeof h, &got), header_check::ok);
  EXPECT_EQ(got.salt, 0xABCDEF01u);
  EXPECT_EQ(got.first_seq, 77u);
  EXPECT_EQ(store_header_get(h, sizeof h - 1, &got), header_check::not_a_store);
  // A flipped version bit must give not_a_store too, so the CRC has to be judged before the
  // version.
  for (size_t bit = 0; bit < 8 * sizeof h; bit++) {
    uint8_t bad[sizeof h];
    memcpy(bad, h, sizeof h);
    bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_EQ(store_header_get(bad, sizeof bad, &got), header_check::not_a_store) << bit;
  }
  store_header_put(h, store_header_t{STORE_FORMAT_VERSION + 1, 1, 0});
  EXPECT_EQ(store_header_get(h, sizeof h, &got), header_check::later_version);
}

TEST(StoreFrame, ARecordReadsBackOnlyWholeAndUnchanged) {
  std::vector<uint8_t> buf(STORE_FRAME_MAX + 300);
  for (size_t i = 0; i < 300; i++) buf[STORE_FRAME_MAX + i] = static_cast<uint8_t>(i * 7);
  uint8_t head[STORE_FRAME_MAX];
  const size_t f = store_frame_put(head, STORE_RECORD_CHANGE, 0xFFFFFFFFu, 300);
  // The head takes f bytes of at most STORE_FRAME_MAX, so it is placed to end where the payload
  // starts and the record is one unbroken run.
  uint8_t* rec = buf.data() + STORE_FRAME_MAX - f;
  memcpy(rec, head, f);
  const size_t len = f + 300;
  store_frame_seal(rec, len, 99);
  store_record_view v;
  ASSERT_TRUE(store_record_get(rec, len, 99, &v));
  EXPECT_EQ(v.type, STORE_RECORD_CHANGE);
  EXPECT_EQ(v.seq, 0xFFFFFFFFu);
  EXPECT_EQ(v.payload_len, 300u);
  EXPECT_EQ(v.size, len);
  EXPECT_EQ(v.payload[1], 7);
  EXPECT_FALSE(store_record_get(rec, len, 98, &v)) << "another file's salt";
  for (size_t cut = 0; cut < len; cut++) EXPECT_FALSE(store_record_get(rec, cut, 99, &v)) << cut;
  // Step 5 shares no factor with 8, so every five bytes see each bit position flipped once; the
  // second XOR restores the record for the next round.
  for (size_t bit = 0; bit < 8 * len; bit += 5) {
    rec[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(store_record_get(rec, len, 99, &v)) << bit;
    rec[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  }
}

}  // namespace
