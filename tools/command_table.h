// Finding a command by its name and checking its argument count.
#ifndef PBK_QUEUE_COMMAND_TABLE_H
#define PBK_QUEUE_COMMAND_TABLE_H

#include <string>

#include "arguments.h"

namespace pbk_cli {

struct session;

// Runs the command `name` on `s`: its handler's result, or a failure for an
// unknown name or a count of `args` outside the command's usage.
void run_command(session& s, const std::string& name, const args_t& args, const std::string& rest);

}  // namespace pbk_cli

#endif
