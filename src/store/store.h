/*
 * store.h - the session store attached to a context: the file it appends
 * to, what its log last told of the context, and its figures. The context
 * tells it of every change through its door (context.h); the store writes
 * one record per pass, before the call that made the change returns.
 *
 * Invariant: the file holds file_bytes bytes, every one of them part of a
 * whole record that checks out under salt (the header, the snapshot, the
 * log); the records replayed give the context's state as seen holds it,
 * but while failed is set, when the file holds a state that the context has
 * since left.
 */
#ifndef PBK_STORE_STATE_H
#define PBK_STORE_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "context.h"
#include "pbk_store.h"
#include "store_change.h"
#include "store_io.h"

struct pbk_store {
  pbk_ctx* ctx;
  const store_io* io;
  char* path;
  char* tmp_path;    /* path + ".tmp": a checkpoint's new file until its rename */
  char* dir_path;    /* the directory that holds path */
  int fd;            /* the store's file, O_APPEND, locked */
  int spare_fd;      /* the file the last checkpoint replaced, now at tmp_path, locked;
                        -1 for none */
  uint32_t forks;    /* store_forks() at the open: the process that owns the store */
  int32_t sync_mode;
  uint32_t sync_interval_ms;
  int32_t checkpoint_mode;
  uint32_t checkpoint_min_bytes;
  uint32_t salt;     /* of the file's header; seeds every record's CRC */
  uint32_t file_version; /* the format version of the file's header: records of a later
                            one are not appended to it (a snapshot says the same) */
  uint64_t next_seq; /* the sequence number of the next record */
  uint64_t file_bytes;
  uint64_t base_bytes;     /* the file's own snapshot: the header and the first record */
  uint64_t snapshot_bytes; /* the latest snapshot: base_bytes, or a snapshot record's size */
  uint64_t prior_snapshot_bytes; /* the snapshot before it (base_bytes when there is none) */
  uint64_t log_bytes;      /* every byte after the file's own snapshot, snapshots included */
  uint64_t log_records;    /* the records after the file's own snapshot */
  uint64_t records_written;
  uint64_t syncs;
  uint64_t last_sync_ms;
  uint64_t last_retry_ms;  /* the latest checkpoint tried while failed */
  uint64_t checkpoint_at;  /* the log's size at which an automatic checkpoint is tried */
  uint64_t checkpoints;        /* written since the open, rewrites included */
  uint64_t checkpoints_failed;
  uint64_t rewrites;           /* the state written anew where the path no longer named the file */
  int32_t checkpoint_overdue;  /* the latest automatic checkpoint failed, none succeeded since */
  int32_t name_durable;        /* the folder synced since the file got its name */
  int32_t failure;             /* PBK_STORE_FAILURE_* while failed */
  int32_t last_errno;
  int32_t failed;
  store_seen_t seen;       /* what the log last told of the context */
  double position;         /* the position last recorded in the current entry */
  byte_buf record;         /* the record being written: frame room, then the payload */
};

/* store_on_change (context.h) writes the record of a pass through the
 * door; it never fails the call: a record that cannot be written marks the
 * store failed. store_detach closes the store as pbk_store_close does. */

/* Writes a snapshot of the context, with the position s->position, as a
 * record of the log; false (the store marked failed) when it could not. */
PBK_INTERNAL bool store_append_snapshot(pbk_store* s) noexcept;

/* Writes the header (salt) and a snapshot (record seq, position
 * s->position) of the context into the empty file open at fd, in one
 * write of *bytes bytes. false on error, errno set (ENOMEM when out of
 * memory). */
PBK_INTERNAL bool store_write_fresh(const pbk_store* s, int fd, uint32_t salt, uint64_t seq,
                                    uint64_t* bytes) noexcept;

/* fsync of the directory that holds the store, as a new or renamed file's
 * entry needs; false with s->last_errno (and errno) set when it fails. */
PBK_INTERNAL bool store_sync_dir(pbk_store* s) noexcept;

/* A new salt, different from s->salt. */
PBK_INTERNAL uint32_t store_new_salt(const pbk_store* s) noexcept;

/* After a fresh file of bytes bytes with salt and its snapshot at seq:
 * the store's figures and what its log tells of the context. */
PBK_INTERNAL void store_started(pbk_store* s, uint32_t salt, uint64_t seq, uint64_t bytes) noexcept;

/* How many times this process is a fork's child: counted by a handler of
 * pthread_atfork, installed by the first call, so that telling whether a
 * store was opened by this process costs no system call. */
PBK_INTERNAL uint32_t store_forks() noexcept;

/* Frees s and what it holds (its fd is the caller's to close). */
PBK_INTERNAL void store_free(pbk_store* s) noexcept;

#endif /* PBK_STORE_STATE_H */
