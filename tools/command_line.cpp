// The options pbk-queue takes, each a branch of one loop over its arguments.
#include "command_line.h"

#include <ostream>
#include <string>

namespace pbk_cli {
namespace {

const char* const k_usage = "usage: pbk-queue [--pretty] [--echo] [SCRIPT | -]\n";

}  // namespace

int read_command_line(int argc, const char* const* argv, command_line* cl, std::ostream& out,
                      std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pretty") {
      cl->opts.pretty = true;
    } else if (arg == "--echo") {
      cl->opts.echo = true;
    } else if (arg == "--help" || arg == "-h") {
      out << k_usage << help_text();
      return 0;
    } else if ((arg.size() > 1 && arg[0] == '-') || !cl->script.empty()) {
      err << "pbk-queue: unexpected argument '" << arg << "'\n" << k_usage;
      return 2;
    } else {
      cl->script = arg;
    }
  }
  return -1;
}

}  // namespace pbk_cli
