// What the interpreter reads back from the library and how it prints it:
// numbers, the library's JSON texts, and the current track after a call.
#ifndef PBK_QUEUE_PRINT_H
#define PBK_QUEUE_PRINT_H

#include <charconv>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "pbk.h"

namespace pbk_cli {

// A text that the library allocated: freed with pbk_free.
struct text_free {
  void operator()(char* p) const { pbk_free(p); }
};
using lib_text = std::unique_ptr<char, text_free>;

// Shortest decimal form that reads back as the same value.
template <typename T>
std::string fmt_shortest(T v) {
  char buf[64];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Prints `text`, one of the library's JSON texts, and a newline: indented
// when `pretty`, else (or when it cannot be reparsed) as the library wrote it.
void print_json(std::ostream& out, bool pretty, const char* text);

// The tail of a result line for a call that can move the current track:
// " -> #INDEX TITLE - ARTIST", " -> nothing current", or " -> (no state)"
// when no snapshot could be had.
std::string now_suffix(pbk_ctx* ctx);

// What a session restore found, from its result (PBK_SESSION_EXACT or
// PBK_SESSION_RECONCILED) and its report (NULL: none could be had): "exact",
// "reconciled: D dropped, A added, current kept|dropped", or "reconciled with
// the library order, current kept|dropped" for a session that followed the
// library order, which holds no list of saved tracks to count.
std::string restore_found(int result, const pbk_session_report* report);

// "1 NOUN" or "N NOUNs".
std::string counted(std::uint64_t n, const char* noun);

// The stream URL of the current track; "" when none is current.
std::string current_url(const pbk_ctx* ctx);

// The snapshot's queueCount; 0 when no snapshot could be had.
std::uint64_t queue_count(pbk_ctx* ctx);

}  // namespace pbk_cli

#endif
