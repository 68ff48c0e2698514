// The options pbk-queue takes, each a branch of one loop over its arguments.
#include "command_line.h"

#include <ostream>
#include <string>

#include "pbk_store.h"

namespace pbk_cli {
namespace {

// Reads pbk-queue's argument words in one pass, storing each option in the caller's command_line
// as soon as it is met. Rules that tie options to one another wait until the loop has ended, so
// the options may come in any order. An argument that ends the run returns at once, and what was
// stored before it stays in place.
const char* const k_usage =
    "usage: pbk-queue [--pretty] [--echo] [--store FILE --library TRACKS\n"
    "                 [--sync none|interval|each]] [SCRIPT | -]\n";

// The names of the sync modes, indexed by their codes.
constexpr int k_sync_count = 3;
const char* const k_sync_names[k_sync_count] = {"interval", "none", "each"};
static_assert(PBK_STORE_SYNC_INTERVAL == 0 && PBK_STORE_SYNC_NONE == 1 && PBK_STORE_SYNC_EACH == 2,
              "k_sync_names follows the sync codes");

int usage_error(std::ostream& err, const std::string& what) {
  err << "pbk-queue: " << what << '\n' << k_usage;
  return 2;
}

}  // namespace

int read_command_line(int argc, const char* const* argv, command_line* cl, std::ostream& out,
                      std::ostream& err) {
  // The mode alone cannot tell whether --sync was given: `--sync interval` stores code 0, the same
  // value the tests expect without the option.
  bool sync_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pretty") {
      cl->opts.pretty = true;
    } else if (arg == "--echo") {
      cl->opts.echo = true;
    } else if (arg == "--store" || arg == "--library" || arg == "--sync") {
      if (i + 1 == argc) return usage_error(err, arg + " needs a value");
      // The next word is taken whatever it looks like, so `--store --echo` names a store "--echo"
      // and leaves echo off.
      std::string value = argv[++i];
      if (arg == "--store") {
        cl->opts.store_path = value;
      } else if (arg == "--library") {
        cl->opts.library_path = value;
      } else {
        // The index of the matching name is the mode's code: "each" stops at 2, and an unknown
        // name runs on to 3, which is k_sync_count.
        int mode = 0;
        while (mode < k_sync_count && value != k_sync_names[mode]) ++mode;
        if (mode == k_sync_count)
          return usage_error(err, "--sync must be none, interval or each: '" + value + "'");
        cl->opts.store_sync = mode;
        sync_given = true;
      }
    } else if (arg == "--help" || arg == "-h") {
      out << k_usage << help_text();
      return 0;
    } else if ((arg.size() > 1 && arg[0] == '-') || !cl->script.empty()) {
      // A lone "-" is too short to count as an option and passes as the script, but only while no
      // script is set.
      return usage_error(err, "unexpected argument '" + arg + "'");
    } else {
      cl->script = arg;
    }
  }
  // The store restores its session against the host's library, which the
  // script's commands cannot give before the store is opened.
  const bool store = !cl->opts.store_path.empty();
  if (store && cl->opts.library_path.empty()) return usage_error(err, "--store needs --library");
  if (!store && !cl->opts.library_path.empty())
    return usage_error(err, "--library goes with --store");
  if (!store && sync_given) return usage_error(err, "--sync goes with --store");
  return -1;
}

}  // namespace pbk_cli
