/*
 * store_bench.cpp - the timed runs of the session store, each beside what
 * it stands on: a pair of changing calls with and without a store and the
 * bare write(2)s of their records' bytes to the same kind of file; the
 * save a host makes without a store (the session exported, written beside,
 * synced and renamed over the last); the open of a file with records after
 * its snapshot beside the restore of the same state's text; a checkpoint
 * beside the export and one write of its bytes. Every store is opened with
 * bench_store_options(): no sync, no automatic checkpoint.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

size_t g_store_open_records = 4096;

namespace {

/* ---- pairs of changing calls, each pair leaving the context as it was ---- */

using pair_fn = bool (*)(pbk_ctx* ctx);

bool navigation_pair(pbk_ctx* ctx) {
  return pbk_next(ctx) == PBK_OUTCOME_MOVED && pbk_previous(ctx, 0.0) == PBK_OUTCOME_MOVED;
}

bool move_pair(pbk_ctx* ctx) {
  return pbk_move_up_next(ctx, 0, 1) == PBK_OK && pbk_move_up_next(ctx, 1, 0) == PBK_OK;
}

/* A file of the folder, removed with what a store leaves beside it. */
struct bench_file {
  std::string path;
  explicit bench_file(const char* name) : path(store_folder() + "/" + name) { clear(); }
  ~bench_file() { clear(); }
  void clear() const {
    unlink(path.c_str());
    unlink((path + ".tmp").c_str());
  }
};

pbk_store* open_store(pbk_ctx* ctx, const bench_file& f, const synth_library& lib,
                      benchmark::State& state,
                      const pbk_store_options& opt = bench_store_options()) {
  pbk_store* s = store_folder().empty() ? nullptr
                                        : pbk_store_open_json(ctx, f.path.c_str(), lib.json.c_str(),
                                                              &opt, nullptr, nullptr);
  if (s == nullptr) state.SkipWithError("the store did not open");
  return s;
}

void pair_loop(benchmark::State& state, pair_fn fn, pbk_ctx* ctx) {
  for (auto _ : state) {
    if (!fn(ctx)) {
      state.SkipWithError("a call of the pair failed");
      break;
    }
  }
}

void pair_bare(benchmark::State& state, pair_fn fn) {
  pbk_ctx* ctx = loaded_ctx(library(arg_n(state)), state);
  if (ctx == nullptr) return;
  pair_loop(state, fn, ctx);
  pbk_destroy(ctx);
}

void pair_stored(benchmark::State& state, pair_fn fn,
                 const pbk_store_options& opt = bench_store_options()) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return;
  bench_file f("pair.pbkstore");
  if (pbk_store* s = open_store(ctx, f, lib, state, opt)) {
    pair_loop(state, fn, ctx);
    pbk_store_figures st{};
    pbk_store_stats(s, &st);
    if (st.failed != 0) state.SkipWithError("the store failed");
  }
  pbk_destroy(ctx);
}

/* The bytes of the two records of one pair on a loaded context of lib, as
 * two lengths that add up to them. */
std::vector<size_t> pair_records(const synth_library& lib, pair_fn fn, benchmark::State& state) {
  std::vector<size_t> sizes;
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return sizes;
  bench_file f("sizes.pbkstore");
  if (pbk_store* s = open_store(ctx, f, lib, state)) {
    pbk_store_figures a{}, b{};
    pbk_store_stats(s, &a);
    if (fn(ctx) && pbk_store_stats(s, &b) == PBK_OK && b.records_written == a.records_written + 2) {
      /* The second call undoes the first: their records are as long, but
       * for a varint that may cross a length. */
      const size_t both = static_cast<size_t>(b.file_bytes - a.file_bytes);
      sizes = {both / 2, both - both / 2};
    } else {
      state.SkipWithError("the pair did not write two records");
    }
  }
  pbk_destroy(ctx);
  return sizes;
}

/* The floor of a pair with a store: one write(2) of each record's bytes,
 * appended to a file opened as the store opens its own. */
void pair_floor(benchmark::State& state, pair_fn fn) {
  const synth_library& lib = library(arg_n(state));
  const std::vector<size_t> sizes = pair_records(lib, fn, state);
  if (sizes.empty()) return;
  bench_file f("floor.append");
  const int fd = open(f.path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    state.SkipWithError("the floor's file did not open");
    return;
  }
  std::vector<unsigned char> bytes(sizes[0] + sizes[1], 0x5a);
  for (auto _ : state) {
    if (write(fd, bytes.data(), sizes[0]) != static_cast<ssize_t>(sizes[0]) ||
        write(fd, bytes.data() + sizes[0], sizes[1]) != static_cast<ssize_t>(sizes[1])) {
      state.SkipWithError("write failed");
      break;
    }
  }
  close(fd);
  state.counters["bytes"] = static_cast<double>(sizes[0]);
}

/* ---- the file of the open runs: a snapshot and g_store_open_records records ---- */

struct open_setup {
  bool ok = false;
  std::string path;
  std::string session; /* the recorded state's session text */
};

/* Made once per size: the edited context with a store, the mix until the
 * log holds the records, then the state's text; checked once, by an open
 * into another context whose session must be that text. */
const open_setup& open_file(size_t n) {
  static std::map<size_t, open_setup> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  open_setup& o = made[n];
  const synth_library& lib = library(n);
  o.path = store_folder() + "/open-" + std::to_string(n) + ".pbkstore";
  unlink(o.path.c_str());
  const pbk_store_options opt = bench_store_options();
  pbk_ctx* w = make_edited_ctx(lib);
  pbk_store* s =
      w != nullptr && !store_folder().empty()
          ? pbk_store_open_json(w, o.path.c_str(), lib.json.c_str(), &opt, nullptr, nullptr)
          : nullptr;
  uint64_t rng = 99;
  pbk_store_figures f{};
  bool ok = s != nullptr;
  for (size_t step = 0;
       ok && pbk_store_stats(s, &f) == PBK_OK && f.log_records < g_store_open_records; step++) {
    const mix_call c = store_mix_call(w, s, lib, &rng, step);
    ok = c.ok && (!c.replay || pbk_store_note_position(s, 0.0) == PBK_OK);
  }
  char* text = ok ? pbk_export_session_json(w, 0.0) : nullptr;
  ok = text != nullptr && f.log_records == g_store_open_records && pbk_store_close(s) == PBK_OK;
  if (text != nullptr) o.session = text;
  pbk_free(text);
  pbk_destroy(w);
  pbk_ctx* r = ok ? pbk_create() : nullptr;
  pbk_store_report rep{};
  pbk_store* s2 =
      r != nullptr ? pbk_store_open_json(r, o.path.c_str(), lib.json.c_str(), &opt, &rep, nullptr)
                   : nullptr;
  char* back = s2 != nullptr ? pbk_export_session_json(r, 0.0) : nullptr;
  o.ok = back != nullptr && rep.result == PBK_SESSION_EXACT &&
         rep.records_applied == g_store_open_records && o.session == back;
  if (ok && !o.ok)
    fprintf(stderr, "pbk_bench: the open of %zu records does not give the writer's session\n",
            g_store_open_records);
  pbk_free(back);
  pbk_store_close(s2);
  pbk_destroy(r);
  return o;
}

}  // namespace

void bm_pair_navigation(benchmark::State& state) { pair_bare(state, navigation_pair); }
void bm_store_pair_navigation(benchmark::State& state) { pair_stored(state, navigation_pair); }
/* The same with the store's automatic checkpoints, as a host opens it by
 * default: their cost spread over the records between two of them. */
void bm_store_pair_navigation_auto(benchmark::State& state) {
  pbk_store_options opt = bench_store_options();
  opt.checkpoint_mode = PBK_STORE_CHECKPOINT_AUTO;
  pair_stored(state, navigation_pair, opt);
}
void bm_floor_append_navigation(benchmark::State& state) { pair_floor(state, navigation_pair); }
void bm_pair_move(benchmark::State& state) { pair_bare(state, move_pair); }
void bm_store_pair_move(benchmark::State& state) { pair_stored(state, move_pair); }
void bm_floor_append_move(benchmark::State& state) { pair_floor(state, move_pair); }

/* What a host without a store does to keep its session: the export, written
 * into a file beside the last one, synced, and renamed over it. */
void bm_host_save(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = edited_ctx(lib, state);
  if (ctx == nullptr) return;
  bench_file saved("session.json");
  const std::string tmp = saved.path + ".tmp";
  for (auto _ : state) {
    char* text = pbk_export_session_json(ctx, 93.5);
    const size_t len = text != nullptr ? strlen(text) : 0;
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = text != nullptr && fd >= 0 &&
                    write(fd, text, len) == static_cast<ssize_t>(len) && fdatasync(fd) == 0;
    if (fd >= 0) close(fd);
    pbk_free(text);
    if (!ok || rename(tmp.c_str(), saved.path.c_str()) != 0) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

namespace {

/* Times fn(ctx, lib, file) on one context, on the file of the open runs;
 * fn says whether its call did what it must. */
template <typename Fn>
void open_loop(benchmark::State& state, Fn fn) {
  const synth_library& lib = library(arg_n(state));
  const open_setup& o = open_file(arg_n(state));
  if (!o.ok) {
    state.SkipWithError("the file of the open runs could not be made");
    return;
  }
  pbk_ctx* ctx = pbk_create();
  for (auto _ : state) {
    if (!fn(ctx, lib, o)) {
      state.SkipWithError("the open or the restore failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

}  // namespace

void bm_store_open(benchmark::State& state) {
  const pbk_store_options opt = bench_store_options();
  open_loop(state, [&](pbk_ctx* ctx, const synth_library& lib, const open_setup& o) {
    pbk_store_report rep{};
    pbk_store* s = pbk_store_open_json(ctx, o.path.c_str(), lib.json.c_str(), &opt, &rep, nullptr);
    return s != nullptr && rep.result == PBK_SESSION_EXACT &&
           rep.records_applied == g_store_open_records && pbk_store_close(s) == PBK_OK;
  });
}

/* The open's floor: the restore of the recorded state's session text. */
void bm_store_open_floor(benchmark::State& state) {
  open_loop(state, [](pbk_ctx* ctx, const synth_library& lib, const open_setup& o) {
    double t;
    return pbk_restore_session_json(ctx, o.session.c_str(), lib.json.c_str(), &t) ==
           PBK_SESSION_EXACT;
  });
}

void bm_store_checkpoint(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = edited_ctx(lib, state);
  if (ctx == nullptr) return;
  bench_file f("checkpoint.pbkstore");
  if (pbk_store* s = open_store(ctx, f, lib, state)) {
    for (auto _ : state) {
      if (pbk_store_checkpoint(s, 93.5) != PBK_OK) {
        state.SkipWithError("the checkpoint failed");
        break;
      }
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

/* The checkpoint's floor: the export and one write(2) of its bytes into an
 * empty file (emptied outside the timing). */
void bm_floor_checkpoint(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = edited_ctx(lib, state);
  if (ctx == nullptr) return;
  bench_file f("export.json");
  const int fd = open(f.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    state.SkipWithError("the file could not be made");
    pbk_destroy(ctx);
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool emptied = ftruncate(fd, 0) == 0;
    state.ResumeTiming();
    char* text = pbk_export_session_json(ctx, 93.5);
    const size_t len = text != nullptr ? strlen(text) : 0;
    const bool ok =
        emptied && text != nullptr && pwrite(fd, text, len, 0) == static_cast<ssize_t>(len);
    pbk_free(text);
    if (!ok) {
      state.SkipWithError("the export or its write failed");
      break;
    }
  }
  close(fd);
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

}  // namespace bench
