/*
 * track_list.h - the list of track references with its movable gap, and
 * the ids that the play order's entries carry beside their references.
 *
 * Ownership: a track is one immutable block, built once and never
 * changed. The tracks a load reads are carved from the context's arena and
 * released with it when the next load replaces them; every other track is
 * a heap block of its own. A list holds references to tracks and owns
 * exactly those it marks as its own. The library order refers to the
 * arena's tracks and owns the tracks added to it one at a time; the play
 * order refers to the library order's tracks and owns only the tracks that
 * were added to it alone. The context owns both lists, the arena and the
 * URL index.
 */
#ifndef PBK_TRACK_LIST_H
#define PBK_TRACK_LIST_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "track.h"

constexpr size_t PBK_LIST_FIRST_CAP = 16;

/* A list's reference to a track. The lowest bit of the address (always 0
 * in a heap block) marks a track that this list owns and releases. */
struct track_ref_t {
  uintptr_t bits;
};

inline pbk_track_t* ref_track(track_ref_t r) noexcept {
  return reinterpret_cast<pbk_track_t*>(r.bits & ~uintptr_t{1});
}
inline bool ref_owns(track_ref_t r) noexcept { return (r.bits & 1) != 0; }
inline track_ref_t ref_owning(pbk_track_t* t) noexcept {
  return track_ref_t{reinterpret_cast<uintptr_t>(t) | 1};
}
inline track_ref_t ref_borrowing(const pbk_track_t* t) noexcept {
  return track_ref_t{reinterpret_cast<uintptr_t>(t)};
}

/* How a list holds the ids of its entries. The play order gives every
 * entry a 64-bit id (never 0, never reused within its context) that stays
 * with the entry while it stays in the list; the library order keeps none.
 * An id list holds its ids in one of three ways, so that the operations
 * that replace every entry at once (a load, a shuffle switch) write no id:
 *  - PBK_IDS_OWN: each entry's id lies in ids[], at the slot of its
 *    reference in items[] (the same capacity and the same gap);
 *  - PBK_IDS_NUMBERED: the entry at position i has the id id_base + i, and
 *    ids[] holds nothing; the first edit writes them out into ids[]
 *    (PBK_IDS_OWN), into room the list already has, in one pass;
 *  - PBK_IDS_VOID: in the middle of a replacement the entries have no ids
 *    yet; the helpers move references only, and list_renew ends the state
 *    before the call returns. */
enum list_ids_t : uint8_t {
  PBK_IDS_NONE = 0,     /* the list keeps no ids (the library order) */
  PBK_IDS_OWN = 1,      /* in ids[] */
  PBK_IDS_NUMBERED = 2, /* id_base + position */
  PBK_IDS_VOID = 3      /* none yet: a replacement is under way */
};

/* A growable array of track references with one movable gap of free
 * slots, so that inserts and removes that keep to one place (the play-next
 * position) move nothing. The references are items[0 .. gap_at-1]
 * followed by the last count - gap_at slots of the cap slots; the
 * cap - count free slots lie between. A list whose gap is at its end
 * (gap_at == count) is a plain array. A list that keeps ids has its ids
 * array of cap slots beside items, grown with it by list_reserve, so that
 * an id never needs memory of its own. A zero-filled list is a valid empty
 * list without ids; entry_list() gives an empty one that keeps them. */
struct track_list_t {
  track_ref_t* items;
  uint64_t* ids;      /* cap slots laid out as items; NULL while cap is 0 or without ids */
  size_t count;
  size_t cap;
  size_t gap_at;
  uint64_t id_base;   /* PBK_IDS_NUMBERED: the id of position 0 */
  list_ids_t ids_mode;
};

/* An empty list that keeps an id per entry (PBK_IDS_OWN). */
inline track_list_t entry_list() noexcept {
  track_list_t l{};
  l.ids_mode = PBK_IDS_OWN;
  return l;
}

/* The slot of position i (< count) in items and ids. */
inline size_t list_slot(const track_list_t* l, size_t i) noexcept {
  return i < l->gap_at ? i : i + (l->cap - l->count);
}
inline track_ref_t list_ref(const track_list_t* l, size_t i) noexcept {
  return l->items[list_slot(l, i)];
}
inline const pbk_track_t* list_track(const track_list_t* l, size_t i) noexcept {
  return ref_track(list_ref(l, i));
}

/* The id of the entry at position i (< count); 0 in a list that keeps no
 * ids, and in one whose ids are void. */
inline uint64_t list_entry_id(const track_list_t* l, size_t i) noexcept {
  switch (l->ids_mode) {
    case PBK_IDS_OWN: return l->ids[list_slot(l, i)];
    case PBK_IDS_NUMBERED: return l->id_base + i;
    default: return 0;
  }
}

/* Every helper below that moves entries keeps each entry's id with it. */

/* Releases the tracks the list owns and its arrays; l is then a valid
 * empty list, keeping ids if it kept them. Borrowed tracks are not
 * touched. */
PBK_INTERNAL void list_clear(track_list_t* l) noexcept;

/* Releases the tracks the list owns and empties it, keeping its arrays. */
PBK_INTERNAL void list_release_all(track_list_t* l) noexcept;

/* The capacity that holds need entries of elem_size bytes, doubling from
 * cap (from first when cap is 0); 0 when that many bytes cannot be
 * addressed. */
PBK_INTERNAL size_t grown_capacity(size_t cap, size_t first, size_t need,
                                   size_t elem_size) noexcept;

/* Makes room for need references, and for their ids when the list keeps
 * them: capacities run 16, 32, 64, ... This is where an id list obtains
 * the room of its ids, so no call that edits it without growing it can
 * fail. On error -1 is returned and the list holds what it held. */
PBK_INTERNAL int list_reserve(track_list_t* l, size_t need) noexcept;

/* Moves the gap to the end and returns the references as one plain array
 * of count entries. Cannot fail. Rearranging that array directly moves no
 * id, so only a replacement does it, while the ids are void. */
PBK_INTERNAL track_ref_t* list_flat(track_list_t* l) noexcept;

/* Places r at idx (appends when idx >= count), with the id id in a list
 * that keeps ids (ignored in one that does not). The list must have room
 * for one more reference (list_reserve), so this cannot fail. */
PBK_INTERNAL void list_insert(track_list_t* l, size_t idx, track_ref_t r, uint64_t id) noexcept;

/* Appends r to the library order lib, which must have room for it
 * (list_reserve), and stamps the track with its position. Cannot fail. */
inline void library_append(track_list_t* lib, track_ref_t r) noexcept {
  ref_track(r)->library_pos = static_cast<uint32_t>(lib->count);
  list_insert(lib, lib->count, r, 0);
}

/* Takes the reference at idx (< count) out of the list and returns it;
 * its track is not released, its id leaves the list. */
PBK_INTERNAL track_ref_t list_take(track_list_t* l, size_t idx) noexcept;

/* Removes the reference at idx (< count), releasing its track when the
 * list owns it. */
PBK_INTERNAL void list_remove(track_list_t* l, size_t idx) noexcept;

/* Takes the entry at from (< count) out and puts it back at to (< count)
 * of the list without it, as a list view's item move does. Cannot fail. */
PBK_INTERNAL void list_move(track_list_t* l, size_t from, size_t to) noexcept;

/* Removes the n references at from .. from + n - 1 (within the list),
 * releasing the tracks the list owns among them. The references between
 * the gap and the run shift by n towards the gap, as a plain array's tail
 * shifts, and the run's slots join the gap, which stays on the side it
 * was. Cannot fail. */
PBK_INTERNAL void list_remove_range(track_list_t* l, size_t from, size_t n) noexcept;

/* Takes the n entries at from .. from + n - 1 out and puts them back, in
 * their order, so that they start at position to (to + n <= count) of the
 * list that results: a block move. from == to changes nothing. The run
 * that is shorter, the block or the entries it passes, waits in the gap's
 * free slots while the other shifts (in place, by rotation, when the gap
 * is too small for it). Cannot fail. */
PBK_INTERNAL void list_move_range(track_list_t* l, size_t from, size_t n, size_t to) noexcept;

/* Moves the reference at idx to the front; the ones before it move back
 * by one. Leaves the list flat (as list_flat). */
PBK_INTERNAL void list_move_to_front(track_list_t* l, size_t idx) noexcept;

/* Fills the empty list dst with borrowing references to every track of
 * src, in order; in a dst that keeps ids, the new entries' ids are void
 * until list_renew. On error -1 is returned and dst is still empty. */
PBK_INTERNAL int list_borrow_all(track_list_t* dst, const track_list_t* src) noexcept;

/* Replacing every entry: list_forget_ids makes the ids void, so that the
 * references can be rearranged without moving ids; list_renew then gives
 * the entry at position i the id base + i (base .. base + count - 1 must
 * be ids never given before). Both take constant time, cannot fail and do
 * nothing to a list that keeps no ids. */
PBK_INTERNAL void list_forget_ids(track_list_t* l) noexcept;
PBK_INTERNAL void list_renew(track_list_t* l, uint64_t base) noexcept;

#endif /* PBK_TRACK_LIST_H */
