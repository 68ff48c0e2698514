// One run of the interpreter: the context that the commands drive, and the
// texts it printed that later commands take as their defaults.
#ifndef PBK_QUEUE_SESSION_H
#define PBK_QUEUE_SESSION_H

#include <iosfwd>
#include <string>

#include "cli.h"
#include "pbk.h"
#include "pbk_store.h"

namespace pbk_cli {

// Owns both contexts. Either may be NULL when pbk_create failed: the
// library answers a NULL context with its own results, which the commands
// print like any other.
struct session {
  session(std::ostream& out, const options& opts);
  ~session();
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // The last-error buffer is per thread and only successful loads clear it,
  // so a message left by an earlier failure would be blamed on the next
  // rejected call. A successful load into the scratch context empties it;
  // call this before every call whose failure is reported.
  void clear_last_error() const;
  // Throws the failure "rejected (CODE)[: LIBRARY MESSAGE]".
  [[noreturn]] void rejected(long long code) const;

  std::ostream& out;         // every command's result
  const options& opts;       // as run_session was given them
  pbk_ctx* ctx;              // the context the commands drive; `new` replaces it
  pbk_ctx* scratch;          // loaded only to empty the last-error buffer
  std::string last_record;   // the last record `export` printed: `restore`'s default
  std::string last_session;  // the last text `session` printed: `resume-session`'s default
  // The store attached to ctx (store_host.h), NULL when none is: `new`
  // closes it with the context it belongs to.
  pbk_store* store = nullptr;
  // The position last noted in the store, and the stream URL of the track it
  // was noted in: `checkpoint`'s default while that track stays current.
  double position = 0;
  std::string position_url;
};

}  // namespace pbk_cli

#endif
