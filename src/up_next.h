/*
 * up_next.h - adding single tracks to the play order: the way in that the
 * typed adds share with the JSON adds.
 */
#ifndef PBK_UP_NEXT_H
#define PBK_UP_NEXT_H

#include "common.h"
#include "pbk.h"
#include "track.h"

enum class add_where { next, end };

/* Adds the track t (taken over) right after the current track (next) or at
 * the end of the play order (end), as pbk_play_next_json and
 * pbk_add_to_queue_json do once they have read it, and passes the door.
 * Returns PBK_OK, PBK_STARTED (nothing was current: t was made current),
 * or PBK_REJECTED when out of memory, with t released and ctx unchanged.
 * Writes no message. */
PBK_INTERNAL int add_track(pbk_ctx* ctx, pbk_track_t* t, add_where where) noexcept;

#endif /* PBK_UP_NEXT_H */
