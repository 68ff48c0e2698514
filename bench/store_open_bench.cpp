/*
 * store_open_bench.cpp - the open of store files by their size, beside
 * reading the same file and computing CRC-32C over it once: a long log of
 * a listening session at 1 MiB and 16 MiB, as a host in manual mode may
 * leave it, and 8 MiB crafted behind a bad record to look like records at
 * every 16 bytes. Also the open's peak heap beside the session text it
 * recovers. Files are made once, outside the timing; a crafted file, which
 * the open cuts, is written back before each open, outside it too.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "bench.h"
#include "heap_count.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace bench {

size_t g_store_open_unit = size_t{1} << 20;
std::map<std::string, store_open_memory> g_store_open_memory;

namespace {

/* CRC-32C: the CPU's instruction where the floor runs on x86-64 (as the
 * library's own does), else a byte at a time by one table, which is slower
 * than the library's eight and makes the floor no harder to meet there. */
uint32_t crc_portable(const uint8_t* p, size_t n) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = ~0u;
  for (size_t i = 0; i < n; i++) c = (c >> 8) ^ table[(c ^ p[i]) & 0xFF];
  return ~c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t crc_cpu(const uint8_t* p, size_t n) {
  uint64_t c = ~0u;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t v;
    memcpy(&v, p, 8);
    c = __builtin_ia32_crc32di(c, v);
  }
  uint32_t c32 = static_cast<uint32_t>(c);
  for (; n > 0; n--, p++) c32 = __builtin_ia32_crc32qi(c32, *p);
  return ~c32;
}
uint32_t crc32c_once(const uint8_t* p, size_t n) {
  static const bool cpu = [] {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSE4_2) != 0;
  }();
  return cpu ? crc_cpu(p, n) : crc_portable(p, n);
}
#else
uint32_t crc32c_once(const uint8_t* p, size_t n) { return crc_portable(p, n); }
#endif

struct sized_file {
  bool ok = false;
  std::string path;
  std::vector<uint8_t> bytes; /* a crafted file's, to write back */
  size_t size = 0;
  bool crafted = false;
};

const synth_library& open_library() { return library(1000); }

bool write_all(const std::string& path, const std::vector<uint8_t>& b) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool ok = fd >= 0 && write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
  if (fd >= 0) close(fd);
  return ok;
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  uint8_t buf[65536];
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  if (fd >= 0) close(fd);
  return out;
}

/* A store in manual mode, grown by the calls of the mix to target bytes;
 * crafted: a short store, a bad record, then frames at every 16 bytes. */
const sized_file& file_of(size_t units, bool crafted) {
  static std::map<std::pair<size_t, bool>, sized_file> made;
  auto it = made.find({units, crafted});
  if (it != made.end()) return it->second;
  sized_file& f = made[{units, crafted}];
  f.crafted = crafted;
  if (store_folder().empty()) return f;
  const size_t target = units * g_store_open_unit;
  f.path = store_folder() + "/sized-" + std::to_string(units) + (crafted ? "-crafted" : "") +
           ".pbkstore";
  unlink(f.path.c_str());
  const synth_library& lib = open_library();
  const pbk_store_options opt = bench_store_options();
  pbk_ctx* w = make_edited_ctx(lib);
  pbk_store* s = w != nullptr ? pbk_store_open_json(w, f.path.c_str(), lib.json.c_str(), &opt,
                                                     nullptr, nullptr)
                              : nullptr;
  uint64_t rng = 7;
  pbk_store_figures fig{};
  bool ok = s != nullptr;
  const size_t grow_to = crafted ? 4096 : target;
  for (size_t step = 0; ok && pbk_store_stats(s, &fig) == PBK_OK && fig.file_bytes < grow_to;
       step++) {
    const mix_call c = store_mix_call(w, s, lib, &rng, step);
    ok = c.ok && (!c.replay || pbk_store_note_position(s, 0.0) == PBK_OK);
  }
  ok = ok && pbk_store_close(s) == PBK_OK;
  pbk_destroy(w);
  if (ok && crafted) {
    std::vector<uint8_t> b = read_all(f.path);
    b.insert(b.end(), 20, 0xEE); /* a bad record */
    const uint32_t seq = static_cast<uint32_t>(fig.records_written + 1);
    size_t at = b.size();
    b.resize(target, 0x20);
    for (; at + 16 <= b.size(); at += 16) {
      uint8_t* p = b.data() + at;
      const uint32_t crc = 0x9E3779B9u * static_cast<uint32_t>(at);
      memcpy(p, &crc, 4);
      p[4] = 40; /* len */
      p[5] = 2;  /* a change */
      const uint32_t sq = seq + static_cast<uint32_t>(at % 512);
      memcpy(p + 6, &sq, 4);
    }
    f.bytes = b;
    ok = write_all(f.path, b);
  }
  f.size = ok ? read_all(f.path).size() : 0;
  f.ok = ok && f.size >= target;
  return f;
}

const char* kind_of(bool crafted) { return crafted ? "crafted" : "log"; }

/* One open and close of f, with the check of what it gave; with session,
 * the heap is counted over the open alone, and the session text it
 * recovered measured after. */
bool open_once(pbk_ctx* ctx, const sized_file& f, size_t* session) {
  const synth_library& lib = open_library();
  const pbk_store_options opt = bench_store_options();
  pbk_store_report rep{};
  if (session != nullptr) heap_count::start();
  pbk_store* s = pbk_store_open_json(ctx, f.path.c_str(), lib.json.c_str(), &opt, &rep, nullptr);
  if (session != nullptr) heap_count::stop();
  if (s != nullptr && session != nullptr) {
    char* text = pbk_export_session_json(ctx, 0.0);
    *session = text != nullptr ? strlen(text) : 0;
    pbk_free(text);
  }
  const bool ok = s != nullptr && rep.result == PBK_SESSION_EXACT &&
                  (f.crafted ? rep.torn_bytes > 0 : rep.torn_bytes == 0);
  return pbk_store_close(s) == PBK_OK && ok;
}

void open_run(benchmark::State& state, bool crafted) {
  const sized_file& f = file_of(arg_n(state), crafted);
  if (!f.ok) {
    state.SkipWithError("the file could not be made");
    return;
  }
  pbk_ctx* ctx = pbk_create();
  for (auto _ : state) {
    if (crafted) {
      state.PauseTiming();
      const bool back = write_all(f.path, f.bytes);
      state.ResumeTiming();
      if (!back) {
        state.SkipWithError("the crafted file could not be written back");
        break;
      }
    }
    if (!open_once(ctx, f, nullptr)) {
      state.SkipWithError("the open failed");
      break;
    }
  }
  /* The peak heap of one open, outside the timing. */
  if (crafted && !write_all(f.path, f.bytes)) state.SkipWithError("write back");
  pbk_ctx* fresh = pbk_create();
  size_t session = 0;
  const bool ok = open_once(fresh, f, &session);
  pbk_destroy(fresh);
  if (ok)
    g_store_open_memory[std::string(kind_of(crafted)) + std::to_string(arg_n(state))] =
        store_open_memory{f.size, session, static_cast<uint64_t>(heap_count::peak())};
  pbk_destroy(ctx);
}

/* Reading the file in one read(2) into a buffer made before, and its
 * CRC-32C. */
void read_crc_run(benchmark::State& state, bool crafted) {
  const sized_file& f = file_of(arg_n(state), crafted);
  if (!f.ok) {
    state.SkipWithError("the file could not be made");
    return;
  }
  if (crafted && !write_all(f.path, f.bytes)) state.SkipWithError("write back");
  std::vector<uint8_t> buf(f.size);
  uint32_t sink = 0;
  for (auto _ : state) {
    const int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    for (ssize_t n; fd >= 0 && got < buf.size() &&
                    (n = read(fd, buf.data() + got, buf.size() - got)) > 0;)
      got += static_cast<size_t>(n);
    if (fd >= 0) close(fd);
    if (got != buf.size()) {
      state.SkipWithError("the read failed");
      break;
    }
    sink ^= crc32c_once(buf.data(), got);
  }
  benchmark::DoNotOptimize(sink);
}

}  // namespace

void bm_store_open_sized(benchmark::State& state) { open_run(state, false); }
void bm_floor_read_crc(benchmark::State& state) { read_crc_run(state, false); }
void bm_store_open_crafted(benchmark::State& state) { open_run(state, true); }
void bm_floor_read_crc_crafted(benchmark::State& state) { read_crc_run(state, true); }

}  // namespace bench
