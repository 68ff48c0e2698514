// The handlers of the interpreter's commands, grouped by the file that
// holds them; the command table (command_table.cpp) maps names to them.
//
// A handler gets the session, the argument words (their count already
// checked against the table) and `rest`, the line after the command's name.
// It prints its result to s.out, or throws a failure having printed none.
#ifndef PBK_QUEUE_COMMANDS_H
#define PBK_QUEUE_COMMANDS_H

#include <string>

#include "arguments.h"

namespace pbk_cli {

struct session;

using command_fn = void (*)(session& s, const args_t& args, const std::string& rest);

// edit_commands.cpp: what the queue holds.
void cmd_load(session& s, const args_t& args, const std::string& rest);
void cmd_play_next(session& s, const args_t& args, const std::string& rest);
void cmd_add(session& s, const args_t& args, const std::string& rest);
void cmd_remove(session& s, const args_t& args, const std::string& rest);
void cmd_move(session& s, const args_t& args, const std::string& rest);
void cmd_clear(session& s, const args_t& args, const std::string& rest);
void cmd_insert(session& s, const args_t& args, const std::string& rest);
void cmd_remove_range(session& s, const args_t& args, const std::string& rest);
void cmd_move_range(session& s, const args_t& args, const std::string& rest);
void cmd_peek(session& s, const args_t& args, const std::string& rest);

// control_commands.cpp: moving through the queue and the playback modes.
void cmd_next(session& s, const args_t& args, const std::string& rest);
void cmd_previous(session& s, const args_t& args, const std::string& rest);
void cmd_ended(session& s, const args_t& args, const std::string& rest);
void cmd_jump(session& s, const args_t& args, const std::string& rest);
void cmd_repeat(session& s, const args_t& args, const std::string& rest);
void cmd_cycle(session& s, const args_t& args, const std::string& rest);
void cmd_shuffle(session& s, const args_t& args, const std::string& rest);
void cmd_rate(session& s, const args_t& args, const std::string& rest);
void cmd_sleep(session& s, const args_t& args, const std::string& rest);
void cmd_check(session& s, const args_t& args, const std::string& rest);

// resume_commands.cpp: the resume record and the whole session, saved and restored.
void cmd_export(session& s, const args_t& args, const std::string& rest);
void cmd_restore(session& s, const args_t& args, const std::string& rest);
void cmd_session(session& s, const args_t& args, const std::string& rest);
void cmd_resume_session(session& s, const args_t& args, const std::string& rest);

// print.cpp: the state as it is.
void cmd_state(session& s, const args_t& args, const std::string& rest);
void cmd_now(session& s, const args_t& args, const std::string& rest);
void cmd_list(session& s, const args_t& args, const std::string& rest);

// store_commands.cpp: the context's store.
void cmd_position(session& s, const args_t& args, const std::string& rest);
void cmd_checkpoint(session& s, const args_t& args, const std::string& rest);
void cmd_store(session& s, const args_t& args, const std::string& rest);

// context_commands.cpp: the context itself and the library behind it.
void cmd_new(session& s, const args_t& args, const std::string& rest);
void cmd_selftest(session& s, const args_t& args, const std::string& rest);
void cmd_version(session& s, const args_t& args, const std::string& rest);

}  // namespace pbk_cli

#endif
