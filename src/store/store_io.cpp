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
/* By the system call, which C libraries before 2.28 (and bionic) do not wrap. */
int sys_rename_exchange(const char* a, const char* b) {
  constexpr unsigned k_rename_exchange = 1u << 1; /* RENAME_EXCHANGE of linux/fs.h */
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, k_rename_exchange));
}
#else
constexpr int (*sys_rename_exchange)(const char*, const char*) = nullptr;
#endif

int sys_set_append(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_APPEND);
}

constexpr store_io k_system = {sys_open,      sys_close,         sys_read,      sys_write,
                               sys_fdatasync, sys_fsync,         sys_ftruncate, sys_rename,
                               sys_unlink,    sys_flock,         sys_same_file, sys_now_ms,
                               sys_rename_exchange, sys_set_append};

const store_io* g_io = &k_system;

}  // namespace

const store_io* store_io_get() noexcept { return g_io; }

void store_io_set(const store_io* io) noexcept { g_io = io != nullptr ? io : &k_system; }
