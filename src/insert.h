/*
 * insert.h - inserting many tracks at one position of the play order as
 * one change: the way in that the typed insert shares with the JSON one.
 */
#ifndef PBK_INSERT_H
#define PBK_INSERT_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "pbk.h"
#include "track_list.h"

/* Appends the track t, a heap block of its own, to batch, which then owns
 * it. The batch grows with the tracks accepted, so an array of unusable
 * elements costs no room. On error (out of memory) -1 is returned and t
 * is released. */
PBK_INTERNAL int insert_batch_add(track_list_t* batch, pbk_track_t* t) noexcept;

/* Whether at is a position that an insert into ctx accepts: 0 .. the play
 * order's count. */
PBK_INTERNAL bool insert_position_ok(const pbk_ctx* ctx, int32_t at) noexcept;

/* Inserts the tracks of batch (a list that owns them all, heap blocks of
 * their own) at play-order position at, which insert_position_ok accepted,
 * in batch order, and passes the door once. Each track joins the library
 * order by the add operations' rule, judged at that track: appended unless
 * a library track has its URL while a track is current (current judged
 * once, before the call); appended whenever none is. Returns PBK_OK (the
 * current entry stays current, moved on by the count when at <= its index),
 * PBK_STARTED (nothing was current: the first inserted track is), or
 * PBK_REJECTED when out of memory, with ctx unchanged. An empty batch
 * changes nothing and answers PBK_OK. The batch is released in every case.
 * Writes no message. */
PBK_INTERNAL int insert_commit(pbk_ctx* ctx, int32_t at, track_list_t* batch) noexcept;

#endif /* PBK_INSERT_H */
