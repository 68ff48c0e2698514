// Reading a command's files in binary, so that the library sees the bytes
// as they are on disk.
#include "file_args.h"

#include <fstream>
#include <sstream>
#include <string>

#include "failure.h"

namespace pbk_cli {

std::string read_file(const std::string& base_dir, const std::string& name) {
  std::string path = name;
  if (!base_dir.empty() && name[0] != '/') path = base_dir + "/" + name;
  std::ifstream f(path, std::ios::binary);
  if (!f) throw failure{"cannot read file '" + name + "'"};
  std::ostringstream buf;
  buf << f.rdbuf();
  if (f.bad()) throw failure{"cannot read file '" + name + "'"};
  return buf.str();
}

std::string json_arg(const std::string& base_dir, const std::string& rest) {
  if (rest[0] == '{' || rest[0] == '[') return rest;
  return read_file(base_dir, rest);
}

}  // namespace pbk_cli
