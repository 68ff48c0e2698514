/*
 * track_list.cpp - the growable list of track references with its movable
 * gap, and the capacity rule that it shares with the URL index.
 */
#include <stdlib.h>
#include <string.h>

#include "pbk_int.h"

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
}

void list_clear(track_list_t* l) noexcept {
  list_release_all(l);
  free(l->items);
  *l = track_list_t{};
}

/* Moves the gap so that it starts at pos (<= count). */
static void move_gap(track_list_t* l, size_t pos) noexcept {
  const size_t gap = l->cap - l->count;
  if (gap != 0 && pos < l->gap_at)
    memmove(&l->items[pos + gap], &l->items[pos], (l->gap_at - pos) * sizeof(track_ref_t));
  else if (gap != 0 && pos > l->gap_at)
    memmove(&l->items[l->gap_at], &l->items[l->gap_at + gap],
            (pos - l->gap_at) * sizeof(track_ref_t));
  l->gap_at = pos;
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

int list_reserve(track_list_t* l, size_t need) noexcept {
  if (l->cap >= need) return 0;
  size_t cap = grown_capacity(l->cap, PBK_LIST_FIRST_CAP, need, sizeof(track_ref_t));
  if (cap == 0) return -1;
  void* items = realloc(list_flat(l), cap * sizeof(track_ref_t));
  if (items == nullptr) return -1;
  l->items = static_cast<track_ref_t*>(items);
  l->cap = cap;
  return 0;
}

void list_insert(track_list_t* l, size_t idx, track_ref_t r) noexcept {
  move_gap(l, idx < l->count ? idx : l->count);
  l->items[l->gap_at++] = r;
  l->count++;
}

track_ref_t list_take(track_list_t* l, size_t idx) noexcept {
  move_gap(l, idx + 1);
  l->count--;
  return l->items[--l->gap_at];
}

void list_remove(track_list_t* l, size_t idx) noexcept {
  track_ref_t r = list_take(l, idx);
  if (ref_owns(r)) track_free(ref_track(r));
}

void list_move_to_front(track_list_t* l, size_t idx) noexcept {
  if (idx == 0) return;
  track_ref_t* items = list_flat(l);
  track_ref_t moved = items[idx];
  memmove(&items[1], &items[0], idx * sizeof(track_ref_t));
  items[0] = moved;
}

int list_borrow_all(track_list_t* dst, const track_list_t* src) noexcept {
  if (list_reserve(dst, src->count) != 0) return -1;
  for (size_t i = 0; i < src->count; i++) dst->items[i] = ref_borrowing(list_track(src, i));
  dst->count = dst->gap_at = src->count;
  return 0;
}
