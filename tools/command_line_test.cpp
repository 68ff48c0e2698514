// pbk-queue's own arguments: what each reads into the options, and which
// end the run with the help or a usage error.
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "pbk_store.h"

namespace {

const std::string k_usage =
    "usage: pbk-queue [--pretty] [--echo] [--store FILE --library TRACKS\n"
    "                 [--sync none|interval|each]] [SCRIPT | -]\n";

// What read_command_line made of pbk-queue's arguments `args`.
struct reading {
  int status;
  pbk_cli::command_line cl;
  std::string out;
  std::string err;
};

// Each call starts from a new command_line, so nothing a case stores can reach the next one.
reading read_args(const std::vector<const char*>& args) {
  // read_command_line starts at index 1, so the vector needs a program name in front: for
  // {"--pretty"} argc is 2 and the option is argv[1].
  std::vector<const char*> argv = {"pbk-queue"};
  argv.insert(argv.end(), args.begin(), args.end());
  reading r;
  std::ostringstream out, err;
  r.status =
      pbk_cli::read_command_line(static_cast<int>(argv.size()), argv.data(), &r.cl, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The expected fields count for refused lines too, because whatever was read before the offending
// word stays stored: {"a.pbk", "b.pbk"} ends with status 2 and the script still "a.pbk".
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
  // The usage line comes first and the command list second, the order in which read_command_line
  // writes them.
  const std::string help = k_usage + pbk_cli::help_text();
  // Two cases pin down that the first deciding word wins. With {"--pretty", "-h", "--bogus"} the
  // help returns 0 before --bogus is seen, and pretty is already set; with {"--bogus", "--help"}
  // the refusal returns 2 and no help is printed.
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
    // The case's description is added to the message of a failed check below; the EXPECT macros
    // carry on after a failure, so one bad row does not hide the rest.
    SCOPED_TRACE(c.what);
    reading r = read_args(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.cl.opts.pretty, c.pretty);
    EXPECT_EQ(r.cl.opts.echo, c.echo);
    // No argument sets base_dir, so the expected value is the same for every row and has no column
    // in the table.
    EXPECT_EQ(r.cl.opts.base_dir, "");
    EXPECT_EQ(r.cl.script, c.script);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// sync holds the mode expected in the options even if the line is refused; it is the interval mode
// wherever no valid --sync was read.
struct store_case {
  const char* what;
  std::vector<const char*> args;
  int status;
  const char* store;
  const char* library;
  int sync;
  std::string err;
};

// The store's options: --store needs --library, and --library and --sync go
// with --store; each takes the next word as its value.
TEST(CommandLine, ReadsTheStoreOptions) {
  // The refused rows show when each check happens. `--sync each` alone still leaves the mode at
  // each, since the missing store is noticed only after the loop, while "often" leaves it at
  // interval because an unknown name is never stored. In the last row --store is the final word,
  // so it fails inside the loop with the library already read.
  const std::vector<store_case> cases = {
      {"a store and its library",
       {"--store", "q.store", "--library", "t.json", "s.pbk"},
       -1,
       "q.store",
       "t.json",
       PBK_STORE_SYNC_INTERVAL,
       ""},
      {"each sync mode by its name",
       {"--sync", "each", "--library", "t.json", "--store", "q.store"},
       -1,
       "q.store",
       "t.json",
       PBK_STORE_SYNC_EACH,
       ""},
      {"sync none",
       {"--store", "q", "--library", "t", "--sync", "none"},
       -1,
       "q",
       "t",
       PBK_STORE_SYNC_NONE,
       ""},
      {"sync interval",
       {"--store", "q", "--library", "t", "--sync", "interval"},
       -1,
       "q",
       "t",
       PBK_STORE_SYNC_INTERVAL,
       ""},
      {"a value that looks like an option",
       {"--store", "--echo", "--library", "t"},
       -1,
       "--echo",
       "t",
       PBK_STORE_SYNC_INTERVAL,
       ""},
      {"a store without its library",
       {"--store", "q.store"},
       2,
       "q.store",
       "",
       PBK_STORE_SYNC_INTERVAL,
       "pbk-queue: --store needs --library\n" + k_usage},
      {"a library without a store",
       {"--library", "t.json"},
       2,
       "",
       "t.json",
       PBK_STORE_SYNC_INTERVAL,
       "pbk-queue: --library goes with --store\n" + k_usage},
      {"a sync mode without a store",
       {"--sync", "each"},
       2,
       "",
       "",
       PBK_STORE_SYNC_EACH,
       "pbk-queue: --sync goes with --store\n" + k_usage},
      {"an unknown sync mode",
       {"--store", "q", "--library", "t", "--sync", "often"},
       2,
       "q",
       "t",
       PBK_STORE_SYNC_INTERVAL,
       "pbk-queue: --sync must be none, interval or each: 'often'\n" + k_usage},
      {"an option without its value",
       {"--library", "t", "--store"},
       2,
       "",
       "t",
       PBK_STORE_SYNC_INTERVAL,
       "pbk-queue: --store needs a value\n" + k_usage},
  };
  for (const store_case& c : cases) {
    SCOPED_TRACE(c.what);
    reading r = read_args(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.cl.opts.store_path, c.store);
    EXPECT_EQ(r.cl.opts.library_path, c.library);
    EXPECT_EQ(r.cl.opts.store_sync, c.sync);
    // None of these rows asks for help, so nothing may reach the output stream, refused or not.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
