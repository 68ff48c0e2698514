/*
 * session_export.h - writing a context's session text, for
 * pbk_export_session_json and for the store's snapshots.
 */
#ifndef PBK_SESSION_EXPORT_H
#define PBK_SESSION_EXPORT_H

#include "common.h"
#include "context.h"
#include "json_writer.h"

/* Appends the session text of ctx to w, with current_time_sec as the
 * position (+0 unless finite and above 0), not NUL-terminated. With
 * keep_order the play order is written out even when it follows the
 * library, so that the text holds the hash of every library track, as a
 * store's snapshot must for the edits recorded after it. False when out of
 * memory, with w holding a part of the text. */
PBK_INTERNAL bool session_write(json_writer* w, const pbk_ctx* ctx, double current_time_sec,
                                bool keep_order) noexcept;

#endif /* PBK_SESSION_EXPORT_H */
