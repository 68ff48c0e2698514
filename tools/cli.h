// The command interpreter of pbk-queue, kept apart from main() so that tests
// can drive it with in-memory streams.
#ifndef PBK_QUEUE_CLI_H
#define PBK_QUEUE_CLI_H

#include <iosfwd>
#include <string>

namespace pbk_cli {

struct options {
  bool pretty = false;   // state and resume records indented, not compact
  bool echo = false;     // repeat each command ("> line") and comment line
  std::string base_dir;  // relative file names are taken from here ("" = cwd)
};

// Runs every line of `in` against one context (replaced by the `new`
// command). Results go to `out`, one line (or one JSON text) per command;
// each failing line writes one line to `err` and the session goes on.
// Returns the number of lines that failed.
int run_session(std::istream& in, std::ostream& out, std::ostream& err,
                const options& opts);

// The command summary printed by `help` and by `pbk-queue --help`.
const char* help_text();

}  // namespace pbk_cli

#endif
