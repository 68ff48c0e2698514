/*
 * Drives a playback queue library and an in-memory model through the same calls and stops at the
 * first difference. A byte string is decoded into operations and arguments, so the same bytes give
 * the same run. The pick_ and gen_ functions turn bytes into values that lean towards boundaries
 * and malformed JSON. Each Harness method makes one call on both sides and hands both results to
 * check(), which records the call and compares result, last-error text, state snapshot, rows and,
 * when a store directory is set, a replay of the store file. lib_ and mod_ are set and cleared
 * together, and host_library_ has to hold the tracks text loaded last, because the store replay
 * reopens with it.
 */
#include "harness.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "pbk_store.h"

namespace pbk_model {

namespace {

constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// INT64_MIN is printed by name because C has no literal for it: the minus sign would apply to
// 9223372036854775808, which does not fit in a signed 64-bit integer.
std::string fmt_int(long long v) {
  if (v == kI64Min) return "INT64_MIN";
  return std::to_string(v);
}

std::string fmt_seed(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%" PRIx64 "ull", v);
  return b;
}

// The %a form is hexadecimal and exact, so a value copied from the trace gives back the same
// double, denormals and -0.0 included. The sign and payload of a NaN are not shown.
std::string fmt_double(double d) {
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d > 0 ? "INFINITY" : "-INFINITY";
  char b[48];
  std::snprintf(b, sizeof b, "%a", d);
  return b;
}

// The float is widened for printf, which loses nothing, and the f suffix makes the text a float
// literal again: 1.25f can print as 0x1.4p+0f.
std::string fmt_float(float f) {
  if (std::isnan(f)) return "NAN";
  if (std::isinf(f)) return f > 0 ? "INFINITY" : "-INFINITY";
  char b[48];
  std::snprintf(b, sizeof b, "%af", static_cast<double>(f));
  return b;
}

// A null pointer prints as bare NULL and an empty text as a quoted empty literal, so the two stay
// apart in the trace.
std::string fmt_text(const char* s) { return s == nullptr ? "NULL" : c_literal(s); }

std::string fmt_opt(const std::optional<std::string>& s) { return s ? c_literal(*s) : "NULL"; }

// Takes ownership of a text the library handed out.
std::optional<std::string> take(char* s) {
  // NULL becomes nullopt rather than an empty string, so a call that returned no text can't
  // compare equal to one that returned an empty text.
  if (s == nullptr) return std::nullopt;
  std::string r(s);
  pbk_free(s);
  return r;
}

}  // namespace

// About one draw in six is a boundary value, one in six any 32-bit pattern, and the rest fall in
// -2 to 9, where short queues have their valid indices and the first invalid ones on both sides.
int pick_int(ByteSource& in) {
  static const int32_t edges[] = {kI32Min, kI32Min + 1, -2, -1, 0, 1, 2, 3, 15, 16, 17,
                                  kI32Max - 1, kI32Max};
  switch (in.u8() % 6) {
    case 0: return in.pick(edges);
    case 1: return static_cast<int32_t>(in.u32());
    default: return static_cast<int>(in.u8() % 12) - 2;
  }
}

// Offsets and positions mostly within a short play order.
int pick_offset(ByteSource& in) {
  // Three draws in four give 0 to 4; the fourth goes through pick_int and may be negative or huge.
  return (in.u8() % 4 != 0) ? static_cast<int>(in.u8() % 5) : pick_int(in);
}

// Draws a row for a queue of the given size. The default case takes the remainder by size + 1, so
// it covers 0 to size inclusive and can't divide by zero on an empty queue. With size 3 it gives 0
// to 3, while the cases above it aim at 3, 4 and arbitrary integers.
int32_t pick_row(ByteSource& in, size_t size) {
  switch (in.u8() % 8) {
    case 0: return pick_int(in);
    case 1: return static_cast<int32_t>(size);
    case 2: return static_cast<int32_t>(size) + 1;
    default: return static_cast<int32_t>(in.u8() % (size + 1));
  }
}

// Draws a run length to go with a start row that may itself be invalid. The range test on from
// comes before the subtraction, so a negative or oversized start counts as nothing left instead of
// overflowing. With size 5 and from 2, left is 3: case 1 reaches exactly the end and case 2 asks
// for 4 rows.
int32_t pick_run(ByteSource& in, size_t size, int32_t from) {
  const int32_t left = from >= 0 && static_cast<size_t>(from) <= size
                           ? static_cast<int32_t>(size) - from
                           : 0;
  switch (in.u8() % 8) {
    case 0: return pick_int(in);
    case 1: return left;      // to the end
    case 2: return left + 1;  // one past it
    default: return 1 + static_cast<int32_t>(in.u8() % 4);
  }
}

int64_t pick_i64_edge(ByteSource& in) {
  static const int64_t edges[] = {kI64Min, kI64Min + 1, -1, 0, 1, kI64Max - 1, kI64Max,
                                  kI32Max, kI32Min, 4294967296LL};
  // One bit decides between the edge table and a raw 64-bit value. The table also holds the 32-bit
  // limits and 2^32, where a narrowing to 32 bits would show.
  return (in.u8() & 1) ? in.pick(edges) : static_cast<int64_t>(in.u64());
}

// A wall-clock second near a common base, so deadlines get reached.
int64_t pick_now(ByteSource& in) {
  if (in.u8() % 4 == 0) return pick_i64_edge(in);
  // The signed byte gives -128 to 127, so the result lies between -24 and 2016 in steps of 8. That
  // is the same scale as the -512 to 508 of pick_duration, so later draws can land on either side
  // of a deadline.
  return 1000 + static_cast<int8_t>(in.u8()) * 8;
}

int64_t pick_duration(ByteSource& in) {
  if (in.u8() % 4 == 0) return pick_i64_edge(in);
  return static_cast<int8_t>(in.u8()) * 4;
}

// A value of the table, or now and then any bit pattern of the type.
template <typename T, size_t N>
T table_or_bits(ByteSource& in, const T (&table)[N]) {
  // About four draws in five come from the table. The others copy raw bits into the value, which
  // reaches NaN payloads and denormals that no table lists; memcpy does this without breaking the
  // aliasing rules.
  if (in.u8() % 5 != 0) return in.pick(table);
  T v;
  if constexpr (sizeof(T) == sizeof(uint64_t)) {
    uint64_t bits = in.u64();
    std::memcpy(&v, &bits, sizeof v);
  } else {
    static_assert(sizeof(T) == sizeof(uint32_t), "a float or a double");
    uint32_t bits = in.u32();
    std::memcpy(&v, &bits, sizeof v);
  }
  return v;
}

double pick_position(ByteSource& in) {
  // Several entries sit just around 3.0, and both zeros are present, so a threshold comparison is
  // tried from both sides and exactly on it.
  static const double table[] = {0.0, -0.0, 3.0, 3.0001, 2.999, kNaN, kInf, -kInf, -5.0,
                                 1e300, 4.9e-324, 100.5};
  return table_or_bits(in, table);
}

double pick_time(ByteSource& in) {
  static const double table[] = {93.25, 120.0, 0.0, -0.0, -5.0, kNaN, kInf, -kInf, 4.9e-324,
                                 1e21, 1.5e-7, 1e300, 0.1, 1e-6, 123456.789};
  return table_or_bits(in, table);
}

float pick_rate(ByteSource& in) {
  // 0.49999997f and 2.0000002f are the floats directly next to 0.5 and 2.0 on the outer side, so a
  // limit that is off by one representable step shows up.
  static const float table[] = {1.0f, 1.25f, 0.5f, 2.0f, 0.49f, 2.01f, 0.0f, -1.0f,
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1.1f, 0.75f, FLT_MIN,
                                1e-45f, FLT_MAX, -0.0f, 0.49999997f, 2.0000002f, 1.5f};
  return table_or_bits(in, table);
}

uint64_t pick_seed(ByteSource& in) {
  static const uint64_t table[] = {0, 1, 7, 42, 99, 12345, UINT64_MAX, 0x5C029101A2B3C4D5ull};
  return (in.u8() % 4 == 0) ? in.u64() : in.pick(table);
}

namespace {

// Stream URLs as JSON literals. A few repeat so duplicates are common; one
// begins with an escaped NUL and is stored as the empty string.
const char* const kUrls[] = {
    "\"u/a\"", "\"u/b\"", "\"u/c\"", "\"u/a\"", "\"u/b\"", "\"u/d\"", "\"u/e\"", "\"U/A\"",
    "\"file:///music/01.m4a\"", "\"\\u0000z\"", "\"u/\\\"q\\\\\\/\"", "\"\xc3\xbc/\xe6\xbc\xa2\"",
    "\"u/\\t\\u001f\""};
// These are JSON fragments spliced in after a key, not plain strings. The last four are
// deliberately not JSON strings, and others carry escapes, a raw 0x7f, a surrogate pair and an
// embedded NUL.
const char* const kTitles[] = {
    "\"\"", "\"T\"", "\"Q\\\"\"", "\"b\\\\s\"", "\"tab\\t\"", "\"c\\u0001\\u001f\x7f\"",
    "\"\xc3\xb1\xe6\xbc\xa2\"", "\"nul\\u0000cut\"", "\"\\ud83c\\udfb5\"", "\"s/x\\b\\f\\n\\r\"",
    "3", "null", "true", "{}"};
const char* const kArtwork[] = {"\"\"", "\"p1\"", "\"file:///art/02.jpg\"", "5", "null",
                                "\"\\u0000\""};
// Includes numbers that doubles can't hold exactly, such as 9007199254740993 (2^53 + 1), both
// spellings of negative zero, extremes of the exponent, and two values that are not numbers at
// all.
const char* const kDurations[] = {
    "100", "250.5", "0", "-1", "-0.0", "1e-300", "18446744073709551615", "-9223372036854775808",
    "1e308", "\"100\"", "true", "4.9e-324", "1.5e-7", "1e21", "123456789012345678901234567890",
    "180", "215.5", "0.1", "9007199254740993", "-0"};
// Whole members rather than values: a nested streamURL that must not be taken for the track's own,
// a key that differs only in case, second copies of title and duration, and an empty key.
const char* const kExtras[] = {"\"x\":[1,{\"streamURL\":\"u/z\"}]", "\"streamurl\":\"u/q\"",
                               "\"title\":\"second\"", "\"duration\":7", "\"\":0"};
// Texts at the border of valid JSON: trailing commas, comments, a byte order mark, a raw 0xff
// byte, a lone surrogate and a number beyond the range of double. The padded empty array is valid,
// so not each of them calls for a rejection.
const char* const kBadTexts[] = {
    "", "[1,]", "[/*c*/]", "[", "[]x", "\xEF\xBB\xBF[]", "[\"\xff\"]", "[NaN]", "[1e999]",
    "[\"\\ud800\"]", "  [ ]  ", "[{\"streamURL\":\"u/a\",}]", "[{\"streamURL\":\"u/a\"}] //"};
const char* const kNotArrays[] = {"{}", "null", "\"s\"", "5", "true",
                                  "{\"streamURL\":\"u/a\"}", "-0.5"};
const char* const kSpace[] = {"", "", "", " ", "\n\t", "\r\n  "};

// Starts at index rot and wraps round, so {a, b, c} with rot 1 joins as b, c, a. This varies
// member order, and with it which of two repeated keys comes last. An empty list gives an empty
// string, since the remainder is taken only inside the loop.
std::string join_rotated(const std::vector<std::string>& parts, size_t rot, const char* sep) {
  std::string o;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) o += sep;
    o += parts[(i + rot) % parts.size()];
  }
  return o;
}

}  // namespace

// An exhausted source yields zeros instead of failing, so a generator that runs out in mid-value
// still finishes, and with the same result each time.
uint8_t ByteSource::u8() {
  if (n_ == 0) return 0;
  --n_;
  return *p_++;
}

// The first byte read becomes the most significant. If only 0x12 is left, the result is
// 0x12000000.
uint32_t ByteSource::u32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
  return v;
}

uint64_t ByteSource::u64() { return (static_cast<uint64_t>(u32()) << 32) | u32(); }

// The first byte sets the length, 0 to max. Reading also stops at a zero byte, because the text is
// passed on as a C string and anything after a NUL would be lost there.
std::string ByteSource::text(size_t max) {
  size_t len = u8() % (max + 1);
  std::string s;
  for (size_t i = 0; i < len && n_ > 0; ++i) {
    char c = static_cast<char>(u8());
    if (c == '\0') break;
    s += c;
  }
  return s;
}

std::string take_text(char* s) {
  std::string r = s != nullptr ? s : "<null>";
  pbk_free(s);
  return r;
}

// The standard fixes the output of mt19937_64 for a given seed, and no distribution object is
// used, so a seed gives the same bytes on each platform. Each byte is the low byte of one draw.
std::vector<uint8_t> random_bytes(uint64_t seed, size_t n) {
  std::mt19937_64 gen(seed);
  std::vector<uint8_t> b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// Other bytes become octal escapes of exactly three digits. C ends an octal escape after three
// digits, so byte 1 followed by the character 2 prints as \0012 and reads back as two characters;
// a hex escape would swallow the digit. The loop variable must be unsigned, or bytes from 0x80 up
// would turn negative and print too many digits.
std::string c_literal(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      o += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", c);
      o += b;
    }
  }
  return o + "\"";
}

// Builds one array element: three forms in sixteen are not a usable object, and the rest hold a
// streamURL, an id, or odd mixtures of both. Cases 6 to 8 give only an id, or an id beside a
// streamURL of the wrong type or an empty one, so the choice between the two keys is exercised.
std::string gen_track_object(ByteSource& in) {
  static const char* const non_objects[] = {"42", "null", "{}", "[]", "\"u/a\"",
                                            "[{\"streamURL\":\"u/a\"}]"};
  uint8_t form = in.u8() % 16;
  if (form < 3) return in.pick(non_objects);
  std::vector<std::string> m;
  std::string url = in.pick(kUrls);
  switch (in.u8() % 10) {
    case 6: m.push_back("\"id\":" + url); break;
    case 7: m.push_back("\"streamURL\":5"); m.push_back("\"id\":" + url); break;
    case 8: m.push_back("\"streamURL\":\"\""); m.push_back("\"id\":" + url); break;
    case 9: {
      static const char* const odd[] = {"\"id\":7", "\"id\":\"\"", "\"streamURL\":null",
                                        "\"streamURL\":\"u/c\",\"streamURL\":\"u/d\""};
      m.push_back(in.pick(odd));
      break;
    }
    default: m.push_back("\"streamURL\":" + url);
  }
  // Each low bit adds one optional member, and bit 32 asks for a rotated order. The switch above
  // has added at least one member on each path, so the remainder by m.size() never divides by
  // zero.
  uint8_t opt = in.u8();
  if (opt & 1) m.push_back(std::string("\"title\":") + in.pick(kTitles));
  if (opt & 2) m.push_back(std::string("\"artist\":") + in.pick(kTitles));
  if (opt & 4) m.push_back(std::string("\"artworkURL\":") + in.pick(kArtwork));
  if (opt & 8) m.push_back(std::string("\"duration\":") + in.pick(kDurations));
  if (opt & 16) m.push_back(in.pick(kExtras));
  size_t rot = (opt & 32) ? in.u8() % m.size() : 0;
  return "{" + join_rotated(m, rot, ",") + "}";
}

// Three forms in twenty are raw, malformed or non-array text. Form 3 gives 17 to 40 elements and
// the others 0 to 7, so the empty array turns up often too.
std::string gen_tracks_text(ByteSource& in) {
  uint8_t form = in.u8() % 20;
  if (form == 0) return in.text(64);
  if (form == 1) return in.pick(kBadTexts);
  if (form == 2) return in.pick(kNotArrays);
  // Now and then more tracks than a list's first capacity of 16 and 32.
  size_t n = form == 3 ? 17 + in.u8() % 24 : in.u8() % 8;
  std::string o = "[";
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) o += ",";
    o += in.pick(kSpace);
    o += gen_track_object(in);
  }
  return o + "]" + in.pick(kSpace);
}

std::string gen_track_text(ByteSource& in) {
  uint8_t form = in.u8() % 12;
  if (form == 0) return in.text(48);
  if (form == 1) return in.pick(kBadTexts);
  return in.pick(kSpace) + gen_track_object(in);
}

// Builds a saved record for restore. Three forms in ten return the text last exported, which tests
// the round trip; while there is none, those forms fall through and build a record like the later
// ones.
std::string gen_resume_text(ByteSource& in, const std::string& exported) {
  static const char* const bad[] = {"", "[]", "null", "5", "\"s\"", "true", "{", "{}",
                                    "{\"lastTrackURL\":\"u/a\",}"};
  static const char* const times[] = {"93.25", "0", "-3", "12", "\"x\"", "1e308",
                                      "4.9e-324", "0.0", "-0.0", "120.0"};
  // Several values lie outside 32 bits but would look valid if cut down: 4294967298 is 2^32 + 2
  // and would become 2, and -4294967295 would become 1. Others are the right number in the wrong
  // JSON type.
  static const char* const repeats[] = {"0", "1", "2", "3", "-1", "1.0", "\"3\"",
                                        "4294967298", "4294967296", "18446744073709551615",
                                        "-9223372036854775808", "-4294967295", "2.0", "null"};
  static const char* const shuffles[] = {"true", "false", "1", "null", "0"};
  static const char* const rates[] = {"1.25", "3", "0.1", "0", "-1", "1", "1e300",
                                      "-1e300", "\"1\"", "1.1", "0.5", "2", "2.0000001",
                                      "0.4999999999999", "1.100000023841858", "-0.0"};
  uint8_t form = in.u8() % 10;
  if (form < 3 && !exported.empty()) return exported;
  if (form == 3) return in.text(48);
  if (form == 4) return in.pick(bad);
  std::vector<std::string> m;
  uint8_t have = in.u8();
  // Two bits are tested, so about three records in four name a track, while each other member
  // appears in about half.
  if ((have & 0x81) != 0) {
    uint8_t k = in.u8() % 8;
    std::string v = k == 0 ? "null" : k == 1 ? "\"\"" : k == 2 ? "5" : in.pick(kUrls);
    m.push_back("\"lastTrackURL\":" + v);
  }
  if (have & 2) m.push_back(std::string("\"lastTrackTime\":") + in.pick(times));
  if (have & 4) m.push_back(std::string("\"repeatMode\":") + in.pick(repeats));
  if (have & 8) m.push_back(std::string("\"isShuffled\":") + in.pick(shuffles));
  if (have & 16) m.push_back(std::string("\"playbackRate\":") + in.pick(rates));
  if (have & 32) m.push_back("\"other\":{\"repeatMode\":1}");
  // Copies a member already chosen, key and value alike. The emptiness test guards the remainder,
  // and the next line does the same for the final rotation.
  if ((have & 64) && !m.empty()) m.push_back(m[in.u8() % m.size()]);  // a repeated key
  if (m.empty()) return "{}";
  return "{" + join_rotated(m, in.u8() % m.size(), ",") + "}";
}

// The last-error text belongs to the thread and outlives a context, so the model starts from
// whatever earlier calls left there. A harness must therefore be used on the thread that made it.
Harness::Harness() { model_.err = pbk_last_error(); }

Harness::~Harness() { pbk_destroy(lib_); }

std::string Harness::report() const {
  std::string o = "call sequence:\n";
  for (const std::string& t : trace_) o += "  " + t + "\n";
  return o + failure_ + "\n";
}

// Called after each operation, once both sides have run it. The trace entry is added before any
// comparison, so the diverging call is the last one in the report.
bool Harness::check(const std::string& call, bool same_result, const std::string& got,
                    const std::string& want) {
  trace_.push_back(call + " -> " + got);
  if (!same_result) {
    failure_ = "result differs: library " + got + ", model " + want;
    return false;
  }
  // Read before the other library calls below, which could replace the message that the checked
  // call left behind.
  std::string err = pbk_last_error();
  if (err != model_.err) {
    failure_ = "last error differs: library " + c_literal(err) + ", model " + c_literal(model_.err);
    return false;
  }
  if (lib_ != nullptr) {
    std::optional<std::string> ls = take(pbk_state_json(lib_));
    // Dereferencing mod_ relies on it being engaged whenever lib_ is set, which create() and
    // destroy() maintain.
    std::optional<std::string> ms = model_.state_json(&*mod_);
    if (ls != ms) {
      failure_ = "state differs:\n  library " + fmt_opt(ls) + "\n  model   " + fmt_opt(ms);
      return false;
    }
    // after_call works from the snapshot just taken, so it is skipped when there is none. The
    // library comparison runs only if that first check had no complaint.
    std::string rows = ls ? rows_.after_call(lib_, *ls) : "";
    if (rows.empty()) rows = RowsCheck::library(lib_, mod_->library);
    if (!rows.empty()) {
      failure_ = "rows: " + rows;
      return false;
    }
    const std::string store = check_store();
    if (!store.empty()) {
      failure_ = "store: " + store;
      return false;
    }
  }
  return true;
}

// Checks that the store file, as it stands after this call, rebuilds the writer's session. The
// writer's session is exported at time 0.0, the file is copied and opened in a second context, and
// that context's export must match byte for byte. Returns an empty string when they agree or when
// no store is in use.
std::string Harness::check_store() {
  if (store_dir_.empty() || lib_ == nullptr) return "";
  const std::string want = take_text(pbk_export_session_json(lib_, 0.0));
  const std::string path = store_dir_ + "/queue.pbkstore", copy = store_dir_ + "/copy.pbkstore";
  std::string got;
  // On a thread of its own, so that the open's message leaves this thread's
  // last-error text, which the model follows, as it was.
  std::thread reader([&] {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The temporary stream is destroyed at the end of this statement, so the copy is flushed and
    // closed before it is opened below. Working on a copy keeps the second context away from the
    // file that lib_ still has open.
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
    pbk_ctx* b = pbk_create();
    const pbk_store_options opt{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
    pbk_store_report rep;
    // Starts at -1 so that an open which leaves the time unset passes -1 to the export, not the
    // 0.0 used for the writer.
    double t = -1;
    pbk_store* s = pbk_store_open_json(b, copy.c_str(), host_library_.c_str(), &opt, &rep, &t);
    if (s == nullptr) {
      // The message has to be fetched here on the reader thread, since the thread that joins would
      // see its own text instead.
      got = std::string("the reopen failed: ") + pbk_last_error();
    } else if (rep.result != PBK_SESSION_EXACT || rep.torn_bytes != 0 || rep.corruption != 0) {
      got = "the reopen was not exact";
    } else {
      got = take_text(pbk_export_session_json(b, t));
    }
    pbk_destroy(b);
  });
  reader.join();
  store_replays_++;
  if (got == want) return "";
  return "the reopened file gives " + got + "\n  the writer holds " + want;
}

// Replaces any live context through destroy(), so that step is traced and checked too. Without a
// store, model_.err is left alone, so check() fails if pbk_create changes the last-error text.
bool Harness::create() {
  if (lib_ != nullptr && !destroy()) return false;
  lib_ = pbk_create();
  if (lib_ == nullptr) {
    failure_ = "pbk_create returned NULL";
    return false;
  }
  mod_.emplace();
  rows_.reset(lib_);
  host_library_ = "[]";
  if (!store_dir_.empty()) {
    const std::string path = store_dir_ + "/queue.pbkstore";
    // A file left by an earlier context would be replayed into the new one, while the model starts
    // empty.
    std::remove(path.c_str());
    const pbk_store_options opt{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_AUTO, 0};
    if (pbk_store_open_json(lib_, path.c_str(), "[]", &opt, nullptr, nullptr) == nullptr) {
      failure_ = std::string("pbk_store_open_json failed: ") + pbk_last_error();
      return false;
    }
    model_.err.clear();  // a successful open clears the message
  }
  return check("ctx = pbk_create()", true, "ctx", "ctx");
}

// lib_ is cleared before check(), which then compares only the last-error text and does not touch
// the destroyed context. It also works with no live context, in which case pbk_destroy receives
// NULL.
bool Harness::destroy() {
  pbk_destroy(lib_);
  lib_ = nullptr;
  mod_.reset();
  rows_.reset(nullptr);
  return check("pbk_destroy(ctx); ctx = NULL", true, "", "");
}

bool Harness::set_tracks(const char* text, int start, uint64_t seed, bool null_ctx) {
  // Kept even if the load is rejected, as material for later restore calls; host_library_ changes
  // only on success.
  if (text != nullptr) last_tracks_ = text;
  int l = pbk_set_tracks_json(lctx(null_ctx), text, start, seed);
  int m = model_.set_tracks_json(mctx(null_ctx), text, start, seed);
  // Must be set before check(), whose store replay reopens the file with this text.
  if (l == PBK_OK && !null_ctx) host_library_ = text;
  std::string call = "pbk_set_tracks_json(" + std::string(lctx(null_ctx) ? "ctx" : "NULL") + ", " +
                     fmt_text(text) + ", " + fmt_int(start) + ", " + fmt_seed(seed) + ")";
  return check(call, l == m, std::to_string(l), std::to_string(m));
}

bool Harness::set_shuffle(int enabled, uint64_t seed, bool null_ctx) {
  int l = pbk_set_shuffle(lctx(null_ctx), enabled, seed);
  int m = model_.set_shuffle(mctx(null_ctx), enabled, seed);
  std::string call = "pbk_set_shuffle(" + std::string(lctx(null_ctx) ? "ctx" : "NULL") + ", " +
                     fmt_int(enabled) + ", " + fmt_seed(seed) + ")";
  return check(call, l == m, std::to_string(l), std::to_string(m));
}

bool Harness::restore(const char* record, const char* tracks, bool with_out, bool null_ctx) {
  // An output value the library is not expected to write. When the model reports no time, out must
  // still hold exactly this number.
  const double untouched = -12345.5;
  double out = untouched;
  int l = pbk_restore_resume_json(lctx(null_ctx), record, tracks, with_out ? &out : nullptr);
  RestoreOutcome m = model_.restore_resume_json(mctx(null_ctx), record, tracks, with_out);
  if (l == PBK_OK && !null_ctx) host_library_ = tracks;  // restored: the tracks were loaded
  std::string call = "pbk_restore_resume_json(" + std::string(lctx(null_ctx) ? "ctx" : "NULL") + ", " +
                     fmt_text(record) + ", " + fmt_text(tracks) + ", " +
                     (with_out ? "&out" : "NULL") + ")";
  std::string got = std::to_string(l), want = std::to_string(m.result);
  bool same = l == m.result;
  if (with_out) {
    double expect = m.time ? *m.time : untouched;
    got += ", out " + fmt_double(out);
    want += ", out " + fmt_double(expect);
    // Compared by bits, so that 0.0 and -0.0 count as different and a NaN can equal itself.
    same = same && std::memcmp(&out, &expect, sizeof out) == 0;
  }
  return check(call, same, got, want);
}

bool Harness::state() {
  std::optional<std::string> l = take(pbk_state_json(lib_));
  std::optional<std::string> m = model_.state_json(mod_ ? &*mod_ : nullptr);
  // The trace names the snapshot only; on a difference both texts are shown.
  std::string call = lib_ ? "pbk_state_json(ctx)" : "pbk_state_json(NULL)";
  if (l == m) return check(call, true, l ? "(snapshot)" : "NULL", "");
  return check(call, false, fmt_opt(l), fmt_opt(m));
}

bool Harness::export_resume(double t, bool null_ctx) {
  std::optional<std::string> l = take(pbk_export_resume_json(lctx(null_ctx), t));
  std::optional<std::string> m = model_.export_resume_json(mctx(null_ctx), t);
  // Saved so that gen_resume_text can feed a real export back into restore().
  if (l) last_export_ = *l;
  std::string call = "pbk_export_resume_json(" + std::string(lctx(null_ctx) ? "ctx" : "NULL") + ", " +
                     fmt_double(t) + ")";
  return check(call, l == m, fmt_opt(l), fmt_opt(m));
}

// Runs until max_calls is reached, the bytes run out or a step fails. The last step may begin with
// too few bytes, and its remaining draws are then zeros.
bool Harness::run_ops(const uint8_t* data, size_t size, size_t max_calls) {
  ByteSource in(data, size);
  if (!create()) return false;
  for (size_t i = 0; i < max_calls && !in.empty(); ++i)
    if (!step(in)) return false;
  return true;
}

bool Harness::step(ByteSource& in) {
  // Calls by weight: the frame functions seldom, so that a context lives long
  // enough to reach deep states; the queue edits and loads often.
  static const uint8_t kOps[] = {0,  1,  2,  3,  4,  5,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11,
                                 11, 12, 13, 14, 14, 15, 15, 16, 16, 17, 17, 17, 18, 18, 18, 19,
                                 20, 21, 21, 22, 22, 23, 24, 25, 25, 7,  15, 16, 8,  9,  10, 2,
                                 26, 26, 27, 27, 28, 28, 29, 9};
  uint8_t op = in.pick(kOps);
  // A source that runs dry gives zero here, which also selects the NULL context.
  bool nul = in.u8() % 24 == 0;  // a NULL context for this call
  pbk_ctx* lc = lctx(nul);
  Context* mc = mctx(nul);
  const std::string c = nul || lib_ == nullptr ? "NULL" : "ctx";
  // Callers evaluate the library call and the model call as arguments, in no fixed order. That is
  // harmless because the two sides share no state, and both are finished before check() reads
  // anything.
  auto ints = [&](int l, int m, const std::string& call) {
    return check(call, l == m, std::to_string(l), std::to_string(m));
  };
  switch (op) {
    case 0: {
      const char* v = pbk_version();
      return check("pbk_version()", v != nullptr && std::strcmp(v, Model::version()) == 0,
                   fmt_text(v), c_literal(Model::version()));
    }
    case 1: return ints(pbk_abi_version(), Model::abi_version(), "pbk_abi_version()");
    case 2: {
      const char* e = pbk_last_error();
      return check("pbk_last_error()", e != nullptr && model_.err == e, fmt_text(e),
                   c_literal(model_.err));
    }
    case 3: pbk_free(nullptr); return check("pbk_free(NULL)", true, "", "");
    case 4: return (in.u8() % 4 == 0) ? create() : state();
    case 5:
      if (in.u8() % 4 != 0) return state();
      if (!destroy()) return false;
      // One time in four no new context follows, so later operations run against NULL until a
      // create() comes up.
      return (in.u8() % 4 != 0) ? create() : true;  // mostly a fresh context at once
    case 6: return ints(pbk_selftest(), model_.selftest(), "pbk_selftest()");
    case 7: {
      // The text is generated even when NULL will be passed, so this choice does not shift how the
      // following bytes are decoded.
      bool null_text = in.u8() % 32 == 0;
      std::string t = gen_tracks_text(in);
      int start = pick_int(in);
      uint64_t seed = pick_seed(in);
      return set_tracks(null_text ? nullptr : t.c_str(), start, seed, nul);
    }
    case 8: return ints(pbk_next(lc), model_.next(mc), "pbk_next(" + c + ")");
    case 9: return ints(pbk_on_track_ended(lc), model_.on_track_ended(mc),
                        "pbk_on_track_ended(" + c + ")");
    case 10: {
      double t = pick_position(in);
      return ints(pbk_previous(lc, t), model_.previous(mc, t),
                  "pbk_previous(" + c + ", " + fmt_double(t) + ")");
    }
    case 11: {
      int idx = pick_offset(in);
      return ints(pbk_jump(lc, idx), model_.jump(mc, idx),
                  "pbk_jump(" + c + ", " + fmt_int(idx) + ")");
    }
    case 12: {
      int mode = pick_int(in);
      return ints(pbk_set_repeat(lc, mode), model_.set_repeat(mc, mode),
                  "pbk_set_repeat(" + c + ", " + fmt_int(mode) + ")");
    }
    case 13: return ints(pbk_cycle_repeat(lc), model_.cycle_repeat(mc),
                         "pbk_cycle_repeat(" + c + ")");
    case 14: {
      // Besides 0 and 1 there are other non-zero values, including negative ones, to show how each
      // side reads a flag that is not strictly boolean.
      static const int enables[] = {0, 1, 0, 1, 5, -1, kI32Min};
      int en = in.pick(enables);
      return set_shuffle(en, pick_seed(in), nul || lib_ == nullptr);
    }
    case 15:
    case 16: {
      bool null_text = in.u8() % 32 == 0;
      std::string t = gen_track_text(in);
      const char* tp = null_text ? nullptr : t.c_str();
      bool next = op == 15;
      int l = next ? pbk_play_next_json(lc, tp) : pbk_add_to_queue_json(lc, tp);
      int m = next ? model_.play_next_json(mc, tp) : model_.add_to_queue_json(mc, tp);
      return ints(l, m, std::string(next ? "pbk_play_next_json(" : "pbk_add_to_queue_json(") +
                            c + ", " + fmt_text(tp) + ")");
    }
    case 17: {
      int off = pick_offset(in);
      return ints(pbk_remove_up_next(lc, off), model_.remove_up_next(mc, off),
                  "pbk_remove_up_next(" + c + ", " + fmt_int(off) + ")");
    }
    case 18: {
      int from = pick_offset(in), to = pick_offset(in);
      return ints(pbk_move_up_next(lc, from, to), model_.move_up_next(mc, from, to),
                  "pbk_move_up_next(" + c + ", " + fmt_int(from) + ", " + fmt_int(to) + ")");
    }
    case 19: return ints(pbk_clear_up_next(lc), model_.clear_up_next(mc),
                         "pbk_clear_up_next(" + c + ")");
    case 20: {
      float r = pick_rate(in);
      // The results are compared with memcmp below, because a NaN never equals itself under == and
      // the two zeros always do.
      float l = pbk_set_rate(lc, r), m = model_.set_rate(mc, r);
      return check("pbk_set_rate(" + c + ", " + fmt_float(r) + ")",
                   std::memcmp(&l, &m, sizeof l) == 0, fmt_float(l), fmt_float(m));
    }
    case 21: {
      int mode = (in.u8() & 3) == 0 ? pick_int(in) : static_cast<int>(in.u8() % 3);
      int64_t dur = pick_duration(in), now = pick_now(in);
      return ints(pbk_set_sleep_timer(lc, mode, dur, now),
                  model_.set_sleep_timer(mc, mode, dur, now),
                  "pbk_set_sleep_timer(" + c + ", " + fmt_int(mode) + ", " + fmt_int(dur) +
                      ", " + fmt_int(now) + ")");
    }
    case 22: {
      int64_t now = pick_now(in);
      int64_t l = pbk_check_sleep_timer(lc, now), m = model_.check_sleep_timer(mc, now);
      return check("pbk_check_sleep_timer(" + c + ", " + fmt_int(now) + ")", l == m,
                   fmt_int(l), fmt_int(m));
    }
    case 23: return state();
    case 24: return export_resume(pick_time(in), nul || lib_ == nullptr);
    case 26: {
      bool null_text = in.u8() % 32 == 0;
      const std::string t = gen_tracks_text(in);
      const char* tp = null_text ? nullptr : t.c_str();
      // The size comes from the model's queue, which matched the library's snapshot after the
      // previous call. With a NULL context the row is drawn as if for an empty queue.
      const int32_t at = pick_row(in, mod_ && !nul ? mod_->queue.size() : 0);
      return ints(pbk_insert_tracks_json(lc, at, tp), model_.insert_tracks_json(mc, at, tp),
                  "pbk_insert_tracks_json(" + c + ", " + fmt_int(at) + ", " + fmt_text(tp) + ")");
    }
    case 27: {
      const size_t size = mod_ && !nul ? mod_->queue.size() : 0;
      const int32_t from = pick_row(in, size);
      const int32_t count = pick_run(in, size, from);
      return ints(pbk_remove_range(lc, from, count), model_.remove_range(mc, from, count),
                  "pbk_remove_range(" + c + ", " + fmt_int(from) + ", " + fmt_int(count) + ")");
    }
    case 28: {
      const size_t size = mod_ && !nul ? mod_->queue.size() : 0;
      const int32_t from = pick_row(in, size);
      const int32_t count = pick_run(in, size, from);
      // The destination is drawn against the rows left once the run is taken out: with 6 rows and
      // a count of 2, rest is 4 and the default draw gives 0 to 4. A negative count is treated as
      // 0, which also avoids overflow for INT32_MIN, and an oversized one makes rest negative,
      // clamped to 0 on the next line.
      const int32_t rest = static_cast<int32_t>(size) - (count > 0 ? count : 0);
      const int32_t to = pick_row(in, rest > 0 ? static_cast<size_t>(rest) : 0);
      return ints(pbk_move_range(lc, from, count, to), model_.move_range(mc, from, count, to),
                  "pbk_move_range(" + c + ", " + fmt_int(from) + ", " + fmt_int(count) + ", " +
                      fmt_int(to) + ")");
    }
    case 29: {
      static const int32_t maxes[] = {0, 1, 2, 3, 8, 40, -1, kI32Min};
      const int32_t max = in.pick(maxes);
      const bool null_out = in.u8() % 16 == 0;
      // One slot more than max, all filled with -7, so there is still a slot to inspect after a
      // full result. With max 3 and 2 rows returned, slot 2 must still be -7.
      std::vector<int32_t> got(static_cast<size_t>(max > 0 ? max : 0) + 1, -7);
      const int32_t n = pbk_peek_ahead(lc, null_out ? nullptr : got.data(), max);
      std::optional<std::vector<int32_t>> want = model_.peek_ahead(mc, max);
      // The model is not told about the output pointer, so the rejection expected for a NULL
      // buffer with a positive max is set here.
      if (null_out && max > 0) want.reset();
      std::string g = std::to_string(n), w = want ? std::to_string(want->size()) : "-1";
      bool same = want ? n == static_cast<int32_t>(want->size()) : n == PBK_REJECTED;
      // Entered only when the counts agree, which keeps both indexes in range, and left at the
      // first differing row, so both texts end with that pair.
      for (int32_t i = 0; same && want && i < n; i++) {
        g += " " + std::to_string(got[static_cast<size_t>(i)]);
        w += " " + std::to_string((*want)[static_cast<size_t>(i)]);
        same = got[static_cast<size_t>(i)] == (*want)[static_cast<size_t>(i)];
      }
      // Nothing is written past what the result counts.
      if (same && !null_out) same = got[static_cast<size_t>(n > 0 ? n : 0)] == -7;
      return check("pbk_peek_ahead(" + c + ", " + (null_out ? "NULL" : "out") + ", " +
                       fmt_int(max) + ")",
                   same, g, w);
    }
    case 25: {
      // One byte carries independent choices: the low five bits may make the record (1) or the
      // tracks (2) NULL, never both at once, bit 32 drops the output pointer, and bit 64 reuses
      // the last tracks text.
      uint8_t f = in.u8();
      std::string rec = gen_resume_text(in, last_export_);
      // Often the library loaded last, so that the saved track can be found.
      std::string tracks = (f & 64) && !last_tracks_.empty() ? last_tracks_ : gen_tracks_text(in);
      const char* rp = (f % 32 == 1) ? nullptr : rec.c_str();
      const char* tp = (f % 32 == 2) ? nullptr : tracks.c_str();
      return restore(rp, tp, (f & 32) == 0, nul || lib_ == nullptr);
    }
  }
  return true;
}

}  // namespace pbk_model
