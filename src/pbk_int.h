/*
 * pbk_int.h - the library's private records and the helpers shared by its
 * source files. Nothing declared here is exported.
 *
 * Ownership: a track owns its four strings, a list owns its array and its
 * tracks, the context owns its two lists. Records move by value when a list
 * is rearranged and are duplicated only by deep copy (track_copy). A helper
 * that fails leaves its list as it was (apart from a possibly larger
 * capacity) and any record it was filling as the zero record; helpers never
 * write the last-error message, their callers decide.
 */
#ifndef PBK_INT_H
#define PBK_INT_H

#include <stddef.h>
#include <stdint.h>
#include <yyjson.h>

#include "pbk.h"

/* Marks a function shared between the library's source files: hidden from
 * the shared object's symbol table, visible to the internal tests. */
#define PBK_INTERNAL __attribute__((visibility("hidden")))

/* One track. stream_url, title and artist are never NULL in a stored track;
 * artwork_url is NULL when there is no artwork. The zero record owns nothing. */
struct pbk_track_t {
  char* stream_url;
  char* title;
  char* artist;
  char* artwork_url;
  double duration;
};

/* A growable array of tracks that owns them. Records at count and above are
 * not part of the list. A zero-filled list is a valid empty list. */
struct track_list_t {
  pbk_track_t* items;
  size_t count;
  size_t cap;
};

struct pbk_ctx {
  track_list_t original;  /* library order */
  track_list_t queue;     /* play order */
  int32_t current_index;  /* index into queue, -1 when no track is current */
  int32_t repeat_mode;    /* PBK_REPEAT_* */
  int32_t is_shuffled;    /* 0 or 1 */
  float playback_rate;    /* always within [PBK_RATE_MIN, PBK_RATE_MAX] */
  int32_t sleep_mode;     /* PBK_SLEEP_* */
  int64_t sleep_deadline; /* epoch second of a timed sleep's expiry, else 0 */
};

constexpr int32_t PBK_REPEAT_OFF = 0;
constexpr int32_t PBK_REPEAT_ALL = 1;
constexpr int32_t PBK_REPEAT_ONE = 2;

constexpr int32_t PBK_SLEEP_NONE = 0;
constexpr int32_t PBK_SLEEP_TIMED = 1;
constexpr int32_t PBK_SLEEP_END_OF_TRACK = 2;

constexpr float PBK_RATE_MIN = 0.5f;
constexpr float PBK_RATE_MAX = 2.0f;

constexpr size_t PBK_ERR_SIZE = 256;
constexpr size_t PBK_LIST_FIRST_CAP = 16;
constexpr uint64_t PBK_DEFAULT_SHUFFLE_SEED = 0x5C029101A2B3C4D5ull;

/* The fixed messages the library writes. */
#define PBK_ERR_NULL_ARG "null arg"
#define PBK_ERR_NO_MEMORY "out of memory"
#define PBK_ERR_TRACKS_JSON "invalid tracks json"
#define PBK_ERR_TRACKS_NOT_ARRAY "tracks json must be array"
#define PBK_ERR_TRACK_JSON "invalid track json"
#define PBK_ERR_MISSING_URL "missing streamURL"
#define PBK_ERR_JUMP_RANGE "jump index out of range"

/* ---- frame.cpp ---- */

/* Copies msg into the calling thread's 256-byte last-error buffer, cut to
 * 255 bytes when longer. */
PBK_INTERNAL void set_err(const char* msg) noexcept;

/* New heap copy of s (NULL reads as ""); NULL when out of memory. */
PBK_INTERNAL char* dup_str(const char* s) noexcept;

/* New heap copy of the n bytes at s, NUL-terminated; NULL when out of memory. */
PBK_INTERNAL char* dup_strn(const char* s, size_t n) noexcept;

/* Frees the four strings of t and makes it the zero record. */
PBK_INTERNAL void track_clear(pbk_track_t* t) noexcept;

/* Deep copy of src into dst, which must own nothing (it is overwritten).
 * NULL text fields of src become "", a NULL artwork_url stays NULL.
 * On error -1 is returned and dst is the zero record. */
PBK_INTERNAL int track_copy(pbk_track_t* dst, const pbk_track_t* src) noexcept;

/* Releases every track and the array; l is then a valid empty list. */
PBK_INTERNAL void list_clear(track_list_t* l) noexcept;

/* Makes room for need records: capacities run 16, 32, 64, ...
 * On error -1 is returned and the list is unchanged. */
PBK_INTERNAL int list_reserve(track_list_t* l, size_t need) noexcept;

/* Appends a deep copy of t. On error -1 is returned and the list is
 * unchanged apart from a possibly larger capacity. */
PBK_INTERNAL int list_push_copy(track_list_t* l, const pbk_track_t* t) noexcept;

/* Inserts a deep copy of t at idx (appends when idx >= count). On error -1
 * is returned and the list is unchanged apart from a possibly larger capacity. */
PBK_INTERNAL int list_insert_copy(track_list_t* l, size_t idx, const pbk_track_t* t) noexcept;

/* Places *t at idx by value (appends when idx >= count), taking over its
 * strings; t becomes the zero record. The list must have room for one more
 * record (list_reserve), so this cannot fail. */
PBK_INTERNAL void list_insert_move(track_list_t* l, size_t idx, pbk_track_t* t) noexcept;

/* Index of the first track whose stream_url equals url byte for byte;
 * -1 when none does, and always for a NULL or empty url. */
PBK_INTERNAL int list_find_by_url(const track_list_t* l, const char* url) noexcept;

/* Releases both lists of ctx and the record itself. */
PBK_INTERNAL void ctx_release(pbk_ctx* ctx) noexcept;

/* True when current_index names a track of the play order. */
PBK_INTERNAL bool ctx_has_current(const pbk_ctx* ctx) noexcept;

/* ---- shuffle.cpp ---- */

/* One SplitMix64 step: advances *state and returns the next output. */
PBK_INTERNAL uint64_t splitmix64(uint64_t* state) noexcept;

/* Fisher-Yates shuffle of arr[start .. count-1], seeded (0 selects the
 * default seed); the records before start never move. Cannot fail. */
PBK_INTERNAL void shuffle_range(pbk_track_t* arr, size_t start, size_t count,
                                uint64_t seed) noexcept;

/* ---- load.cpp ---- */

/* Results of parse_track_val beyond 0 and -1. */
constexpr int PBK_PARSE_NO_MEMORY = -2;

/* The value that gives a track object its stream URL ("streamURL", or
 * "id" as the fallback), or NULL when obj is not a usable track object.
 * Allocates nothing. */
PBK_INTERNAL yyjson_val* track_val_url(yyjson_val* obj) noexcept;

/* Reads one track object into out (overwritten without being freed).
 * Returns 0 with a complete track; -1 when obj is not a usable track
 * object; PBK_PARSE_NO_MEMORY when a string could not be allocated.
 * On every error out is the zero record. */
PBK_INTERNAL int parse_track_val(yyjson_val* obj, pbk_track_t* out) noexcept;

/* Reads a whole JSON text (up to its first NUL) strictly. Returns the
 * document, or NULL with *no_memory telling whether memory ran out. */
PBK_INTERNAL yyjson_doc* read_json(const char* text, bool* no_memory) noexcept;

/* ---- rate_sleep.cpp ---- */

/* Clamps a requested rate into [0.5, 2.0]; NaN and infinities give 0.5.
 * Takes a double so that values outside the float range clamp safely. */
PBK_INTERNAL float rate_clamp(double rate) noexcept;

/* ---- snapshot.cpp ---- */

/* Adds the five track-object members of t to obj; a NULL text field adds
 * nothing. Returns false when doc or obj is missing or memory ran out. */
PBK_INTERNAL bool add_track_to_json(yyjson_mut_doc* doc, yyjson_mut_val* obj,
                                    const pbk_track_t* t) noexcept;

/* Owns a mutable document for the length of a scope. */
struct mut_doc_guard {
  yyjson_mut_doc* doc;
  explicit mut_doc_guard(yyjson_mut_doc* d) noexcept : doc(d) {}
  ~mut_doc_guard() { yyjson_mut_doc_free(doc); }
  mut_doc_guard(const mut_doc_guard&) = delete;
  mut_doc_guard& operator=(const mut_doc_guard&) = delete;
};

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

#endif /* PBK_INT_H */
