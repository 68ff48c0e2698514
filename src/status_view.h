/*
 * status_view.h - the status of pbk_status_json as a struct (pbk_status),
 * read straight from the context: each field is computed from the context
 * by the rule that the snapshot's writer (snapshot.cpp) uses for the same
 * member, so the two never tell different states.
 */
#ifndef PBK_STATUS_VIEW_H
#define PBK_STATUS_VIEW_H

#include "common.h"
#include "pbk.h"

/* Writes the status of ctx into *out; both are non-NULL. Cannot fail,
 * allocates nothing and writes no last-error message. */
PBK_INTERNAL void status_view_fill(const pbk_ctx* ctx, pbk_status_view* out) noexcept;

#endif /* PBK_STATUS_VIEW_H */
