/*
 * track_list.cpp - the growable list of track references with its movable
 * gap, the ids that the play order's entries carry beside their references,
 * and the capacity rule that it shares with the URL index.
 *
 * Invariant of a list that keeps ids in ids[] (PBK_IDS_OWN): the id of the
 * entry whose reference lies in items[s] lies in ids[s], for every slot s
 * outside the gap. Every helper that moves references moves the ids of that
 * mode the same way.
 */
#include "track_list.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

/* Releases the tracks that items[from .. to-1] own. Most lists own few or
 * none (the play order borrows its tracks, and so does the library order
 * for those a load read): one pass without branches, which the compiler
 * turns into vector code, finds whether any is owned at all. */
static void release_run(track_ref_t* items, size_t from, size_t to) noexcept {
  uintptr_t any = 0;
  for (size_t i = from; i < to; i++) any |= items[i].bits;
  if ((any & 1) == 0) return;
  for (size_t i = from; i < to; i++)
    if (ref_owns(items[i])) track_free(ref_track(items[i]));
}

/* The index of the first reference after the gap. */
static size_t gap_end(const track_list_t* l) noexcept { return l->gap_at + (l->cap - l->count); }

void list_release_all(track_list_t* l) noexcept {
  release_run(l->items, 0, l->gap_at);
  release_run(l->items, gap_end(l), l->cap);
  l->count = l->gap_at = 0;
  if (l->ids_mode != PBK_IDS_NONE) l->ids_mode = PBK_IDS_OWN; /* no entries, no ids */
}

void list_clear(track_list_t* l) noexcept {
  const bool keeps_ids = l->ids_mode != PBK_IDS_NONE;
  list_release_all(l);
  free(l->items);
  free(l->ids);
  *l = keeps_ids ? entry_list() : track_list_t{};
}

/* Moves the count elements of elem bytes at a[from] to a[to]. */
static void shift(void* a, size_t elem, size_t from, size_t to, size_t count) noexcept {
  char* p = static_cast<char*>(a);
  memmove(p + to * elem, p + from * elem, count * elem);
}

/* Moves the gap so that it starts at pos (<= count, not gap_at). Out of
 * line, so that the edits that keep to one place, which find the gap
 * there already, run without its calls and their saved registers. */
__attribute__((noinline)) static void shift_gap(track_list_t* l, size_t pos) noexcept {
  const size_t at = l->gap_at;
  const size_t gap = l->cap - l->count;
  if (gap != 0) {
    const bool ids = l->ids_mode == PBK_IDS_OWN;
    if (pos < at) {
      shift(l->items, sizeof(track_ref_t), pos, pos + gap, at - pos);
      if (ids) shift(l->ids, sizeof(uint64_t), pos, pos + gap, at - pos);
    } else {
      shift(l->items, sizeof(track_ref_t), at + gap, at, pos - at);
      if (ids) shift(l->ids, sizeof(uint64_t), at + gap, at, pos - at);
    }
  }
  l->gap_at = pos;
}

/* Moves the gap so that it starts at pos (<= count). */
static void move_gap(track_list_t* l, size_t pos) noexcept {
  if (pos != l->gap_at) shift_gap(l, pos);
}

/* Writes the ids of a numbered list out into its ids array, which has the
 * room (cap slots), so that entries can move with them. Once per list
 * after a replacement, so kept out of the edits' own code (but not
 * compiled for size: it writes every id). */
__attribute__((noinline)) static void write_out_ids(track_list_t* l) noexcept {
  uint64_t* ids = l->ids;
  const uint64_t base = l->id_base;
  const size_t count = l->count, gap_at = l->gap_at, gap = l->cap - count;
  for (size_t i = 0; i < gap_at; i++) ids[i] = base + i;
  for (size_t i = gap_at; i < count; i++) ids[i + gap] = base + i;
  l->ids_mode = PBK_IDS_OWN;
}

static void own_ids(track_list_t* l) noexcept {
  if (__builtin_expect(l->ids_mode == PBK_IDS_NUMBERED, 0)) write_out_ids(l);
}

track_ref_t* list_flat(track_list_t* l) noexcept {
  move_gap(l, l->count);
  return l->items;
}

size_t grown_capacity(size_t cap, size_t first, size_t need, size_t elem_size) noexcept {
  const size_t max_cap = SIZE_MAX / elem_size;
  if (cap == 0) cap = first;
  while (cap < need) {
    if (cap > max_cap / 2) return 0;
    cap *= 2;
  }
  return cap <= max_cap ? cap : 0;
}

/* Both arrays are flat before they grow (list_flat), so each keeps its
 * entries at the front. When the ids array cannot grow, the larger
 * references array is kept but cap is not raised: the list still holds
 * what it held. */
int list_reserve(track_list_t* l, size_t need) noexcept {
  if (l->cap >= need) return 0;
  const bool keeps_ids = l->ids_mode != PBK_IDS_NONE;
  const size_t elem = keeps_ids && sizeof(uint64_t) > sizeof(track_ref_t) ? sizeof(uint64_t)
                                                                           : sizeof(track_ref_t);
  size_t cap = grown_capacity(l->cap, PBK_LIST_FIRST_CAP, need, elem);
  if (cap == 0) return -1;
  void* items = realloc(list_flat(l), cap * sizeof(track_ref_t));
  if (items == nullptr) return -1;
  l->items = static_cast<track_ref_t*>(items);
  if (keeps_ids) {
    void* ids = realloc(l->ids, cap * sizeof(uint64_t));
    if (ids == nullptr) return -1;
    l->ids = static_cast<uint64_t*>(ids);
  }
  l->cap = cap;
  return 0;
}

void list_insert(track_list_t* l, size_t idx, track_ref_t r, uint64_t id) noexcept {
  own_ids(l);
  move_gap(l, idx < l->count ? idx : l->count);
  const size_t slot = l->gap_at;
  l->items[slot] = r;
  if (l->ids_mode == PBK_IDS_OWN) l->ids[slot] = id;
  l->gap_at = slot + 1;
  l->count++;
}

track_ref_t list_take(track_list_t* l, size_t idx) noexcept {
  own_ids(l);
  move_gap(l, idx + 1);
  l->count--;
  return l->items[--l->gap_at];
}

void list_remove(track_list_t* l, size_t idx) noexcept {
  track_ref_t r = list_take(l, idx);
  if (ref_owns(r)) track_free(ref_track(r));
}

void list_move(track_list_t* l, size_t from, size_t to) noexcept {
  own_ids(l);
  move_gap(l, from + 1);
  const size_t slot = --l->gap_at;
  const track_ref_t r = l->items[slot];
  const uint64_t id = l->ids_mode == PBK_IDS_OWN ? l->ids[slot] : 0;
  l->count--;
  list_insert(l, to, r, id); /* the slot just freed is the room it needs */
}

void list_remove_range(track_list_t* l, size_t from, size_t n) noexcept {
  if (n == 0) return;
  own_ids(l);
  const size_t end = from + n;
  const size_t gap = l->cap - l->count;
  const bool ids = l->ids_mode == PBK_IDS_OWN;
  if (l->gap_at >= end) {
    /* The gap lies behind the run: the entries between them shift back by
     * n, as in a plain array, and the run's slots join the gap. */
    release_run(l->items, from, end);
    shift(l->items, sizeof(track_ref_t), end, from, l->gap_at - end);
    if (ids) shift(l->ids, sizeof(uint64_t), end, from, l->gap_at - end);
    l->gap_at -= n;
  } else if (l->gap_at <= from) {
    /* The gap lies before the run: the entries between them shift on by
     * n, and the run's slots join the gap at its end. */
    const size_t after = l->gap_at + gap;
    release_run(l->items, from + gap, end + gap);
    shift(l->items, sizeof(track_ref_t), after, after + n, from - l->gap_at);
    if (ids) shift(l->ids, sizeof(uint64_t), after, after + n, from - l->gap_at);
  } else {
    /* The gap lies inside the run: it swallows the run's two parts. */
    const size_t after = gap_end(l);
    release_run(l->items, from, l->gap_at);
    release_run(l->items, after, after + (end - l->gap_at));
    l->gap_at = from;
  }
  l->count -= n;
}

namespace {

/* Rotates the len slots at a left by k (0 < k < len), moving the shorter
 * part through scratch, which has room for it (NULL: none, rotate in
 * place). */
template <typename T>
void rotate_slots(T* a, size_t len, size_t k, T* scratch) noexcept {
  const size_t rest = len - k;
  if (scratch == nullptr) {
    std::rotate(a, a + k, a + len);
  } else if (k <= rest) {
    memcpy(scratch, a, k * sizeof(T));
    memmove(a, a + k, rest * sizeof(T));
    memcpy(a + rest, scratch, k * sizeof(T));
  } else {
    memcpy(scratch, a + k, rest * sizeof(T));
    memmove(a + rest, a, k * sizeof(T));
    memcpy(a, scratch, rest * sizeof(T));
  }
}

}  // namespace

void list_move_range(track_list_t* l, size_t from, size_t n, size_t to) noexcept {
  if (n == 0 || from == to) return;
  own_ids(l);
  /* The span of positions the move touches, and the rotation of it. */
  const size_t lo = from < to ? from : to;
  const size_t hi = (from < to ? to : from) + n;
  const size_t len = hi - lo;
  const size_t k = from < to ? n : from - to;
  /* The span must lie on one side of the gap: the gap leaves it by its
   * nearer end. */
  if (l->gap_at > lo && l->gap_at < hi) move_gap(l, l->gap_at - lo <= hi - l->gap_at ? lo : hi);
  const size_t s = list_slot(l, lo);
  const size_t shorter = k < len - k ? k : len - k;
  const bool room = l->cap - l->count >= shorter;
  rotate_slots(l->items + s, len, k, room ? l->items + l->gap_at : nullptr);
  if (l->ids_mode == PBK_IDS_OWN)
    rotate_slots(l->ids + s, len, k, room ? l->ids + l->gap_at : nullptr);
}

void list_move_to_front(track_list_t* l, size_t idx) noexcept {
  if (idx == 0) return;
  own_ids(l);
  track_ref_t* items = list_flat(l);
  track_ref_t moved = items[idx];
  memmove(&items[1], &items[0], idx * sizeof(track_ref_t));
  items[0] = moved;
  if (l->ids_mode == PBK_IDS_OWN) {
    const uint64_t id = l->ids[idx];
    memmove(&l->ids[1], &l->ids[0], idx * sizeof(uint64_t));
    l->ids[0] = id;
  }
}

int list_borrow_all(track_list_t* dst, const track_list_t* src) noexcept {
  if (list_reserve(dst, src->count) != 0) return -1;
  for (size_t i = 0; i < src->count; i++) dst->items[i] = ref_borrowing(list_track(src, i));
  dst->count = dst->gap_at = src->count;
  list_forget_ids(dst);
  return 0;
}

void list_forget_ids(track_list_t* l) noexcept {
  if (l->ids_mode != PBK_IDS_NONE) l->ids_mode = PBK_IDS_VOID;
}

void list_renew(track_list_t* l, uint64_t base) noexcept {
  if (l->ids_mode == PBK_IDS_NONE) return;
  l->ids_mode = PBK_IDS_NUMBERED;
  l->id_base = base;
}
