// An in-memory file system behind the store's I/O table, after LevelDB's
// fault-injection Env and SQLite's crash simulator: it keeps what a process
// sees and, apart from it, what the disk holds, so that a test can cut the
// power and look at what is left, and it fails the calls a test names.
//
// The model it keeps:
//  - a file (an inode) has its visible bytes and its durable bytes; an
//    fdatasync or fsync of any descriptor of it makes the visible bytes
//    durable;
//  - a directory has its visible entries and its durable entries; a
//    creation, a rename or an unlink changes the visible ones, and only an
//    fsync (or fdatasync) of the directory, opened O_DIRECTORY, makes them
//    durable. Directories come from mkdir() alone and are durable at once;
//  - a crash puts every directory back to its durable entries and every file
//    reachable from them back to its durable bytes (or, as tail says, keeps
//    part of what was appended since as a torn prefix or a zero-filled tail),
//    closes every descriptor and drops every lock;
//  - flock(LOCK_EX | LOCK_NB) conflicts between two open file descriptions
//    of one file, as flock(2) does within one process too.
// Descriptor numbers are never given twice, so a descriptor that a crash
// closed reads as closed (EBADF) for ever, never as another file.
//
// The table's entries are plain functions: they serve the one live FaultFs,
// which the constructor makes current. Not thread-safe.
#ifndef PBK_TEST_FAULT_FS_H
#define PBK_TEST_FAULT_FS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/store_io.h"

namespace fault_fs {

// Kinds of call, as bits of a mask. now_ms is never counted nor failed.
enum call : unsigned {
  k_open = 1u << 0,
  k_close = 1u << 1,
  k_read = 1u << 2,
  k_write = 1u << 3,
  k_fdatasync = 1u << 4,
  k_fsync = 1u << 5,
  k_ftruncate = 1u << 6,
  k_rename = 1u << 7,
  k_unlink = 1u << 8,
  k_flock = 1u << 9,
  k_same_file = 1u << 10,
  k_stat = 1u << 11,  // lstat, stat, fstat and readlink
  k_exchange = 1u << 12,  // renameat2's RENAME_EXCHANGE
  k_fcntl = 1u << 13,     // setting O_APPEND
  k_any = (1u << 14) - 1,
  // The calls that change what the disk will hold.
  k_mutating =
      k_write | k_fdatasync | k_fsync | k_ftruncate | k_rename | k_unlink | k_exchange,
};

// The name of a call kind ("write"), for messages.
const char* call_name(unsigned kind);

// A failure to inject: the nth call (from 1, counted from set_fault) of the
// kinds in calls fails with err; with short_write, a write among them
// instead writes half its bytes (at least one; a one-byte write fails) and
// returns that count; with sticky, every counted call after the nth fails
// too (a disk that stays full) until clear_fault.
struct fault {
  unsigned calls = 0;
  long nth = 0;
  int err = 0;
  bool short_write = false;
  bool sticky = false;
};

// What a crash keeps of the bytes appended to a file since its last sync:
// none; a prefix of them (pages the kernel wrote back); or a prefix and
// then zeros up to a longer length (the size reached the disk, the data
// did not, as f2fs leaves it after a power cut). Or, of every change since
// the last sync, appended or written in place: each 4096-byte page
// (pages), or each 512-byte sector (sectors), new or old on its own, and
// the size the new one or the old, with zeros where a size grew without
// its data; so a later page may be on the disk and an earlier one not.
// The choices are drawn from the seed given to crash.
enum class tail { drop, torn, zeros, pages, sectors };

class FaultFs {
 public:
  FaultFs();
  ~FaultFs();
  FaultFs(const FaultFs&) = delete;
  FaultFs& operator=(const FaultFs&) = delete;

  // The I/O table whose entries serve the current FaultFs: without the
  // name exchange (checkpoints take the plain rename), or with it.
  static const store_io* table();
  static const store_io* table_with_exchange();

  // ---- the test's side: setting up and looking ----
  void mkdir(const std::string& dir);
  // Makes path a file holding bytes, its entry and its bytes durable.
  void put_file(const std::string& path, const std::vector<uint8_t>& bytes);
  bool exists(const std::string& path) const;
  // The visible bytes of the file at path; empty when there is none.
  std::vector<uint8_t> contents(const std::string& path) const;
  // Every file's path and visible bytes, and a FaultFs made of them again
  // (every one durable, nothing open): what a test keeps to try several
  // futures from one disk.
  using image = std::map<std::string, std::vector<uint8_t>>;
  image files() const;
  void restore(const image& files);
  // The visible entries of dir, sorted.
  std::vector<std::string> list(const std::string& dir) const;
  // Whether a crash now would leave path exactly as it is visible now: its
  // entry durable and naming the same file, whose bytes are all durable.
  bool durable(const std::string& path) const;
  // The clock's time at the latest sync of the file at path (0: never).
  uint64_t synced_at(const std::string& path) const;

  // ---- failures ----
  void set_fault(const fault& f);
  void clear_fault();
  // How many calls the current fault failed (or cut short).
  long faults_fired() const { return fired_; }

  // The power fails right before the nth call (from 1, counted from now) of
  // the kinds in calls: the disk becomes its crash image (crash(t, seed))
  // and that call and every later one fail with EIO until reboot(). calls
  // 0 takes back a cut that has not come.
  void power_cut_at(unsigned calls, long nth, tail t = tail::drop, uint64_t seed = 0);
  bool power_is_cut() const { return dead_; }
  // Calls work again, on what the crash left.
  void reboot() { dead_ = false; }

  // The crash itself, now: see the model above.
  void crash(tail t = tail::drop, uint64_t seed = 0);

  // ---- figures ----
  // Calls made of the kinds in mask since the FaultFs was made.
  long calls(unsigned mask) const;
  // Descriptors open now, and locks held now.
  size_t open_fds() const { return fds_.size(); }
  size_t locks_held() const;
  // The latest calls, one a line ("write(1003, 41) = 41"), for a failure's
  // message; kept while tracing is on.
  void set_tracing(bool on) { tracing_ = on; }
  std::string trace() const;

  // A read returns at most n bytes (0: as many as asked), as a read may.
  void set_read_limit(size_t n) { read_limit_ = n; }

  // The clock of now_ms, moved by the test alone.
  void set_now(uint64_t ms) { now_ = ms; }
  void advance(uint64_t ms) { now_ += ms; }

  // ---- the table's side: the system calls ----
  int sys_open(const char* path, int flags, mode_t mode);
  int sys_close(int fd);
  ssize_t sys_read(int fd, void* buf, size_t n);
  ssize_t sys_write(int fd, const void* buf, size_t n);
  int sys_fdatasync(int fd);
  int sys_fsync(int fd);
  int sys_ftruncate(int fd, int64_t size);
  int sys_rename(const char* from, const char* to);
  int sys_unlink(const char* path);
  int sys_flock(int fd, int op);
  int sys_same_file(int fd, const char* path);
  int sys_rename_exchange(const char* a, const char* b);
  int sys_set_append(int fd);
  int sys_stat(const char* path, store_stat* out);  // lstat alike: the layer has no links
  int sys_fstat(int fd, store_stat* out);
  uint64_t sys_now_ms() const { return now_; }

 private:
  struct inode {
    std::vector<uint8_t> data;     // what a read sees
    std::vector<uint8_t> durable;  // what the disk holds
    long lock_owner = 0;           // the open file description holding the flock, 0 none
    uint64_t synced_at = 0;        // the clock at its latest sync
    uint64_t ino = 0;              // its number, for stat
  };
  using inode_ptr = std::shared_ptr<inode>;
  struct directory {
    std::map<std::string, inode_ptr> visible;
    std::map<std::string, inode_ptr> durable;
  };
  // One open file description (one per descriptor: nothing dups).
  struct description {
    long id;
    inode_ptr file;   // null for a directory
    std::string dir;  // the directory's path, for a directory
    int flags;
    uint64_t offset = 0;
  };

  // Counts the call and decides its fate: 0 to run it, else the errno to
  // fail it with (-1: cut it short, for a write).
  int enter(unsigned kind);
  int fail(int err);
  int sync(unsigned kind, int fd);
  void log(const std::string& line);
  description* find(int fd);
  directory* parent_of(const std::string& path, std::string* name);
  const directory* parent_of(const std::string& path, std::string* name) const;
  inode_ptr lookup(const std::string& path) const;
  inode_ptr new_inode();
  void stat_of(const inode& f, store_stat* out) const;
  static std::string normal_dir(std::string dir);

  std::map<std::string, directory> dirs_;
  std::map<int, description> fds_;
  int next_fd_ = 1000;
  long next_id_ = 1;
  uint64_t now_ = 0;
  size_t read_limit_ = 0;

  fault fault_{};
  long counted_ = 0;  // calls of fault_.calls since set_fault
  long fired_ = 0;

  unsigned cut_calls_ = 0;
  long cut_nth_ = 0;
  long cut_counted_ = 0;
  tail cut_tail_ = tail::drop;
  uint64_t cut_seed_ = 0;
  bool dead_ = false;

  uint64_t next_ino_ = 1;
  long counts_[14] = {};
  bool tracing_ = false;
  std::vector<std::string> trace_;
};

}  // namespace fault_fs

#endif
