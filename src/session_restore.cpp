/*
 * session_restore.cpp - reading a session text and rebuilding a context
 * from it and the host's library, all or nothing.
 *
 * Everything is read, checked and planned aside: the record, the new
 * library with its index, the play order. Only when nothing more can fail
 * are the tracks handed over and the context's old state released, so a
 * failure at any point leaves the context as it was.
 */
#include <math.h>
#include <string.h>

#include "json_keys.h"
#include "pbk_int.h"

#define PBK_ERR_SESSION_JSON "invalid session json"
#define PBK_ERR_SESSION_VERSION "unsupported session version"

namespace {

/* The value of each digit character, 64 for a character that is none. */
struct digit_values {
  uint8_t v[256];
  constexpr digit_values() noexcept : v() {
    for (uint8_t& x : v) x = 64;
    for (uint8_t i = 0; i < 64; i++) v[static_cast<unsigned char>(PBK_DIGITS[i])] = i;
  }
};
constexpr digit_values k_digit_values{};

}  // namespace

bool read_digits(const char* s, size_t w, uint64_t* v) noexcept {
  uint64_t x = 0;
  for (size_t i = 0; i < w; i++) {
    const uint8_t d = k_digit_values.v[static_cast<unsigned char>(s[i])];
    if (d == 64 || (x >> 58) != 0) return false;
    x = (x << 6) | d;
  }
  *v = x;
  return true;
}

namespace {

/* How a read of the record or the library ended: NULL, or the message. */
using fault_t = const char*;

bool get_uint(yyjson_val* obj, const char* key, uint64_t max, uint64_t* out) noexcept {
  yyjson_val* v = yyjson_obj_get(obj, key);
  if (!yyjson_is_uint(v) || yyjson_get_uint(v) > max) return false;
  *out = yyjson_get_uint(v);
  return true;
}

/* An integer member within [min, max], whether yyjson read it signed or
 * unsigned. */
bool get_int(yyjson_val* obj, const char* key, int64_t min, int64_t max, int64_t* out) noexcept {
  yyjson_val* v = yyjson_obj_get(obj, key);
  if (yyjson_is_uint(v)) {
    if (yyjson_get_uint(v) > static_cast<uint64_t>(max)) return false;
    *out = static_cast<int64_t>(yyjson_get_uint(v));
  } else if (yyjson_is_sint(v)) {
    *out = yyjson_get_sint(v);
  } else {
    return false;
  }
  return *out >= min && *out <= max;
}

/* The string member key as a run of n digit groups of width w: its length
 * must be exactly n * w, found as *n. */
bool get_digit_run(yyjson_val* obj, const char* key, size_t w, const char** s,
                   size_t* n) noexcept {
  yyjson_val* v = yyjson_obj_get(obj, key);
  if (!yyjson_is_str(v) || yyjson_get_len(v) % w != 0) return false;
  *s = yyjson_get_str(v);
  *n = yyjson_get_len(v) / w;
  return true;
}

/* Reads n hashes of PBK_HASH_DIGITS digits at s into out. */
bool read_hashes(const char* s, size_t n, uint64_t* out) noexcept {
  for (size_t i = 0; i < n; i++)
    if (!read_digits(s + i * PBK_HASH_DIGITS, PBK_HASH_DIGITS, &out[i])) return false;
  return true;
}

/* Reads the track objects of the array member key into a new array of
 * heap blocks in *out (*n of them). Every element must be a usable track. */
fault_t read_tracks(yyjson_val* obj, const char* key, pbk_track_t*** out, size_t* n) noexcept {
  yyjson_val* arr = yyjson_obj_get(obj, key);
  if (!yyjson_is_arr(arr)) return PBK_ERR_SESSION_JSON;
  const size_t count = yyjson_arr_size(arr);
  if (count == 0) return nullptr;
  if (count > SIZE_MAX / sizeof(pbk_track_t*)) return PBK_ERR_NO_MEMORY;
  *out = static_cast<pbk_track_t**>(malloc(count * sizeof(pbk_track_t*)));
  if (*out == nullptr) return PBK_ERR_NO_MEMORY;
  size_t idx, max;
  yyjson_val* elem;
  yyjson_arr_foreach(arr, idx, max, elem) {
    const int rc = parse_track_val(elem, &(*out)[idx]);
    if (rc != 0) return rc == PBK_PARSE_NO_MEMORY ? PBK_ERR_NO_MEMORY : PBK_ERR_SESSION_JSON;
    *n = idx + 1; /* the record frees what it holds so far */
  }
  return nullptr;
}

/* Checks that the saved play order, whose entries are all below total,
 * names every position at most once and each own track exactly once (own
 * tracks are positions total - own_count on). A play order built by the
 * library never holds one track twice. */
fault_t check_entries(const session_record_t* rec, size_t total) noexcept {
  uint8_t* seen = static_cast<uint8_t*>(calloc(total / 8 + 1, 1));
  if (seen == nullptr) return PBK_ERR_NO_MEMORY;
  size_t own_seen = 0;
  fault_t fault = nullptr;
  for (size_t i = 0; i < rec->count && fault == nullptr; i++) {
    const size_t e = rec->entries[i];
    if ((seen[e / 8] & (1u << (e % 8))) != 0) {
      fault = PBK_ERR_SESSION_JSON;
    } else {
      seen[e / 8] = static_cast<uint8_t>(seen[e / 8] | (1u << (e % 8)));
      own_seen += e >= total - rec->own_count ? 1 : 0;
    }
  }
  free(seen);
  if (fault == nullptr && own_seen != rec->own_count) fault = PBK_ERR_SESSION_JSON;
  return fault;
}

/* Reads the play order of a session that keeps one: the hashes of the
 * host's tracks and the entries. */
fault_t read_order(yyjson_val* root, session_record_t* rec) noexcept {
  const char* hashes;
  const char* order;
  size_t n, count;
  uint64_t digits;
  if (!get_digit_run(root, PBK_KEY_HASHES, PBK_HASH_DIGITS, &hashes, &n) ||
      n != rec->library_count || !get_uint(root, PBK_KEY_DIGITS, PBK_ORDER_DIGITS_MAX, &digits) ||
      digits == 0 || !get_digit_run(root, PBK_KEY_ORDER, digits, &order, &count))
    return PBK_ERR_SESSION_JSON;
  /* Every entry names a distinct position, so a longer order is damaged. */
  const size_t total = rec->library_count + rec->added_count + rec->own_count;
  if (count > total) return PBK_ERR_SESSION_JSON;
  rec->hashes = static_cast<uint64_t*>(malloc((n > 0 ? n : 1) * sizeof(uint64_t)));
  rec->entries = static_cast<uint32_t*>(malloc((count > 0 ? count : 1) * sizeof(uint32_t)));
  if (rec->hashes == nullptr || rec->entries == nullptr) return PBK_ERR_NO_MEMORY;
  if (!read_hashes(hashes, n, rec->hashes)) return PBK_ERR_SESSION_JSON;
  for (size_t i = 0; i < count; i++) {
    uint64_t e;
    if (!read_digits(order + i * digits, digits, &e) || e >= total) return PBK_ERR_SESSION_JSON;
    rec->entries[i] = static_cast<uint32_t>(e);
  }
  rec->count = count;
  return check_entries(rec, total);
}

/* Reads the array member key of n occurrence ranks into out, when the
 * text has it (it leaves it out while every rank is 0): each one below
 * the library order's count. */
bool read_ranks(yyjson_val* root, const char* key, const session_record_t* rec, size_t n,
                uint32_t* out) noexcept {
  yyjson_val* arr = yyjson_obj_get(root, key);
  if (arr == nullptr) return true;
  if (!yyjson_is_arr(arr) || yyjson_arr_size(arr) != n) return false;
  size_t idx, max;
  yyjson_val* v;
  yyjson_arr_foreach(arr, idx, max, v) {
    if (!yyjson_is_uint(v) || yyjson_get_uint(v) >= rec->library_count + rec->added_count)
      return false;
    out[idx] = static_cast<uint32_t>(yyjson_get_uint(v));
  }
  return true;
}

/* Reads what a session that follows the library keeps of it: the
 * fingerprint and the hashes from the current entry on, with their ranks. */
fault_t read_following(yyjson_val* root, session_record_t* rec) noexcept {
  const char* s;
  size_t n;
  if (rec->own_count != 0 || !get_digit_run(root, PBK_KEY_LIBRARY, PBK_HASH_DIGITS, &s, &n) ||
      n != 1 || !read_hashes(s, 1, &rec->library_fingerprint) ||
      !get_digit_run(root, PBK_KEY_AHEAD, PBK_HASH_DIGITS, &s, &n) || n > PBK_AHEAD_ENTRIES ||
      !read_hashes(s, n, rec->ahead))
    return PBK_ERR_SESSION_JSON;
  rec->ahead_count = n;
  if (yyjson_obj_get(root, PBK_KEY_ADDED_RANKS) != nullptr) {
    rec->added_rank = static_cast<uint32_t*>(calloc(rec->added_count + 1, sizeof(uint32_t)));
    if (rec->added_rank == nullptr) return PBK_ERR_NO_MEMORY;
  }
  if (!read_ranks(root, PBK_KEY_AHEAD_RANKS, rec, n, rec->ahead_rank) ||
      (rec->added_rank != nullptr &&
       !read_ranks(root, PBK_KEY_ADDED_RANKS, rec, rec->added_count, rec->added_rank)))
    return PBK_ERR_SESSION_JSON;
  rec->count = rec->library_count + rec->added_count;
  return nullptr;
}

/* Reads the settings and the current entry. */
fault_t read_state(yyjson_val* root, session_record_t* rec) noexcept {
  int64_t current, repeat, sleep_mode, deadline;
  yyjson_val* time = yyjson_obj_get(root, PBK_KEY_TIME);
  yyjson_val* shuffled = yyjson_obj_get(root, PBK_KEY_IS_SHUFFLED);
  yyjson_val* rate = yyjson_obj_get(root, PBK_KEY_PLAYBACK_RATE);
  const int64_t last = rec->count > INT32_MAX ? INT32_MAX : static_cast<int64_t>(rec->count) - 1;
  if (!get_int(root, PBK_KEY_CURRENT, -1, last, &current) ||
      (current < 0) != (rec->count == 0) || !yyjson_is_num(time) ||
      !get_int(root, PBK_KEY_REPEAT_MODE, PBK_REPEAT_OFF, PBK_REPEAT_ONE, &repeat) ||
      !yyjson_is_bool(shuffled) || !yyjson_is_num(rate) ||
      !(yyjson_get_num(rate) >= PBK_RATE_MIN && yyjson_get_num(rate) <= PBK_RATE_MAX) ||
      !get_int(root, PBK_KEY_SLEEP_MODE, PBK_SLEEP_NONE, PBK_SLEEP_END_OF_TRACK, &sleep_mode) ||
      !get_int(root, PBK_KEY_SLEEP_DEADLINE, INT64_MIN, INT64_MAX, &deadline) ||
      (sleep_mode != PBK_SLEEP_TIMED && deadline != 0))
    return PBK_ERR_SESSION_JSON;
  /* A library play order of more than INT32_MAX entries has no position
   * for a current entry past it. */
  if (rec->count > static_cast<size_t>(INT32_MAX) + 1) return PBK_ERR_SESSION_JSON;
  rec->current = static_cast<int32_t>(current);
  const double t = yyjson_get_num(time);
  rec->time = isfinite(t) && t > 0.0 ? t : 0.0;
  rec->repeat_mode = static_cast<int32_t>(repeat);
  rec->is_shuffled = yyjson_get_bool(shuffled) ? 1 : 0;
  rec->playback_rate = rate_clamp(yyjson_get_num(rate));
  rec->sleep_mode = static_cast<int32_t>(sleep_mode);
  rec->sleep_deadline = deadline;
  return nullptr;
}

/* Reads and checks the whole session text into rec. */
fault_t read_session(const char* text, session_record_t* rec) noexcept {
  bool no_memory;
  doc_guard doc(read_json(text, &no_memory));
  if (doc.doc == nullptr) return no_memory ? PBK_ERR_NO_MEMORY : PBK_ERR_SESSION_JSON;
  yyjson_val* root = yyjson_doc_get_root(doc.doc);
  uint64_t version, library_count;
  if (!yyjson_equals_str(yyjson_obj_get(root, PBK_KEY_FORMAT), PBK_SESSION_FORMAT) ||
      !get_uint(root, PBK_KEY_VERSION, UINT64_MAX, &version) || version == 0)
    return PBK_ERR_SESSION_JSON;
  if (version > PBK_SESSION_VERSION) return PBK_ERR_SESSION_VERSION;
  if (!get_uint(root, PBK_KEY_LIBRARY_COUNT, UINT32_MAX - 1, &library_count))
    return PBK_ERR_SESSION_JSON;
  rec->library_count = static_cast<size_t>(library_count);
  fault_t fault = read_tracks(root, PBK_KEY_ADDED, &rec->added, &rec->added_count);
  if (fault == nullptr) fault = read_tracks(root, PBK_KEY_OWN, &rec->own, &rec->own_count);
  if (fault != nullptr) return fault;
  /* Summed in 64 bits, where size_t has 32. */
  if (uint64_t{rec->library_count} + rec->added_count + rec->own_count > UINT32_MAX - 1)
    return PBK_ERR_SESSION_JSON;
  const bool keeps_order = yyjson_obj_get(root, PBK_KEY_ORDER) != nullptr;
  fault = keeps_order ? read_order(root, rec) : read_following(root, rec);
  return fault != nullptr ? fault : read_state(root, rec);
}

/* The plan of a restore against the library the session was saved
 * against: every entry as it was, the added tracks behind the host's. */
int plan_exact(const session_record_t* rec, const track_list_t* lib, session_plan_t* plan) noexcept {
  const size_t host = lib->count;
  plan->refs = static_cast<track_ref_t*>(malloc((rec->count > 0 ? rec->count : 1) * sizeof(track_ref_t)));
  plan->tail = static_cast<uint32_t*>(malloc((rec->added_count > 0 ? rec->added_count : 1) *
                                             sizeof(uint32_t)));
  if (plan->refs == nullptr || plan->tail == nullptr) return -1;
  for (size_t i = 0; i < rec->count; i++) {
    const size_t e = rec->entry(i);
    if (e < host)
      plan->refs[i] = ref_borrowing(list_track(lib, e));
    else if (e < host + rec->added_count)
      plan->refs[i] = ref_borrowing(rec->added[e - host]);
    else
      plan->refs[i] = ref_owning(rec->own[e - host - rec->added_count]);
  }
  for (size_t k = 0; k < rec->added_count; k++) plan->tail[k] = static_cast<uint32_t>(k);
  plan->count = rec->count;
  plan->tail_count = rec->added_count;
  plan->current = rec->current;
  plan->time = rec->time;
  plan->report = pbk_session_report{PBK_SESSION_EXACT, 0, 0, 1};
  return 0;
}

/* Whether lib, indexed by ix, holds the host's tracks the session was
 * saved against: the same stream URLs in the same order. */
bool same_library(const session_record_t* rec, const track_list_t* lib,
                  const url_index_t* ix) noexcept {
  if (lib->count != rec->library_count) return false;
  if (rec->follows_library())
    return library_fold(lib->count, [&](size_t p) { return entry_hash64(ix->entries[p]); }) ==
           rec->library_fingerprint;
  for (size_t p = 0; p < lib->count; p++)
    if (entry_hash64(ix->entries[p]) != rec->hashes[p]) return false;
  return true;
}

/* The new library and its index, built aside. */
struct new_library {
  track_list_t lib{};
  track_arena_t arena{};
  url_index_t ix{};
  bool taken = false;

  new_library() = default;
  ~new_library() {
    if (taken) return;
    index_clear(&ix);
    list_clear(&lib);
    arena_clear(&arena);
  }
  new_library(const new_library&) = delete;
  new_library& operator=(const new_library&) = delete;
};

/* Hands everything over to ctx and releases what it held. Cannot fail: lib
 * has room for the tail and play for every entry. */
void commit(pbk_ctx* ctx, session_record_t* rec, new_library* nl, session_plan_t* plan,
            track_list_t* play) noexcept {
  for (size_t k = 0; k < plan->tail_count; k++) {
    library_append(&nl->lib, ref_owning(rec->added[plan->tail[k]]));
    rec->added[plan->tail[k]] = nullptr;
  }
  /* Every own track is kept, whatever the library did. */
  for (size_t k = 0; k < rec->own_count; k++) rec->own[k] = nullptr;
  list_forget_ids(play);
  for (size_t i = 0; i < plan->count; i++) list_insert(play, i, plan->refs[i], 0);

  list_clear(&ctx->play_order);
  list_clear(&ctx->library_order);
  arena_clear(&ctx->load_arena);
  index_clear(&ctx->by_url);
  ctx->library_order = nl->lib;
  ctx->load_arena = nl->arena;
  ctx->by_url = nl->ix;
  nl->taken = true;
  ctx->play_order = *play;
  *play = entry_list();
  list_renew(&ctx->play_order, ctx_new_ids(ctx, ctx->play_order.count));
  ctx->current_index = plan->current;
  ctx->repeat_mode = rec->repeat_mode;
  ctx->is_shuffled = rec->is_shuffled;
  ctx->playback_rate = rec->playback_rate;
  ctx->sleep_mode = rec->sleep_mode;
  ctx->sleep_deadline = rec->sleep_deadline;
  ctx->last_session = plan->report;
  ctx->has_session_report = 1;
  ctx_changed(ctx,
              PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT | PBK_CHANGED_SETTINGS |
                  PBK_CHANGED_SLEEP_DEADLINE,
              rows_replaced());
}

/* The restore of both forms; collect fills the new library's list and
 * arena, returning NULL or the message of its fault. */
template <typename Collect>
int restore_session(pbk_ctx* ctx, const char* session_json, double* out_resume_time,
                    Collect collect) noexcept {
  session_record_t rec;
  fault_t fault = read_session(session_json, &rec);
  new_library nl;
  if (fault == nullptr) fault = collect(&nl.lib, &nl.arena);
  if (fault == nullptr && index_update(&nl.ix, &nl.lib) != 0) fault = PBK_ERR_NO_MEMORY;
  session_plan_t plan;
  if (fault == nullptr) {
    const int rc = same_library(&rec, &nl.lib, &nl.ix)
                       ? plan_exact(&rec, &nl.lib, &plan)
                       : session_plan_reconciled(&rec, &nl.lib, &nl.ix, &plan);
    if (rc != 0) fault = PBK_ERR_NO_MEMORY;
  }
  track_list_t play = entry_list();
  if (fault == nullptr && (list_reserve(&nl.lib, nl.lib.count + plan.tail_count) != 0 ||
                           list_reserve(&play, plan.count) != 0))
    fault = PBK_ERR_NO_MEMORY;
  if (fault != nullptr) {
    list_clear(&play);
    set_err(fault);
    return PBK_REJECTED;
  }
  commit(ctx, &rec, &nl, &plan, &play);
  if (out_resume_time != nullptr) *out_resume_time = plan.time;
  set_err("");
  return ctx->last_session.result;
}

}  // namespace

extern "C" {

int pbk_restore_session_json(pbk_ctx* ctx, const char* session_json,
                             const char* library_tracks_json, double* out_resume_time) noexcept {
  if (ctx == nullptr || session_json == nullptr || library_tracks_json == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  return restore_session(ctx, session_json, out_resume_time,
                         [&](track_list_t* lib, track_arena_t* arena) -> fault_t {
                           bool no_memory;
                           doc_guard doc(read_json(library_tracks_json, &no_memory));
                           if (doc.doc == nullptr)
                             return no_memory ? PBK_ERR_NO_MEMORY : PBK_ERR_TRACKS_JSON;
                           yyjson_val* root = yyjson_doc_get_root(doc.doc);
                           if (!yyjson_is_arr(root)) return PBK_ERR_TRACKS_NOT_ARRAY;
                           return collect_tracks(root, lib, arena) != 0 ? PBK_ERR_NO_MEMORY
                                                                        : nullptr;
                         });
}

int pbk_restore_session(pbk_ctx* ctx, const char* session_json, const pbk_track_in* tracks,
                        size_t count, double* out_resume_time) noexcept {
  if (ctx == nullptr || session_json == nullptr || (tracks == nullptr && count > 0)) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  return restore_session(ctx, session_json, out_resume_time,
                         [&](track_list_t* lib, track_arena_t* arena) -> fault_t {
                           return typed_collect(tracks, count, lib, arena);
                         });
}

int pbk_last_session_report(const pbk_ctx* ctx, pbk_session_report* out) noexcept {
  if (ctx == nullptr || out == nullptr || ctx->has_session_report == 0) return PBK_REJECTED;
  *out = ctx->last_session;
  return PBK_OK;
}

}  // extern "C"
