// pbk-queue: a command-line host of the playback-queue library.
//
//   pbk-queue [--pretty] [--echo] [SCRIPT | -]
//
// Reads commands from SCRIPT (file names in it are taken relative to the
// script's folder) or from standard input. Exit status: 0 when every line
// succeeded, 1 when any line failed, 2 for a usage error.
#include <fstream>
#include <iostream>
#include <string>

#include "cli.h"

namespace {

const char* const k_usage = "usage: pbk-queue [--pretty] [--echo] [SCRIPT | -]\n";

std::string folder_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  pbk_cli::options opts;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pretty") {
      opts.pretty = true;
    } else if (arg == "--echo") {
      opts.echo = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << k_usage << pbk_cli::help_text();
      return 0;
    } else if ((arg.size() > 1 && arg[0] == '-') || !script.empty()) {
      std::cerr << "pbk-queue: unexpected argument '" << arg << "'\n" << k_usage;
      return 2;
    } else {
      script = arg;
    }
  }
  if (script.empty() || script == "-")
    return pbk_cli::run_session(std::cin, std::cout, std::cerr, opts) ? 1 : 0;

  std::ifstream in(script);
  if (!in) {
    std::cerr << "pbk-queue: cannot read script '" << script << "'\n";
    return 2;
  }
  opts.base_dir = folder_of(script);
  return pbk_cli::run_session(in, std::cout, std::cerr, opts) ? 1 : 0;
}
