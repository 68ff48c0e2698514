// pbk-queue's own arguments: the options of the run and where its script
// comes from. A new option is a member of `options` (cli.h), a branch in
// read_command_line and a word of the usage line, all in command_line.cpp.
#ifndef PBK_QUEUE_COMMAND_LINE_H
#define PBK_QUEUE_COMMAND_LINE_H

#include <iosfwd>
#include <string>

#include "cli.h"

namespace pbk_cli {

struct command_line {
  options opts;        // base_dir stays empty: it follows from the script
  std::string script;  // the script's file name; "" or "-": standard input
};

// Reads argv[1] to argv[argc - 1] into *cl, in order. Returns -1 when the
// session is to run; else the exit status of a run that ends here, having
// printed what it says: 0 for --help or -h (the usage line and help_text()
// on `out`), 2 for an argument pbk-queue does not take, an option without
// its value, or --store without --library (and --library or --sync
// without --store): a line naming it and the usage line on `err`.
int read_command_line(int argc, const char* const* argv, command_line* cl, std::ostream& out,
                      std::ostream& err);

}  // namespace pbk_cli

#endif
