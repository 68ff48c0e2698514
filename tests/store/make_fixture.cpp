// Writes store files with the library's own store, on the real file system:
//   pbk_store_fixture FILE        the file of fixture_session(), which the
//                                 fixture test opens on every platform
//   pbk_store_fixture --corpus DIR  the fuzz target's seed corpus
// The committed fixture, tests/store/data/x86_64.pbkstore, was written by
// the first form on x86_64. A new format version keeps it (an older file
// must still open) and adds one of its own.
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "store_script.h"

using namespace store_test;

namespace {

bool write_store(const std::string& path, const std::vector<op>& ops, const pbk_store_options& opt) {
  unlink(path.c_str());
  store_side s(path, opt);
  for (const op& o : ops) {
    const outcome got = s.apply(o);
    if (is_store_call(o.kind) && got.rc != 0) {
      std::fprintf(stderr, "%s: %s failed: %s\n", path.c_str(), describe(o).c_str(), got.message.c_str());
      return false;
    }
  }
  return true;
}

std::vector<op> random_session(uint64_t seed, size_t n) {
  std::mt19937_64 rng(seed);
  std::vector<op> ops{op{op_kind::open, 0, 0, 0, 0, k_library}, op{op_kind::load, 1, 0, 0, seed, k_library}};
  while (ops.size() < n) ops.push_back(random_op(rng));
  ops.push_back(op{op_kind::close});
  return ops;
}

}  // namespace

int main(int argc, char** argv) {
  const pbk_store_options manual{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
  if (argc == 2) return write_store(argv[1], fixture_session(), manual) ? 0 : 1;
  if (argc != 3 || std::string(argv[1]) != "--corpus") {
    std::fprintf(stderr, "usage: %s FILE | --corpus DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[2];
  const pbk_store_options compacting{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_AUTO, 300};
  bool ok = write_store(dir + "/fixture", fixture_session(), manual) &&
            write_store(dir + "/checkpointed", first_session(), manual) &&
            write_store(dir + "/compacting", random_session(3, 80), compacting);
  for (uint64_t seed = 1; ok && seed <= 4; seed++)
    ok = write_store(dir + "/random" + std::to_string(seed), random_session(seed, 40), manual);
  return ok ? 0 : 1;
}
