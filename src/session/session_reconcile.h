/*
 * session_reconcile.h - the play order of a saved session planned against
 * a library that changed since the export.
 */
#ifndef PBK_SESSION_RECONCILE_H
#define PBK_SESSION_RECONCILE_H

#include "common.h"
#include "session_record.h"
#include "track_list.h"
#include "url_index.h"

/* Plans the play order of rec against a library that changed: lib holds
 * the host's new tracks (and nothing else), indexed by ix. Returns 0 with
 * *plan filled; -1 when out of memory. Reads rec, lib and ix only. */
PBK_INTERNAL int session_plan_reconciled(const session_record_t* rec, const track_list_t* lib,
                                         const url_index_t* ix, session_plan_t* plan) noexcept;

#endif /* PBK_SESSION_RECONCILE_H */
