// The line loop of pbk-queue's interpreter: a line split into its command's
// name and words, run through the command table, and its failure reported.
#include "cli.h"

#include <exception>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "arguments.h"
#include "command_table.h"
#include "failure.h"
#include "session.h"
#include "store_host.h"

namespace pbk_cli {
namespace {

args_t split(const std::string& line) {
  args_t words;
  std::istringstream in(line);
  // Runs of whitespace separate words and are lost, so text that must keep its spacing is taken
  // from the line itself.
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string trim(const std::string& s) {
  std::string::size_type b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::string::size_type e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

int run_session(std::istream& in, std::ostream& out, std::ostream& err, const options& opts) {
  session s(out, opts);
  if (!opts.store_path.empty() && !open_store(s, err)) return -1;
  int failed = 0;
  int lineno = 0;
  for (std::string raw; std::getline(in, raw);) {
    // Blank and comment lines are counted too, so reported numbers match the input's own lines.
    ++lineno;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') {
      if (opts.echo) out << line << '\n';
      continue;
    }
    if (opts.echo) out << "> " << line << '\n';
    args_t words = split(line);
    std::string name = words[0];
    words.erase(words.begin());
    // Inline JSON needs its inner spaces: for add {"id": "tail"} the words hold two pieces, while
    // rest holds the whole object.
    std::string rest = trim(line.substr(name.size()));
    std::string problem;
    try {
      run_command(s, name, words, rest);
    } catch (const failure& f) {
      problem = f.message;
    } catch (const std::exception& e) {
      problem = e.what();
    }
    if (!problem.empty()) {
      ++failed;
      // Results already written go out before the error, which keeps the two streams in order when
      // they share a terminal.
      out.flush();
      err << "pbk-queue: line " << lineno << ": " << name << ": " << problem << '\n';
      err.flush();
    }
    // This runs after a failed command as well as a successful one, but blank and comment lines
    // skip it.
    follow_current(s);
    out.flush();
  }
  if (!close_store(s, err)) ++failed;
  return failed;
}

}  // namespace pbk_cli
