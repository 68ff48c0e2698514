// A command's argument words read as numbers and mode names. Each reader
// throws a failure naming `what` (the argument's role, as the error line
// shows it) and quoting the word when the word is not what it must be.
#ifndef PBK_QUEUE_ARGUMENTS_H
#define PBK_QUEUE_ARGUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace pbk_cli {

// The words of a command line after the command's name.
using args_t = std::vector<std::string>;

// A whole decimal word in the type's range.
int parse_int(const std::string& tok, const std::string& what);
std::int64_t parse_i64(const std::string& tok, const std::string& what);
// Refuses a leading '-' rather than let strtoull wrap it around.
std::uint64_t parse_u64(const std::string& tok, const std::string& what);

// Accepts what strtod accepts in full, including nan and inf: the library
// defines what such values do.
double parse_double(const std::string& tok, const std::string& what);

// One of the `count` words of `names` (giving its index), or the mode's
// number; unknown numbers go through to the library, which decides whether
// they are valid.
int parse_mode(const std::string& tok, const char* const* names, int count,
               const std::string& what);

}  // namespace pbk_cli

#endif
