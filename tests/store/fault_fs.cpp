/*
 * Simulates a small file system in memory, reached through store_io tables whose entries forward
 * to the current FaultFs. Each inode keeps its present bytes beside its durable ones, and each
 * directory keeps its visible names beside its durable ones; ordinary calls change the first of
 * each pair, and a sync copies it to the second. Each system call first goes through enter, which
 * counts it and may fail it, cut a write short or cut the power. A crash puts the durable state
 * back, with a seeded choice of how much unsynced data survives. Test helpers such as put_file
 * bypass enter, so they are neither counted nor failed.
 */
#include "fault_fs.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace fault_fs {

namespace {

// The table's entries are plain functions without a captured object, so they find their FaultFs
// here. The object constructed last is the one that receives the calls.
FaultFs* g_current = nullptr;

// The table's entries: the system calls of the current FaultFs; with the
// name exchange or without it (checkpoints then take the plain rename).
store_io make_table(bool exchange) {
  // The initialisers are positional: their order must follow the fields of store_io.
  store_io t = {
      [](const char* p, int f, mode_t m) { return g_current->sys_open(p, f, m); },
      [](int fd) { return g_current->sys_close(fd); },
      [](int fd, void* b, size_t n) { return g_current->sys_read(fd, b, n); },
      [](int fd, const void* b, size_t n) { return g_current->sys_write(fd, b, n); },
      [](int fd) { return g_current->sys_fdatasync(fd); },
      [](int fd) { return g_current->sys_fsync(fd); },
      [](int fd, int64_t s) { return g_current->sys_ftruncate(fd, s); },
      [](const char* a, const char* b) { return g_current->sys_rename(a, b); },
      [](const char* p) { return g_current->sys_unlink(p); },
      [](int fd, int op) { return g_current->sys_flock(fd, op); },
      [](int fd, const char* p) { return g_current->sys_same_file(fd, p); },
      []() { return g_current->sys_now_ms(); },
      nullptr,
      nullptr,
      [](const char* p, store_stat* st) { return g_current->sys_stat(p, st); },
      [](const char* p, store_stat* st) { return g_current->sys_stat(p, st); },
      [](int fd, store_stat* st) { return g_current->sys_fstat(fd, st); },
      [](const char*, char*, size_t) -> ssize_t {
        errno = EINVAL; /* no links here */
        return -1;
      },
  };
  // The append setter comes with the exchange, so a table has both or neither.
  if (exchange) {
    t.rename_exchange = [](const char* a, const char* b) {
      return g_current->sys_rename_exchange(a, b);
    };
    t.set_append = [](int fd) { return g_current->sys_set_append(fd); };
  }
  return t;
}

// Both tables are built before a FaultFs need exist, since the entries read g_current only when
// called.
const store_io k_table = make_table(false);
const store_io k_table_exchange = make_table(true);

// Indexed by the bit position of a call kind, so the order must match the bits of the k_
// constants: kind 1 is "open", kind 2 "close".
const char* const k_call_names[] = {"open",      "close",  "read",      "write",
                                    "fdatasync", "fsync",  "ftruncate", "rename",
                                    "unlink",    "flock",  "same_file", "stat",
                                    "rename_exchange", "fcntl"};

// splitmix64: the draws of a crash's tails.
uint64_t next_random(uint64_t* s) {
  // The state advances through the pointer, so successive draws differ while equal seeds repeat
  // the whole sequence.
  uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Bit position of a single-bit kind: 8 gives 3. The kind must not be 0, for which the loop has no
// end.
unsigned kind_index(unsigned kind) {
  unsigned i = 0;
  while ((kind >> i) != 1) i++;
  return i;
}

}  // namespace

// Only a single bit within the table has a name. A mask of several kinds, such as 3, fails the
// power-of-two test (3 & 2 is 2) and gives "call".
const char* call_name(unsigned kind) {
  return kind != 0 && (kind & (kind - 1)) == 0 && kind <= k_fcntl ? k_call_names[kind_index(kind)]
                                                                       : "call";
}

// Indexing creates the entries, so relative paths and paths under the root have a parent directory
// from the start.
FaultFs::FaultFs() {
  dirs_["."];
  dirs_["/"];
  g_current = this;
}

// An object constructed later may have taken over the calls; it must stay current when this one
// goes.
FaultFs::~FaultFs() {
  if (g_current == this) g_current = nullptr;
}

const store_io* FaultFs::table() { return &k_table; }
const store_io* FaultFs::table_with_exchange() { return &k_table_exchange; }

// ---- the test's side ----

std::string FaultFs::normal_dir(std::string dir) {
  // Strips endings until none is left, because removing one can bare another: "a/./" becomes "a/."
  // and then "a". The size test keeps "/" itself whole.
  for (;;) {
    if (dir.size() > 1 && dir.back() == '/') {
      dir.pop_back();
    } else if (dir.size() > 2 && dir.compare(dir.size() - 2, 2, "/.") == 0) {
      dir.resize(dir.size() - 2);
    } else {
      break;
    }
  }
  return dir.empty() ? std::string(".") : dir;
}

// Splits at the last slash: "f" is looked up in ".", "/f" in "/", "a/b/f" in "a/b". Gives null
// when the directory was not made, or when the path ends in a slash and leaves no name. The name
// is filled in either way.
const FaultFs::directory* FaultFs::parent_of(const std::string& path, std::string* name) const {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto it = dirs_.find(normal_dir(dir));
  return it == dirs_.end() || name->empty() ? nullptr : &it->second;
}

FaultFs::directory* FaultFs::parent_of(const std::string& path, std::string* name) {
  // The cast takes off only the const that the shared lookup put on; this overload runs on a
  // non-const object.
  return const_cast<directory*>(static_cast<const FaultFs*>(this)->parent_of(path, name));
}

// Sees visible names only. The result shares ownership, so the inode outlives a later unlink or
// rename while it is held.
FaultFs::inode_ptr FaultFs::lookup(const std::string& path) const {
  std::string name;
  const directory* d = parent_of(path, &name);
  if (d == nullptr) return nullptr;
  auto it = d->visible.find(name);
  return it == d->visible.end() ? nullptr : it->second;
}

FaultFs::inode_ptr FaultFs::new_inode() {
  auto f = std::make_shared<inode>();
  // Numbers only go up, so a file that replaces another under the same name can be told apart by
  // its inode number.
  f->ino = next_ino_++;
  return f;
}

void FaultFs::stat_of(const inode& f, store_stat* out) const {
  // Links are counted afresh from the visible names of all directories, so a file that was
  // unlinked while open reports 0.
  uint64_t links = 0;
  for (const auto& d : dirs_)
    for (const auto& entry : d.second.visible) links += entry.second.get() == &f ? 1 : 0;
  *out = store_stat{1, f.ino, f.data.size(), links, STORE_KIND_REGULAR};
}

// A directory that exists keeps its entries, and parents are not created.
void FaultFs::mkdir(const std::string& dir) { dirs_[normal_dir(dir)]; }

// Places a file as if it had been written and synced long since: bytes and name are both durable
// and survive a crash without a sync. An existing name gets a new inode, while open descriptors
// keep the old one. An unknown directory makes this a no-op.
void FaultFs::put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string name;
  directory* d = parent_of(path, &name);
  if (d == nullptr) return;
  inode_ptr f = new_inode();
  f->data = bytes;
  f->durable = bytes;
  f->synced_at = now_;
  d->visible[name] = f;
  d->durable[name] = f;
}

bool FaultFs::exists(const std::string& path) const { return lookup(path) != nullptr; }

FaultFs::image FaultFs::files() const {
  image out;
  for (const auto& d : dirs_)
    for (const auto& entry : d.second.visible)
      out[d.first == "/" ? "/" + entry.first : d.first + "/" + entry.first] = entry.second->data;
  return out;
}

void FaultFs::restore(const image& files) {
  // Directories stay but lose their entries, and open descriptors are dropped. The files come back
  // fully durable, whatever they were when the image was taken; counters and armed faults are left
  // as they are.
  for (auto& d : dirs_) d.second = directory{};
  fds_.clear();
  for (const auto& f : files) put_file(f.first, f.second);
}

std::vector<uint8_t> FaultFs::contents(const std::string& path) const {
  // A missing file and an empty one both give no bytes; exists tells them apart.
  inode_ptr f = lookup(path);
  return f != nullptr ? f->data : std::vector<uint8_t>();
}

std::vector<std::string> FaultFs::list(const std::string& dir) const {
  std::vector<std::string> out;
  auto it = dirs_.find(normal_dir(dir));
  if (it != dirs_.end())
    for (const auto& entry : it->second.visible) out.push_back(entry.first);
  return out;
}

// True when a crash would leave the path as it is now. A name absent from both views counts as
// durable, so this also confirms a synced unlink; a name in just one view does not. Otherwise both
// must lead to the same inode, with all its bytes synced.
bool FaultFs::durable(const std::string& path) const {
  std::string name;
  const directory* d = parent_of(path, &name);
  if (d == nullptr) return false;
  auto v = d->visible.find(name);
  auto s = d->durable.find(name);
  if (v == d->visible.end() || s == d->durable.end()) return v == d->visible.end() && s == d->durable.end();
  return v->second == s->second && v->second->data == v->second->durable;
}

uint64_t FaultFs::synced_at(const std::string& path) const {
  inode_ptr f = lookup(path);
  return f != nullptr ? f->synced_at : 0;
}

void FaultFs::set_fault(const fault& f) {
  // The counters restart, so nth is relative to this call and not to the object's whole life.
  fault_ = f;
  counted_ = 0;
  fired_ = 0;
}

// The counters are kept, so the number of faults fired can still be read.
void FaultFs::clear_fault() { fault_ = fault{}; }

void FaultFs::power_cut_at(unsigned calls, long nth, tail t, uint64_t seed) {
  // Calls matching the mask are counted from here; the cut comes just before the nth takes effect.
  cut_calls_ = calls;
  cut_nth_ = nth;
  cut_counted_ = 0;
  cut_tail_ = t;
  cut_seed_ = seed;
}

void FaultFs::crash(tail t, uint64_t seed) {
  uint64_t s = seed;
  // One inode can be durable under two names: after a rename from a to b with only b synced, both
  // directories still hold it. It must be handled once.
  std::set<const inode*> done;
  for (auto& entry : dirs_) {
    directory& d = entry.second;
    // Unsynced creates, renames and unlinks are undone here. A file whose name was never synced is
    // lost, even if its bytes were.
    d.visible = d.durable;
    for (auto& file : d.visible) {
      inode& f = *file.second;
      if (!done.insert(&f).second) continue;
      std::vector<uint8_t> kept = f.durable;
      const size_t base = f.durable.size();
      // Tails are drawn only for pure growth. If older bytes changed or the file shrank, torn and
      // zeros keep the durable bytes alone.
      const bool appended = f.data.size() > base &&
                            std::equal(f.durable.begin(), f.durable.end(), f.data.begin());
      if ((t == tail::torn || t == tail::zeros) && appended) {
        // With 100 durable bytes and 150 present, reach is drawn from 0 to 50. At 30, torn keeps
        // 130 real bytes; zeros draws again from 0 to 30, and at 10 keeps 110 real bytes followed
        // by 20 zeros.
        const size_t reach = static_cast<size_t>(next_random(&s) % (f.data.size() - base + 1));
        const size_t data_end =
            t == tail::torn ? reach : static_cast<size_t>(next_random(&s) % (reach + 1));
        kept.insert(kept.end(), f.data.begin() + static_cast<long>(base),
                    f.data.begin() + static_cast<long>(base + data_end));
        kept.resize(base + reach, 0);
      } else if ((t == tail::pages || t == tail::sectors) && f.data != f.durable) {
        // Block by block, the new bytes or the old (zeros past the old
        // size); the size the one or the other.
        const size_t unit = t == tail::pages ? 4096 : 512;
        const size_t size = next_random(&s) % 2 == 0 ? f.data.size() : base;
        kept.assign(size, 0);
        for (size_t at = 0; at < size; at += unit) {
          const bool fresh = next_random(&s) % 2 == 0;
          const std::vector<uint8_t>& from = fresh ? f.data : f.durable;
          // The source may end inside the block or before it. With 512-byte units, 600 old bytes
          // and a size of 1300, an old block at 512 copies 88 bytes, and one at 1024 copies none
          // and stays zero.
          const size_t end = std::min(size, std::min(at + unit, from.size()));
          if (end > at)
            std::copy(from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(end),
                      kept.begin() + static_cast<long>(at));
        }
      }
      // What survived is now the durable state, so a second crash changes nothing more. Locks go
      // with the descriptors that held them.
      f.data = kept;
      f.durable = kept;
      f.lock_owner = 0;
    }
  }
  fds_.clear();
}

long FaultFs::calls(unsigned mask) const {
  long n = 0;
  // One bit for each of the 14 kinds; the bound must grow with k_call_names.
  for (unsigned i = 0; i < 14; i++)
    if ((mask >> i) & 1u) n += counts_[i];
  return n;
}

size_t FaultFs::locks_held() const {
  // A lock belongs to the id of an open description, not to the file alone, so each held lock is
  // counted once.
  size_t n = 0;
  for (const auto& entry : fds_)
    if (entry.second.file != nullptr && entry.second.file->lock_owner == entry.second.id) n++;
  return n;
}

std::string FaultFs::trace() const {
  std::string out;
  for (const std::string& line : trace_) out += line + "\n";
  return out;
}

void FaultFs::log(const std::string& line) {
  if (!tracing_) return;
  // Keeps the trace short: at 200 lines the oldest 100 go, so the latest calls remain.
  if (trace_.size() >= 200) trace_.erase(trace_.begin(), trace_.begin() + 100);
  trace_.push_back(line);
}

// ---- the system calls ----

int FaultFs::enter(unsigned kind) {
  // Returns 0 to go ahead, a positive errno to fail with, or -1 for a write to be cut short.
  // Counting comes first, so failed calls are included in calls().
  counts_[kind_index(kind)]++;
  // After a power cut every call fails, as for a process that no longer runs.
  if (dead_) return EIO;
  if ((cut_calls_ & kind) != 0 && ++cut_counted_ == cut_nth_) {
    log(std::string("-- power cut before ") + call_name(kind));
    // The crash comes before the call has any effect. Clearing the mask disarms the cut, so it
    // happens once.
    crash(cut_tail_, cut_seed_);
    cut_calls_ = 0;
    dead_ = true;
    return EIO;
  }
  if ((fault_.calls & kind) != 0) {
    ++counted_;
    // With nth 3, the third matching call fails; if sticky, all later ones fail too.
    if (counted_ == fault_.nth || (fault_.sticky && counted_ > fault_.nth)) {
      fired_++;
      if (fault_.short_write && kind == k_write) return -1;
      return fault_.err != 0 ? fault_.err : EIO;
    }
  }
  return 0;
}

int FaultFs::fail(int err) {
  errno = err;
  return -1;
}

// The pointer is valid only until the descriptor is erased; null means it is not open, which
// callers report as EBADF.
FaultFs::description* FaultFs::find(int fd) {
  auto it = fds_.find(fd);
  return it == fds_.end() ? nullptr : &it->second;
}

int FaultFs::sys_open(const char* path, int flags, mode_t) {
  const int fate = enter(k_open);
  log(std::string("open(") + (path != nullptr ? path : "NULL") + ", " + std::to_string(flags) +
      ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  if (path == nullptr) return fail(EFAULT);
  const int mode = flags & O_ACCMODE;
  const std::string dir = normal_dir(path);
  if (dirs_.count(dir) != 0) {
    if (mode != O_RDONLY) return fail(EISDIR);
    const int fd = next_fd_++;
    // A null file marks a directory; its normalised name is kept so that a sync can find its
    // entries.
    fds_.emplace(fd, description{next_id_++, nullptr, dir, flags});
    return fd;
  }
  std::string name;
  directory* d = parent_of(path, &name);
  if (d == nullptr) return fail(ENOENT);
  auto it = d->visible.find(name);
  // Tested before the create, so O_DIRECTORY never makes a file.
  if ((flags & O_DIRECTORY) != 0) return fail(it == d->visible.end() ? ENOENT : ENOTDIR);
  inode_ptr f;
  if (it == d->visible.end()) {
    if ((flags & O_CREAT) == 0) return fail(ENOENT);
    f = new_inode();
    // The new name is visible only. It needs a sync of the directory, and not just of the file, to
    // survive a crash.
    d->visible[name] = f;
  } else {
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return fail(EEXIST);
    f = it->second;
  }
  // Truncation leaves the durable bytes alone; until a sync, a crash can bring the old contents
  // back.
  if ((flags & O_TRUNC) != 0 && mode != O_RDONLY) f->data.clear();
  // Descriptor numbers are not reused, so using one after its close gives EBADF instead of
  // reaching another file.
  const int fd = next_fd_++;
  fds_.emplace(fd, description{next_id_++, f, std::string(), flags});
  return fd;
}

int FaultFs::sys_close(int fd) {
  const int fate = enter(k_close);
  log("close(" + std::to_string(fd) + ")" + (fate != 0 ? " failed" : ""));
  description* d = find(fd);
  // Unlike the other calls, an injected failure does not stop the work here; it only changes the
  // result.
  if (d == nullptr) return fail(fate != 0 ? fate : EBADF);
  // Linux closes the descriptor even when close reports an error.
  if (d->file != nullptr && d->file->lock_owner == d->id) d->file->lock_owner = 0;
  fds_.erase(fd);
  return fate != 0 ? fail(fate) : 0;
}

ssize_t FaultFs::sys_read(int fd, void* buf, size_t n) {
  const int fate = enter(k_read);
  log("read(" + std::to_string(fd) + ", " + std::to_string(n) + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr || (d->flags & O_ACCMODE) == O_WRONLY) return fail(EBADF);
  if (d->file == nullptr) return fail(EISDIR);
  const std::vector<uint8_t>& data = d->file->data;
  // The early return also keeps the subtraction below from wrapping when the file has shrunk under
  // the offset.
  if (d->offset >= data.size()) return 0;
  size_t m = std::min<size_t>(n, data.size() - static_cast<size_t>(d->offset));
  // A non-zero limit gives short reads even when more bytes are there, so callers have to loop.
  if (read_limit_ != 0 && m > read_limit_) m = read_limit_;
  std::memcpy(buf, data.data() + d->offset, m);
  d->offset += m;
  return static_cast<ssize_t>(m);
}

ssize_t FaultFs::sys_write(int fd, const void* buf, size_t n) {
  const int fate = enter(k_write);
  log("write(" + std::to_string(fd) + ", " + std::to_string(n) + ")" +
      (fate > 0 ? " failed" : fate < 0 ? " cut short" : ""));
  if (fate > 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr || d->file == nullptr || (d->flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
  size_t m = n;
  if (fate < 0) {
    // A cut write stores the first half and reports it as a short count: 5 bytes become 2. A
    // single byte halves to 0, which is reported as an error instead.
    m = n / 2;
    if (m == 0) return fail(fault_.err != 0 ? fault_.err : ENOSPC);
  }
  std::vector<uint8_t>& data = d->file->data;
  // The end is looked up at each write, since another descriptor may have changed the size.
  if ((d->flags & O_APPEND) != 0) d->offset = data.size();
  // Growing fills any gap between the old end and the offset with zeros.
  if (d->offset + m > data.size()) data.resize(static_cast<size_t>(d->offset + m));
  if (m > 0) std::memcpy(data.data() + d->offset, buf, m);
  d->offset += m;
  return static_cast<ssize_t>(m);
}

// fdatasync and fsync alike: a file's bytes, or a directory's entries,
// become durable.
int FaultFs::sync(unsigned kind, int fd) {
  const int fate = enter(kind);
  log(std::string(call_name(kind)) + "(" + std::to_string(fd) + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr) return fail(EBADF);
  if (d->file != nullptr) {
    // The whole file becomes durable, including writes made through other descriptors. Its name
    // does not.
    d->file->durable = d->file->data;
    d->file->synced_at = now_;
  } else {
    // Covers this directory's entries alone, so a rename between two directories needs both
    // synced.
    directory& dir = dirs_[d->dir];
    dir.durable = dir.visible;
  }
  return 0;
}

int FaultFs::sys_fdatasync(int fd) { return sync(k_fdatasync, fd); }

int FaultFs::sys_fsync(int fd) { return sync(k_fsync, fd); }

int FaultFs::sys_ftruncate(int fd, int64_t size) {
  const int fate = enter(k_ftruncate);
  log("ftruncate(" + std::to_string(fd) + ", " + std::to_string(size) + ")" +
      (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr) return fail(EBADF);
  if (d->file == nullptr || (d->flags & O_ACCMODE) == O_RDONLY || size < 0) return fail(EINVAL);
  // Growth is filled with zeros, and the descriptor's offset stays where it was.
  d->file->data.resize(static_cast<size_t>(size), 0);
  return 0;
}

int FaultFs::sys_rename(const char* from, const char* to) {
  const int fate = enter(k_rename);
  log(std::string("rename(") + (from != nullptr ? from : "NULL") + ", " +
      (to != nullptr ? to : "NULL") + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  if (from == nullptr || to == nullptr) return fail(EFAULT);
  std::string from_name, to_name;
  directory* fd = parent_of(from, &from_name);
  directory* td = parent_of(to, &to_name);
  if (fd == nullptr || td == nullptr) return fail(ENOENT);
  auto it = fd->visible.find(from_name);
  if (it == fd->visible.end()) return fail(ENOENT);
  inode_ptr f = it->second;
  // Erasing first matters when both names are the same: the entry is taken out and put back, where
  // the other order would lose the file. A replaced target lives on while a descriptor holds it.
  fd->visible.erase(it);
  td->visible[to_name] = f;
  return 0;
}

int FaultFs::sys_unlink(const char* path) {
  const int fate = enter(k_unlink);
  log(std::string("unlink(") + (path != nullptr ? path : "NULL") + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  if (path == nullptr) return fail(EFAULT);
  if (dirs_.count(normal_dir(path)) != 0) return fail(EISDIR);
  std::string name;
  directory* d = parent_of(path, &name);
  // Only the visible name goes. Open descriptors keep the inode, and a crash before the directory
  // is synced brings the name back.
  if (d == nullptr || d->visible.erase(name) == 0) return fail(ENOENT);
  return 0;
}

int FaultFs::sys_flock(int fd, int op) {
  const int fate = enter(k_flock);
  log("flock(" + std::to_string(fd) + ", " + std::to_string(op) + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr) return fail(EBADF);
  if (d->file == nullptr) return fail(EINVAL);
  // The owner is a description's id, with 0 for free, so two opens of one file compete even within
  // one process, as with the real flock.
  long& owner = d->file->lock_owner;
  if (op == LOCK_UN) {
    if (owner == d->id) owner = 0;
    return 0;
  }
  if ((op & ~LOCK_NB) != LOCK_EX) return fail(EINVAL);  // shared locks: not modelled
  if (owner == 0 || owner == d->id) {
    owner = d->id;
    return 0;
  }
  // A blocking lock would wait for ever in a test of one thread.
  return fail((op & LOCK_NB) != 0 ? EWOULDBLOCK : EDEADLK);
}

int FaultFs::sys_same_file(int fd, const char* path) {
  const int fate = enter(k_same_file);
  log("same_file(" + std::to_string(fd) + ", " + (path != nullptr ? path : "NULL") + ")" +
      (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr) return fail(EBADF);
  if (path == nullptr) return fail(EFAULT);
  if (d->file == nullptr) return normal_dir(path) == d->dir ? 1 : 0;
  // Compares inodes, so a path that was replaced or removed since the open gives 0; a missing path
  // is not an error.
  return lookup(path) == d->file ? 1 : 0;
}

int FaultFs::sys_stat(const char* path, store_stat* out) {
  const int fate = enter(k_stat);
  log(std::string("stat(") + (path != nullptr ? path : "NULL") + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  if (path == nullptr) return fail(EFAULT);
  if (dirs_.count(normal_dir(path)) != 0) {
    *out = store_stat{1, 0, 0, 1, STORE_KIND_OTHER};
    return 0;
  }
  inode_ptr f = lookup(path);
  if (f == nullptr) return fail(ENOENT);
  stat_of(*f, out);
  return 0;
}

int FaultFs::sys_fstat(int fd, store_stat* out) {
  // Shares its kind with sys_stat, so a fault's nth counts both together.
  const int fate = enter(k_stat);
  log("fstat(" + std::to_string(fd) + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr) return fail(EBADF);
  if (d->file == nullptr) {
    *out = store_stat{1, 0, 0, 1, STORE_KIND_OTHER};
    return 0;
  }
  stat_of(*d->file, out);
  return 0;
}

int FaultFs::sys_rename_exchange(const char* a, const char* b) {
  const int fate = enter(k_exchange);
  log(std::string("rename_exchange(") + (a != nullptr ? a : "NULL") + ", " +
      (b != nullptr ? b : "NULL") + ")" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  if (a == nullptr || b == nullptr) return fail(EFAULT);
  std::string a_name, b_name;
  directory* ad = parent_of(a, &a_name);
  directory* bd = parent_of(b, &b_name);
  if (ad == nullptr || bd == nullptr) return fail(ENOENT);
  auto ai = ad->visible.find(a_name);
  auto bi = bd->visible.find(b_name);
  if (ai == ad->visible.end() || bi == bd->visible.end()) return fail(ENOENT);
  // The names stay and their inodes change places, so neither name is missing at any moment. As
  // with rename, the swap is durable only once the directories are synced.
  std::swap(ai->second, bi->second);
  return 0;
}

int FaultFs::sys_set_append(int fd) {
  const int fate = enter(k_fcntl);
  log("fcntl(" + std::to_string(fd) + ", O_APPEND)" + (fate != 0 ? " failed" : ""));
  if (fate != 0) return fail(fate);
  description* d = find(fd);
  if (d == nullptr) return fail(EBADF);
  // Takes effect at the next write, which then moves to the end of the file first.
  d->flags |= O_APPEND;
  return 0;
}

}  // namespace fault_fs
