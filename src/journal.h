/*
 * journal.h - the revision and the journal of the play order's edits,
 * held in a ring inside the context record, so that noting an edit never
 * allocates. Its invariant is stated in journal.cpp.
 */
#ifndef PBK_JOURNAL_H
#define PBK_JOURNAL_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "pbk.h"

/* The revision of a new context. Revisions only grow, so 0 is never one
 * and can stand for "none" (pbk_revision of NULL). */
constexpr uint64_t PBK_FIRST_REVISION = 1;

/* What a call did to the play order's rows, as the door is told: one edit
 * of the kinds that pbk_changes_since reports (pbk.h's PBK_CHANGE_*). */
struct row_edit_t {
  int32_t op;   /* PBK_CHANGE_INSERT, _REMOVE, _MOVE or _RESET */
  size_t at;    /* INSERT, REMOVE: the first row; MOVE: the first row taken out */
  size_t count; /* INSERT, REMOVE, MOVE: how many rows */
  size_t to;    /* MOVE: where those rows are put back, among the rows without them */
};

inline row_edit_t rows_inserted(size_t at, size_t count) noexcept {
  return row_edit_t{PBK_CHANGE_INSERT, at, count, 0};
}
inline row_edit_t rows_removed(size_t at, size_t count) noexcept {
  return row_edit_t{PBK_CHANGE_REMOVE, at, count, 0};
}
inline row_edit_t rows_moved(size_t from, size_t count, size_t to) noexcept {
  return row_edit_t{PBK_CHANGE_MOVE, from, count, to};
}
inline row_edit_t row_moved(size_t from, size_t to) noexcept { return rows_moved(from, 1, to); }
/* Every row replaced by new entries (a load, a shuffle switch). */
inline row_edit_t rows_replaced() noexcept { return row_edit_t{PBK_CHANGE_RESET, 0, 0, 0}; }

/* The number of edits the journal holds: a list view that falls further
 * behind reads all rows again. A power of two, so ring slots wrap with a
 * mask. */
constexpr uint32_t PBK_JOURNAL_EDITS = 512;
static_assert((PBK_JOURNAL_EDITS & (PBK_JOURNAL_EDITS - 1)) == 0, "ring slots wrap with a mask");
constexpr uint32_t PBK_JOURNAL_MASK = PBK_JOURNAL_EDITS - 1;

/* One edit as the journal holds it: the revision that its call produced,
 * the edit's op and positions packed in one word, and its count beside
 * them. A held edit's numbers fit the int32_t of pbk_change, so 31 bits
 * each are enough:
 *   bits  0..30  at
 *   bits 31..61  to (MOVE; 0 for the other ops)
 *   bits 62..63  op - 1 (PBK_CHANGE_INSERT, _REMOVE or _MOVE; a reset is
 *                never held) */
struct journal_edit_t {
  uint64_t revision;
  uint64_t packed;
  uint32_t count; /* the rows inserted, removed or moved */
};
constexpr uint64_t PBK_EDIT_NUMBER_MASK = (uint64_t{1} << 31) - 1;
constexpr unsigned PBK_EDIT_ARG_SHIFT = 31;
constexpr unsigned PBK_EDIT_OP_SHIFT = 62;
static_assert(PBK_CHANGE_INSERT == 1 && PBK_CHANGE_MOVE == 3, "op - 1 takes two bits");

inline uint64_t edit_pack(int32_t op, size_t at, size_t to) noexcept {
  return static_cast<uint64_t>(at) | (static_cast<uint64_t>(to) << PBK_EDIT_ARG_SHIFT) |
         (static_cast<uint64_t>(op - 1) << PBK_EDIT_OP_SHIFT);
}
inline int32_t edit_op(uint64_t packed) noexcept {
  return static_cast<int32_t>(packed >> PBK_EDIT_OP_SHIFT) + 1;
}
inline int32_t edit_at(uint64_t packed) noexcept {
  return static_cast<int32_t>(packed & PBK_EDIT_NUMBER_MASK);
}
inline int32_t edit_to(uint64_t packed) noexcept {
  return static_cast<int32_t>((packed >> PBK_EDIT_ARG_SHIFT) & PBK_EDIT_NUMBER_MASK);
}

/* The latest edits of the play order, oldest first, in a ring inside the
 * context record, so that noting one never allocates and no call
 * that cannot fail today gains a failure. Every edit made after the
 * revision floor is held: the rows at any revision from floor up to the
 * context's are the rows now with the later edits undone. A reset, or an
 * edit whose numbers do not fit pbk_change, empties the ring and raises
 * floor to its revision; an edit that finds the ring full drops the oldest
 * and raises floor to the dropped edit's revision. 12 KiB in all. */
struct journal_t {
  journal_edit_t ring[PBK_JOURNAL_EDITS];
  uint64_t floor; /* the oldest revision that the edits held lead on from */
  uint32_t first; /* the ring slot of the oldest edit held */
  uint32_t count; /* the edits held, at most PBK_JOURNAL_EDITS */
};

/* Empties the journal: nothing before revision leads on to the rows now.
 * For a reset, and for an edit whose numbers do not fit pbk_change. */
PBK_INTERNAL void journal_restart(journal_t* j, uint64_t revision) noexcept;

/* Notes edit, made by the call that produced revision (above every
 * revision noted before). Cannot fail. Inline, so that at a call site
 * whose edit is constant but for a position the tests fold away. */
inline void journal_note(journal_t* j, uint64_t revision, const row_edit_t& edit) noexcept {
  constexpr size_t max = INT32_MAX;
  if (edit.op == PBK_CHANGE_RESET || edit.at > max || edit.count > max || edit.to > max) {
    journal_restart(j, revision);
    return;
  }
  if (j->count == PBK_JOURNAL_EDITS) {
    /* The oldest edit leaves: the rows at its revision and later are
     * still reached by the edits that stay. */
    j->floor = j->ring[j->first].revision;
    j->first = (j->first + 1) & PBK_JOURNAL_MASK;
    j->count--;
  }
  journal_edit_t* e = &j->ring[(j->first + j->count) & PBK_JOURNAL_MASK];
  e->revision = revision;
  e->packed = edit_pack(edit.op, edit.at, edit.to);
  e->count = static_cast<uint32_t>(edit.count);
  j->count++;
}

#endif /* PBK_JOURNAL_H */
