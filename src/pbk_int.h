/*
 * pbk_int.h - the library's private records and the helpers shared by its
 * source files. Nothing declared here is exported.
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
 * A helper that fails leaves its records as they were (apart from a
 * possibly larger capacity); helpers never write the last-error message,
 * their callers decide.
 */
#ifndef PBK_INT_H
#define PBK_INT_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <yyjson.h>

#include "pbk.h"

/* Marks a function shared between the library's source files: hidden from
 * the shared object's symbol table, visible to the internal tests. */
#define PBK_INTERNAL __attribute__((visibility("hidden")))

/* ---- shared by every module ---- */

/* The repeat and sleep modes, the outcome and result codes are pbk.h's. */

constexpr float PBK_RATE_MIN = 0.5f;
constexpr float PBK_RATE_MAX = 2.0f;

/* The fixed messages the library writes. */
#define PBK_ERR_NULL_ARG "null arg"
#define PBK_ERR_NO_MEMORY "out of memory"
#define PBK_ERR_TRACKS_JSON "invalid tracks json"
#define PBK_ERR_TRACKS_NOT_ARRAY "tracks json must be array"
#define PBK_ERR_TRACK_JSON "invalid track json"
#define PBK_ERR_MISSING_URL "missing streamURL"
#define PBK_ERR_JUMP_RANGE "jump index out of range"
#define PBK_ERR_INVALID_UTF8 "invalid utf-8"
#define PBK_ERR_TEXT_TOO_LONG "track text too long"

/* ---- track.cpp: the track block and the arena of a load's blocks ---- */

/* One track: this header, then its strings in one block, each
 * NUL-terminated: stream URL, title, artist and, when present, artwork URL.
 * The lengths are those of the strings as C strings, so nothing measures
 * them again. A track never holds a NULL string: absent text is "". The
 * texts and the duration never change; library_pos is written once, as the
 * track enters the library order (library_append), and tells the session
 * export which library position a play-order entry refers to without a
 * lookup. */
struct pbk_track_t {
  double duration;
  uint32_t url_len;
  uint32_t title_len;
  uint32_t artist_len;
  uint32_t artwork_len; /* PBK_NO_ARTWORK when the track has none */
  uint32_t library_pos; /* its library-order position, PBK_NOT_IN_LIBRARY for none */
};

constexpr uint32_t PBK_NO_ARTWORK = UINT32_MAX;
/* The library_pos of a track that only the play order holds. Library
 * positions stay below it: the URL index refuses a library of more. */
constexpr uint32_t PBK_NOT_IN_LIBRARY = UINT32_MAX;

/* The longest text a track block holds, as pbk.h names it for the typed
 * calls: its lengths are 32-bit and the largest value marks a track without
 * artwork, and no text is over SIZE_MAX / 8, so that the block's size, the
 * sum of four, cannot wrap whatever the width of size_t. */
static_assert(PBK_TRACK_TEXT_MAX == (SIZE_MAX / 8 < PBK_NO_ARTWORK - 1 ? SIZE_MAX / 8
                                                                      : PBK_NO_ARTWORK - 1),
              "the longest text a block's lengths and size can hold");

/* The duration a track keeps of the one it is given: a finite value above
 * 0 as it is, anything else (0, -0, negatives, NaN, the infinities) as +0. */
inline double track_duration(double d) noexcept { return isfinite(d) && d > 0.0 ? d : 0.0; }

inline const char* track_url(const pbk_track_t* t) noexcept {
  return reinterpret_cast<const char*>(t + 1);
}
inline const char* track_title(const pbk_track_t* t) noexcept {
  return track_url(t) + t->url_len + 1;
}
inline const char* track_artist(const pbk_track_t* t) noexcept {
  return track_title(t) + t->title_len + 1;
}
/* NULL when the track has no artwork; a present artwork URL may be "". */
inline const char* track_artwork(const pbk_track_t* t) noexcept {
  return t->artwork_len == PBK_NO_ARTWORK ? nullptr : track_artist(t) + t->artist_len + 1;
}

/* The blocks of the tracks that one load read, carved one after another
 * from a few large chunks and released all together when the library they
 * formed is replaced: a load then allocates and frees a handful of chunks
 * instead of one block per track. Lists only borrow these tracks. A
 * zero-filled arena is a valid empty arena. */
struct arena_chunk_t;
struct track_arena_t {
  arena_chunk_t* chunks; /* the newest chunk; each links to the one before */
  char* at;              /* the next free byte of the newest chunk */
  size_t left;           /* the free bytes from at */
  size_t next_size;      /* the size of the next chunk, 0 before the first */
};

/* A text handed to track_make: at most len bytes at s, read as a C string
 * (it ends at its first NUL). */
struct text_span_t {
  const char* s;
  size_t len;
};

/* A new track block holding copies of the four texts and the duration,
 * carved from arena (a heap block of its own when arena is NULL); an
 * artwork span with a NULL s gives a track without artwork. NULL when out
 * of memory, or when a text is too long for the block's lengths. */
PBK_INTERNAL pbk_track_t* track_make(text_span_t url, text_span_t title, text_span_t artist,
                                     text_span_t artwork, double duration,
                                     track_arena_t* arena = nullptr) noexcept;

/* track_make of texts already measured: each span holds no NUL in its len
 * bytes, so the block takes exactly len bytes of each, and nothing measures
 * them again. */
PBK_INTERNAL pbk_track_t* track_make_measured(text_span_t url, text_span_t title,
                                              text_span_t artist, text_span_t artwork,
                                              double duration,
                                              track_arena_t* arena = nullptr) noexcept;

/* Releases a track block of its own (not one of an arena's); NULL does
 * nothing. */
PBK_INTERNAL void track_free(pbk_track_t* t) noexcept;

/* size bytes from the arena, aligned for a track block; chunks run from
 * 16 KiB, doubling up to 1 MiB, and a larger block takes a chunk of its
 * own. On error (out of memory) NULL is returned and the arena holds what
 * it held. */
PBK_INTERNAL void* arena_alloc(track_arena_t* a, size_t size) noexcept;

/* Releases every chunk; the arena is then a valid empty arena. */
PBK_INTERNAL void arena_clear(track_arena_t* a) noexcept;

/* ---- track_list.cpp: the list of track references with its gap ---- */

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

/* ---- url_index.cpp: stream URL -> first library position ---- */

/* One library position in the URL index: the 64-bit hash of its stream URL
 * (url_hash64) in two halves, and 1 + the next newer position in the same
 * chain (0 ends the chain). The chains file and compare the low half; the
 * whole hash is what a saved session knows its tracks by. */
struct url_entry_t {
  uint32_t hash;      /* the low half: url_hash */
  uint32_t hash_high; /* the high half */
  uint32_t next;
};

inline uint64_t entry_hash64(const url_entry_t& e) noexcept {
  return (uint64_t{e.hash_high} << 32) | e.hash;
}

/* The first library position of each stream URL. It covers the library
 * positions 0 .. covered-1; the library order only grows at its end between
 * two loads, so bringing it up to date only appends entries. Chains run
 * from the oldest position to the newest, so the first match in a chain is
 * the first occurrence, and a URL held many times costs no more to find
 * than one held once. A zero-filled index is a valid empty index. */
struct url_index_t {
  uint32_t* buckets;    /* 1 + the oldest position of each chain, 0 for none */
  url_entry_t* entries; /* one per covered library position */
  size_t bucket_count;  /* a power of two, or 0 while buckets is NULL */
  size_t entry_cap;
  size_t covered;
};

/* The steps of url_hash64, shared with the fingerprint of a session's
 * library, which folds hashes as url_hash64 folds words: the state a text
 * of n units starts from, one unit folded in (a bijection of the state for
 * a given word), and the final mix. */
constexpr uint64_t PBK_HASH_MULTIPLIER = 0x9E3779B97F4A7C15ull;
inline uint64_t hash_start(uint64_t n) noexcept { return n * PBK_HASH_MULTIPLIER; }
inline uint64_t hash_step(uint64_t h, uint64_t word) noexcept {
  h = (h ^ word) * PBK_HASH_MULTIPLIER;
  return h ^ (h >> 29);
}
inline uint64_t hash_finish(uint64_t h) noexcept {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

/* The 64-bit hash of the n bytes at s: the same value on every machine
 * (the bytes are read as little-endian words), since a saved session
 * carries it. Over distinct URLs it behaves as a random 64-bit value, which
 * is what a session's matching of tracks by hash relies on. */
PBK_INTERNAL uint64_t url_hash64(const char* s, size_t n) noexcept;

/* The hash the URL index files the n bytes at s under: url_hash64's low
 * half. */
inline uint32_t url_hash(const char* s, size_t n) noexcept {
  return static_cast<uint32_t>(url_hash64(s, n));
}

/* Releases the index; it is then a valid empty index. */
PBK_INTERNAL void index_clear(url_index_t* ix) noexcept;

/* Brings ix up to every position of lib, whose first ix->covered tracks it
 * already holds. On error -1 is returned and ix still covers what it did. */
PBK_INTERNAL int index_update(url_index_t* ix, const track_list_t* lib) noexcept;

/* First position in lib of a track whose stream URL is the len bytes at
 * url, or -1; always -1 for an empty url. ix must cover all of lib. */
PBK_INTERNAL int64_t index_find(const url_index_t* ix, const track_list_t* lib, const char* url,
                                size_t len) noexcept;

/* The covered positions that share a whole hash (url_hash64), counted and
 * found by their rank among themselves, oldest first, as a session names
 * the n-th occurrence of a URL:
 *  - index_count_before: how many positions before pos have the hash h;
 *  - index_nth: the position of rank n among those of hash h; when fewer
 *    than n + 1 have it, -1, or with or_last the last of them (-1 for none). */
PBK_INTERNAL size_t index_count_before(const url_index_t* ix, uint64_t h, size_t pos) noexcept;
PBK_INTERNAL int64_t index_nth(const url_index_t* ix, uint64_t h, size_t n, bool or_last) noexcept;

/* First position in the library order of ctx of a track with the stream
 * URL of t, or -1, in *pos; brings the index up to date first. On error
 * (out of memory) -1 is returned and *pos is not written. */
PBK_INTERNAL int library_find(pbk_ctx* ctx, const pbk_track_t* t, int64_t* pos) noexcept;

/* ---- journal.cpp: the revision and the journal of the play order's edits ---- */

/* The revision of a new context. Revisions only grow, so 0 is never one
 * and can stand for "none" (pbk_revision of NULL). */
constexpr uint64_t PBK_FIRST_REVISION = 1;

/* What a call did to the play order's rows, as the door is told: one edit
 * of the kinds that pbk_changes_since reports (pbk.h's PBK_CHANGE_*). */
struct row_edit_t {
  int32_t op;   /* PBK_CHANGE_INSERT, _REMOVE, _MOVE or _RESET */
  size_t at;    /* INSERT, REMOVE: the first row; MOVE: the row taken out */
  size_t count; /* INSERT, REMOVE: how many rows; MOVE: 1 */
  size_t to;    /* MOVE: where that row is put back, among the rows without it */
};

inline row_edit_t rows_inserted(size_t at, size_t count) noexcept {
  return row_edit_t{PBK_CHANGE_INSERT, at, count, 0};
}
inline row_edit_t rows_removed(size_t at, size_t count) noexcept {
  return row_edit_t{PBK_CHANGE_REMOVE, at, count, 0};
}
inline row_edit_t row_moved(size_t from, size_t to) noexcept {
  return row_edit_t{PBK_CHANGE_MOVE, from, 1, to};
}
/* Every row replaced by new entries (a load, a shuffle switch). */
inline row_edit_t rows_replaced() noexcept { return row_edit_t{PBK_CHANGE_RESET, 0, 0, 0}; }

/* The number of edits the journal holds: a list view that falls further
 * behind reads all rows again. A power of two, so ring slots wrap with a
 * mask. */
constexpr uint32_t PBK_JOURNAL_EDITS = 512;
static_assert((PBK_JOURNAL_EDITS & (PBK_JOURNAL_EDITS - 1)) == 0, "ring slots wrap with a mask");
constexpr uint32_t PBK_JOURNAL_MASK = PBK_JOURNAL_EDITS - 1;

/* One edit as the journal holds it, in 16 bytes: the revision that its
 * call produced and the edit packed in one word. A held edit's numbers fit
 * the int32_t of pbk_change, so 31 bits each are enough:
 *   bits  0..30  at
 *   bits 31..61  arg: INSERT, REMOVE the count; MOVE to
 *   bits 62..63  op - 1 (PBK_CHANGE_INSERT, _REMOVE or _MOVE; a reset is
 *                never held) */
struct journal_edit_t {
  uint64_t revision;
  uint64_t packed;
};
constexpr uint64_t PBK_EDIT_NUMBER_MASK = (uint64_t{1} << 31) - 1;
constexpr unsigned PBK_EDIT_ARG_SHIFT = 31;
constexpr unsigned PBK_EDIT_OP_SHIFT = 62;
static_assert(PBK_CHANGE_INSERT == 1 && PBK_CHANGE_MOVE == 3, "op - 1 takes two bits");

inline uint64_t edit_pack(int32_t op, size_t at, size_t arg) noexcept {
  return static_cast<uint64_t>(at) | (static_cast<uint64_t>(arg) << PBK_EDIT_ARG_SHIFT) |
         (static_cast<uint64_t>(op - 1) << PBK_EDIT_OP_SHIFT);
}
inline int32_t edit_op(uint64_t packed) noexcept {
  return static_cast<int32_t>(packed >> PBK_EDIT_OP_SHIFT) + 1;
}
inline int32_t edit_at(uint64_t packed) noexcept {
  return static_cast<int32_t>(packed & PBK_EDIT_NUMBER_MASK);
}
inline int32_t edit_arg(uint64_t packed) noexcept {
  return static_cast<int32_t>((packed >> PBK_EDIT_ARG_SHIFT) & PBK_EDIT_NUMBER_MASK);
}

/* The latest edits of the play order, oldest first, in a ring inside the
 * context record, so that noting one never allocates and no call
 * that cannot fail today gains a failure. Every edit made after the
 * revision floor is held: the rows at any revision from floor up to the
 * context's are the rows now with the later edits undone. A reset, or an
 * edit whose numbers do not fit pbk_change, empties the ring and raises
 * floor to its revision; an edit that finds the ring full drops the oldest
 * and raises floor to the dropped edit's revision. 8 KiB in all. */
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
  e->packed = edit_pack(edit.op, edit.at, edit.op == PBK_CHANGE_MOVE ? edit.to : edit.count);
  j->count++;
}

/* ---- context.cpp: the context, the last error, heap texts ---- */

/* A count as the int32_t of the extension's reads: saturated at INT32_MAX,
 * since rows are addressed with int32_t and a larger count cannot be told
 * apart from the rows it can reach. */
inline int32_t saturated_count(size_t n) noexcept {
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

struct pbk_ctx {
  track_list_t library_order; /* owns the tracks added one at a time */
  track_list_t play_order;    /* owns only the tracks added to it alone; keeps entry ids */
  url_index_t by_url;         /* stream URL -> first position in the library order */
  track_arena_t load_arena;   /* the blocks of the tracks that the last load read */
  int32_t current_index;      /* index into play_order, -1 when no track is current */
  int32_t repeat_mode;    /* PBK_REPEAT_* */
  int32_t is_shuffled;    /* 0 or 1 */
  float playback_rate;    /* always within [PBK_RATE_MIN, PBK_RATE_MAX] */
  int32_t sleep_mode;     /* PBK_SLEEP_* */
  int64_t sleep_deadline; /* epoch second of a timed sleep's expiry, else 0 */
  uint64_t revision;      /* PBK_FIRST_REVISION + the passes through ctx_changed with a
                             change the snapshot shows */
  uint32_t last_change;   /* what the latest pass through ctx_changed touched */
  uint64_t next_entry_id; /* the id that the next entry of the play order gets */
  pbk_session_report last_session; /* the latest session restore's report */
  int32_t has_session_report;      /* 1 once a session restore rebuilt the context */
  journal_t journal;      /* the play order's latest edits; last, away from the hot fields */
};

/* What a change touched, as ctx_changed is told. */
constexpr uint32_t PBK_CHANGED_PLAY_ORDER = 1u << 0; /* tracks entered, left or moved */
constexpr uint32_t PBK_CHANGED_CURRENT = 1u << 1;    /* current_index */
constexpr uint32_t PBK_CHANGED_SETTINGS = 1u << 2;   /* repeat, shuffle flag, rate, sleep mode */
constexpr uint32_t PBK_CHANGED_SLEEP_DEADLINE = 1u << 3; /* not shown by the snapshot */
/* The changes that the state snapshot shows. */
constexpr uint32_t PBK_CHANGED_SHOWN =
    PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT | PBK_CHANGED_SETTINGS;

constexpr size_t PBK_ERR_SIZE = 256;

/* Copies msg into the calling thread's 256-byte last-error buffer, cut to
 * 255 bytes when longer. */
PBK_INTERNAL void set_err(const char* msg) noexcept;

/* New heap copy of s (NULL reads as ""); NULL when out of memory. */
PBK_INTERNAL char* dup_str(const char* s) noexcept;

/* The one door for every change of a context: an exported call that
 * changed anything passes it exactly once, after the change, with all that
 * it touched in what (PBK_CHANGED_*), and a call that changed nothing (a
 * rejected call, a read, a setter given the value it holds) does not pass
 * it. So a change that the snapshot shows bumps the revision, and nothing
 * else does. A call that replaces the play order (a load, switching
 * shuffle on or off with tracks) reports PBK_CHANGED_PLAY_ORDER even when
 * the new order happens to equal the old: its entries are new ones.
 * A call that reports PBK_CHANGED_PLAY_ORDER names its edit of the rows,
 * which the journal notes; named none, it is taken for a reset, the answer
 * that is never wrong. With a constant what that lacks the play order (as
 * navigation passes it), the journal's test folds away. */
inline void ctx_changed(pbk_ctx* ctx, uint32_t what,
                        const row_edit_t& edit = rows_replaced()) noexcept {
  ctx->last_change = what;
  if ((what & PBK_CHANGED_SHOWN) != 0) ctx->revision++;
  if ((what & PBK_CHANGED_PLAY_ORDER) != 0) journal_note(&ctx->journal, ctx->revision, edit);
}

/* Hands out n new entry ids, base .. base + n - 1, and returns base. They
 * come from one 64-bit counter per context that starts at 1, so an id is
 * never 0 and never given twice (at a billion ids a second the counter
 * would run for 584 years). */
inline uint64_t ctx_new_ids(pbk_ctx* ctx, size_t n) noexcept {
  const uint64_t base = ctx->next_entry_id;
  ctx->next_entry_id += n;
  return base;
}

/* Releases both lists, the arena and the index of ctx, and the record
 * itself. */
PBK_INTERNAL void ctx_release(pbk_ctx* ctx) noexcept;

/* Two rules tell whether a context has a current track, and each caller
 * uses the one its contract names:
 *  - ctx_has_current_track: current_index names a track of the play order.
 *    The readers of a track use it (the snapshot, the resume record, the
 *    shuffle switch), since they must never reach past the end.
 *  - ctx_has_current_position: the play order is not empty and
 *    current_index is not negative. Navigation and up-next editing use it:
 *    their outcomes compare the positions after the current one with the
 *    count, which needs no track at the index itself.
 * The two agree whenever current_index is -1 or within the play order,
 * which is all that any call stores; they part only for an index past the
 * end, which nothing but a test forces. */
inline bool ctx_has_current_track(const pbk_ctx* ctx) noexcept {
  return ctx->current_index >= 0 &&
         static_cast<size_t>(ctx->current_index) < ctx->play_order.count;
}
inline bool ctx_has_current_position(const pbk_ctx* ctx) noexcept {
  return ctx->play_order.count > 0 && ctx->current_index >= 0;
}

/* ---- shuffle.cpp: the seeded shuffle ---- */

constexpr uint64_t PBK_DEFAULT_SHUFFLE_SEED = 0x5C029101A2B3C4D5ull;

/* One SplitMix64 step: advances *state and returns the next output. */
PBK_INTERNAL uint64_t splitmix64(uint64_t* state) noexcept;

/* Fisher-Yates shuffle of arr[start .. count-1], seeded (0 selects the
 * default seed); the references before start never move. Cannot fail. */
PBK_INTERNAL void shuffle_range(track_ref_t* arr, size_t start, size_t count,
                                uint64_t seed) noexcept;

/* ---- load.cpp: reading JSON, track objects and whole libraries ---- */

/* Results of parse_track_val beyond 0 and -1. */
constexpr int PBK_PARSE_NO_MEMORY = -2;

/* The value that gives a track object its stream URL ("streamURL", or
 * "id" as the fallback), or NULL when obj is not a usable track object.
 * Allocates nothing. */
PBK_INTERNAL yyjson_val* track_val_url(yyjson_val* obj) noexcept;

/* Reads one track object into a new track block in *out, carved from
 * arena (a heap block of its own when arena is NULL). Returns 0 with the
 * block; -1 when obj is not a usable track object; PBK_PARSE_NO_MEMORY
 * when the block could not be allocated. On every error *out is NULL. */
PBK_INTERNAL int parse_track_val(yyjson_val* obj, pbk_track_t** out,
                                 track_arena_t* arena = nullptr) noexcept;

/* Collects the usable elements of the tracks array arr into the empty list
 * lib, in order, their blocks carved from arena and stamped with their
 * positions. On error (out of memory) -1 is returned and lib and arena are
 * released. */
PBK_INTERNAL int collect_tracks(yyjson_val* arr, track_list_t* lib, track_arena_t* arena) noexcept;

/* Reads a whole JSON text (up to its first NUL) strictly. Returns the
 * document, or NULL with *no_memory telling whether memory ran out. */
PBK_INTERNAL yyjson_doc* read_json(const char* text, bool* no_memory) noexcept;

/* Owns an immutable document for the length of a scope; release() frees it
 * early. */
struct doc_guard {
  yyjson_doc* doc;
  explicit doc_guard(yyjson_doc* d) noexcept : doc(d) {}
  ~doc_guard() { yyjson_doc_free(doc); }
  void release() noexcept {
    yyjson_doc_free(doc);
    doc = nullptr;
  }
  doc_guard(const doc_guard&) = delete;
  doc_guard& operator=(const doc_guard&) = delete;
};

/* Replaces the library of ctx by the usable elements of the tracks array at
 * the root of doc->doc, as pbk_set_tracks_json does with a text, freeing
 * the document as soon as the tracks are copied out of it. Returns 0 with
 * the last-error message cleared; on error (out of memory) -1 is returned
 * with "out of memory" written, and ctx is unchanged. Every entry of the
 * new play order has a new id. The caller passes the door (ctx_changed),
 * once for all that its call changed, with the rows replaced. */
PBK_INTERNAL int load_tracks_array(pbk_ctx* ctx, doc_guard* doc, int start_index,
                                   uint64_t seed) noexcept;

/* The second half of every load: replaces the library of ctx by lib, whose
 * tracks are all borrowed and carved from arena, taking both over. Builds
 * the play order (the start track first and the rest shuffled when ctx is
 * shuffled, else the library order, start_index clamped into it) and the
 * URL index. Returns 0 with the last-error message cleared; on error (out
 * of memory) -1 is returned with "out of memory" written, lib and arena
 * are released, and ctx is unchanged. The caller passes the door
 * (ctx_changed), once for all that its call changed. */
PBK_INTERNAL int load_commit(pbk_ctx* ctx, track_list_t lib, track_arena_t arena,
                             int start_index, uint64_t seed) noexcept;

/* What a load changes, as both load forms tell the door. */
constexpr uint32_t PBK_CHANGED_LOAD = PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT;

/* ---- up_next.cpp: adding single tracks ---- */

enum class add_where { next, end };

/* Adds the track t (taken over) right after the current track (next) or at
 * the end of the play order (end), as pbk_play_next_json and
 * pbk_add_to_queue_json do once they have read it, and passes the door.
 * Returns PBK_OK, PBK_STARTED (nothing was current: t was made current),
 * or PBK_REJECTED when out of memory, with t released and ctx unchanged.
 * Writes no message. */
PBK_INTERNAL int add_track(pbk_ctx* ctx, pbk_track_t* t, add_where where) noexcept;

/* ---- utf8.cpp: the UTF-8 check ---- */

/* Whether s[0 .. n-1] is well-formed UTF-8 (The Unicode Standard, Table
 * 3-7): the bytes that yyjson's reader accepts inside a string, where it
 * also takes '"', '\\' and the control characters only escaped. U+0000 is
 * valid. Reads only the n bytes, 16 at a time (8 in a shorter text) up to
 * each byte of 0x80 or above. */
PBK_INTERNAL bool utf8_valid(const char* s, size_t n) noexcept;

/* ---- typed_load.cpp: the load and the adds of pbk_track_in structs ---- */

/* The texts of one pbk_track_in, measured: NULL title and artist read as
 * "", a NULL or empty artwork URL as none (a span with a NULL s), a NULL
 * stream URL as "", which makes the track unusable. Each span's len is the
 * length of its text as a C string. */
struct typed_texts_t {
  text_span_t url, title, artist, artwork;
};

/* Measures the texts of in into *out and checks them: NULL when they are
 * fit to store, else the message of the first fault ("invalid utf-8" for
 * any text, "track text too long" for a usable track's). An unusable track
 * (out->url.len == 0) is checked for UTF-8 alone. Reads each text once to
 * measure it and once to check it; allocates nothing. */
PBK_INTERNAL const char* typed_texts_read(const pbk_track_in* in, typed_texts_t* out) noexcept;

/* Collects the usable tracks of tracks[0 .. count-1] into the empty list
 * lib, as collect_tracks does with a tracks array. NULL when all went in;
 * else the message of the first fault met ("invalid utf-8", "track text
 * too long", "out of memory"), with lib and arena released. */
PBK_INTERNAL const char* typed_collect(const pbk_track_in* tracks, size_t count, track_list_t* lib,
                                       track_arena_t* arena) noexcept;

/* Whether a track block can hold the measured texts tx: always for an
 * unusable track, which is not stored; else when no text is longer than
 * PBK_TRACK_TEXT_MAX. Reads the lengths alone. */
PBK_INTERNAL bool typed_texts_fit(const typed_texts_t& tx) noexcept;

/* ---- rate_sleep.cpp: the playback rate and the sleep timer ---- */

/* Clamps a requested rate into [0.5, 2.0]; NaN and infinities give 0.5.
 * Takes a double so that values outside the float range clamp safely. */
PBK_INTERNAL float rate_clamp(double rate) noexcept;

/* ---- json_writer.cpp: the compact JSON text writer ---- */

/* Every JSON text the library hands out is written by one writer, in the
 * form yyjson writes with flags 0: compact, members in the order put, only
 * '"', '\\' and the control characters escaped (\b \t \n \f \r, the rest as
 * \u00XX in upper case), reals in yyjson's shortest form ("200.0", "1e21").
 * Strings are put as they are: the library stores only text that yyjson
 * read and checked, so it is valid UTF-8 and nothing validates it again.
 *
 * Reserve, then put: reserve() makes room for a stretch of puts, and the
 * puts never check the room, so each caller reserves at least what its
 * puts need as each names it. A text is complete or not handed out: a
 * caller that meets a failed reserve or put returns NULL, and the writer's
 * destructor frees what was written. */

/* The bytes the string scan reads and copies as one word; a string put may
 * copy up to this many bytes past its end, inside the room reserved. */
#if defined(__SSE2__)
constexpr size_t PBK_JSON_SCAN_WORD = 16;
#else
constexpr size_t PBK_JSON_SCAN_WORD = 8;
#endif

/* The room that json_put_uint, json_put_int and json_put_real need: yyjson's
 * number writer asks for 40 bytes, of which a real takes at most 24. */
constexpr size_t PBK_JSON_NUMBER_ROOM = 40;

/* A text made at compile time, NUL-terminated; put without its NUL. */
template <size_t N>
struct json_lit {
  static constexpr size_t len = N - 1; /* the bytes put */
  char text[N];
};

/* The opening of a member, made at compile time: lead ('{' before the
 * first member of an object, ',' before every other), the name in quotes
 * and the colon, so that a member's opening is one put of a constant. name
 * must need no escape (the names of json_keys.h need none). */
template <size_t N>
constexpr json_lit<N + 4> json_member(char lead, const char (&name)[N]) noexcept {
  json_lit<N + 4> m{};
  m.text[0] = lead;
  m.text[1] = '"';
  for (size_t i = 0; i + 1 < N; i++) m.text[2 + i] = name[i];
  m.text[N + 1] = '"';
  m.text[N + 2] = ':';
  return m;
}

/* The text being written: buf[0 .. len-1] of cap bytes. A zero-filled
 * writer is a valid empty one. */
struct json_writer {
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;

  json_writer() = default;
  ~json_writer() { free(buf); }
  json_writer(const json_writer&) = delete;
  json_writer& operator=(const json_writer&) = delete;

  /* Room for at least more further bytes, growing the buffer to twice its
   * size or to what is asked, whichever is more. On error (out of memory,
   * or a size that cannot be expressed) false is returned and the text is
   * as it was. */
  bool reserve(size_t more) noexcept {
    if (more <= cap - len) return true;
    return grow(more);
  }

  /* Puts n bytes (room: n). */
  void put(const char* s, size_t n) noexcept {
    memcpy(buf + len, s, n);
    len += n;
  }
  /* Puts one byte (room: 1). */
  void put(char c) noexcept { buf[len++] = c; }
  /* Puts a literal without its NUL (room: its length). */
  template <size_t N>
  void put_lit(const char (&s)[N]) noexcept {
    put(s, N - 1);
  }
  template <size_t N>
  void put_lit(const json_lit<N>& s) noexcept {
    put(s.text, s.len);
  }

  /* Hands the text out, NUL-terminated, to the caller, who frees it with
   * pbk_free; the writer is then empty. The NUL takes one byte of the room
   * reserved. Cannot fail: the text keeps whatever room is left, which
   * suits a small text whose room was reserved closely, written with one
   * allocation. */
  PBK_INTERNAL char* release() noexcept;

  /* release(), but first trimmed to the text when more than an eighth of
   * the text and 64 bytes are left over, so that a large text held holds
   * no more than itself. On error (the trim found no memory) NULL is
   * returned and the buffer is freed with the writer, as for any failed
   * allocation of the call. */
  PBK_INTERNAL char* release_trimmed() noexcept;

 private:
  PBK_INTERNAL bool grow(size_t more) noexcept;
};

/* The room json_put_string needs for s[0 .. n-1]: the length it writes
 * (the quotes and every byte, escaped) and PBK_JSON_SCAN_WORD. It reads the
 * string once; a caller that can afford the worst case, 2 + 6 * n +
 * PBK_JSON_SCAN_WORD, reserves that instead. SIZE_MAX (which no reserve
 * grants) when n is over (SIZE_MAX - 2 - PBK_JSON_SCAN_WORD) / 6, where the
 * worst case could not be expressed. */
PBK_INTERNAL size_t json_string_room(const char* s, size_t n) noexcept;

/* Puts s[0 .. n-1] in quotes, escaped (room: json_string_room, at most
 * 2 + 6 * n + PBK_JSON_SCAN_WORD). */
PBK_INTERNAL void json_put_string(json_writer* w, const char* s, size_t n) noexcept;

/* Puts v in decimal (room: PBK_JSON_NUMBER_ROOM). */
PBK_INTERNAL void json_put_uint(json_writer* w, uint64_t v) noexcept;
PBK_INTERNAL void json_put_int(json_writer* w, int64_t v) noexcept;

/* Puts v in yyjson's shortest form, with ".0" after an integral value
 * (room: PBK_JSON_NUMBER_ROOM). False, with nothing put, for NaN and the
 * infinities, which JSON cannot hold and yyjson refuses to write. Inline:
 * the snapshot puts one per track, and a call of its own cost it about 1 %
 * of its instructions. */
inline bool json_put_real(json_writer* w, double v) noexcept {
  if (!isfinite(v)) return false;
  yyjson_mut_val num;
  yyjson_mut_set_real(&num, v);
  char* end = yyjson_mut_write_number(&num, w->buf + w->len);
  if (end == nullptr) return false;
  w->len = static_cast<size_t>(end - w->buf);
  return true;
}

/* Puts true or false (room: 5). */
inline void json_put_bool(json_writer* w, bool v) noexcept {
  if (v)
    w->put_lit("true");
  else
    w->put_lit("false");
}

/* Puts null (room: 4). */
inline void json_put_null(json_writer* w) noexcept { w->put_lit("null"); }

/* ---- session_*.cpp: the session text ----
 *
 * The text names the library's tracks by position and knows them by the
 * 64-bit hashes of their stream URLs (url_hash64). A position space of its
 * own numbers every track a play-order entry can refer to: first the
 * library positions of the tracks the host's library gave (0 .. nL-1),
 * then those of the tracks added to the library one at a time ("added",
 * nL .. nL+nA-1), then the tracks only the play order holds ("own", each
 * exactly once, in play order). Numbers are written as fixed-width runs of
 * base-64 digits, most significant first, in a JSON string: 11 digits per
 * hash, "digits" per play-order entry. */

inline constexpr char PBK_SESSION_FORMAT[] = "halvern-tenvale-queue-session";
constexpr uint64_t PBK_SESSION_VERSION = 1;
constexpr size_t PBK_HASH_DIGITS = 11;      /* 66 bits: the first digit holds 4 */
constexpr size_t PBK_ORDER_DIGITS_MAX = 6;  /* 36 bits: every position a uint32_t holds */
constexpr size_t PBK_AHEAD_ENTRIES = 16;    /* hashes a library-following session keeps */

/* The digit alphabet: RFC 4648's URL-safe one, nothing JSON escapes. */
inline constexpr char PBK_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

/* Writes v as w digits at dst; v must be below 64^w. */
inline void put_digits(char* dst, uint64_t v, size_t w) noexcept {
  for (size_t i = w; i-- > 0; v >>= 6) dst[i] = PBK_DIGITS[v & 63];
}

/* The digits needed for every number below n (at least 1). */
inline size_t digits_for(uint64_t n) noexcept {
  size_t w = 1;
  for (uint64_t room = 64; room < n && w < 11; room <<= 6) w++;
  return w;
}

/* Reads w (<= 11) digits at s into *v; false at a character that is no
 * digit or a value of more than 64 bits. */
PBK_INTERNAL bool read_digits(const char* s, size_t w, uint64_t* v) noexcept;

/* The fingerprint of the library a session follows: its count n and the
 * hashes of its positions 0 .. n-1, hash_of(p), folded in order by
 * url_hash64's steps. */
template <typename HashOf>
uint64_t library_fold(size_t n, HashOf hash_of) noexcept {
  uint64_t h = hash_start(n);
  for (size_t p = 0; p < n; p++) h = hash_step(h, hash_of(p));
  return hash_finish(h);
}

/* A session text as read and checked, before anything is rebuilt. Its
 * tracks are heap blocks of their own that the record frees unless a
 * restore took them over (and set their slot to NULL). */
struct session_record_t {
  size_t library_count = 0;      /* nL: the host's tracks at the export */
  uint64_t* hashes = nullptr;    /* nL hashes; NULL when the order follows the library */
  uint64_t library_fingerprint = 0; /* library_fold of the host's tracks, when following */
  uint64_t ahead[PBK_AHEAD_ENTRIES] = {}; /* when following: the entries' from the current on */
  uint32_t ahead_rank[PBK_AHEAD_ENTRIES] = {}; /* when following: the occurrence of its
                                                  hash that each was, 0 for the first */
  size_t ahead_count = 0;
  pbk_track_t** added = nullptr; /* the tracks added to the library one at a time */
  size_t added_count = 0;
  uint32_t* added_rank = nullptr; /* when following: the occurrence of its URL's hash in the
                                     library order that each was; NULL: each the first */
  pbk_track_t** own = nullptr;   /* the tracks only the play order held, in play order */
  size_t own_count = 0;
  uint32_t* entries = nullptr;   /* the play order in the position space; NULL when following */
  size_t count = 0;              /* play-order entries */
  int32_t current = -1;          /* play-order position, -1 for none */
  double time = 0.0;
  int32_t repeat_mode = PBK_REPEAT_OFF;
  int32_t is_shuffled = 0;
  float playback_rate = 1.0f;
  int32_t sleep_mode = PBK_SLEEP_NONE;
  int64_t sleep_deadline = 0;

  session_record_t() = default;
  ~session_record_t() {
    for (size_t i = 0; i < added_count; i++) track_free(added[i]);
    for (size_t i = 0; i < own_count; i++) track_free(own[i]);
    free(added);
    free(added_rank);
    free(own);
    free(hashes);
    free(entries);
  }
  session_record_t(const session_record_t&) = delete;
  session_record_t& operator=(const session_record_t&) = delete;

  bool follows_library() const noexcept { return entries == nullptr; }
  /* The saved play-order entry at position i, in the position space. */
  size_t entry(size_t i) const noexcept { return follows_library() ? i : entries[i]; }
};

/* A rebuilt play order, planned before anything is committed: references
 * borrowed from the new library or from the record's added tracks, or
 * owning the record's own tracks; the added tracks that join the library
 * order behind the host's (tail, indexes into the record's added); the
 * current position and what the report tells. */
struct session_plan_t {
  track_ref_t* refs = nullptr;
  size_t count = 0;
  uint32_t* tail = nullptr;
  size_t tail_count = 0;
  int32_t current = -1;
  double time = 0.0;
  pbk_session_report report{};

  session_plan_t() = default;
  ~session_plan_t() {
    free(refs);
    free(tail);
  }
  session_plan_t(const session_plan_t&) = delete;
  session_plan_t& operator=(const session_plan_t&) = delete;
};

/* Plans the play order of rec against a library that changed: lib holds
 * the host's new tracks (and nothing else), indexed by ix. Returns 0 with
 * *plan filled; -1 when out of memory. Reads rec, lib and ix only. */
PBK_INTERNAL int session_plan_reconciled(const session_record_t* rec, const track_list_t* lib,
                                         const url_index_t* ix, session_plan_t* plan) noexcept;

/* ---- snapshot.cpp: the state snapshot, and its parts that the status
 * and the queue window share ---- */

/* Writes track t as the snapshot's track object with an "entryId" member
 * last, as the queue window shows its rows. False when memory ran out. */
PBK_INTERNAL bool snapshot_put_track(json_writer* w, const pbk_track_t* t,
                                     uint64_t entry_id) noexcept;

/* Writes track t as the snapshot's track object, as a session carries its
 * own tracks, but for an empty stream URL or an empty artwork URL that is
 * present (texts read from JSON strings that began with an escaped NUL):
 * those are written "\u0000", which reads back as the same track, where ""
 * would read as a track without a URL or without artwork. False when memory
 * ran out. */
PBK_INTERNAL bool session_put_track(json_writer* w, const pbk_track_t* t) noexcept;

/* Writes the snapshot from its "{" through the value of "currentTrack":
 * everything but its last member, "queue". False when memory ran out. */
PBK_INTERNAL bool snapshot_put_head(json_writer* w, const pbk_ctx* ctx) noexcept;

#endif /* PBK_INT_H */
