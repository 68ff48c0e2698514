/*
 * store_recover.cpp - the two paths of an open once its file is locked
 * (store_recover.h): a recovered store and a new one, and the repairs that
 * come before either: the damaged file kept aside, the store taken back
 * from ".tmp".
 *
 * Everything that can fail is done before the context is touched: the
 * restore is prepared aside, the file repaired, and only then committed.
 */
#include "store_recover.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>

#include "context.h"
#include "session/session_record.h"
#include "store.h"
#include "store_io.h"
#include "store_scan.h"

namespace {

constexpr size_t k_copy = 64 * 1024;

/* The size fstat gives the file open at fd, a bound for what a read may
 * need to hold; none when it cannot tell. */
uint64_t size_of(const store_io* io, int fd) noexcept {
  store_stat st;
  if (io->fstat == nullptr || io->fstat(fd, &st) != 0) return UINT64_MAX;
  return st.size;
}

/* Writes n bytes at p to fd; a short write is the disk full. */
bool write_all(const store_io* io, int fd, const uint8_t* p, size_t n) noexcept {
  const ssize_t w = io->write(fd, p, n);
  if (w >= 0 && static_cast<size_t>(w) != n) errno = ENOSPC;
  return w >= 0 && static_cast<size_t>(w) == n;
}

/* The names of the copies of damaged files: the path's file, and the
 * store taken from ".tmp" in its place when that holds damage too, which
 * must not replace the path's file's copy of the same open. */
constexpr char k_aside[] = ".corrupt";
constexpr char k_tmp_aside[] = ".tmp.corrupt";

/* Copies the store's file byte for byte to path + suffix (k_aside or
 * k_tmp_aside), and syncs the copy and its directory, so that both survive
 * a power cut before the store cuts or writes anything. An older copy (of
 * an earlier open, which reported it) is replaced. */
bool keep_aside(pbk_store* s, const char* suffix = k_aside) noexcept {
  const store_io* io = s->io;
  const size_t n = strlen(s->path);
  const size_t sn = strlen(suffix) + 1;
  char* aside = static_cast<char*>(malloc(n + sn));
  uint8_t* buf = static_cast<uint8_t*>(malloc(k_copy));
  if (aside == nullptr || buf == nullptr) {
    free(aside);
    free(buf);
    errno = ENOMEM;
    return false;
  }
  memcpy(aside, s->path, n);
  memcpy(aside + n, suffix, sn);
  const int in = io->open(s->path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  const int out = in < 0 ? -1 : io->open(aside, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  while (ok) {
    const ssize_t got = io->read(in, buf, k_copy);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = write_all(io, out, buf, static_cast<size_t>(got));
  }
  ok = ok && io->fdatasync(out) == 0;
  const int err = errno;
  if (out >= 0) io->close(out);
  if (in >= 0) io->close(in);
  free(aside);
  free(buf);
  errno = err;
  return ok && store_sync_dir(s);
}

/* Reads the file open at fd from its start. */
bool read_store(const pbk_store* s, int fd, store_scan_t* sc) noexcept {
  store_reader r(s->io, fd, size_of(s->io, fd));
  return store_scan(&r, sc);
}

/* Whether path + ".tmp" is a regular file that holds a whole store: 1 or
 * 0, or -1 (errno set) when it cannot tell, and nothing may be removed. */
int tmp_holds_store(const pbk_store* s) noexcept {
  const int fd = s->io->open(s->tmp_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  store_stat st;
  int holds = 0;
  if (s->io->fstat != nullptr && s->io->fstat(fd, &st) != 0) {
    holds = -1;
  } else if (s->io->fstat == nullptr || st.kind == STORE_KIND_REGULAR) {
    store_scan_t sc;
    holds = !read_store(s, fd, &sc) ? -1 : sc.kind == store_file_kind::whole ? 1 : 0;
  }
  const int err = errno;
  s->io->close(fd);
  errno = err;
  return holds;
}

/* Puts the store at path + ".tmp" in the path's place, locked before its
 * rename so that the path is never free to lock; the path's file is kept
 * aside first unless it is a torn creation. NULL, or the fault's message
 * ("" with errno set). */
const char* take_tmp(pbk_store* s, bool keep_path) noexcept {
  const store_io* io = s->io;
  if (keep_path && !keep_aside(s)) return "";
  const int fd = io->open(s->tmp_path, O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return "";
  if (io->flock(fd, LOCK_EX | LOCK_NB) != 0 || io->rename(s->tmp_path, s->path) != 0) {
    const int err = errno;
    io->close(fd);
    errno = err;
    return err == EWOULDBLOCK || err == EAGAIN ? "store locked" : "";
  }
  io->close(s->fd); /* the file it replaced, and that file's lock */
  s->fd = fd;
  return store_sync_dir(s) ? nullptr : "";
}

/* A new store: the context's state becomes the first snapshot, written
 * over what the file held (old_size bytes, nothing a returned call
 * depended on, or kept aside by now). */
const char* start_fresh(pbk_store* s, uint64_t old_size) noexcept {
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

/* The path of a new store, over a file that held no state: a torn
 * creation, or (damaged) a file kept aside first. */
const char* open_new(pbk_store* s, const library_source_t& src, const store_scan_t& sc,
                     bool damaged, pbk_store_report* report) noexcept {
  /* The library is read as a later open will read it, so that a library
   * that open would refuse is refused now, before the file is touched. */
  {
    new_library check;
    const char* fault = collect_library(src, &check.lib, &check.arena);
    if (fault != nullptr) return fault;
  }
  if (damaged && !keep_aside(s)) return "";
  const char* fault = start_fresh(s, sc.size);
  if (fault != nullptr) return fault;
  *report = pbk_store_report{};
  report->result = PBK_STORE_NEW;
  report->torn_bytes = sc.shape.data_end == 0 ? 0 : sc.size;
  report->corruption = damaged ? 1 : 0;
  return nullptr;
}

/* The path of a recovered store: the state of the last good record
 * restored into the context, the file cut behind that record (kept aside
 * first when good records lay behind the bad one, as ".tmp.corrupt" when
 * the path's own file was kept by this open: the store came from ".tmp"). */
const char* open_recovered(pbk_store* s, const library_source_t& src, store_scan_t* sc,
                           bool path_kept, pbk_store_report* report,
                           double* resume_time) noexcept {
  session_record_t rec;
  session_restore_t r;
  if (!replay_to_record(&sc->state, &rec)) {
    errno = ENOMEM;
    return "";
  }
  const char* fault = session_restore_prepare(&r, &rec, src);
  if (fault != nullptr) return fault;
  if (sc->good_end < sc->size) {
    if ((sc->corruption && !keep_aside(s, path_kept ? k_tmp_aside : k_aside)) ||
        s->io->ftruncate(s->fd, static_cast<int64_t>(sc->good_end)) != 0 ||
        s->io->fdatasync(s->fd) != 0)
      return "";
    s->syncs++;
  }
  pbk_ctx* ctx = s->ctx;
  session_restore_commit(ctx, &r, &rec);
  *resume_time = r.plan.time;
  s->salt = sc->header.salt;
  s->file_version = sc->header.version;
  s->next_seq = uint64_t{sc->last_seq} + 1;
  s->file_bytes = sc->good_end;
  s->base_bytes = sc->base_bytes;
  s->snapshot_bytes = sc->snapshot_bytes;
  s->prior_snapshot_bytes = sc->prior_snapshot_bytes;
  s->log_bytes = sc->good_end - sc->base_bytes;
  s->log_records = sc->log_records;
  s->seen = store_seen_of(ctx);
  s->position = *resume_time;
  /* What the last process wrote may be unsynced: the first record syncs. */
  s->last_sync_ms = s->io->now_ms() - s->sync_interval_ms;
  report->result = ctx->last_session.result;
  report->session = ctx->last_session;
  report->records_applied = sc->records_applied;
  report->torn_bytes = sc->size - sc->good_end;
  report->corruption = sc->corruption ? 1 : 0;
  return nullptr;
}

}  // namespace

const char* store_recover(pbk_store* s, const library_source_t& src, pbk_store_report* report,
                          double* resume_time) noexcept {
  store_scan_t first, from_tmp;
  store_scan_t* sc = &first;
  if (!read_store(s, s->fd, sc)) return "";
  bool kept = false;
  const int tmp = sc->kind == store_file_kind::whole ? 0 : tmp_holds_store(s);
  if (tmp < 0) return "";
  if (tmp == 1) {
    /* The path's file lost its data, and ".tmp" holds the store it
     * replaced: that store is the latest whole one. */
    kept = sc->kind != store_file_kind::torn_creation;
    const char* fault = take_tmp(s, kept);
    if (fault != nullptr) return fault;
    sc = &from_tmp;
    if (!read_store(s, s->fd, sc)) return "";
  } else {
    /* A checkpoint cut short leaves its new file, and a killed store the
     * file its last checkpoint replaced; the store is whole without them. */
    s->io->unlink(s->tmp_path);
  }
  const char* fault = nullptr;
  switch (sc->kind) {
    case store_file_kind::whole:
      fault = open_recovered(s, src, sc, kept, report, resume_time);
      break;
    case store_file_kind::torn_creation: fault = open_new(s, src, *sc, false, report); break;
    case store_file_kind::damaged: fault = open_new(s, src, *sc, true, report); break;
    case store_file_kind::unreadable: fault = "store unreadable"; break;
  }
  if (fault == nullptr && kept) report->corruption = 1;
  return fault;
}
