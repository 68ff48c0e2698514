// The command table: every command's name, argument count and usage line,
// and the summary that `help` prints. A new command is a row here and a
// handler declared in commands.h.
#include "command_table.h"

#include <ostream>
#include <string>

#include "cli.h"
#include "commands.h"
#include "failure.h"
#include "session.h"

namespace pbk_cli {
namespace {

// Takes the two unused parameters because each handler in the table has the type command_fn. The
// summary ends in a newline already, so none is added.
void cmd_help(session& s, const args_t&, const std::string&) { s.out << help_text(); }

// One row of the table: what run_command needs to find a command, check its word count and call
// it.
struct command {
  const char* name;
  // Handlers may read this many words without checking, as run_command refuses a shorter line
  // before the call.
  int min_args;
  // With -1 only the minimum is checked, because JSON text may contain spaces and so count as
  // several words; such a handler gets the unsplit text in `rest`.
  int max_args;  // -1: the rest of the line is one argument
  // Quoted in the error for a wrong count. Nothing compares it with the two numbers, so a change
  // to them has to be repeated here.
  const char* usage;
  command_fn fn;
};

// Searched from the top and the first equal name wins, so a repeated name would never be reached.
// An alias is a full row with the same handler, as `prev` is for `previous`, and its usage line
// shows the name that was typed.
const command k_commands[] = {
    {"load", 1, 3, "load FILE [START [SEED]]", &cmd_load},
    {"next", 0, 0, "next", &cmd_next},
    {"previous", 1, 1, "previous SECONDS", &cmd_previous},
    {"prev", 1, 1, "prev SECONDS", &cmd_previous},
    {"ended", 0, 0, "ended", &cmd_ended},
    {"jump", 1, 1, "jump INDEX", &cmd_jump},
    {"repeat", 1, 1, "repeat off|all|one", &cmd_repeat},
    {"cycle", 0, 0, "cycle", &cmd_cycle},
    {"shuffle", 1, 2, "shuffle on [SEED] | shuffle off", &cmd_shuffle},
    {"play-next", 1, -1, "play-next TRACK-JSON|FILE", &cmd_play_next},
    {"add", 1, -1, "add TRACK-JSON|FILE", &cmd_add},
    {"remove", 1, 1, "remove OFFSET", &cmd_remove},
    {"move", 2, 2, "move FROM TO", &cmd_move},
    {"clear", 0, 0, "clear", &cmd_clear},
    {"insert", 1, -1, "insert AT|next|end TRACKS-JSON|FILE", &cmd_insert},
    {"remove-range", 2, 2, "remove-range FROM COUNT", &cmd_remove_range},
    {"move-range", 3, 3, "move-range FROM COUNT TO", &cmd_move_range},
    {"peek", 1, 1, "peek COUNT", &cmd_peek},
    {"rate", 1, 1, "rate RATE", &cmd_rate},
    {"sleep", 1, 3, "sleep off|timed|end [DURATION [NOW]]", &cmd_sleep},
    {"check", 1, 1, "check NOW", &cmd_check},
    {"state", 0, 0, "state", &cmd_state},
    {"export", 1, 1, "export SECONDS", &cmd_export},
    {"restore", 1, -1, "restore LIBRARY-FILE [RECORD-JSON|FILE]", &cmd_restore},
    {"session", 1, 1, "session SECONDS", &cmd_session},
    {"resume-session", 1, -1, "resume-session LIBRARY-FILE [SESSION-JSON|FILE]",
     &cmd_resume_session},
    {"position", 1, 1, "position SECONDS", &cmd_position},
    {"checkpoint", 0, 1, "checkpoint [SECONDS]", &cmd_checkpoint},
    {"store", 0, 0, "store", &cmd_store},
    {"new", 0, 0, "new", &cmd_new},
    {"now", 0, 0, "now", &cmd_now},
    {"list", 0, 0, "list", &cmd_list},
    {"selftest", 0, 0, "selftest", &cmd_selftest},
    {"version", 0, 0, "version", &cmd_version},
    {"help", 0, 0, "help", &cmd_help},
};

}  // namespace

// Failures leave as exceptions, both those thrown here and those thrown by the handler. Their
// texts omit the command's name, which the error line already shows in front of them.
void run_command(session& s, const std::string& name, const args_t& args, const std::string& rest) {
  for (const command& c : k_commands) {
    if (name != c.name) continue;
    // Made signed so that it can be compared with the int limits, one of which may be -1.
    int n = static_cast<int>(args.size());
    // For `shuffle`, with limits 1 and 2, `shuffle on 9` counts two words and passes, while a bare
    // `shuffle` counts none and is refused.
    bool ok = n >= c.min_args && (c.max_args < 0 || n <= c.max_args);
    if (!ok) throw failure{"wrong number of arguments (usage: " + std::string(c.usage) + ")"};
    // Both forms of the arguments are passed on, the split words and the raw text, and the handler
    // takes the one it needs.
    c.fn(s, args, rest);
    return;
  }
  // Reached only when no row had the name, since a match either returns or throws.
  throw failure{"unknown command (try help)"};
}

// Returns a string literal, which lasts as long as the program, so callers neither copy nor free
// it.
const char* help_text() {
  // One literal joined from adjacent pieces, so each line needs its own \n. It is written apart
  // from the usage strings in the table, and a new or changed command has to be entered in both.
  return "commands (one a line; # starts a comment):\n"
         "  load FILE [START [SEED]]     load a tracks array (start index, shuffle seed)\n"
         "  next | ended                 advance / report the current track's end\n"
         "  previous SECONDS             go back, or restart when past 3 s (alias prev);\n"
         "                               with a store, SECONDS is noted first\n"
         "  jump INDEX                   make a play-order position current\n"
         "  repeat off|all|one | cycle   set / step the repeat mode\n"
         "  shuffle on [SEED] | shuffle off\n"
         "  play-next TRACK | add TRACK  insert after the current / append; TRACK is a\n"
         "                               JSON object or a file holding one\n"
         "  remove OFFSET | move FROM TO | clear   edit the up-next\n"
         "  insert AT|next|end TRACKS    insert a tracks array (JSON or a file holding\n"
         "                               one) at a play-order position, after the\n"
         "                               current track, or at the end, in one change\n"
         "  remove-range FROM COUNT      remove a run of the play order (any rows)\n"
         "  move-range FROM COUNT TO     move a run so that it starts at TO\n"
         "  peek COUNT                   the positions that the next track ends reach\n"
         "  rate RATE                    set the playback rate (clamped)\n"
         "  sleep off|timed|end [DURATION [NOW]]   arm or disarm the sleep timer\n"
         "  check NOW                    seconds left of a timed sleep\n"
         "  state | export SECONDS       state snapshot / resume record (JSON)\n"
         "  restore LIBRARY [RECORD]     restore a record (default: the last export)\n"
         "  session SECONDS              the whole session at a position (JSON)\n"
         "  resume-session LIBRARY [SESSION]   rebuild the session against a library\n"
         "                               (default: the last session printed)\n"
         "  position SECONDS             note the position in the store (--store)\n"
         "  checkpoint [SECONDS]         compact the store (default: the last position)\n"
         "  store                        the store's figures\n"
         "  new                          replace the context with a fresh one (and close\n"
         "                               its store)\n"
         "  now | list                   current track / play order\n"
         "  selftest | version | help\n";
}

}  // namespace pbk_cli
