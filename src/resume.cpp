/*
 * resume.cpp - the resume record: where the listener stopped, and the
 * settings to restore with it.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "context.h"
#include "journal.h"
#include "json_keys.h"
#include "json_writer.h"
#include "load.h"
#include "pbk.h"
#include "rate_sleep.h"
#include "track.h"
#include "track_list.h"

constexpr uint64_t PBK_RESUME_SEED = 42;

namespace {

/* The record's members, in the order written. */
constexpr auto k_open_url = json_member('{', PBK_KEY_LAST_TRACK_URL);
constexpr auto k_open_time = json_member(',', PBK_KEY_LAST_TRACK_TIME);
constexpr auto k_open_repeat = json_member(',', PBK_KEY_REPEAT_MODE);
constexpr auto k_open_shuffled = json_member(',', PBK_KEY_IS_SHUFFLED);
constexpr auto k_open_rate = json_member(',', PBK_KEY_PLAYBACK_RATE);

/* The room of a record but its URL: the members' openings, three numbers,
 * a boolean, the closing brace and the NUL. */
constexpr size_t k_record_room = k_open_url.len + k_open_time.len + k_open_repeat.len +
                                 k_open_shuffled.len + k_open_rate.len +
                                 3 * PBK_JSON_NUMBER_ROOM + 5 + 2;

}  // namespace

/* The record is written with one allocation: its room is reserved from
 * the URL's escaped length and the largest numbers, so what it holds past
 * its text is bounded (under 150 bytes) and it is not trimmed. */
extern "C" char* pbk_export_resume_json(pbk_ctx* ctx, double current_time_sec) noexcept {
  if (ctx == nullptr) return nullptr;
  const pbk_track_t* cur =
      ctx_has_current_track(ctx)
          ? list_track(&ctx->play_order, static_cast<size_t>(ctx->current_index))
          : nullptr;
  /* +0.0 for every time that is not finite and above 0, so no sign is written. */
  const double time = isfinite(current_time_sec) && current_time_sec > 0.0 ? current_time_sec : 0.0;
  const size_t url_room =
      cur != nullptr ? json_string_room(track_url(cur), cur->url_len) : sizeof "null" - 1;
  json_writer w;
  if (url_room > SIZE_MAX - k_record_room || !w.reserve(k_record_room + url_room)) return nullptr;
  w.put_lit(k_open_url);
  if (cur != nullptr)
    json_put_string(&w, track_url(cur), cur->url_len);
  else
    json_put_null(&w);
  w.put_lit(k_open_time);
  if (!json_put_real(&w, time)) return nullptr;
  w.put_lit(k_open_repeat);
  json_put_int(&w, ctx->repeat_mode);
  w.put_lit(k_open_shuffled);
  json_put_bool(&w, ctx->is_shuffled != 0);
  w.put_lit(k_open_rate);
  if (!json_put_real(&w, ctx->playback_rate)) return nullptr;
  w.put('}');
  return w.release();
}

/* Applies the record's repeat mode, shuffle flag and rate, each only when
 * present with a usable value. Returns PBK_CHANGED_SETTINGS when a setting
 * now differs, else 0. */
static uint32_t apply_settings(pbk_ctx* ctx, yyjson_val* rec) noexcept {
  const int32_t repeat_before = ctx->repeat_mode;
  const int32_t shuffled_before = ctx->is_shuffled;
  const float rate_before = ctx->playback_rate;

  /* The whole integer is compared, so no large value truncates into 0..2. */
  yyjson_val* repeat = yyjson_obj_get(rec, PBK_KEY_REPEAT_MODE);
  if (yyjson_is_uint(repeat) && yyjson_get_uint(repeat) <= PBK_REPEAT_ONE)
    ctx->repeat_mode = static_cast<int32_t>(yyjson_get_uint(repeat));
  else if (yyjson_is_sint(repeat) && yyjson_get_sint(repeat) >= 0 &&
           yyjson_get_sint(repeat) <= PBK_REPEAT_ONE)
    ctx->repeat_mode = static_cast<int32_t>(yyjson_get_sint(repeat));

  yyjson_val* shuffled = yyjson_obj_get(rec, PBK_KEY_IS_SHUFFLED);
  if (yyjson_is_bool(shuffled)) ctx->is_shuffled = yyjson_get_bool(shuffled) ? 1 : 0;

  yyjson_val* rate = yyjson_obj_get(rec, PBK_KEY_PLAYBACK_RATE);
  if (yyjson_is_num(rate)) ctx->playback_rate = rate_clamp(yyjson_get_num(rate));

  const bool changed = ctx->repeat_mode != repeat_before || ctx->is_shuffled != shuffled_before ||
                       ctx->playback_rate != rate_before;
  return changed ? PBK_CHANGED_SETTINGS : 0;
}

/* What a call has changed so far; passes the door once, as the call
 * returns. The only play-order change a restore makes is its reload, which
 * replaces the rows. */
struct change_scope {
  pbk_ctx* ctx;
  uint32_t what = 0;
  explicit change_scope(pbk_ctx* c) noexcept : ctx(c) {}
  ~change_scope() {
    if (what != 0) ctx_changed(ctx, what, rows_replaced());
  }
  change_scope(const change_scope&) = delete;
  change_scope& operator=(const change_scope&) = delete;
};

/* Position of the track with stream URL url among the elements that the
 * loader accepts, or -1 when no element's "streamURL" is that string. */
static int64_t find_track(yyjson_val* arr, const char* url) noexcept {
  int64_t accepted = 0;
  size_t idx, max;
  yyjson_val* elem;
  yyjson_arr_foreach(arr, idx, max, elem) {
    if (track_val_url(elem) == nullptr) continue;
    yyjson_val* s = yyjson_obj_get(elem, PBK_KEY_STREAM_URL);
    if (yyjson_is_str(s) && strcmp(yyjson_get_str(s), url) == 0) return accepted;
    accepted++;
  }
  return -1;
}

static void put_time(double* out, double value) noexcept {
  if (out != nullptr) *out = value;
}

/* The restore of both exported forms. *failure receives why it answered -1,
 * and PBK_RESTORE_FAILURE_NONE otherwise. A failed read is told apart from
 * an unreadable text by read_json; the copy of the URL and the reload can
 * fail only for memory, since the reload reads the text that was just read
 * as an array. */
static int restore_resume(pbk_ctx* ctx, const char* resume_json, const char* library_tracks_json,
                          double* out_resume_time, int* failure) noexcept {
  *failure = PBK_RESTORE_FAILURE_NONE;
  if (ctx == nullptr || resume_json == nullptr || library_tracks_json == nullptr) {
    *failure = PBK_RESTORE_FAILURE_NULL_ARG;
    return PBK_REJECTED;
  }
  bool no_memory = false;
  doc_guard rec_doc(read_json(resume_json, &no_memory));
  yyjson_val* rec = yyjson_doc_get_root(rec_doc.doc);
  if (!yyjson_is_obj(rec)) {
    *failure = no_memory ? PBK_RESTORE_FAILURE_OUT_OF_MEMORY : PBK_RESTORE_FAILURE_BAD_RECORD;
    return PBK_REJECTED;
  }

  /* Settings first; they stay applied whatever happens below. */
  change_scope changes(ctx);
  changes.what = apply_settings(ctx, rec);
  yyjson_val* t = yyjson_obj_get(rec, PBK_KEY_LAST_TRACK_TIME);
  double saved_time = yyjson_is_num(t) && yyjson_get_num(t) > 0.0 ? yyjson_get_num(t) : 0.0;
  yyjson_val* u = yyjson_obj_get(rec, PBK_KEY_LAST_TRACK_URL);
  if (!yyjson_is_str(u) || yyjson_get_len(u) == 0) {
    put_time(out_resume_time, 0.0);
    return PBK_NOTHING_TO_RESUME;
  }
  /* At most one document is alive at a time: keep only the URL. */
  char* url = dup_str(yyjson_get_str(u));
  rec_doc.release();
  if (url == nullptr) {
    *failure = PBK_RESTORE_FAILURE_OUT_OF_MEMORY;
    return PBK_REJECTED;
  }

  /* One read of the library serves both the search and the load. */
  doc_guard lib_doc(read_json(library_tracks_json, &no_memory));
  yyjson_val* arr = yyjson_doc_get_root(lib_doc.doc);
  int64_t found = yyjson_is_arr(arr) ? find_track(arr, url) : -1;
  free(url);
  if (!yyjson_is_arr(arr)) {
    *failure = no_memory ? PBK_RESTORE_FAILURE_OUT_OF_MEMORY : PBK_RESTORE_FAILURE_BAD_TRACKS;
    return PBK_REJECTED;
  }
  if (found < 0 || found > INT32_MAX) {
    put_time(out_resume_time, 0.0);
    return PBK_NOTHING_TO_RESUME;
  }
  if (load_tracks_array(ctx, &lib_doc, static_cast<int>(found), PBK_RESUME_SEED) != 0) {
    *failure = PBK_RESTORE_FAILURE_OUT_OF_MEMORY;
    return PBK_REJECTED;
  }
  changes.what |= PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT;
  put_time(out_resume_time, saved_time);
  return PBK_OK;
}

extern "C" int pbk_restore_resume_json(pbk_ctx* ctx, const char* resume_json,
                                       const char* library_tracks_json,
                                       double* out_resume_time) noexcept {
  int failure;
  return restore_resume(ctx, resume_json, library_tracks_json, out_resume_time, &failure);
}

extern "C" int pbk_restore_resume_json_err(pbk_ctx* ctx, const char* resume_json,
                                           const char* library_tracks_json,
                                           double* out_resume_time, int* out_failure) noexcept {
  int failure;
  int rc = restore_resume(ctx, resume_json, library_tracks_json, out_resume_time, &failure);
  if (out_failure != nullptr) *out_failure = failure;
  return rc;
}
