/*
 * store_open.cpp - opening a store: the lock, the recovery of the latest
 * recorded state, the file's repairs, and the restore into the context.
 *
 * Recovery reads the whole file. The header is checked first; then the
 * records are applied while each checks out and follows its predecessor.
 * At the first that does not, the rest is a torn tail, cut off, unless a
 * record that checks out follows somewhere behind it: that is corruption
 * in the middle, reported, and the file is kept aside before it is cut.
 * Everything that can fail is done before the context is touched: the
 * restore is prepared aside, the file repaired, and only then committed.
 */
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>

#include "common.h"
#include "context.h"
#include "pbk_store.h"
#include "session/session_record.h"
#include "session/session_restore.h"
#include "store.h"
#include "store_format.h"
#include "store_io.h"
#include "store_replay.h"

#define PBK_ERR_STORE_LOCKED "store locked"
#define PBK_ERR_STORE_UNREADABLE "store unreadable"
#define PBK_ERR_STORE_OPTIONS "invalid store options"

namespace {

constexpr uint32_t k_default_interval_ms = 1000;
constexpr uint32_t k_default_checkpoint_min = 64 * 1024;
/* How far a record's sequence number may run ahead of the last good one
 * for it to count as a good record behind a bad one. */
constexpr uint32_t k_seq_window = 1u << 20;

/* The message of a failed call whose errno is err: "out of memory" for
 * ENOMEM, else "io error: " and the system's text. */
void set_io_err(int err) noexcept {
  if (err == ENOMEM) {
    set_err(PBK_ERR_NO_MEMORY);
    return;
  }
  char msg[PBK_ERR_SIZE];
  snprintf(msg, sizeof msg, "io error: %s", strerror(err));
  set_err(msg);
}

char* joined(const char* a, const char* b) noexcept {
  const size_t na = strlen(a), nb = strlen(b);
  char* s = static_cast<char*>(malloc(na + nb + 1));
  if (s == nullptr) return nullptr;
  memcpy(s, a, na);
  memcpy(s + na, b, nb + 1);
  return s;
}

/* The directory that holds path, as a new string. */
char* dir_of(const char* path) noexcept {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) return dup_str(".");
  const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
  char* d = static_cast<char*>(malloc(n + 1));
  if (d == nullptr) return nullptr;
  memcpy(d, path, n);
  d[n] = '\0';
  return d;
}

/* target, read from the link at link, as a path: itself when absolute,
 * else taken from the link's folder. A new string, NULL when out of memory. */
char* link_target(const char* link, const char* target) noexcept {
  if (target[0] == '/') return dup_str(target);
  const char* slash = strrchr(link, '/');
  if (slash == nullptr) return dup_str(target);
  const size_t n = static_cast<size_t>(slash - link) + 1, nt = strlen(target);
  char* p = static_cast<char*>(malloc(n + nt + 1));
  if (p == nullptr) return nullptr;
  memcpy(p, link, n);
  memcpy(p + n, target, nt + 1);
  return p;
}

/* The file the store works on: path, or where the symbolic links at path
 * lead, resolved once here, so that a checkpoint renames within the
 * target's folder and the links stay as they are. NULL with *out a new
 * string; else the fault's message: "store unreadable" for anything but a
 * regular file (or none), read no further, or "" with errno set. */
const char* resolve_path(const store_io* io, const char* path, char** out) noexcept {
  constexpr int k_max_links = 40; /* the kernel's own limit */
  char* p = dup_str(path);
  for (int links = 0; p != nullptr; links++) {
    store_stat st;
    if (io->lstat(p, &st) != 0) {
      if (errno != ENOENT) break;
      *out = p; /* none yet: the open makes it */
      return nullptr;
    }
    if (st.kind == STORE_KIND_REGULAR) {
      *out = p;
      return nullptr;
    }
    if (st.kind != STORE_KIND_LINK) {
      free(p);
      return PBK_ERR_STORE_UNREADABLE;
    }
    char target[4096];
    const ssize_t n = links < k_max_links ? io->readlink(p, target, sizeof target - 1) : -1;
    if (links == k_max_links) errno = ELOOP;
    if (n <= 0) {
      if (n == 0) errno = ENOENT;
      break;
    }
    target[n] = '\0';
    char* next = link_target(p, target);
    free(p);
    p = next;
    if (p == nullptr) errno = ENOMEM;
  }
  const int err = errno;
  free(p);
  errno = p == nullptr ? ENOMEM : err;
  return "";
}

/* The checks before anything is opened: defined options, a context with
 * no store, and a path to a regular file (resolve_path). NULL with
 * *resolved set, else the fault's message ("" with errno set). */
const char* check_request(const pbk_ctx* ctx, const store_io* io, const char* path,
                          const pbk_store_options& opt, char** resolved) noexcept {
  if (static_cast<uint32_t>(opt.sync_mode) > PBK_STORE_SYNC_EACH ||
      static_cast<uint32_t>(opt.checkpoint_mode) > PBK_STORE_CHECKPOINT_MANUAL)
    return PBK_ERR_STORE_OPTIONS;
  if (ctx->store != nullptr) return PBK_ERR_STORE_LOCKED;
  return resolve_path(io, path, resolved);
}

/* Whether a checkpoint's new file can ever be made beside the store: a
 * name too long for its ".tmp", or a folder the process cannot write,
 * would fail every one, and the file would grow without end. Made and
 * removed at once; one that is there already tells enough. */
bool room_for_tmp(pbk_store* s) noexcept {
  const int fd = s->io->open(s->tmp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST;
  s->io->close(fd);
  if (s->io->unlink(s->tmp_path) == 0) return true;
  return false;
}

/* The store being opened, freed with its file closed unless it is kept. */
struct opening {
  pbk_store* s = nullptr;
  uint8_t* file = nullptr;
  size_t size = 0;
  ~opening() {
    free(file);
    if (s == nullptr) return;
    if (s->fd >= 0) s->io->close(s->fd);
    store_free(s);
  }
  pbk_store* keep() noexcept {
    pbk_store* k = s;
    s = nullptr;
    return k;
  }
};

/* Opens and locks path into s->fd; NULL or the fault's message (with the
 * io error's text already set when it is one). A path renamed over
 * between the open and the lock names a newer file: that one is opened. */
const char* open_locked(pbk_store* s) noexcept {
  for (int attempt = 0; attempt < 8; attempt++) {
    /* Not blocking: a FIFO put in the file's place does not hang the open. */
    const int fd =
        s->io->open(s->path, O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return "";
    if (s->io->flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      s->io->close(fd);
      errno = err;
      return err == EWOULDBLOCK || err == EAGAIN ? PBK_ERR_STORE_LOCKED : "";
    }
    const int same = s->io->same_file(fd, s->path);
    if (same == 1) {
      s->fd = fd;
      return nullptr;
    }
    const int err = errno;
    s->io->close(fd);
    errno = err;
    if (same < 0) return "";
  }
  return PBK_ERR_STORE_LOCKED;
}

bool read_all(opening* o) noexcept {
  size_t cap = 0;
  for (;;) {
    if (cap - o->size < 65536) {
      const size_t want = cap < 65536 ? 65536 : cap * 2;
      uint8_t* p = static_cast<uint8_t*>(realloc(o->file, want));
      if (p == nullptr) {
        errno = ENOMEM;
        return false;
      }
      o->file = p;
      cap = want;
    }
    const ssize_t n = o->s->io->read(o->s->fd, o->file + o->size, cap - o->size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    o->size += static_cast<size_t>(n);
  }
}

bool all_zero(const uint8_t* p, size_t n) noexcept {
  for (size_t i = 0; i < n; i++)
    if (p[i] != 0) return false;
  return true;
}

/* Whether the n bytes at p are what a new store's first write leaves when
 * it is torn: nothing, or the start of a header (its magic as far as it
 * goes) that does not check out, with nothing but zeros after the header's
 * room. No call had returned with such a file. */
bool torn_creation(const uint8_t* p, size_t n) noexcept {
  const size_t magic = n < sizeof STORE_MAGIC ? n : sizeof STORE_MAGIC;
  if (all_zero(p, n)) return true;
  if (memcmp(p, STORE_MAGIC, magic) != 0) return false;
  store_header_t h;
  if (n >= STORE_HEADER_SIZE && store_header_get(p, n, &h) != header_check::not_a_store)
    return false;
  return n <= STORE_HEADER_SIZE || all_zero(p + STORE_HEADER_SIZE, n - STORE_HEADER_SIZE);
}

/* What the records of a file gave. */
struct scan_t {
  store_state_t state;
  bool has_state = false;
  uint32_t last_seq = 0;
  size_t good_end = STORE_HEADER_SIZE; /* the end of the last good record */
  size_t base_bytes = 0;               /* the header and the first snapshot */
  size_t snapshot_bytes = 0;           /* the latest snapshot's record (and header) */
  size_t prior_snapshot_bytes = 0;     /* the one before it (base_bytes for none) */
  uint64_t records_applied = 0;
  uint64_t log_records = 0;
  bool corruption = false;
};

replay_result apply(store_state_t* st, const store_record_view& r) noexcept {
  switch (r.type) {
    case STORE_RECORD_SNAPSHOT: return replay_snapshot(st, r.payload, r.payload_len);
    case STORE_RECORD_CHANGE: return replay_change(st, r.payload, r.payload_len);
    case STORE_RECORD_POSITION: return replay_position(st, r.payload, r.payload_len);
    default: return replay_result::bad;
  }
}

/* Whether a record that checks out, of a known type and a sequence number
 * a little past after_seq, starts anywhere in [from, n). The type and the
 * number are looked at before the checksum, so garbage costs little. */
bool good_record_behind(const uint8_t* file, size_t from, size_t n, uint32_t salt,
                        uint32_t after_seq) noexcept {
  for (size_t at = from; at + 10 <= n; at++) {
    const uint8_t* q = file + at + 4;
    uint64_t len;
    if (!get_varint(&q, file + (at + 9 < n ? at + 9 : n), &len) || len < 5 ||
        static_cast<size_t>(file + n - q) < 5)
      continue;
    const uint8_t type = q[0];
    const uint32_t ahead = get_u32(q + 1) - after_seq;
    if (type < STORE_RECORD_SNAPSHOT || type > STORE_RECORD_POSITION || ahead == 0 ||
        ahead > k_seq_window)
      continue;
    store_record_view v;
    if (store_record_get(file + at, n - at, salt, &v)) return true;
  }
  return false;
}

/* Applies the records after the header; false only when out of memory. */
bool scan(const uint8_t* file, size_t n, const store_header_t& h, scan_t* sc) noexcept {
  size_t at = STORE_HEADER_SIZE;
  uint32_t expect = static_cast<uint32_t>(h.first_seq);
  while (at < n) {
    store_record_view v;
    if (!store_record_get(file + at, n - at, h.salt, &v) || v.seq != expect ||
        (!sc->has_state && v.type != STORE_RECORD_SNAPSHOT))
      break;
    const replay_result rc = apply(&sc->state, v);
    if (rc == replay_result::no_memory) return false;
    if (rc == replay_result::bad) break;
    if (sc->has_state) sc->records_applied++;
    sc->has_state = true;
    sc->last_seq = v.seq;
    at += v.size;
    sc->good_end = at;
    if (sc->base_bytes == 0) {
      sc->base_bytes = at;
      sc->snapshot_bytes = sc->prior_snapshot_bytes = at;
    } else {
      sc->log_records++;
      if (v.type == STORE_RECORD_SNAPSHOT) {
        sc->prior_snapshot_bytes = sc->snapshot_bytes;
        sc->snapshot_bytes = v.size;
      }
    }
    expect++;
  }
  /* With no state at all, the first snapshot is the record to look past. */
  if (at < n)
    sc->corruption = good_record_behind(file, at + 1, n, h.salt,
                                        sc->has_state ? sc->last_seq : expect - 1);
  return true;
}

/* Writes the whole damaged file beside the store, for the host. */
bool keep_aside(pbk_store* s, const uint8_t* file, size_t n) noexcept {
  char* aside = joined(s->path, ".corrupt");
  if (aside == nullptr) {
    errno = ENOMEM;
    return false;
  }
  const int fd = s->io->open(aside, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  free(aside);
  if (fd < 0) return false;
  const ssize_t w = s->io->write(fd, file, n);
  const bool ok = w >= 0 && static_cast<size_t>(w) == n && s->io->fdatasync(fd) == 0;
  const int err = w >= 0 && static_cast<size_t>(w) != n ? ENOSPC : errno;
  s->io->close(fd);
  errno = err;
  return ok;
}

/* A file with no state in it: the context's state is its first snapshot. */
const char* start_fresh(pbk_store* s, size_t old_size) noexcept {
  const uint32_t salt = store_new_salt(s);
  uint64_t bytes = 0;
  s->position = 0.0;
  if ((old_size > 0 && s->io->ftruncate(s->fd, 0) != 0) ||
      !store_write_fresh(s, s->fd, salt, 0, &bytes)) {
    const int err = errno;
    s->io->ftruncate(s->fd, 0);
    errno = err;
    return "";
  }
  /* Once, in every mode: the header and the first snapshot, and the
   * file's entry in its directory, since the file may be new. */
  if (s->io->fdatasync(s->fd) != 0 || !store_sync_dir(s)) {
    const int err = errno;
    s->io->ftruncate(s->fd, 0);
    errno = err;
    return "";
  }
  s->syncs++;
  s->name_durable = 1;
  store_started(s, salt, 0, bytes);
  return nullptr;
}

pbk_store* open_store(pbk_ctx* ctx, const char* path, const library_source_t& src,
                      const pbk_store_options* options, pbk_store_report* out_report,
                      double* out_resume_time) noexcept {
  const store_io* io = store_io_get();
  const pbk_store_options opt = options != nullptr ? *options : pbk_store_options{};
  char* resolved = nullptr;
  const char* fault = check_request(ctx, io, path, opt, &resolved);
  if (fault != nullptr) {
    if (*fault == '\0') set_io_err(errno);
    else set_err(fault);
    return nullptr;
  }
  opening o;
  o.s = static_cast<pbk_store*>(calloc(1, sizeof(pbk_store)));
  if (o.s == nullptr) {
    free(resolved);
    set_err(PBK_ERR_NO_MEMORY);
    return nullptr;
  }
  pbk_store* s = o.s;
  s->fd = -1;
  s->spare_fd = -1;
  s->ctx = ctx;
  s->io = io;
  s->forks = store_forks();
  s->sync_mode = opt.sync_mode;
  s->sync_interval_ms = opt.sync_interval_ms != 0 ? opt.sync_interval_ms : k_default_interval_ms;
  s->checkpoint_mode = opt.checkpoint_mode;
  s->checkpoint_min_bytes =
      opt.checkpoint_min_bytes != 0 ? opt.checkpoint_min_bytes : k_default_checkpoint_min;
  s->path = resolved;
  s->tmp_path = joined(resolved, ".tmp");
  s->dir_path = dir_of(resolved);
  if (s->path == nullptr || s->tmp_path == nullptr || s->dir_path == nullptr) {
    set_err(PBK_ERR_NO_MEMORY);
    return nullptr;
  }

  fault = open_locked(s);
  if (fault != nullptr) {
    if (*fault == '\0') set_io_err(errno);
    else set_err(fault);
    return nullptr;
  }
  if (!room_for_tmp(s)) {
    set_io_err(errno);
    return nullptr;
  }
  /* A checkpoint cut short leaves its new file; the store is whole without it. */
  s->io->unlink(s->tmp_path);
  if (!read_all(&o)) {
    set_io_err(errno);
    return nullptr;
  }

  pbk_store_report report{};
  double resume_time = 0.0;
  store_header_t h{};
  const bool empty = torn_creation(o.file, o.size);
  if (!empty) {
    if (store_header_get(o.file, o.size, &h) != header_check::ok) {
      set_err(PBK_ERR_STORE_UNREADABLE);
      return nullptr;
    }
  }
  scan_t sc;
  if (!empty && !scan(o.file, o.size, h, &sc)) {
    set_err(PBK_ERR_NO_MEMORY);
    return nullptr;
  }
  if (empty || !sc.has_state) {
    /* Only a header, or a first snapshot torn as the file was made: no
     * call that returned had been recorded. A damaged first snapshot with
     * good records behind it is another matter: the file is left as it is. */
    if (!empty && sc.corruption) {
      set_err(PBK_ERR_STORE_UNREADABLE);
      return nullptr;
    }
    /* The library is read as a later open will read it, so that a library
     * that open would refuse is refused now, before the file is made. */
    {
      new_library check;
      fault = collect_library(src, &check.lib, &check.arena);
      if (fault != nullptr) {
        set_err(fault);
        return nullptr;
      }
    }
    if (start_fresh(s, o.size) != nullptr) {
      set_io_err(errno);
      return nullptr;
    }
    report.result = PBK_STORE_NEW;
    report.torn_bytes = empty && all_zero(o.file, o.size) ? 0 : o.size;
  } else {
    session_record_t rec;
    session_restore_t r;
    if (!replay_to_record(&sc.state, &rec)) {
      set_err(PBK_ERR_NO_MEMORY);
      return nullptr;
    }
    fault = session_restore_prepare(&r, &rec, src);
    if (fault != nullptr) {
      set_err(fault);
      return nullptr;
    }
    if (sc.good_end < o.size) {
      if ((sc.corruption && !keep_aside(s, o.file, o.size)) ||
          s->io->ftruncate(s->fd, static_cast<int64_t>(sc.good_end)) != 0 ||
          s->io->fdatasync(s->fd) != 0) {
        set_io_err(errno);
        return nullptr;
      }
      s->syncs++;
    }
    session_restore_commit(ctx, &r, &rec);
    resume_time = r.plan.time;
    s->salt = h.salt;
    s->next_seq = uint64_t{sc.last_seq} + 1;
    s->file_bytes = sc.good_end;
    s->base_bytes = sc.base_bytes;
    s->snapshot_bytes = sc.snapshot_bytes;
    s->prior_snapshot_bytes = sc.prior_snapshot_bytes;
    s->log_bytes = sc.good_end - sc.base_bytes;
    s->log_records = sc.log_records;
    s->seen = store_seen_of(ctx);
    s->position = resume_time;
    /* What the last process wrote may be unsynced: the first record syncs. */
    s->last_sync_ms = s->io->now_ms() - s->sync_interval_ms;
    report.result = ctx->last_session.result;
    report.session = ctx->last_session;
    report.records_applied = sc.records_applied;
    report.torn_bytes = o.size - sc.good_end;
    report.corruption = sc.corruption ? 1 : 0;
  }
  ctx->store = o.keep();
  /* Positions in a reconciled library are new ones: the log starts again
   * from a snapshot of them. */
  if (report.result == PBK_SESSION_RECONCILED) store_append_snapshot(ctx->store);
  if (out_report != nullptr) *out_report = report;
  if (out_resume_time != nullptr) *out_resume_time = resume_time;
  set_err("");
  return ctx->store;
}

}  // namespace

extern "C" {

pbk_store* pbk_store_open_json(pbk_ctx* ctx, const char* path, const char* library_tracks_json,
                               const pbk_store_options* options, pbk_store_report* out_report,
                               double* out_resume_time) noexcept {
  if (ctx == nullptr || path == nullptr || library_tracks_json == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return nullptr;
  }
  return open_store(ctx, path, library_source_t{library_tracks_json, nullptr, 0}, options,
                    out_report, out_resume_time);
}

pbk_store* pbk_store_open(pbk_ctx* ctx, const char* path, const pbk_track_in* tracks,
                          size_t count, const pbk_store_options* options,
                          pbk_store_report* out_report, double* out_resume_time) noexcept {
  if (ctx == nullptr || path == nullptr || (tracks == nullptr && count > 0)) {
    set_err(PBK_ERR_NULL_ARG);
    return nullptr;
  }
  return open_store(ctx, path, library_source_t{nullptr, tracks, count}, options, out_report,
                    out_resume_time);
}

}  // extern "C"
