/*
 * session_read.cpp - reading a session text into its record and checking
 * it, before anything is rebuilt: every member's type and range, the digit
 * runs, and a play order that names each position at most once and each
 * own track exactly once.
 */
#include "session_read.h"

#include <math.h>
#include <stdlib.h>

#include "common.h"
#include "json_keys.h"
#include "load.h"
#include "pbk.h"
#include "rate_sleep.h"
#include "session.h"
#include "track.h"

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

}  // namespace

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
