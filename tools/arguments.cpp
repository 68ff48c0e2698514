// Reading argument words: strtoll and its kin, with the whole word required.
#include "arguments.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "failure.h"

namespace pbk_cli {
namespace {

failure not_a_number(const std::string& what, const std::string& tok) {
  return failure{what + " is not a number: '" + tok + "'"};
}

// An empty word leaves end at s, and "1.5" stops at the dot, so both are refused as not a number.
// Base 10 also stops "0x10" at the x.
long long parse_ll(const std::string& tok, const std::string& what, long long lo, long long hi) {
  const char* s = tok.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // reject a good word.
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0') throw not_a_number(what, tok);
  // An overflowing word comes back clamped to LLONG_MAX or LLONG_MIN, which parse_i64's bounds
  // admit; the ERANGE test is what catches it.
  if (errno == ERANGE || v < lo || v > hi) throw failure{what + " out of range: '" + tok + "'"};
  return v;
}

}  // namespace

int parse_int(const std::string& tok, const std::string& what) {
  // The bounds passed here keep the cast from changing the value: 2147483648 is thrown out before
  // it.
  return static_cast<int>(parse_ll(tok, what, INT_MIN, INT_MAX));
}

std::int64_t parse_i64(const std::string& tok, const std::string& what) {
  return parse_ll(tok, what, LLONG_MIN, LLONG_MAX);
}

std::uint64_t parse_u64(const std::string& tok, const std::string& what) {
  const char* s = tok.c_str();
  if (*s == '-') throw failure{what + " must not be negative: '" + tok + "'"};
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (end == s || *end != '\0') throw not_a_number(what, tok);
  if (errno == ERANGE) throw failure{what + " out of range: '" + tok + "'"};
  return v;
}

double parse_double(const std::string& tok, const std::string& what) {
  const char* s = tok.c_str();
  char* end = nullptr;
  // An overflowing word such as 1e999 is not refused; it goes on as infinity.
  double v = std::strtod(s, &end);
  if (end == s || *end != '\0') throw not_a_number(what, tok);
  return v;
}

int parse_mode(const std::string& tok, const char* const* names, int count,
               const std::string& what) {
  // Names are tried first, so a number is read only from a word that matches none.
  for (int i = 0; i < count; ++i)
    if (tok == names[i]) return i;
  const char* s = tok.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    std::string msg = what + " must be ";
    // Each name but the last is followed by a comma, giving "off, all, one or a number".
    for (int i = 0; i < count; ++i) msg += std::string(names[i]) + (i + 1 < count ? ", " : "");
    throw failure{msg + " or a number: '" + tok + "'"};
  }
  return static_cast<int>(v);
}

}  // namespace pbk_cli
