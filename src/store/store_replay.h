/*
 * store_replay.h - the state a store's recovery rebuilds: its latest
 * snapshot, with every record after it applied, held as a session record
 * that can still be edited. Nothing here touches a context or a file.
 *
 * Entries name a library position (the host's tracks 0 .. nL-1, then the
 * tracks added one at a time), or, with STORE_OWN set, a slot of own: the
 * tracks only the play order holds. A slot is emptied when its entry goes.
 */
#ifndef PBK_STORE_REPLAY_H
#define PBK_STORE_REPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "session/session_record.h"
#include "track.h"

constexpr uint32_t STORE_OWN = 1u << 31;

/* How applying a record ended. */
enum class replay_result { ok, bad, no_memory };

struct store_state_t {
  size_t library_count = 0;     /* nL */
  uint64_t* hashes = nullptr;   /* nL URL hashes */
  pbk_track_t** added = nullptr;
  size_t added_count = 0, added_cap = 0;
  pbk_track_t** own = nullptr;  /* slots, NULL once emptied */
  size_t own_count = 0, own_cap = 0;
  /* The play order's count entries, held with a gap of entries_cap -
   * count unused slots at gap_at: entry i is entries[i] before gap_at and
   * entries[i + the gap] from it on. Edits cluster where the listener is,
   * so the gap moves there and an edit shifts only the entries between its
   * place and the last edit's, not every entry behind it. Whoever reads
   * the entries as one array closes the gap first (replay_close_gap). */
  uint32_t* entries = nullptr;
  size_t count = 0, entries_cap = 0;
  size_t gap_at = 0;
  int32_t current = -1;
  double time = 0.0;
  int32_t repeat_mode = 0;
  int32_t is_shuffled = 0;
  float playback_rate = 1.0f;
  int32_t sleep_mode = 0;
  int64_t sleep_deadline = 0;

  store_state_t() = default;
  ~store_state_t() { clear(); }
  store_state_t(const store_state_t&) = delete;
  store_state_t& operator=(const store_state_t&) = delete;

  /* Frees everything; the state is then empty. */
  PBK_INTERNAL void clear() noexcept;
};

/* Replaces *st by the snapshot whose session text is the n bytes at text.
 * bad: not a session text with its play order written out. On error *st
 * is left empty. */
PBK_INTERNAL replay_result replay_snapshot(store_state_t* st, const uint8_t* text,
                                           size_t n) noexcept;

/* Applies a change record's payload: all of it, or (bad, no_memory)
 * nothing. */
PBK_INTERNAL replay_result replay_change(store_state_t* st, const uint8_t* p, size_t n) noexcept;

/* Applies a position record's payload. */
PBK_INTERNAL replay_result replay_position(store_state_t* st, const uint8_t* p, size_t n) noexcept;

/* Moves the gap behind the last entry: entries[0 .. count - 1] are then
 * the play order. */
PBK_INTERNAL void replay_close_gap(store_state_t* st) noexcept;

/* Hands the state over to rec (new) as the session text of that state
 * would read: its play order written out, or, when it follows the library
 * order, the library's fingerprint and the hashes from the current entry
 * on, as the export writes them. false when out of memory (the state is
 * then partly handed over; both free what they hold). */
PBK_INTERNAL bool replay_to_record(store_state_t* st, session_record_t* rec) noexcept;

#endif /* PBK_STORE_REPLAY_H */
