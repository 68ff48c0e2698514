// The session store as pbk-queue keeps it on its context: opened before the
// first line with the report of what it found, told the positions the
// script gives, and closed after the last line.
#ifndef PBK_QUEUE_STORE_HOST_H
#define PBK_QUEUE_STORE_HOST_H

#include <iosfwd>

namespace pbk_cli {

struct session;

// Opens s.opts.store_path on s.ctx with the tracks array in
// s.opts.library_path, and prints the open's report as one line on s.out:
// "store: new" or "store: exact|reconciled..., N records applied[, B torn
// bytes cut][, damaged ...]; resume at T s -> #INDEX TITLE". False, with
// the context untouched and one line on `err`, when the library cannot be
// read or the library refuses the open.
bool open_store(session& s, std::ostream& err);

// Closes the store, if one is open; false, with one line on `err`, when its
// last sync failed (the store is closed all the same).
bool close_store(session& s, std::ostream& err);

// Notes t in the store as the position in the current track (as the store
// keeps it: 0 unless finite and above 0) and remembers it with that track;
// the store's result. No store: PBK_REJECTED, nothing noted.
int note_position(session& s, double t);

// Remembers t with the current track, as note_position does, noting
// nothing: for a position the store already holds.
void remember_position(session& s, double t);

// After a line: a position remembered with another track than the current
// one becomes 0, as a player starts another track at 0; one remembered with
// the same stream URL stays, across a shuffle switch too. s.position is
// then what `checkpoint` writes when the script gives no position.
void follow_current(session& s);

}  // namespace pbk_cli

#endif
