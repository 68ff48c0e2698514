/*
 * store_change.h - a change record's payload: what one pass through the
 * context's door left, written from the context, and read back into the
 * state a replay keeps (store_replay.h).
 *
 * The payload opens with a byte of STORE_CHANGE_* flags, and what each flag
 * names follows in this order:
 *   LIBRARY  varint n, then n tracks: the tracks the library order gained
 *            at its end (each one position further than the last)
 *   EDIT     u8 op (PBK_CHANGE_INSERT, _REMOVE, _MOVE or
 *            STORE_EDIT_MOVE_RUN), then
 *              INSERT    varint at, varint n, and n entries: varint 2p for
 *                        library position p, or varint 1 and the track of
 *                        an entry only the play order holds
 *              REMOVE    varint at, varint n
 *              MOVE      varint from, varint to (one entry)
 *              MOVE_RUN  varint from, varint to, varint n: the n > 1
 *                        entries from from, put back to start at to
 *                        (format version 2)
 *   CURRENT  varint current_index + 1 (0: no track current); left out when the
 *            index is the one current_after_edit gives (the same entry, moved
 *            by the edit, or not moved at all)
 *   SETTINGS u8 repeat mode, u8 shuffle flag, u32 rate (float bits),
 *            u8 sleep mode
 *   DEADLINE varint zigzag of the sleep deadline
 *   POSITION_RESET (nothing): the current entry changed; the position is 0
 * A track: varint n and n bytes for the stream URL, the title and the
 * artist, then varint 0 (no artwork) or n + 1 and n bytes, then u64 the
 * duration's bits.
 */
#ifndef PBK_STORE_CHANGE_H
#define PBK_STORE_CHANGE_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "common.h"
#include "context.h"
#include "journal.h"
#include "track.h"

constexpr uint8_t STORE_CHANGE_LIBRARY = 1u << 0;
constexpr uint8_t STORE_CHANGE_EDIT = 1u << 1;
constexpr uint8_t STORE_CHANGE_CURRENT = 1u << 2;
constexpr uint8_t STORE_CHANGE_SETTINGS = 1u << 3;
constexpr uint8_t STORE_CHANGE_DEADLINE = 1u << 4;
constexpr uint8_t STORE_CHANGE_POSITION_RESET = 1u << 5;
constexpr uint8_t STORE_CHANGE_KNOWN = (1u << 6) - 1;

/* The EDIT op of a block move, beside the PBK_CHANGE_* ops. */
constexpr uint8_t STORE_EDIT_MOVE_RUN = 5;

/* A growing byte buffer for one record. A zero-filled one is empty. */
struct byte_buf {
  uint8_t* data = nullptr;
  size_t len = 0;
  size_t cap = 0;

  byte_buf() = default;
  ~byte_buf() { free(data); }
  byte_buf(const byte_buf&) = delete;
  byte_buf& operator=(const byte_buf&) = delete;

  /* Room for more further bytes; false (nothing changed) when out of
   * memory. */
  PBK_INTERNAL bool reserve(size_t more) noexcept;
};

/* What the log last told of the context: the library order's length and
 * the current entry, by id and by track. */
struct store_seen_t {
  size_t library_count = 0;
  uint64_t current_id = 0;
  const pbk_track_t* current_track = nullptr;
  int64_t current_index = -1; /* -1 for none */
};

/* Where the entry at current (-1: none) stands after an edit of op at, arg
 * (count, or MOVE's to; a MOVE of moved entries) that left it in the play
 * order: the rule a replay follows when a change record carries no current
 * index. -2 when the edit took the entry out. */
inline int64_t current_after_edit(int64_t current, int32_t op, uint64_t at, uint64_t arg,
                                  uint64_t moved = 1) noexcept {
  if (current < 0) return current;
  const uint64_t c = static_cast<uint64_t>(current);
  switch (op) {
    case PBK_CHANGE_INSERT: return at <= c ? current + static_cast<int64_t>(arg) : current;
    case PBK_CHANGE_REMOVE:
      if (c >= at + arg) return current - static_cast<int64_t>(arg);
      return c < at ? current : -2;
    case PBK_CHANGE_MOVE: {
      if (c >= at && c - at < moved) return static_cast<int64_t>(arg + (c - at));
      const uint64_t without = c - (c >= at + moved ? moved : 0);
      return static_cast<int64_t>(without + (arg <= without ? moved : 0));
    }
    default: return -2;
  }
}

/* The context's current entry now, as store_seen_t holds it. */
PBK_INTERNAL store_seen_t store_seen_of(const pbk_ctx* ctx) noexcept;

/* Appends to b the change payload of a door pass that touched what with
 * edit (not a reset), from the context as the pass left it; seen is what
 * the log held before and becomes what it holds after, and *position_reset
 * tells whether the current entry changed. False when out of memory, with
 * seen untouched. */
PBK_INTERNAL bool store_change_put(byte_buf* b, const pbk_ctx* ctx, uint32_t what,
                                   const row_edit_t& edit, store_seen_t* seen,
                                   bool* position_reset) noexcept;

#endif /* PBK_STORE_CHANGE_H */
