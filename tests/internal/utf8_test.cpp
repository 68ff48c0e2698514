// The UTF-8 check: a table of every edge of the well-formed sequences, every
// short sequence against a decoder written the other way round, and random
// byte strings against what yyjson's reader accepts inside a JSON string.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "internal_support.h"
#include "shuffle.h"
#include "utf8.h"

// The same source built without its SSE2 path (tests/CMakeLists.txt), as it
// runs on ARM, under this name.
PBK_INTERNAL bool utf8_valid_words(const char* s, size_t n) noexcept;

namespace {

using check_fn = bool (*)(const char*, size_t) noexcept;

// Every test runs both builds of the check.
class Utf8Valid : public ::testing::TestWithParam<check_fn> {
 protected:
  // The check on a copy in a heap block of exactly its size, so that a read
  // past the end is caught under AddressSanitizer.
  bool valid(const std::string& s) const {
    std::unique_ptr<char[]> copy(new char[s.size()]);
    if (!s.empty()) std::memcpy(copy.get(), s.data(), s.size());
    return GetParam()(copy.get(), s.size());
  }
};

struct utf8_case {
  const char* what;
  std::string bytes;
  bool valid;
};

const utf8_case k_cases[] = {
    {"empty", "", true},
    {"U+0000", std::string("a\0b", 3), true},
    {"U+007F", "\x7f", true},
    {"U+0080", "\xc2\x80", true},
    {"U+07FF", "\xdf\xbf", true},
    {"U+0800", "\xe0\xa0\x80", true},
    {"U+0FFF", "\xe0\xbf\xbf", true},
    {"U+1000", "\xe1\x80\x80", true},
    {"U+D7FF", "\xed\x9f\xbf", true},
    {"U+E000", "\xee\x80\x80", true},
    {"U+FFFD", "\xef\xbf\xbd", true},
    {"U+FFFF", "\xef\xbf\xbf", true},
    {"U+10000", "\xf0\x90\x80\x80", true},
    {"U+3FFFF", "\xf0\xbf\xbf\xbf", true},
    {"U+40000", "\xf1\x80\x80\x80", true},
    {"U+FFFFF", "\xf3\xbf\xbf\xbf", true},
    {"U+100000", "\xf4\x80\x80\x80", true},
    {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
    {"four-byte emoji", "\xf0\x9f\x8e\xb5", true},
    {"mixed text",
     "Caf\xc3\xa9 Stra\xc3\x9f\x65 \xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c \xe6\x9d\xb1 \xf0\x9f\x8e\xb5",
     true},
    {"U+110000", "\xf4\x90\x80\x80", false},
    {"U+13FFFF", "\xf4\xbf\xbf\xbf", false},
    {"surrogate U+D800", "\xed\xa0\x80", false},
    {"surrogate U+DBFF", "\xed\xaf\xbf", false},
    {"surrogate U+DC00", "\xed\xb0\x80", false},
    {"surrogate U+DFFF", "\xed\xbf\xbf", false},
    {"surrogate pair in UTF-8", "\xed\xa0\xbd\xed\xbe\xb5", false},
    {"overlong two-byte U+0000", "\xc0\x80", false},
    {"overlong two-byte '/'", "\xc0\xaf", false},
    {"overlong two-byte U+007F", "\xc1\xbf", false},
    {"overlong three-byte U+0000", "\xe0\x80\x80", false},
    {"overlong three-byte U+07FF", "\xe0\x9f\xbf", false},
    {"overlong four-byte U+0000", "\xf0\x80\x80\x80", false},
    {"overlong four-byte U+FFFF", "\xf0\x8f\xbf\xbf", false},
    {"lead C0 alone", "\xc0", false},
    {"lead C1 alone", "\xc1", false},
    {"lead F5", "\xf5\x80\x80\x80", false},
    {"lead F7", "\xf7\xbf\xbf\xbf", false},
    {"five-byte form", "\xf8\x88\x80\x80\x80", false},
    {"six-byte form", "\xfc\x84\x80\x80\x80\x80", false},
    {"byte FE", "\xfe", false},
    {"byte FF", "\xff", false},
    {"continuation 80 alone", "\x80", false},
    {"continuation BF alone", "\xbf", false},
    {"continuation after a whole sequence", "\xc2\x80\x80", false},
    {"continuation after ASCII", "a\x8f", false},
    {"two-byte cut at the end", "\xc2", false},
    {"three-byte cut after one", "\xe2", false},
    {"three-byte cut after two", "\xe2\x82", false},
    {"four-byte cut after one", "\xf0", false},
    {"four-byte cut after two", "\xf0\x9f", false},
    {"four-byte cut after three", "\xf0\x9f\x8e", false},
    {"U+10FFFF cut after three", "\xf4\x8f\xbf", false},
    {"lead then ASCII", "\xe2\x82\x41", false},
    {"lead then a lead", "\xc2\xc2\x80", false},
    {"three-byte with an ASCII third", "\xe1\x80\x41", false},
    {"four-byte with an ASCII fourth", "\xf1\x80\x80\x41", false},
};

// The verdict is the case's wherever the text stands against the 16-byte
// blocks of the fast path and whatever ASCII or multi-byte text surrounds
// it; a cut sequence stays cut with text after it.
TEST_P(Utf8Valid, TableAtEveryOffset) {
  const std::string pads[] = {"", "x", "\xc3\xa9", "\xf0\x9f\x8e\xb5"};
  for (const utf8_case& c : k_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(valid(c.bytes), c.valid);
    for (size_t before = 0; before <= 34; before++) {
      for (size_t after : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{40}}) {
        for (const std::string& pad : pads) {
          const std::string text =
              std::string(before, 'a') + pad + c.bytes + pad + std::string(after, 'z');
          ASSERT_EQ(valid(text), c.valid) << before << " bytes before, " << after << " after";
        }
      }
    }
  }
}

// A valid text ends on a whole sequence and none starts with a continuation
// byte, so a cut sequence stays cut before one; two broken texts may mend
// each other ("\xc2" + "\x80") and are left out.
TEST_P(Utf8Valid, TwoCasesTogetherAreValidOnlyWhenBothAre) {
  for (const utf8_case& a : k_cases) {
    for (const utf8_case& b : k_cases) {
      if (!a.valid && !b.valid) continue;
      ASSERT_EQ(valid(a.bytes + b.bytes), a.valid && b.valid) << a.what << " + " << b.what;
    }
  }
}

// Decodes the other way round: the code point from the lead's bit pattern
// and its continuations, then the form must be the shortest for it, not a
// surrogate, and within U+10FFFF.
bool reference_valid(const std::vector<unsigned char>& b) {
  size_t i = 0;
  while (i < b.size()) {
    const unsigned char lead = b[i];
    size_t len;
    uint32_t cp;
    if (lead < 0x80) {
      i++;
      continue;
    } else if ((lead >> 5) == 0x6) {
      len = 2;
      cp = lead & 0x1F;
    } else if ((lead >> 4) == 0xE) {
      len = 3;
      cp = lead & 0x0F;
    } else if ((lead >> 3) == 0x1E) {
      len = 4;
      cp = lead & 0x07;
    } else {
      return false;
    }
    if (i + len > b.size()) return false;
    for (size_t k = 1; k < len; k++) {
      if ((b[i + k] >> 6) != 0x2) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    const uint32_t shortest_from[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < shortest_from[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

TEST_P(Utf8Valid, EveryShortSequenceAgreesWithADecoder) {
  std::vector<unsigned char> b;
  for (unsigned x = 0; x < 256; x++) {
    b = {static_cast<unsigned char>(x)};
    ASSERT_EQ(valid(std::string(b.begin(), b.end())), reference_valid(b)) << x;
  }
  for (unsigned x = 0; x < 65536; x++) {
    b = {static_cast<unsigned char>(x >> 8), static_cast<unsigned char>(x)};
    ASSERT_EQ(valid(std::string(b.begin(), b.end())), reference_valid(b)) << std::hex << x;
  }
  // Every three-byte string with a lead of 0xC0 or above (the rest is a
  // shorter case with more bytes after it), without the heap copy: 4 M.
  long valid_count = 0;
  for (uint32_t x = 0xC00000; x < 0x1000000; x++) {
    const unsigned char raw[3] = {static_cast<unsigned char>(x >> 16),
                                  static_cast<unsigned char>(x >> 8),
                                  static_cast<unsigned char>(x)};
    b.assign(raw, raw + 3);
    const bool got = GetParam()(reinterpret_cast<const char*>(raw), 3);
    if (got != reference_valid(b)) FAIL() << std::hex << x;
    valid_count += got;
  }
  // U+0800..U+FFFF less the surrogates, and the two-byte forms followed by
  // one ASCII byte.
  EXPECT_EQ(valid_count, (0x10000 - 0x800 - 0x800) + (0xE0 - 0xC2) * 64 * 128);
  // Four-byte strings: every lead and second byte, with the third and
  // fourth from the bytes at the edges of the ranges.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xC2, 0xF0, 0xFF};
  for (unsigned lead = 0xE0; lead < 0x100; lead++) {
    for (unsigned second = 0; second < 0x100; second++) {
      for (unsigned char third : edges) {
        for (unsigned char fourth : edges) {
          b = {static_cast<unsigned char>(lead), static_cast<unsigned char>(second), third, fourth};
          ASSERT_EQ(valid(std::string(b.begin(), b.end())), reference_valid(b))
              << std::hex << lead << " " << second << " " << int(third) << " " << int(fourth);
        }
      }
    }
  }
}

// SplitMix64, so that a failure names the text that shows it.
struct rng {
  uint64_t s;
  uint64_t next() { return splitmix64(&s); }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

void append_code_point(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// cp (below U+10000) in one more byte than it needs.
void append_overlong(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xE0);
    *out += static_cast<char>(0x80 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0);
    *out += static_cast<char>(0x80 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Byte strings that are often valid and often broken in one place: runs of
// ASCII long enough for the fast path, encoded code points of every length
// (surrogates and U+110000 up encoded the same way), overlong forms, and
// single bytes from the edges of the ranges. None holds '"', '\\' or a control character, so
// that in quotes it is a JSON string exactly when it is valid UTF-8.
std::string random_text(rng* r) {
  const unsigned char edge_bytes[] = {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                      0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                      0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
  const uint32_t code_point_ranges[][2] = {{0x20, 0x7F},        {0x80, 0x7FF},
                                           {0x800, 0xFFFF},     {0xD7F0, 0xE010},
                                           {0x10000, 0x10FFFF}, {0x10FFF0, 0x110010}};
  std::string out;
  const size_t pieces = r->below(12);
  for (size_t i = 0; i < pieces; i++) {
    switch (r->below(5)) {
      case 0:
        out.append(r->below(40), static_cast<char>('a' + r->below(26)));
        break;
      case 1: {
        const auto& range = code_point_ranges[r->below(6)];
        uint32_t cp = range[0] + static_cast<uint32_t>(r->below(range[1] - range[0]));
        if (cp == '"' || cp == '\\') cp = '#';
        if (cp > 0x10FFFF) {
          // Encoded as a four-byte form all the same: F4 90.. and beyond.
          out += static_cast<char>(0xF0 | (cp >> 18));
          out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          append_code_point(&out, cp);
        }
        break;
      }
      case 2:
        out += static_cast<char>(edge_bytes[r->below(sizeof edge_bytes)]);
        break;
      case 3:
        append_overlong(&out, static_cast<uint32_t>(0x20 + r->below(0x10000 - 0x20)));
        break;
      default:
        out += static_cast<char>(0x80 + r->below(0x80));
        break;
    }
  }
  return out;
}

std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

TEST_P(Utf8Valid, AgreesWithYyjsonOnRandomTexts) {
  rng r{0x0C0FFEE};
  long accepted = 0, refused = 0;
  for (int i = 0; i < 200000; i++) {
    const std::string text = random_text(&r);
    const std::string json = "\"" + text + "\"";
    yyjson_doc* doc = yyjson_read(json.data(), json.size(), 0);
    const bool yy = doc != nullptr;
    if (doc != nullptr) {
      EXPECT_EQ(std::string(yyjson_get_str(yyjson_doc_get_root(doc)),
                            yyjson_get_len(yyjson_doc_get_root(doc))),
                text);
    }
    yyjson_doc_free(doc);
    ASSERT_EQ(valid(text), yy) << "bytes: " << hex(text);
    (yy ? accepted : refused)++;
  }
  // Both verdicts are common, or the comparison shows little.
  EXPECT_GT(accepted, 20000);
  EXPECT_GT(refused, 20000);
}

// The table's cases too, which the random texts may miss.
TEST_P(Utf8Valid, TableAgreesWithYyjson) {
  for (const utf8_case& c : k_cases) {
    if (c.bytes.find('\0') != std::string::npos) continue;  // a control character for JSON
    const std::string json = "\"" + c.bytes + "\"";
    yyjson_doc* doc = yyjson_read(json.data(), json.size(), 0);
    EXPECT_EQ(doc != nullptr, c.valid) << c.what;
    yyjson_doc_free(doc);
  }
}

const check_fn k_builds[] = {utf8_valid, utf8_valid_words};

INSTANTIATE_TEST_SUITE_P(Builds, Utf8Valid, ::testing::ValuesIn(k_builds),
                         [](const ::testing::TestParamInfo<check_fn>& info) {
                           return info.index == 0 ? std::string("AsBuilt")
                                                  : std::string("WithoutSse2");
                         });

}  // namespace
