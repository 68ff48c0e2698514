// The command interpreter of pbk-queue, kept apart from main() so that tests
// can drive it with in-memory streams. Its parts, one job a file: the line
// loop (cli.cpp), the command table (command_table.cpp), the commands by
// concern (edit_, control_, resume_, store_ and context_commands.cpp,
// print.cpp), the store kept on the context (store_host.cpp), and what they
// share (session, arguments, file_args, print).
#ifndef PBK_QUEUE_CLI_H
#define PBK_QUEUE_CLI_H

#include <iosfwd>
#include <string>

namespace pbk_cli {

struct options {
  bool pretty = false;   // state and resume records indented, not compact
  bool echo = false;     // repeat each command ("> line") and comment line
  std::string base_dir;  // relative file names are taken from here ("" = cwd)
  // The session store (pbk_store.h) of the context, opened before the first
  // line with the tracks array in library_path; "" = none. Both names are
  // taken from the working folder, as the command line gives them.
  std::string store_path;
  std::string library_path;
  int store_sync = 0;  // a PBK_STORE_SYNC_* mode
};

// Runs every line of `in` against one context (replaced by the `new`
// command). Results go to `out`, one line (or one JSON text) per command;
// each failing line writes one line to `err` and the session goes on.
// With a store path, the store is opened on the context first (its report
// is the first line of `out`) and closed after the last line. Returns the
// number of lines that failed, a failed close counted as one; -1 when the
// store could not be opened, having run no line and written one line to
// `err`.
//
// Output contract (kept stable for scripts and the committed transcript):
//   - every successful command prints one line "NAME: RESULT[ (meaning)]",
//     where RESULT is the C function's return value; calls that can move the
//     current track append " -> #INDEX TITLE - ARTIST" (or "-> nothing
//     current") read back from the state snapshot;
//   - `state`, `export` and `session` print the library's JSON text (indented with
//     --pretty), `list` and `help` print several lines;
//   - every failing line prints exactly one line on the error stream:
//     "pbk-queue: line N: NAME: WHAT[: LIBRARY MESSAGE]"; a store that cannot
//     be opened or closed, "pbk-queue: store: WHAT[: LIBRARY MESSAGE]".
int run_session(std::istream& in, std::ostream& out, std::ostream& err,
                const options& opts);

// The command summary printed by `help` and by `pbk-queue --help`.
const char* help_text();

}  // namespace pbk_cli

#endif
