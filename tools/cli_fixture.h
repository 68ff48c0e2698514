// What the tests of pbk-queue's interpreter share: a folder of small tracks
// files that a session takes as its base folder, and runs of the
// interpreter on in-memory text.
#ifndef PBK_QUEUE_CLI_FIXTURE_H
#define PBK_QUEUE_CLI_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace pbk_cli_test {

struct result {
  std::string out;
  std::string err;
  int failed;
};

// A folder holding a small tracks array and a track object, used as the
// session's base folder; whatever a test leaves in it goes with it.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pbk-cli-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    write("three.json",
          "[{\"streamURL\":\"u0\",\"title\":\"Zero\",\"artist\":\"Ann\",\"duration\":100},"
          "{\"streamURL\":\"u1\",\"title\":\"One\",\"artist\":\"Bo\",\"artworkURL\":\"a1\"},"
          "{\"streamURL\":\"u2\",\"title\":\"\",\"artist\":\"\",\"duration\":7.5}]");
    write("bad.json", "[{\"streamURL\":\"u0\"},]");
    write("guest.json", "{\"streamURL\":\"g\",\"title\":\"Guest\"}");
    // three.json after the host's library changed: u2 deleted, u3 new.
    write("changed.json",
          "[{\"streamURL\":\"u0\",\"title\":\"Zero\",\"artist\":\"Ann\",\"duration\":100},"
          "{\"streamURL\":\"u1\",\"title\":\"One\",\"artist\":\"Bo\",\"artworkURL\":\"a1\"},"
          "{\"streamURL\":\"u3\",\"title\":\"Three\",\"artist\":\"Cy\"}]");
  }
  void TearDown() override {
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") std::remove(path(name).c_str());
      }
      closedir(d);
    }
    rmdir(dir_.c_str());
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) {
    std::ofstream f(path(name), std::ios::binary);
    f << text;
  }
  // The session's options with the folder as its base folder.
  pbk_cli::options in_folder() const {
    pbk_cli::options opts;
    opts.base_dir = dir_;
    return opts;
  }
  result run_with(const std::string& input, const pbk_cli::options& opts) {
    std::istringstream in(input);
    std::ostringstream out, err;
    int failed = pbk_cli::run_session(in, out, err, opts);
    return {out.str(), err.str(), failed};
  }
  result run(const std::string& input, bool pretty = false, bool echo = false) {
    pbk_cli::options opts = in_folder();
    opts.pretty = pretty;
    opts.echo = echo;
    return run_with(input, opts);
  }

  std::string dir_;
};

// The lines of `text` that start with `prefix`.
inline std::vector<std::string> lines_starting(const std::string& text,
                                               const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

}  // namespace pbk_cli_test

#endif
