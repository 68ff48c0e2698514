/*
 * pbk_store.h - the session store: a context's session kept in one file,
 * every change recorded before the call that made it returns, so that a
 * process kill at any moment loses no call that returned.
 *
 * Symbol version PBK_1.2, which inherits PBK_1.1, and PBK_1.3 (its health,
 * below). A store changes no result, text or message of a PBK_1.0 or
 * PBK_1.1 call, whatever its file does.
 *
 * The file: a header, a snapshot (the session text of
 * pbk_export_session_json, with the play order always written out), then a
 * log of small checksummed records, one per change of the context and one
 * per position noted. Records state results (the entries inserted, removed
 * or moved, the current entry, the settings, the sleep deadline, the
 * position), never requests, so a replay does not depend on the navigation
 * rules. A call that replaces the play order (a load, a restore, a shuffle
 * switch) records a snapshot in place of edits. Every field is
 * little-endian: a file opens on any ABI. Each record reaches the file in
 * one write(2) before the changing call returns, with no buffering in the
 * process; what reaches the disk itself depends on the sync mode.
 *
 * Threads: a store belongs to its context. Calls on the store, and every
 * call on the context it is attached to, must not run on two threads at
 * once (the context's rule). The library starts no thread: a host that
 * wants a checkpoint off its main thread calls pbk_store_checkpoint from
 * its own worker, holding the context as it already must.
 *
 * Processes: a store belongs to the process that opened it. In a child of
 * fork(2) the copy of the store records nothing (its calls answer
 * PBK_REJECTED, the context's calls go unrecorded), and its close, or
 * pbk_destroy of the copy of its context, frees the copy only: it releases
 * no lock (the child shares the parent's open file and its flock) and
 * removes no file.
 */
#ifndef PBK_STORE_H
#define PBK_STORE_H

#include "pbk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A store attached to a context; opaque. */
typedef struct pbk_store pbk_store;

/* Sync modes: what the store does against a power cut. A process kill
 * loses nothing in any mode: every record is in the kernel before the call
 * that made it returns.
 *
 * A power cut (or a kernel crash) keeps what reached the disk. In every
 * mode the store's name always leads to a whole store: a new store's
 * header and first snapshot are synced at its creation, with its folder;
 * a checkpoint syncs its new file before the rename (or the exchange) and
 * the folder after it; pbk_store_sync syncs the file and, when its name
 * may not be on the disk yet, the folder. So after a power cut the open
 * finds the state of some call at or after the latest of these that
 * returned (the state of a call that never returned, never one older), and
 * what each mode adds is how far past that point the records reach:
 *  - PBK_STORE_SYNC_INTERVAL (the default): fdatasync with the first record
 *    written sync_interval_ms or more after the last sync, and at
 *    checkpoint and close. A power cut loses the records written since the
 *    last sync: about the last interval while changes keep coming, but the
 *    last of a burst stays unsynced until the next record, so a host calls
 *    pbk_store_sync when playback pauses or the app goes to the background.
 *  - PBK_STORE_SYNC_NONE: syncs no record: a power cut may lose any record
 *    written since the latest checkpoint, pbk_store_sync or open; a
 *    checkpoint costs its one sync all the same.
 *  - PBK_STORE_SYNC_EACH: fdatasync after every record: a record is on the
 *    disk when the call that made it returns.
 * Records the disk kept only in part (a page of them written back and an
 * earlier one not) are taken as damage behind the latest whole record: the
 * open recovers that record's state and keeps the file as path +
 * ".corrupt" (pbk_store_report). */
enum {
  PBK_STORE_SYNC_INTERVAL = 0,
  PBK_STORE_SYNC_NONE = 1,
  PBK_STORE_SYNC_EACH = 2
};

/* Checkpoint modes.
 *  - PBK_STORE_CHECKPOINT_AUTO (the default): the store compacts itself
 *    in the call whose record crossed either line: the bytes after the
 *    file's own snapshot (every record, snapshot records included) outgrow
 *    max(checkpoint_min_bytes, a quarter of the latest snapshot), or the
 *    file outgrows twice the larger of its two latest snapshots plus that
 *    share. So the file never exceeds twice the larger of its two latest
 *    snapshots, plus max(checkpoint_min_bytes, a quarter of the latest
 *    snapshot), plus one record, whatever the calls, while its checkpoints
 *    succeed.
 *  - PBK_STORE_CHECKPOINT_MANUAL: only pbk_store_checkpoint compacts. */
enum {
  PBK_STORE_CHECKPOINT_AUTO = 0,
  PBK_STORE_CHECKPOINT_MANUAL = 1
};

/* Options of pbk_store_open. A zero-filled struct, like a NULL pointer,
 * selects every default; a zero member selects that member's default. */
typedef struct pbk_store_options {
  int32_t sync_mode;             /* PBK_STORE_SYNC_* */
  uint32_t sync_interval_ms;     /* 0: 1,000 ms */
  int32_t checkpoint_mode;       /* PBK_STORE_CHECKPOINT_* */
  uint32_t checkpoint_min_bytes; /* 0: 65,536 bytes */
} pbk_store_options;

/* The result of an open, beyond the session report's two. */
enum {
  PBK_STORE_NEW = 2 /* no file, an empty one, or one that holds no state to read (a torn
                       creation, or a damaged first snapshot kept aside): the context's
                       state is the first snapshot */
};

/* What an open found. */
typedef struct pbk_store_report {
  int32_t result;             /* PBK_STORE_NEW, PBK_SESSION_EXACT or PBK_SESSION_RECONCILED */
  pbk_session_report session; /* the restore's report; all 0 for PBK_STORE_NEW */
  uint64_t records_applied;   /* records after the snapshot that the recovered state holds */
  uint64_t torn_bytes;        /* bytes of a torn tail, cut off the file */
  int32_t corruption;         /* 1: damage found, and the damaged file kept byte for byte as
                                 path + ".corrupt" (synced, with its name): a bad record
                                 with good ones behind it (the state is the one before
                                 it), a first snapshot that fails its check (a new
                                 store), or a file replaced by the store at ".tmp"; when
                                 that store holds such a bad record too, it is kept as
                                 path + ".tmp.corrupt", beside the replaced file's copy */
} pbk_store_report;

/* Opens or creates the store file at path and attaches it to ctx, with the
 * host's library as a tracks array (read as pbk_set_tracks_json reads it).
 * A symbolic link at path is resolved once, here: the store then works on
 * the link's target, in the target's folder, and leaves the link as it is.
 *  - A file that holds a session: ctx is rebuilt, atomically, from the
 *    latest recorded state, by exactly the rules of pbk_restore_session_json
 *    given that state's session text and this library (exact, or
 *    reconciled when the library changed); *out_resume_time receives the
 *    restore's position: the one last noted in that entry, else 0.
 *  - No file, an empty one, or a torn creation (what a new store's first
 *    write leaves when a crash tears it before its sync: no call had
 *    returned): ctx stays as it is, its state becomes the first snapshot,
 *    and *out_resume_time receives 0. The library is read all the same,
 *    and refused as a later open would refuse it.
 *  - A store whose first snapshot fails its check, and is no torn
 *    creation: the whole file is kept as path + ".corrupt", then the store
 *    opens as new (corruption 1). A tear never rewrites a byte, so a
 *    first snapshot that looks torn (cut short by its length, or a sector
 *    of zeros within it) is a torn creation only when the bytes the file
 *    holds are no whole snapshot under its length damaged in place (its
 *    check passing with the length they make): a rotted length byte in a
 *    whole store is damage, and kept.
 * Nothing is thrown away: a file is cut, overwritten or replaced only when
 * it provably holds no record on which a returned call depended (a torn
 * creation, a torn tail); anything else damaged is first copied byte for
 * byte to path + ".corrupt" (replacing an older copy, which the open that
 * made it reported with corruption 1: a host that keeps such copies moves
 * it away then), and the copy and its directory entry synced. When the
 * path's file holds no state (none, empty, torn or damaged) and path +
 * ".tmp" holds a whole store (as a checkpoint's name exchange leaves when
 * a power cut loses the new file's data), the store is recovered from
 * ".tmp", which takes the path's place; should that store hold damage too,
 * it is kept as path + ".tmp.corrupt", so that neither copy of the one
 * open replaces the other.
 * Any other ".tmp" (a checkpoint cut short, the file a killed store's last
 * checkpoint replaced) is removed. A torn tail (a bad record with nothing
 * good behind it, as a kill or a power cut leaves) is cut off before the
 * first new record. The open reads the file in pieces: its memory is the
 * recovered state plus a buffer of its largest record and 64 KiB, and its
 * time is linear in the file's size, whatever the file holds. options,
 * out_report and out_resume_time may be NULL.
 *
 * NULL on failure, with ctx unchanged, the file as it was (a file the open
 * created stays empty, which a later open reads as new; a damaged one
 * already kept aside may be left empty), and the message
 *   "null arg"          ctx, path or library_tracks_json is NULL;
 *   "invalid store options"  a sync_mode other than PBK_STORE_SYNC_*, or a
 *                       checkpoint_mode other than PBK_STORE_CHECKPOINT_*;
 *   "store locked"      another open store holds the file, in this process
 *                       or another, or ctx already has a store attached;
 *   "store unreadable"  not a store, a header that fails its check (and no
 *                       torn creation), or a later format version; the
 *                       file is left untouched;
 *                       and a path that names anything but a regular file
 *                       (a folder, a FIFO, a device), which is not read;
 *   "io error: " and the system's text (strerror) of the call that failed,
 *                       among them a store that could never be compacted:
 *                       path + ".tmp" cannot be made beside it (a name too
 *                       long for it, a folder the process cannot write);
 *   the restore's messages ("invalid tracks json", "tracks json must be
 *   array", and for pbk_store_open "invalid utf-8", "track text too long");
 *   "out of memory".
 * On success the last-error message is cleared. */
PBK_API pbk_store* pbk_store_open_json(pbk_ctx* ctx, const char* path,
                                       const char* library_tracks_json,
                                       const pbk_store_options* options,
                                       pbk_store_report* out_report,
                                       double* out_resume_time) PBK_NOEXCEPT;

/* pbk_store_open_json with the library as count structs at tracks, read as
 * pbk_set_tracks reads them (tracks may be NULL when count is 0). */
PBK_API pbk_store* pbk_store_open(pbk_ctx* ctx, const char* path, const pbk_track_in* tracks,
                                  size_t count, const pbk_store_options* options,
                                  pbk_store_report* out_report,
                                  double* out_resume_time) PBK_NOEXCEPT;

/* Records current_time_sec as the position in the current entry (as the
 * session keeps it: +0 unless finite and above 0). A host calls it on
 * pause, seek and track change, and every few seconds while playing. A
 * change of the current entry records the position 0 by itself, and so
 * does a track that starts again (PBK_OUTCOME_REPLAY); a call
 * that replaces the play order (a shuffle switch) keeps the position when
 * the same track stays current.
 * PBK_OK; PBK_REJECTED for a NULL store or a store that has failed
 * (pbk_store_stats), with nothing recorded. Writes no last-error message. */
PBK_API int pbk_store_note_position(pbk_store* store, double current_time_sec) PBK_NOEXCEPT;

/* Makes everything before it durable, whatever the mode: fdatasync of the
 * store's file, and of its folder while the file's name (a new store's, a
 * checkpoint's rename) may not be on the disk. PBK_OK, or PBK_REJECTED for
 * a NULL store, a failed store or a failed sync. Writes no last-error
 * message.
 *
 * The store checks that its path still names its file (not deleted,
 * renamed away, replaced or cut shorter than what it wrote, as a cleaner,
 * a clearing of the app's data or a backup's restore may leave it) at
 * every pbk_store_sync, checkpoint and close, and with each sync its mode
 * makes: at every record in PBK_STORE_SYNC_EACH, once an interval in
 * PBK_STORE_SYNC_INTERVAL (no record pays a system call for it in that
 * mode, nor in PBK_STORE_SYNC_NONE). When it does not, the store writes its
 * whole state to the path anew, as a checkpoint does (the rewrites of
 * pbk_store_health), so that a kill afterwards loses nothing; when it
 * cannot (the folder gone, another store's file at the path), the store
 * has failed (PBK_STORE_FAILURE_MOVED). */
PBK_API int pbk_store_sync(pbk_store* store) PBK_NOEXCEPT;

/* Compacts the store: a new header and snapshot of the context's state,
 * with current_time_sec as the position, are written into path + ".tmp",
 * synced (fdatasync), renamed over the store, and the directory synced, in
 * every mode. Where the kernel swaps two names in one step (renameat2's
 * RENAME_EXCHANGE, Linux 3.15; on Android from API 30, read at run time),
 * the two names are swapped instead: the replaced file then stays
 * at path + ".tmp", locked, and the next checkpoint writes over it in
 * place, which spares the file system freeing and allocating its blocks;
 * pbk_store_close removes it, and an open removes one a kill left. A store that
 * has failed is whole again after a checkpoint that succeeds. PBK_OK;
 * PBK_REJECTED for a NULL store or a failed I/O call, the store then as it
 * was (a failed store stays failed), but for a failed sync of the folder
 * after the rename: the new file is the store's, and its name reaches the
 * disk with the next sync. A path that no longer names the store's file
 * gets the new file by a plain rename (a rewrite of pbk_store_health); one
 * that names another open store's file fails the store. Writes no
 * last-error message. */
PBK_API int pbk_store_checkpoint(pbk_store* store, double current_time_sec) PBK_NOEXCEPT;

/* What the store has done since it was opened. */
typedef struct pbk_store_figures {
  uint64_t file_bytes;      /* the file's size */
  uint64_t log_bytes;       /* bytes of records after the file's own snapshot, the snapshot
                               records of loads, restores and shuffle switches included */
  uint64_t log_records;     /* records after the file's own snapshot */
  uint64_t records_written; /* records written since the open */
  uint64_t syncs;           /* fdatasync calls since the open */
  int32_t last_errno;       /* errno of the latest failed I/O call, 0 for none */
  int32_t failed;           /* 1: a write failed, or the state could not be written
                               anew where the path no longer named the file
                               (pbk_store_health says which); the file holds every
                               record before it, and the store records nothing more
                               until a checkpoint succeeds */
} pbk_store_figures;

/* Writes the store's figures to *out: PBK_OK, or PBK_REJECTED (nothing
 * written) for a NULL argument. */
PBK_API int pbk_store_stats(const pbk_store* store, pbk_store_figures* out) PBK_NOEXCEPT;

/* Makes the file whole and syncs it as the mode says, detaches the store
 * from its context, releases the file's lock and frees the store; the
 * context stays usable. A store that has failed, or whose path no longer
 * names its file, is first made whole by a checkpoint (at the position
 * last recorded); any other syncs unless the mode is PBK_STORE_SYNC_NONE.
 * PBK_OK; PBK_REJECTED when that checkpoint or sync failed, with errno set
 * to the failed call's (the store is closed all the same, and the file
 * holds what the failed store held); NULL does nothing and gives PBK_OK.
 * pbk_destroy of a context with a store attached closes it the same way. */
PBK_API int pbk_store_close(pbk_store* store) PBK_NOEXCEPT;

/* ---- Symbol version PBK_1.3, which inherits PBK_1.2 ---- */

/* Why a store failed (pbk_store_health.failure). */
enum {
  PBK_STORE_FAILURE_NONE = 0,   /* not failed */
  PBK_STORE_FAILURE_WRITE = 1,  /* a record's write or sync failed (last_errno) */
  PBK_STORE_FAILURE_MOVED = 2,  /* the path no longer named the file, and the state could
                                   not be written there anew (last_errno) */
  PBK_STORE_FAILURE_MEMORY = 3  /* a record could not get its memory */
};

/* What the store met and mended since it was opened, beside its figures. */
typedef struct pbk_store_health {
  uint64_t checkpoints;        /* checkpoints written: the host's, the automatic ones and
                                  the rewrites */
  uint64_t checkpoints_failed; /* checkpoints tried that failed */
  uint64_t rewrites;           /* times the path no longer named the file (deleted,
                                  renamed away, replaced, cut shorter) and the store wrote
                                  its whole state there anew */
  int32_t checkpoint_overdue;  /* 1: the latest automatic checkpoint failed and none has
                                  succeeded since: the file is past its share of log until
                                  one does; the store tries again as the log grows */
  int32_t failure;             /* PBK_STORE_FAILURE_*: why failed (pbk_store_figures) is 1 */
} pbk_store_health;

/* Writes the store's health to *out: PBK_OK, or PBK_REJECTED (nothing
 * written) for a NULL argument. */
PBK_API int pbk_store_health_of(const pbk_store* store, pbk_store_health* out) PBK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* PBK_STORE_H */
