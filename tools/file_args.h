// The texts that commands take from files: a name relative to the script's
// folder, or JSON written on the command line itself.
#ifndef PBK_QUEUE_FILE_ARGS_H
#define PBK_QUEUE_FILE_ARGS_H

#include <string>

namespace pbk_cli {

// The whole content of the file `name`, taken from `base_dir` unless it is
// absolute ("" = the working folder). Throws a failure naming `name` when
// the file cannot be opened or read.
std::string read_file(const std::string& base_dir, const std::string& name);

// A JSON argument: `rest` itself when it starts with '{' or '[', else the
// content of the file it names (as read_file). `rest` is not empty.
std::string json_arg(const std::string& base_dir, const std::string& rest);

}  // namespace pbk_cli

#endif
