/*
 * snapshot.h - the parts of the state snapshot that the status, the queue
 * window and the session text write as the snapshot does.
 */
#ifndef PBK_SNAPSHOT_H
#define PBK_SNAPSHOT_H

#include <stdint.h>

#include "common.h"
#include "json_writer.h"
#include "pbk.h"
#include "track.h"

/* Writes track t as the snapshot's track object with an "entryId" member
 * last, as the queue window shows its rows. False when memory ran out. */
PBK_INTERNAL bool snapshot_put_track(json_writer* w, const pbk_track_t* t,
                                     uint64_t entry_id) noexcept;

/* Writes track t as the snapshot's track object, as a session carries its
 * own tracks, but for an empty stream URL or an empty artwork URL that is
 * present (texts read from JSON strings that began with an escaped NUL):
 * those are written "\u0000", which reads back as the same track, where ""
 * would read as a track without a URL or without artwork. False when memory
 * ran out. */
PBK_INTERNAL bool session_put_track(json_writer* w, const pbk_track_t* t) noexcept;

/* Writes the snapshot from its "{" through the value of "currentTrack":
 * everything but its last member, "queue". False when memory ran out. */
PBK_INTERNAL bool snapshot_put_head(json_writer* w, const pbk_ctx* ctx) noexcept;

#endif /* PBK_SNAPSHOT_H */
