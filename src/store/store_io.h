/*
 * store_io.h - the session store's one door to the file system: the table
 * of the system calls it makes. The store calls nothing else that touches
 * a file, so a test that swaps the table can fail any call, cut a write
 * short, and simulate what a crash leaves (the data and the directory
 * entries that were never synced).
 *
 * Every entry behaves as the system call it is named for: -1 with errno
 * set on failure.
 */
#ifndef PBK_STORE_IO_H
#define PBK_STORE_IO_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "common.h"

/* What a stat tells the store of a file. */
enum : int {
  STORE_KIND_REGULAR = 0,
  STORE_KIND_LINK = 1,  /* a symbolic link, from lstat only */
  STORE_KIND_OTHER = 2  /* a directory, a FIFO, a device, a socket */
};
struct store_stat {
  uint64_t dev;
  uint64_t ino;
  uint64_t size;
  uint64_t nlink;
  int kind; /* STORE_KIND_* */
};

struct store_io {
  /* open(2). The store opens its file O_RDWR | O_CREAT | O_APPEND |
   * O_CLOEXEC (every write appends), a temporary file O_WRONLY | O_CREAT |
   * O_TRUNC | O_APPEND | O_CLOEXEC, and a directory O_RDONLY | O_DIRECTORY |
   * O_CLOEXEC, only to fsync it. */
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  int (*fdatasync)(int fd);
  int (*fsync)(int fd); /* of a directory, after a rename or a creation */
  int (*ftruncate)(int fd, int64_t size);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*flock)(int fd, int op); /* LOCK_EX | LOCK_NB, LOCK_UN */
  /* 1 when path names the file open at fd, 0 when it names another file
   * or none; -1 on error. */
  int (*same_file)(int fd, const char* path);
  /* A monotonic clock in milliseconds, for the sync interval. */
  uint64_t (*now_ms)(void);
  /* Both optional, NULL where the system or the table has none. Swaps two
   * names in one step (renameat2 with RENAME_EXCHANGE; EINVAL or ENOSYS
   * where the kernel or the file system lacks it), and sets O_APPEND on
   * fd. With both, a checkpoint keeps the file it replaces as its next new
   * file and rewrites it in place, so that no file's blocks are freed and
   * allocated again at every checkpoint. */
  int (*rename_exchange)(const char* a, const char* b);
  int (*set_append)(int fd);
  /* lstat(2) (a link itself), stat(2) (links followed) and fstat(2), as
   * the store reads them; readlink(2). */
  int (*lstat)(const char* path, store_stat* out);
  int (*stat)(const char* path, store_stat* out);
  int (*fstat)(int fd, store_stat* out);
  ssize_t (*readlink)(const char* path, char* buf, size_t n);
};

/* The table in use: the system's unless a test set another. */
PBK_INTERNAL const store_io* store_io_get() noexcept;

/* The system's table on a system at Android API level android_api (0:
 * not Android). The name exchange is left out where the system does not
 * expose it: without renameat2 in the C library's headers, and on Android
 * below API 30, whose C library does not wrap it and whose vendors' system
 * call filters may kill a process that makes it. */
PBK_INTERNAL const store_io* store_io_system(int android_api) noexcept;

/* The Android API level of the device the library runs on, read at run
 * time; 0 on any other system. */
PBK_INTERNAL int store_android_api() noexcept;

/* Makes io the table (NULL: the system's again). For tests; not
 * thread-safe, and no store may be open while it changes. */
PBK_INTERNAL void store_io_set(const store_io* io) noexcept;

#endif /* PBK_STORE_IO_H */
