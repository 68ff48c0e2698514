// Where a store test's file lives: a FaultFs installed as the store's I/O
// table for the life of a fault_world, or a temporary folder of the real
// file system.
#ifndef PBK_STORE_WORLD_H
#define PBK_STORE_WORLD_H

#include <string>
#include <vector>

#include "fault_fs.h"
#include "store/store_io.h"

namespace store_test {

struct fault_world {
  fault_fs::FaultFs fs;
  const std::string dir = "/s";
  const std::string path = "/s/queue.pbkstore";
  // With exchange, the table has the name exchange, as Linux and Android
  // from API 30 have it.
  explicit fault_world(bool exchange = false) {
    fs.mkdir(dir);
    store_io_set(exchange ? fault_fs::FaultFs::table_with_exchange() : fault_fs::FaultFs::table());
  }
  ~fault_world() { store_io_set(nullptr); }
  fault_world(const fault_world&) = delete;
  fault_world& operator=(const fault_world&) = delete;
  // Makes the store's file as it is now durable, as a long-closed file is.
  void settle() { fs.put_file(path, fs.contents(path)); }
};

// A new folder under TMPDIR (or /tmp), removed with what it holds.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The bytes of a real file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);
// Writes bytes to a real file, replacing it; false on failure.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

}  // namespace store_test

#endif
