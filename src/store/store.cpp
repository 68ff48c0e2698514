/*
 * store.cpp - the store at work: a record for every pass through the
 * context's door and every position noted, each in one write(2) before the
 * call returns; the syncs its mode asks for; checkpoints; and closing.
 *
 * A record is framed in the store's own buffer, payload first behind room
 * for the frame, so it goes out whole in one write. A write that fails is
 * cut back off the file, which then ends at the last whole record, and the
 * store records nothing more until a checkpoint writes it whole again.
 */
#include "store.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>

#include <atomic>

#include "json_writer.h"
#include "session/session_export.h"
#include "shuffle.h"
#include "store_format.h"

namespace {

constexpr size_t k_room = STORE_FRAME_MAX;

std::atomic<uint32_t> g_forks{0};

void on_fork_child() { g_forks.fetch_add(1, std::memory_order_relaxed); }

/* A store open in a process that forked belongs to the parent: the child's
 * copy writes nothing, and its close releases no lock (the open file
 * description, and with it the flock, is the parent's too) and removes no
 * file. */
bool forked(const pbk_store* s) noexcept {
  return __builtin_expect(s->forks != g_forks.load(std::memory_order_relaxed), 0);
}

double position_of(double t) noexcept { return isfinite(t) && t > 0.0 ? t : 0.0; }

/* Frames the payload at buf[k_room .. end) as a record of type and seq
 * sealed with salt; returns where the record starts, *len its length. */
uint8_t* frame(uint8_t* buf, size_t end, uint8_t type, uint64_t seq, uint32_t salt,
               size_t* len) noexcept {
  uint8_t head[STORE_FRAME_MAX];
  const size_t payload = end - k_room;
  const size_t f = store_frame_put(head, type, static_cast<uint32_t>(seq), payload);
  uint8_t* rec = buf + k_room - f;
  memcpy(rec, head, f);
  *len = f + payload;
  store_frame_seal(rec, *len, salt);
  return rec;
}

void fail(pbk_store* s, int err, int32_t why) noexcept {
  s->last_errno = err;
  s->failed = 1;
  s->failure = why;
}

/* The failure of a record: its write, its sync, or its memory. */
void fail_record(pbk_store* s, int err) noexcept {
  fail(s, err, err == ENOMEM ? PBK_STORE_FAILURE_MEMORY : PBK_STORE_FAILURE_WRITE);
}

/* Where the path stands to the store's file. */
enum class at_path { the_file, nothing, another_file, cut_short };

/* Whether the path still names the store's file, whole: not deleted,
 * renamed away, replaced, or cut shorter than what the store wrote there.
 * A stat that fails tells nothing, and is taken for yes. */
at_path what_is_at_path(pbk_store* s) noexcept {
  store_stat f, p;
  if (s->io->fstat(s->fd, &f) != 0) return at_path::the_file;
  if (s->io->stat(s->path, &p) != 0)
    return errno == ENOENT || errno == ENOTDIR ? at_path::nothing : at_path::the_file;
  if (f.nlink == 0 || p.dev != f.dev || p.ino != f.ino) return at_path::another_file;
  return f.size < s->file_bytes ? at_path::cut_short : at_path::the_file;
}

bool still_there(pbk_store* s) noexcept { return what_is_at_path(s) == at_path::the_file; }

/* The folder's entries, once a file is named anew; false with
 * s->last_errno set when the sync fails, which the next sync tries again. */
bool sync_name(pbk_store* s) noexcept {
  if (s->name_durable == 0) s->name_durable = store_sync_dir(s) ? 1 : 0;
  return s->name_durable != 0;
}

/* The file's data; false with s->last_errno set when the sync fails. */
bool sync_now(pbk_store* s) noexcept {
  if (s->io->fdatasync(s->fd) != 0) {
    s->last_errno = errno;
    return false;
  }
  s->syncs++;
  s->last_sync_ms = s->io->now_ms();
  return true;
}

int checkpoint(pbk_store* s) noexcept;

/* After the checks that sync: a path that no longer names the store's file
 * gets the whole state anew, as a checkpoint writes it; when that fails
 * the store has failed. */
bool keep_in_place(pbk_store* s) noexcept {
  if (still_there(s)) return true;
  checkpoint(s);
  return s->failed == 0;
}

/* Appends one whole record. */
bool append(pbk_store* s, const uint8_t* rec, size_t len) noexcept {
  const ssize_t n = s->io->write(s->fd, rec, len);
  if (n < 0 || static_cast<size_t>(n) != len) {
    const int err = n < 0 ? errno : ENOSPC; /* a short write: the disk is full */
    s->io->ftruncate(s->fd, static_cast<int64_t>(s->file_bytes));
    fail_record(s, err);
    return false;
  }
  s->file_bytes += len;
  s->log_bytes += len;
  s->log_records++;
  s->records_written++;
  s->next_seq++;
  /* The path is checked with each sync: at every record in "each", once
   * an interval in "interval", and in "none" only when the host syncs. */
  const bool due = s->sync_mode == PBK_STORE_SYNC_EACH ||
                   (s->sync_mode == PBK_STORE_SYNC_INTERVAL &&
                    s->io->now_ms() - s->last_sync_ms >= s->sync_interval_ms);
  if (!due) return true;
  if (!sync_now(s)) {
    /* What the kernel held may be lost: only a checkpoint is sure again. */
    fail_record(s, s->last_errno);
    return false;
  }
  /* The records are on the disk; a name that is not yet is tried again at
   * the next sync. */
  sync_name(s);
  return keep_in_place(s);
}

/* A file that another store holds must not be renamed over: the path now
 * names fd's file, which the rename will replace. 1 free, 0 held, -1 no
 * file there (or one that cannot be opened, which a rename replaces as
 * well). */
int replaceable(pbk_store* s, int* held_fd) noexcept {
  *held_fd = s->io->open(s->path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (*held_fd < 0) return -1;
  if (s->io->flock(*held_fd, LOCK_EX | LOCK_NB) == 0) return 1;
  const int err = errno;
  s->io->close(*held_fd);
  *held_fd = -1;
  errno = err;
  return err == EWOULDBLOCK || err == EAGAIN ? 0 : 1;
}

int checkpoint_failed(pbk_store* s, int err, bool moved) noexcept {
  s->checkpoints_failed++;
  if (moved) {
    fail(s, err, PBK_STORE_FAILURE_MOVED); /* the records would reach no file at the path */
  } else {
    s->last_errno = err;
  }
  return PBK_REJECTED;
}

int checkpoint(pbk_store* s) noexcept {
  const store_io* io = s->io;
  /* A path that no longer names the store's file gets the state by a
   * plain rename: the file there (if any) is not the store's to keep. */
  const at_path found = what_is_at_path(s);
  const bool moved = found != at_path::the_file;
  int held_fd = -1;
  if (found == at_path::another_file && replaceable(s, &held_fd) == 0)
    return checkpoint_failed(s, errno, true);
  const uint32_t salt = store_new_salt(s);
  const uint64_t seq = s->next_seq;
  /* With names that swap, the file the last checkpoint replaced is written
   * over in place (it is still linked at tmp_path, so closing it frees
   * nothing); else a new file is made and the replaced one freed. */
  const bool swap = !moved && io->rename_exchange != nullptr && io->set_append != nullptr;
  if (s->spare_fd >= 0) {
    io->close(s->spare_fd);
    s->spare_fd = -1;
  }
  const int fd = swap ? io->open(s->tmp_path, O_RDWR | O_CREAT | O_CLOEXEC, 0644)
                      : io->open(s->tmp_path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC,
                                 0644);
  if (fd < 0) {
    const int err = errno;
    if (held_fd >= 0) io->close(held_fd);
    return checkpoint_failed(s, err, moved);
  }
  uint64_t bytes = 0;
  /* Locked before the rename, so that the path is never free to lock; on
   * the disk before the rename, in every mode, so that a power cut never
   * finds the name on a file whose data did not follow it. */
  bool ok = io->flock(fd, LOCK_EX | LOCK_NB) == 0 && store_write_fresh(s, fd, salt, seq, &bytes) &&
            (!swap || (io->ftruncate(fd, static_cast<int64_t>(bytes)) == 0 &&
                       io->set_append(fd) == 0)) &&
            io->fdatasync(fd) == 0;
  bool exchanged = false;
  if (ok && swap) {
    exchanged = io->rename_exchange(s->tmp_path, s->path) == 0;
    /* No exchange on this kernel or file system, or no file at the path
     * since the check: the plain rename does. */
    if (!exchanged && errno != EINVAL && errno != ENOSYS && errno != ENOENT) ok = false;
  }
  if (ok && !exchanged) ok = io->rename(s->tmp_path, s->path) == 0;
  if (!ok) {
    const int err = errno;
    io->close(fd);
    io->unlink(s->tmp_path);
    if (held_fd >= 0) io->close(held_fd);
    return checkpoint_failed(s, err, moved);
  }
  if (held_fd >= 0) io->close(held_fd);
  s->syncs++;
  if (exchanged) {
    s->spare_fd = s->fd; /* the replaced file, now at tmp_path */
  } else {
    io->close(s->fd);
  }
  s->fd = fd;
  store_started(s, salt, seq, bytes);
  s->checkpoints++;
  if (moved) s->rewrites++;
  s->checkpoint_overdue = 0;
  /* The rename's entry, in every mode: a checkpoint is rare. */
  s->name_durable = 0;
  return sync_name(s) ? PBK_OK : PBK_REJECTED;
}

/* The automatic checkpoint, and the retries of a failed store, at most
 * one a sync interval. A checkpoint is due once the bytes after the file's
 * own snapshot outgrow max(checkpoint_min_bytes, a quarter of the latest
 * snapshot), or the file outgrows twice the larger of its two latest
 * snapshots plus that share (a file whose own snapshot is far larger than
 * the state it now holds). Snapshot records count as any other, so that
 * loads and shuffle switches cannot put a checkpoint off. */
bool checkpoint_due(const pbk_store* s, uint64_t* share) noexcept {
  *share = s->snapshot_bytes / 4 > s->checkpoint_min_bytes ? s->snapshot_bytes / 4
                                                            : s->checkpoint_min_bytes;
  const uint64_t larger =
      s->snapshot_bytes > s->prior_snapshot_bytes ? s->snapshot_bytes : s->prior_snapshot_bytes;
  return s->log_bytes > *share || s->file_bytes > 2 * larger + *share;
}

void after_record(pbk_store* s) noexcept {
  if (s->checkpoint_mode != PBK_STORE_CHECKPOINT_AUTO) return;
  uint64_t share;
  const bool due = checkpoint_due(s, &share);
  if (s->failed != 0) {
    const uint64_t now = s->io->now_ms();
    if (now - s->last_retry_ms < s->sync_interval_ms) return;
    s->last_retry_ms = now;
    checkpoint(s);
  } else if (due && s->log_bytes >= s->checkpoint_at) {
    /* Tried again once the log has grown by as much again; meanwhile the
     * figures say that the file is past its share. */
    if (checkpoint(s) != PBK_OK && s->failed == 0) {
      s->checkpoint_at = s->log_bytes + share;
      s->checkpoint_overdue = 1;
    }
  }
}

bool append_position(pbk_store* s) noexcept {
  byte_buf& b = s->record;
  if (!b.reserve(k_room + 8)) {
    fail_record(s, ENOMEM);
    return false;
  }
  put_u64(b.data + k_room, f64_bits(s->position));
  size_t len;
  const uint8_t* rec = frame(b.data, k_room + 8, STORE_RECORD_POSITION, s->next_seq, s->salt, &len);
  return append(s, rec, len);
}

}  // namespace

uint32_t store_forks() noexcept {
  /* Installed once (pthread_once would need libpthread on older C
   * libraries, a guarded static the C++ runtime). */
  static std::atomic<bool> watched{false};
  if (!watched.load(std::memory_order_acquire) && !watched.exchange(true, std::memory_order_acq_rel))
    pthread_atfork(nullptr, nullptr, on_fork_child);
  return g_forks.load(std::memory_order_relaxed);
}

bool store_sync_dir(pbk_store* s) noexcept {
  const int dfd = s->io->open(s->dir_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dfd < 0) {
    s->last_errno = errno;
    return false;
  }
  const bool ok = s->io->fsync(dfd) == 0;
  const int err = errno;
  if (!ok) s->last_errno = err;
  s->io->close(dfd);
  errno = err;
  return ok;
}

uint32_t store_new_salt(const pbk_store* s) noexcept {
  uint64_t state = s->io->now_ms() ^ (uint64_t{s->salt} << 32) ^ s->next_seq ^
                   static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s));
  uint32_t salt;
  do salt = static_cast<uint32_t>(splitmix64(&state));
  while (salt == s->salt);
  return salt;
}

bool store_write_fresh(const pbk_store* s, int fd, uint32_t salt, uint64_t seq,
                       uint64_t* bytes) noexcept {
  json_writer w;
  if (!w.reserve(STORE_HEADER_SIZE + k_room)) {
    errno = ENOMEM;
    return false;
  }
  w.len = STORE_HEADER_SIZE + k_room;
  if (!session_write(&w, s->ctx, s->position, true)) {
    errno = ENOMEM;
    return false;
  }
  uint8_t* buf = reinterpret_cast<uint8_t*>(w.buf) + STORE_HEADER_SIZE;
  size_t len;
  uint8_t* rec = frame(buf, w.len - STORE_HEADER_SIZE, STORE_RECORD_SNAPSHOT, seq, salt, &len);
  uint8_t* head = rec - STORE_HEADER_SIZE;
  store_header_put(head, store_header_t{STORE_FORMAT_VERSION, salt, seq});
  const size_t total = STORE_HEADER_SIZE + len;
  const ssize_t n = s->io->write(fd, head, total);
  if (n < 0) return false;
  if (static_cast<size_t>(n) != total) {
    errno = ENOSPC;
    return false;
  }
  *bytes = total;
  return true;
}

void store_started(pbk_store* s, uint32_t salt, uint64_t seq, uint64_t bytes) noexcept {
  s->salt = salt;
  s->file_version = STORE_FORMAT_VERSION;
  s->next_seq = seq + 1;
  s->file_bytes = bytes;
  s->base_bytes = bytes;
  s->snapshot_bytes = bytes;
  s->prior_snapshot_bytes = bytes;
  s->log_bytes = 0;
  s->log_records = 0;
  s->records_written++;
  s->checkpoint_at = 0;
  s->failed = 0;
  s->failure = PBK_STORE_FAILURE_NONE;
  s->seen = store_seen_of(s->ctx);
  s->last_sync_ms = s->io->now_ms();
}

bool store_append_snapshot(pbk_store* s) noexcept {
  json_writer w;
  if (!w.reserve(k_room)) {
    fail_record(s, ENOMEM);
    return false;
  }
  w.len = k_room;
  if (!session_write(&w, s->ctx, s->position, true)) {
    fail_record(s, ENOMEM);
    return false;
  }
  size_t len;
  const uint8_t* rec = frame(reinterpret_cast<uint8_t*>(w.buf), w.len, STORE_RECORD_SNAPSHOT,
                             s->next_seq, s->salt, &len);
  if (!append(s, rec, len)) return false;
  s->prior_snapshot_bytes = s->snapshot_bytes;
  s->snapshot_bytes = len;
  s->seen = store_seen_of(s->ctx);
  return true;
}

void store_free(pbk_store* s) noexcept {
  free(s->path);
  free(s->tmp_path);
  free(s->dir_path);
  s->record.~byte_buf();
  free(s);
}

void store_on_change(pbk_store* s, uint32_t what, int32_t op, size_t at, size_t count,
                     size_t to) noexcept {
  const pbk_ctx* ctx = s->ctx;
  const row_edit_t edit{op, at, count, to};
  if (forked(s)) return;
  if (s->failed != 0) {
    after_record(s);
    return;
  }
  /* A block move's record came with format version 2: a file of an
   * earlier version, which an earlier library may still read, gets a
   * snapshot for it instead, until a checkpoint writes the file anew. */
  const bool replaced = (what & PBK_CHANGED_PLAY_ORDER) != 0 &&
                        (edit.op == PBK_CHANGE_RESET ||
                         (edit.op == PBK_CHANGE_MOVE && edit.count != 1 && s->file_version < 2));
  if (replaced || ctx->library_order.count < s->seen.library_count) {
    /* New entries throughout: the position stays only with the same track. */
    if (store_seen_of(ctx).current_track != s->seen.current_track) s->position = 0.0;
    store_append_snapshot(s);
  } else {
    byte_buf& b = s->record;
    b.len = 0;
    bool position_reset = false;
    if (!b.reserve(k_room)) {
      fail_record(s, ENOMEM);
      return;
    }
    b.len = k_room;
    if (!store_change_put(&b, ctx, what, edit, &s->seen, &position_reset)) {
      fail_record(s, ENOMEM);
      return;
    }
    if (position_reset) s->position = 0.0;
    size_t len;
    const uint8_t* rec = frame(b.data, b.len, STORE_RECORD_CHANGE, s->next_seq, s->salt, &len);
    append(s, rec, len);
  }
  after_record(s);
}

void store_on_restart(pbk_store* s) noexcept {
  if (forked(s) || s->position == 0.0) return;
  s->position = 0.0;
  if (s->failed == 0) append_position(s);
  after_record(s);
}

void store_detach(pbk_store* s) noexcept { pbk_store_close(s); }

extern "C" {

int pbk_store_note_position(pbk_store* s, double current_time_sec) noexcept {
  if (s == nullptr || forked(s)) return PBK_REJECTED;
  s->position = position_of(current_time_sec);
  if (s->failed != 0) {
    after_record(s);
    return PBK_REJECTED;
  }
  const bool ok = append_position(s);
  after_record(s);
  return ok ? PBK_OK : PBK_REJECTED;
}

int pbk_store_sync(pbk_store* s) noexcept {
  if (s == nullptr || s->failed != 0 || forked(s)) return PBK_REJECTED;
  return sync_now(s) && sync_name(s) && keep_in_place(s) ? PBK_OK : PBK_REJECTED;
}

int pbk_store_checkpoint(pbk_store* s, double current_time_sec) noexcept {
  if (s == nullptr || forked(s)) return PBK_REJECTED;
  s->position = position_of(current_time_sec);
  return checkpoint(s);
}

int pbk_store_stats(const pbk_store* s, pbk_store_figures* out) noexcept {
  if (s == nullptr || out == nullptr) return PBK_REJECTED;
  *out = pbk_store_figures{s->file_bytes, s->log_bytes, s->log_records, s->records_written,
                         s->syncs,      s->last_errno, s->failed};
  return PBK_OK;
}

int pbk_store_health_of(const pbk_store* s, pbk_store_health* out) noexcept {
  if (s == nullptr || out == nullptr) return PBK_REJECTED;
  *out = pbk_store_health{s->checkpoints, s->checkpoints_failed, s->rewrites,
                          s->checkpoint_overdue, s->failed != 0 ? s->failure : 0};
  return PBK_OK;
}

int pbk_store_close(pbk_store* s) noexcept {
  if (s == nullptr) return PBK_OK;
  if (forked(s)) {
    /* The descriptors are this process's copies: closing them leaves the
     * parent's lock and files as they are. */
    if (s->spare_fd >= 0) s->io->close(s->spare_fd);
    s->io->close(s->fd);
    s->ctx->store = nullptr;
    store_free(s);
    return PBK_OK;
  }
  /* A failed store is made whole first, by a checkpoint, and so is one
   * whose path no longer names its file; else it syncs as its mode says. */
  bool whole;
  if (s->failed != 0 || !still_there(s)) {
    whole = checkpoint(s) == PBK_OK;
  } else {
    whole = s->sync_mode == PBK_STORE_SYNC_NONE || (sync_now(s) && sync_name(s));
  }
  const int err = s->last_errno;
  /* The replaced file goes while the store's lock still keeps others away. */
  if (s->spare_fd >= 0) {
    s->io->close(s->spare_fd);
    s->io->unlink(s->tmp_path);
  }
  s->io->flock(s->fd, LOCK_UN);
  s->io->close(s->fd);
  s->ctx->store = nullptr;
  store_free(s);
  if (whole) return PBK_OK;
  errno = err;
  return PBK_REJECTED;
}

}  // extern "C"
