/*
 * session_restore.h - rebuilding a context from a session record and the
 * host's library in two steps: a preparation that does everything that can
 * fail, aside, and a commit that cannot fail. The store recovers a context
 * through the same two steps, with its file's repairs between them.
 */
#ifndef PBK_SESSION_RESTORE_H
#define PBK_SESSION_RESTORE_H

#include <stddef.h>

#include "common.h"
#include "context.h"
#include "pbk.h"
#include "session_read.h"
#include "session_record.h"
#include "track.h"
#include "track_list.h"
#include "url_index.h"

/* Where a restore takes the host's library from: a tracks array text
 * (json), or count structs at tracks when json is NULL. */
struct library_source_t {
  const char* json;
  const pbk_track_in* tracks;
  size_t count;
};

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

/* A restore prepared aside: the new library, the plan, and the play
 * order's room. What a commit does not take is freed with it. */
struct session_restore_t {
  new_library nl;
  session_plan_t plan;
  track_list_t play = entry_list();

  session_restore_t() = default;
  ~session_restore_t() { list_clear(&play); }
  session_restore_t(const session_restore_t&) = delete;
  session_restore_t& operator=(const session_restore_t&) = delete;
};

/* Reads the library of src into lib and arena (empty): NULL, or the
 * message of its fault. */
PBK_INTERNAL fault_t collect_library(const library_source_t& src, track_list_t* lib,
                                     track_arena_t* arena) noexcept;

/* Prepares the restore of rec with the library of src into *r (new):
 * NULL, or the message of its fault, ctx untouched either way. */
PBK_INTERNAL fault_t session_restore_prepare(session_restore_t* r, const session_record_t* rec,
                                             const library_source_t& src) noexcept;

/* Hands everything over to ctx and releases what it held; the restore's
 * report is then ctx->last_session and its position r->plan.time. Cannot
 * fail. rec gives up the tracks ctx takes. */
PBK_INTERNAL void session_restore_commit(pbk_ctx* ctx, session_restore_t* r,
                                         session_record_t* rec) noexcept;

#endif /* PBK_SESSION_RESTORE_H */
