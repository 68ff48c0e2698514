// pbk-queue's own arguments: what each reads into the options, and which
// end the run with the help or a usage error.
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

const std::string k_usage = "usage: pbk-queue [--pretty] [--echo] [SCRIPT | -]\n";

struct line_case {
  const char* what;
  std::vector<const char*> args;  // after the program's name
  int status;
  bool pretty;
  bool echo;
  const char* script;
  std::string out;
  std::string err;
};

TEST(CommandLine, ReadsOptionsOrEndsTheRun) {
  const std::string help = k_usage + pbk_cli::help_text();
  const std::vector<line_case> cases = {
      {"nothing: standard input", {}, -1, false, false, "", "", ""},
      {"both options and a script",
       {"--pretty", "--echo", "s.pbk"},
       -1,
       true,
       true,
       "s.pbk",
       "",
       ""},
      {"an option after the script", {"s.pbk", "--echo"}, -1, false, true, "s.pbk", "", ""},
      {"a lone dash is standard input", {"-"}, -1, false, false, "-", "", ""},
      {"--help", {"--help"}, 0, false, false, "", help, ""},
      {"-h ends the reading", {"--pretty", "-h", "--bogus"}, 0, true, false, "", help, ""},
      {"an unknown option",
       {"--bogus", "--help"},
       2,
       false,
       false,
       "",
       "",
       "pbk-queue: unexpected argument '--bogus'\n" + k_usage},
      {"an unknown short option",
       {"-x"},
       2,
       false,
       false,
       "",
       "",
       "pbk-queue: unexpected argument '-x'\n" + k_usage},
      {"a second script",
       {"a.pbk", "b.pbk"},
       2,
       false,
       false,
       "a.pbk",
       "",
       "pbk-queue: unexpected argument 'b.pbk'\n" + k_usage},
      {"a second dash",
       {"-", "-"},
       2,
       false,
       false,
       "-",
       "",
       "pbk-queue: unexpected argument '-'\n" + k_usage},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> argv = {"pbk-queue"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    pbk_cli::command_line cl;
    std::ostringstream out, err;
    int status =
        pbk_cli::read_command_line(static_cast<int>(argv.size()), argv.data(), &cl, out, err);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(cl.opts.pretty, c.pretty);
    EXPECT_EQ(cl.opts.echo, c.echo);
    EXPECT_EQ(cl.opts.base_dir, "");
    EXPECT_EQ(cl.script, c.script);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
