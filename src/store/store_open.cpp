/*
 * store_open.cpp - opening a store: the lock, the recovery of the latest
 * recorded state, the file's repairs, and the restore into the context.
 *
 * The open checks what it is asked, locks the file, and hands it to the
 * recovery (store_recover.h), whose two paths, a recovered store and a new
 * one, leave the context untouched unless they succeed.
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
#include "store_recover.h"

#define PBK_ERR_STORE_LOCKED "store locked"
#define PBK_ERR_STORE_UNREADABLE "store unreadable"
#define PBK_ERR_STORE_OPTIONS "invalid store options"

namespace {

constexpr uint32_t k_default_interval_ms = 1000;
constexpr uint32_t k_default_checkpoint_min = 64 * 1024;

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
  ~opening() {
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
  pbk_store_report report{};
  double resume_time = 0.0;
  fault = store_recover(s, src, &report, &resume_time);
  if (fault != nullptr) {
    if (*fault == '\0') set_io_err(errno);
    else set_err(fault);
    return nullptr;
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
