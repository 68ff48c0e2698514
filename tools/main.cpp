// pbk-queue: a command-line host of the playback-queue library.
//
//   pbk-queue [--pretty] [--echo] [--store FILE --library TRACKS
//             [--sync none|interval|each]] [SCRIPT | -]
//
// Reads commands from SCRIPT (file names in it are taken relative to the
// script's folder) or from standard input. Exit status: 0 when every line
// succeeded, 1 when any line failed (or the store's close did), 2 for a
// usage error, a script it cannot read or a store it cannot open.
#include <fstream>
#include <iostream>
#include <string>

#include "cli.h"
#include "command_line.h"

namespace {

std::string folder_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// run_session's count of failed lines, or -1 for a store it could not open.
int exit_status(int failed) { return failed < 0 ? 2 : failed > 0 ? 1 : 0; }

}  // namespace

int main(int argc, char** argv) {
  pbk_cli::command_line cl;
  int status = pbk_cli::read_command_line(argc, argv, &cl, std::cout, std::cerr);
  if (status >= 0) return status;
  if (cl.script.empty() || cl.script == "-")
    return exit_status(pbk_cli::run_session(std::cin, std::cout, std::cerr, cl.opts));

  std::ifstream in(cl.script);
  if (!in) {
    std::cerr << "pbk-queue: cannot read script '" << cl.script << "'\n";
    return 2;
  }
  cl.opts.base_dir = folder_of(cl.script);
  return exit_status(pbk_cli::run_session(in, std::cout, std::cerr, cl.opts));
}
