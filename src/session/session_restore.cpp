/*
 * session_restore.cpp - rebuilding a context from a session text, read by
 * session_read.cpp, and the host's library, all or nothing.
 *
 * Everything is read, checked and planned aside: the record, the new
 * library with its index, the play order. Only when nothing more can fail
 * are the tracks handed over and the context's old state released, so a
 * failure at any point leaves the context as it was.
 */
#include "session_restore.h"

#include <stdlib.h>

#include "common.h"
#include "context.h"
#include "journal.h"
#include "load.h"
#include "pbk.h"
#include "session.h"
#include "session_read.h"
#include "session_reconcile.h"
#include "session_record.h"
#include "track.h"
#include "track_list.h"
#include "typed_load.h"
#include "url_index.h"

namespace {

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

}  // namespace

void session_restore_commit(pbk_ctx* ctx, session_restore_t* r, session_record_t* rec) noexcept {
  new_library* nl = &r->nl;
  session_plan_t* plan = &r->plan;
  track_list_t* play = &r->play;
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

fault_t collect_library(const library_source_t& src, track_list_t* lib,
                        track_arena_t* arena) noexcept {
  if (src.json == nullptr) return typed_collect(src.tracks, src.count, lib, arena);
  bool no_memory;
  doc_guard doc(read_json(src.json, &no_memory));
  if (doc.doc == nullptr) return no_memory ? PBK_ERR_NO_MEMORY : PBK_ERR_TRACKS_JSON;
  yyjson_val* root = yyjson_doc_get_root(doc.doc);
  if (!yyjson_is_arr(root)) return PBK_ERR_TRACKS_NOT_ARRAY;
  return collect_tracks(root, lib, arena) != 0 ? PBK_ERR_NO_MEMORY : nullptr;
}

fault_t session_restore_prepare(session_restore_t* r, const session_record_t* rec,
                                const library_source_t& src) noexcept {
  fault_t fault = collect_library(src, &r->nl.lib, &r->nl.arena);
  if (fault == nullptr && index_update(&r->nl.ix, &r->nl.lib) != 0) fault = PBK_ERR_NO_MEMORY;
  if (fault != nullptr) return fault;
  const int rc = same_library(rec, &r->nl.lib, &r->nl.ix)
                     ? plan_exact(rec, &r->nl.lib, &r->plan)
                     : session_plan_reconciled(rec, &r->nl.lib, &r->nl.ix, &r->plan);
  if (rc != 0 || list_reserve(&r->nl.lib, r->nl.lib.count + r->plan.tail_count) != 0 ||
      list_reserve(&r->play, r->plan.count) != 0)
    return PBK_ERR_NO_MEMORY;
  return nullptr;
}

namespace {

/* The restore of both forms, all or nothing. */
int restore_session(pbk_ctx* ctx, const char* session_json, const library_source_t& src,
                    double* out_resume_time) noexcept {
  session_record_t rec;
  session_restore_t r;
  fault_t fault = read_session(session_json, &rec);
  if (fault == nullptr) fault = session_restore_prepare(&r, &rec, src);
  if (fault != nullptr) {
    set_err(fault);
    return PBK_REJECTED;
  }
  session_restore_commit(ctx, &r, &rec);
  if (out_resume_time != nullptr) *out_resume_time = r.plan.time;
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
  return restore_session(ctx, session_json, library_source_t{library_tracks_json, nullptr, 0},
                         out_resume_time);
}

int pbk_restore_session(pbk_ctx* ctx, const char* session_json, const pbk_track_in* tracks,
                        size_t count, double* out_resume_time) noexcept {
  if (ctx == nullptr || session_json == nullptr || (tracks == nullptr && count > 0)) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  return restore_session(ctx, session_json, library_source_t{nullptr, tracks, count},
                         out_resume_time);
}

int pbk_last_session_report(const pbk_ctx* ctx, pbk_session_report* out) noexcept {
  if (ctx == nullptr || out == nullptr || ctx->has_session_report == 0) return PBK_REJECTED;
  *out = ctx->last_session;
  return PBK_OK;
}

}  // extern "C"
