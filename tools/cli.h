// The command interpreter of pbk-queue, kept apart from main() so that tests
// can drive it with in-memory streams. Its parts, one job a file: the line
// loop (cli.cpp), the command table (command_table.cpp), the commands by
// concern (edit_, control_, resume_ and context_commands.cpp, print.cpp),
// and what they share (session, arguments, file_args, print).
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
//
// Output contract (kept stable for scripts and the committed transcript):
//   - every successful command prints one line "NAME: RESULT[ (meaning)]",
//     where RESULT is the C function's return value; calls that can move the
//     current track append " -> #INDEX TITLE - ARTIST" (or "-> nothing
//     current") read back from the state snapshot;
//   - `state`, `export` and `session` print the library's JSON text (indented with
//     --pretty), `list` and `help` print several lines;
//   - every failing line prints exactly one line on the error stream:
//     "pbk-queue: line N: NAME: WHAT[: LIBRARY MESSAGE]".
int run_session(std::istream& in, std::ostream& out, std::ostream& err,
                const options& opts);

// The command summary printed by `help` and by `pbk-queue --help`.
const char* help_text();

}  // namespace pbk_cli

#endif
