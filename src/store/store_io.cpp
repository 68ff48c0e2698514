/*
 * store_io.cpp - the system's file calls, as the store's table holds them.
 */
#include "store_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#if defined(__ANDROID__)
#include <android/api-level.h>
#endif

namespace {

int sys_open(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
int sys_close(int fd) { return close(fd); }
ssize_t sys_read(int fd, void* buf, size_t n) { return read(fd, buf, n); }
ssize_t sys_write(int fd, const void* buf, size_t n) { return write(fd, buf, n); }
int sys_fdatasync(int fd) { return fdatasync(fd); }
int sys_fsync(int fd) { return fsync(fd); }
int sys_ftruncate(int fd, int64_t size) { return ftruncate(fd, static_cast<off_t>(size)); }
int sys_rename(const char* from, const char* to) { return rename(from, to); }
int sys_unlink(const char* path) { return unlink(path); }
int sys_flock(int fd, int op) { return flock(fd, op); }

int sys_same_file(int fd, const char* path) {
  struct stat a, b;
  if (fstat(fd, &a) != 0) return -1;
  if (stat(path, &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

uint64_t sys_now_ms() {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

#if defined(SYS_renameat2)
constexpr bool k_has_exchange = true;
/* By the system call, which C libraries before 2.28 (and bionic) do not wrap. */
int sys_rename_exchange(const char* a, const char* b) {
  constexpr unsigned k_rename_exchange = 1u << 1; /* RENAME_EXCHANGE of linux/fs.h */
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, k_rename_exchange));
}
#else
constexpr bool k_has_exchange = false;
constexpr int (*sys_rename_exchange)(const char*, const char*) = nullptr;
#endif

int sys_set_append(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_APPEND);
}

void stat_of(const struct stat& st, store_stat* out) {
  out->dev = static_cast<uint64_t>(st.st_dev);
  out->ino = static_cast<uint64_t>(st.st_ino);
  out->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  out->nlink = static_cast<uint64_t>(st.st_nlink);
  out->kind = S_ISREG(st.st_mode)   ? STORE_KIND_REGULAR
              : S_ISLNK(st.st_mode) ? STORE_KIND_LINK
                                    : STORE_KIND_OTHER;
}

int sys_lstat(const char* path, store_stat* out) {
  struct stat st;
  if (lstat(path, &st) != 0) return -1;
  stat_of(st, out);
  return 0;
}

int sys_stat(const char* path, store_stat* out) {
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  stat_of(st, out);
  return 0;
}

int sys_fstat(int fd, store_stat* out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  stat_of(st, out);
  return 0;
}

ssize_t sys_readlink(const char* path, char* buf, size_t n) { return readlink(path, buf, n); }

constexpr store_io k_exchange = {
    sys_open,   sys_close,      sys_read,    sys_write,    sys_fdatasync,
    sys_fsync,  sys_ftruncate,  sys_rename,  sys_unlink,   sys_flock,
    sys_same_file, sys_now_ms,  sys_rename_exchange, sys_set_append, sys_lstat,
    sys_stat,   sys_fstat,      sys_readlink};

constexpr store_io k_plain = {
    sys_open,   sys_close,      sys_read,    sys_write,    sys_fdatasync,
    sys_fsync,  sys_ftruncate,  sys_rename,  sys_unlink,   sys_flock,
    sys_same_file, sys_now_ms,  nullptr,     nullptr,      sys_lstat,
    sys_stat,   sys_fstat,      sys_readlink};

/* Bionic wraps renameat2 from API 30; below it the call may meet a vendor's
 * filter that kills the process, which no fallback could catch. */
constexpr int k_android_exchange_api = 30;

/* Two contexts may open stores on two threads at once: both store the same table. */
std::atomic<const store_io*> g_io{nullptr};

}  // namespace

int store_android_api() noexcept {
#if defined(__ANDROID__)
  /* A function from API 29; below that the header's inline reads the
   * system property, so the call is right at every minimum level. */
  const int api = android_get_device_api_level();
  return api > 0 ? api : 1;
#else
  return 0;
#endif
}

const store_io* store_io_system(int android_api) noexcept {
  if (!k_has_exchange) return &k_plain;
  return android_api == 0 || android_api >= k_android_exchange_api ? &k_exchange : &k_plain;
}

const store_io* store_io_get() noexcept {
  /* The device's level is read once, at the first store's open. */
  const store_io* io = g_io.load(std::memory_order_acquire);
  if (io == nullptr) {
    io = store_io_system(store_android_api());
    g_io.store(io, std::memory_order_release);
  }
  return io;
}

void store_io_set(const store_io* io) noexcept { g_io.store(io, std::memory_order_release); }
