/*
 * main.cpp - pbk_bench: the library's hot operations against the floors
 * they stand on and against the same queue written without the library
 * (the peer, peer.h), on synthetic libraries of 1,000, 10,000 and 100,000
 * tracks, the fresh-process memory figures and the soak (fresh.h), and one
 * summary table at the end.
 *
 *   pbk_bench [--smoke] [--plot FILE] [Google Benchmark flags]
 *
 * --smoke runs tiny libraries for a minimal time, so that CI keeps the
 * binary building and running; it checks that every call succeeds, that
 * the snapshot floor builds the very text the library writes and that the
 * peer writes the library's texts after every call, never a time.
 * --plot FILE times the operations alone at 1,000 to 1,000,000 tracks (or
 * the smoke sizes) and writes them to FILE for bench/scaling.gp.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yyjson.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fresh.h"
#include "heap_count.h"
#include "pbk.h"
#include "peer.h"
#include "synth.h"

namespace {

std::vector<size_t> g_sizes = {1000, 10000, 100000};
std::map<size_t, std::unique_ptr<synth_library>> g_libs;

const synth_library& library(size_t n) {
  auto& slot = g_libs[n];
  if (!slot) slot.reset(new synth_library(make_library(n)));
  return *slot;
}

size_t arg_n(const benchmark::State& state) { return static_cast<size_t>(state.range(0)); }

/* A context holding lib in library order with the middle track current. */
pbk_ctx* loaded_ctx(const synth_library& lib, benchmark::State& state) {
  pbk_ctx* ctx = pbk_create();
  if (ctx == nullptr ||
      pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(lib.size() / 2), 7) != 0) {
    state.SkipWithError("load failed");
    pbk_destroy(ctx);
    return nullptr;
  }
  return ctx;
}

void set_tracks(benchmark::State& state, const synth_library& lib) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lib.size()));
}

/* ---- the library's operations ---- */

std::map<size_t, std::vector<pbk_track_in>> g_typed;

/* The tracks of library(n) as pbk_track_in structs, pointing into its
 * strings: the values that its JSON text holds, as a host that has them
 * in its own records hands them over. */
const std::vector<pbk_track_in>& typed_library(size_t n) {
  std::vector<pbk_track_in>& typed = g_typed[n];
  if (typed.empty()) {
    const synth_library& lib = library(n);
    typed.reserve(lib.size());
    for (size_t i = 0; i < lib.size(); i++)
      typed.push_back(pbk_track_in{lib.url[i].c_str(), lib.title[i].c_str(), lib.artist[i].c_str(),
                                   lib.artwork[i].empty() ? nullptr : lib.artwork[i].c_str(),
                                   lib.duration[i]});
  }
  return typed;
}

/* One load of the library per iteration, from its JSON text or, typed,
 * from the same tracks as structs. */
void bm_load(benchmark::State& state, bool shuffled, bool typed) {
  const synth_library& lib = library(arg_n(state));
  const std::vector<pbk_track_in>* tracks = typed ? &typed_library(lib.size()) : nullptr;
  pbk_ctx* ctx = pbk_create();
  if (shuffled) pbk_set_shuffle(ctx, 1, 0);
  const char* text = lib.json.c_str();
  int start = static_cast<int>(lib.size() / 2);
  uint64_t seed = 1;
  for (auto _ : state) {
    int rc = typed ? pbk_set_tracks(ctx, tracks->data(), tracks->size(), start, seed++)
                   : pbk_set_tracks_json(ctx, text, start, seed++);
    if (rc != 0) {
      state.SkipWithError("load failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

void bm_load_off(benchmark::State& state) { bm_load(state, false, false); }
void bm_load_on(benchmark::State& state) { bm_load(state, true, false); }
void bm_load_typed_off(benchmark::State& state) { bm_load(state, false, true); }
void bm_load_typed_on(benchmark::State& state) { bm_load(state, true, true); }

void bm_shuffle_toggle(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return;
  uint64_t seed = 1;
  for (auto _ : state) {
    if (pbk_set_shuffle(ctx, 1, seed++) != 0 || pbk_set_shuffle(ctx, 0, 0) != 0) {
      state.SkipWithError("shuffle toggle failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

/* Adds the library's last track (so the library order keeps its length)
 * and removes the added copy again, so every iteration sees N tracks. */
void bm_add(benchmark::State& state, bool play_next) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return;
  std::string track = track_object_json(lib, lib.size() - 1);
  int cur = static_cast<int>(lib.size() / 2);
  int last_offset = static_cast<int>(lib.size()) - cur - 1;
  for (auto _ : state) {
    int rc = play_next ? pbk_play_next_json(ctx, track.c_str())
                       : pbk_add_to_queue_json(ctx, track.c_str());
    if (rc != 0 || pbk_remove_up_next(ctx, play_next ? 0 : last_offset) != 0) {
      state.SkipWithError("add failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

void bm_add_to_queue(benchmark::State& state) { bm_add(state, false); }
void bm_play_next(benchmark::State& state) { bm_add(state, true); }

/* One iteration is two calls: next, then previous. */
void bm_navigation(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = loaded_ctx(lib, state);
  if (ctx == nullptr) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pbk_next(ctx));
    benchmark::DoNotOptimize(pbk_previous(ctx, 0.0));
  }
  pbk_destroy(ctx);
}

std::string resume_record(const synth_library& lib) {
  return resume_record_json(lib.url[lib.size() / 2], false);
}

void bm_restore(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = pbk_create();
  std::string rec = resume_record(lib);
  for (auto _ : state) {
    double t = 0.0;
    if (pbk_restore_resume_json(ctx, rec.c_str(), lib.json.c_str(), &t) != 0) {
      state.SkipWithError("restore failed");
      break;
    }
    benchmark::DoNotOptimize(t);
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

/* ---- the floors ---- */

/* The bare parse that every load and restore starts with. A loaded context
 * sits idle beside it, as the context being reloaded sits beside a load's
 * parse, so that both see a heap of the same size and history. */
void bm_floor_parse(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* idle = loaded_ctx(lib, state);
  if (idle == nullptr) return;
  for (auto _ : state) {
    yyjson_doc* doc = yyjson_read(lib.json.c_str(), lib.json.size(), 0);
    if (doc == nullptr) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(doc);
    yyjson_doc_free(doc);
  }
  pbk_destroy(idle);
  set_tracks(state, lib);
}

/* The parse of the one track object that the add calls read. */
void bm_floor_track_parse(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  std::string track = track_object_json(lib, lib.size() - 1);
  for (auto _ : state) {
    yyjson_doc* doc = yyjson_read(track.c_str(), track.size(), 0);
    benchmark::DoNotOptimize(doc);
    yyjson_doc_free(doc);
  }
}

/* Plain arrays of the values a snapshot shows. Each string is a heap block
 * of its own, allocated track by track as a load allocates a context's, so
 * that the floor reads memory laid out like the library's, not the
 * generator's. */
struct plain_tracks {
  std::vector<const char*> url, title, artist, artwork;
  std::vector<double> duration;
  std::vector<char*> owned;

  plain_tracks() = default;
  plain_tracks(const plain_tracks&) = delete;
  plain_tracks& operator=(const plain_tracks&) = delete;
  ~plain_tracks() {
    for (char* c : owned) free(c);
  }

  const char* keep(const std::string& s) {
    char* c = static_cast<char*>(malloc(s.size() + 1));
    if (c == nullptr) abort();
    memcpy(c, s.c_str(), s.size() + 1);
    owned.push_back(c);
    return c;
  }
};

void fill_plain(const synth_library& lib, plain_tracks* p) {
  p->owned.reserve(lib.size() * 4);
  for (size_t i = 0; i < lib.size(); i++) {
    p->url.push_back(p->keep(lib.url[i]));
    p->title.push_back(p->keep(lib.title[i]));
    p->artist.push_back(p->keep(lib.artist[i]));
    p->artwork.push_back(lib.artwork[i].empty() ? nullptr : p->keep(lib.artwork[i]));
    p->duration.push_back(lib.duration[i]);
  }
}

yyjson_mut_val* plain_track_obj(yyjson_mut_doc* doc, const plain_tracks& p, size_t i) {
  yyjson_mut_val* obj = yyjson_mut_obj(doc);
  yyjson_mut_obj_add_str(doc, obj, "streamURL", p.url[i]);
  yyjson_mut_obj_add_str(doc, obj, "title", p.title[i]);
  yyjson_mut_obj_add_str(doc, obj, "artist", p.artist[i]);
  if (p.artwork[i] != nullptr)
    yyjson_mut_obj_add_str(doc, obj, "artworkURL", p.artwork[i]);
  else
    yyjson_mut_obj_add_null(doc, obj, "artworkURL");
  yyjson_mut_obj_add_real(doc, obj, "duration", p.duration[i]);
  return obj;
}

/* The snapshot of a context that holds p in library order with track cur
 * current, repeat off, shuffle off, rate 1.0 and no sleep timer, built
 * straight from the arrays and written with flags 0. */
char* plain_snapshot(const plain_tracks& p, size_t cur) {
  size_t n = p.url.size();
  yyjson_mut_doc* doc = yyjson_mut_doc_new(nullptr);
  yyjson_mut_val* root = yyjson_mut_obj(doc);
  yyjson_mut_doc_set_root(doc, root);
  yyjson_mut_obj_add_int(doc, root, "currentIndex", static_cast<int64_t>(cur));
  yyjson_mut_obj_add_uint(doc, root, "queueCount", n);
  yyjson_mut_obj_add_uint(doc, root, "upNextCount", n - cur - 1);
  yyjson_mut_obj_add_int(doc, root, "repeatMode", 0);
  yyjson_mut_obj_add_bool(doc, root, "isShuffled", false);
  yyjson_mut_obj_add_real(doc, root, "playbackRate", 1.0);
  yyjson_mut_obj_add_int(doc, root, "sleepMode", 0);
  yyjson_mut_obj_add_bool(doc, root, "hasNext", cur + 1 < n);
  yyjson_mut_obj_add_bool(doc, root, "hasPrevious", cur > 0);
  yyjson_mut_obj_add_val(doc, root, "currentTrack", plain_track_obj(doc, p, cur));
  yyjson_mut_val* arr = yyjson_mut_arr(doc);
  yyjson_mut_obj_add_val(doc, root, "queue", arr);
  for (size_t i = 0; i < n; i++) yyjson_mut_arr_append(arr, plain_track_obj(doc, p, i));
  char* text = yyjson_mut_write(doc, 0, nullptr);
  yyjson_mut_doc_free(doc);
  return text;
}

/* The snapshot and its floor share one setup, a loaded context and the plain
 * arrays, made in the same order: glibc's dynamic mmap threshold and heap
 * trimming make the same writing cost up to half as much again depending on
 * what the heap held before, and the two should see the same heap. */
struct snapshot_setup {
  pbk_ctx* ctx = nullptr;
  plain_tracks plain;

  snapshot_setup(const synth_library& lib, benchmark::State& state) {
    ctx = loaded_ctx(lib, state);
    fill_plain(lib, &plain);
  }
  ~snapshot_setup() { pbk_destroy(ctx); }
  snapshot_setup(const snapshot_setup&) = delete;
  snapshot_setup& operator=(const snapshot_setup&) = delete;
};

void bm_snapshot(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  snapshot_setup setup(lib, state);
  if (setup.ctx == nullptr) return;
  for (auto _ : state) {
    char* s = pbk_state_json(setup.ctx);
    if (s == nullptr) {
      state.SkipWithError("snapshot failed");
      break;
    }
    benchmark::DoNotOptimize(s);
    pbk_free(s);
  }
  set_tracks(state, lib);
}

void bm_floor_snapshot(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  snapshot_setup setup(lib, state);
  if (setup.ctx == nullptr) return;
  for (auto _ : state) {
    char* s = plain_snapshot(setup.plain, lib.size() / 2);
    benchmark::DoNotOptimize(s);
    free(s);
  }
  set_tracks(state, lib);
}

/* The least that a shuffle toggle must do: shuffle N references in place
 * (seeded, as the library does), then build a fresh array of N references
 * and release the one it replaces. The tracks themselves are never
 * touched. */
void bm_floor_refs(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  size_t n = lib.size();
  std::vector<const void*> lib_order(n);
  for (size_t i = 0; i < n; i++) lib_order[i] = lib.url[i].c_str();
  std::vector<const void*> play = lib_order;
  const void** held = nullptr;
  uint64_t seed = 1;
  for (auto _ : state) {
    uint64_t st = seed++;
    for (size_t i = n - 1; i > 1; i--) {
      size_t j = 1 + static_cast<size_t>(next_rand(&st) % i);
      std::swap(play[i], play[j]);
    }
    const void** fresh = static_cast<const void**>(malloc(n * sizeof(void*)));
    if (fresh == nullptr) abort();
    memcpy(fresh, lib_order.data(), n * sizeof(void*));
    free(held);
    held = fresh;
    benchmark::ClobberMemory();
  }
  free(held);
  set_tracks(state, lib);
}

/* ---- the peer: the same operations without the library ---- */

/* The peer's runs take the inputs of the library's runs above them. */

/* Runs call once per iteration; a non-zero result fails the run. */
template <class Call>
void peer_loop(benchmark::State& state, Call call) {
  for (auto _ : state) {
    if (call() != 0) {
      state.SkipWithError("peer call failed");
      break;
    }
  }
}

/* Loads lib into q as loaded_ctx loads a context. */
bool loaded_peer(peer_queue* q, const synth_library& lib, benchmark::State& state) {
  if (q->load(lib.json.c_str(), static_cast<int>(lib.size() / 2), 7) == 0) return true;
  state.SkipWithError("peer load failed");
  return false;
}

/* Runs call(&q) once per iteration on a peer q loaded by loaded_peer. */
template <class Call>
void on_loaded_peer(benchmark::State& state, Call call) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  if (!loaded_peer(&q, lib, state)) return;
  peer_loop(state, [&] { return call(&q); });
  set_tracks(state, lib);
}

void bm_peer_load(benchmark::State& state, bool shuffled) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  q.set_shuffle(shuffled, 0);
  int start = static_cast<int>(lib.size() / 2);
  uint64_t seed = 1;
  peer_loop(state, [&] { return q.load(lib.json.c_str(), start, seed++); });
  set_tracks(state, lib);
}

void bm_peer_load_off(benchmark::State& state) { bm_peer_load(state, false); }
void bm_peer_load_on(benchmark::State& state) { bm_peer_load(state, true); }

/* The text is released at the end of each call, as pbk_free releases the
 * library's. */
void bm_peer_snapshot(benchmark::State& state) {
  on_loaded_peer(state, [](peer_queue* q) { return q->state_json().GetSize() != 0 ? 0 : -1; });
}

void bm_peer_shuffle_toggle(benchmark::State& state) {
  uint64_t seed = 1;
  on_loaded_peer(state, [&](peer_queue* q) {
    return q->set_shuffle(true, seed++) != 0 || q->set_shuffle(false, 0) != 0;
  });
}

/* As bm_add: the library's last track is added, and the copy removed. */
void bm_peer_add(benchmark::State& state, bool play_next) {
  const synth_library& lib = library(arg_n(state));
  std::string track = track_object_json(lib, lib.size() - 1);
  int last_offset = static_cast<int>(lib.size() - lib.size() / 2) - 1;
  on_loaded_peer(state, [&](peer_queue* q) {
    int rc = play_next ? q->play_next(track.c_str()) : q->add_to_queue(track.c_str());
    return rc != 0 ? rc : q->remove_up_next(play_next ? 0 : last_offset);
  });
}

void bm_peer_add_to_queue(benchmark::State& state) { bm_peer_add(state, false); }
void bm_peer_play_next(benchmark::State& state) { bm_peer_add(state, true); }

void bm_peer_navigation(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  if (!loaded_peer(&q, lib, state)) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(q.next());
    benchmark::DoNotOptimize(q.previous(0.0));
  }
}

void bm_peer_restore(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  peer_queue q;
  std::string rec = resume_record(lib);
  double t = 0.0;
  peer_loop(state, [&] { return q.restore(rec.c_str(), lib.json.c_str(), &t); });
  benchmark::DoNotOptimize(t);
  set_tracks(state, lib);
}

/* ---- the table ---- */

struct op_row {
  const char* key;
  const char* label;
  const char* floor; /* key of the floor, or nullptr */
  int calls;         /* library calls per iteration */
  bool per_track;    /* whether a call's work grows with the N tracks */
  const char* peer;  /* key of the peer's run of the same operation, or nullptr */
};

const op_row k_rows[] = {
    {"load_off", "load, shuffle off", "floor_parse", 1, true, "peer_load_off"},
    {"load_on", "load, shuffle on", "floor_parse", 1, true, "peer_load_on"},
    {"load_typed_off", "typed load, shuffle off", nullptr, 1, true, nullptr},
    {"load_typed_on", "typed load, shuffle on", nullptr, 1, true, nullptr},
    {"snapshot", "snapshot", "floor_snapshot", 1, true, "peer_snapshot"},
    {"shuffle_toggle", "shuffle_toggle (on+off)", "floor_refs", 1, true, "peer_shuffle_toggle"},
    {"add_to_queue", "add_to_queue (+remove)", "floor_track_parse", 1, false, "peer_add_to_queue"},
    {"play_next", "play_next (+remove)", "floor_track_parse", 1, false, "peer_play_next"},
    {"navigation", "navigation (next, previous)", nullptr, 2, false, "peer_navigation"},
    {"restore", "restore", "floor_parse", 1, true, "peer_restore"},
    {"peer_load_off", "peer: load, shuffle off", "floor_parse", 1, true, nullptr},
    {"peer_load_on", "peer: load, shuffle on", "floor_parse", 1, true, nullptr},
    {"peer_snapshot", "peer: snapshot", "floor_snapshot", 1, true, nullptr},
    {"peer_shuffle_toggle", "peer: shuffle_toggle (on+off)", "floor_refs", 1, true, nullptr},
    {"peer_add_to_queue", "peer: add_to_queue (+remove)", "floor_track_parse", 1, false, nullptr},
    {"peer_play_next", "peer: play_next (+remove)", "floor_track_parse", 1, false, nullptr},
    {"peer_navigation", "peer: navigation (next, previous)", nullptr, 2, false, nullptr},
    {"peer_restore", "peer: restore", "floor_parse", 1, true, nullptr},
    {"floor_parse", "floor: yyjson_read + free", nullptr, 1, true, nullptr},
    {"floor_snapshot", "floor: mutable doc + write", nullptr, 1, true, nullptr},
    {"floor_refs", "floor: shuffle + copy N pointers", nullptr, 1, true, nullptr},
    {"floor_track_parse", "floor: parse one track", nullptr, 1, false, nullptr},
};

/* Collects the time per iteration of every run (the median when the runs
 * are repeated) and prints nothing itself. */
class table_reporter : public benchmark::BenchmarkReporter {
 public:
  std::map<std::string, double> ns; /* "key/N" -> ns per iteration */
  std::map<std::string, bool> from_median;
  bool failed = false;

  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) {
        fprintf(stderr, "pbk_bench: %s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
        failed = true;
        continue;
      }
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      /* Without the min_time and repetition parts that flags add. */
      std::string name = r.run_name.function_name + "/" + r.run_name.args;
      if (!median && from_median[name]) continue;
      double t = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      ns[name] = t;
      from_median[name] = median;
      fprintf(stderr, ".");
    }
  }
};

std::string fmt_time(double ns) {
  char buf[32];
  if (ns < 1e3)
    snprintf(buf, sizeof buf, "%.1f ns", ns);
  else if (ns < 1e6)
    snprintf(buf, sizeof buf, "%.2f us", ns / 1e3);
  else
    snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
  return buf;
}

std::string fmt_rate(double per_sec) {
  char buf[32];
  if (per_sec >= 1e6)
    snprintf(buf, sizeof buf, "%.1f M", per_sec / 1e6);
  else
    snprintf(buf, sizeof buf, "%.1f k", per_sec / 1e3);
  return buf;
}

struct heap_result {
  size_t text = 0;
  int64_t after = 0;
  int64_t peak = 0;
};

/* Heap held by a fresh context after one load of lib, and the peak of the
 * load, both counted from just before the load. */
heap_result measure_heap(const synth_library& lib, bool shuffled) {
  heap_result r;
  r.text = lib.json.size();
  pbk_ctx* ctx = pbk_create();
  if (shuffled) pbk_set_shuffle(ctx, 1, 0);
  heap_count::start();
  int rc = pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(lib.size() / 2), 7);
  heap_count::stop();
  r.after = heap_count::in_use();
  r.peak = heap_count::peak();
  pbk_destroy(ctx);
  if (rc != 0) r.text = 0;
  return r;
}

/* The heap of the bare parse: the document alone, counted while it is
 * alive (its peak), as a floor for the load's peak. */
heap_result measure_parse_heap(const synth_library& lib) {
  heap_result r;
  r.text = lib.json.size();
  heap_count::start();
  yyjson_doc* doc = yyjson_read(lib.json.c_str(), lib.json.size(), 0);
  r.after = heap_count::in_use();
  yyjson_doc_free(doc);
  heap_count::stop();
  r.peak = heap_count::peak();
  if (doc == nullptr) r.text = 0;
  return r;
}

/* ---- the peer's check ---- */

/* Whether the peer wrote the library's text byte for byte; a difference is
 * named on stderr with the state that shows it and its first differing
 * byte. Takes lib_text over (NULL: the library wrote none). */
bool same_text(const char* what, const char* after, size_t n, char* lib_text,
               const rapidjson::StringBuffer& peer_text) {
  if (lib_text == nullptr) {
    fprintf(stderr, "pbk_bench: after %s (N=%zu), the library wrote no %s\n", after, n, what);
    return false;
  }
  std::string_view a(lib_text);
  std::string_view b(peer_text.GetString(), peer_text.GetSize());
  size_t at =
      static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  bool same = a == b;
  if (!same)
    fprintf(stderr,
            "pbk_bench: after %s (N=%zu), the peer's %s differs from the library's at byte %zu\n",
            after, n, what, at);
  pbk_free(lib_text);
  return same;
}

/* One call, made with the same arguments on the library and on the peer. */
struct peer_step {
  const char* after;
  std::function<int(pbk_ctx*)> lib;
  std::function<int(peer_queue*)> peer;
};

/* Results, snapshots and resume records (exported at one position) must
 * agree after the step; so must the resume times that restores gave. */
bool same_after(const peer_step& step, size_t n, pbk_ctx* ctx, peer_queue* q,
                const double times[2]) {
  int lib_rc = step.lib(ctx);
  int peer_rc = step.peer(q);
  bool ok = lib_rc == peer_rc && times[0] == times[1];
  if (!ok)
    fprintf(stderr,
            "pbk_bench: %s (N=%zu): the library gave %d (time %.17g), the peer %d (time %.17g)\n",
            step.after, n, lib_rc, times[0], peer_rc, times[1]);
  ok = same_text("snapshot", step.after, n, pbk_state_json(ctx), q->state_json()) && ok;
  return same_text("resume record", step.after, n, pbk_export_resume_json(ctx, 61.25),
                   q->export_resume_json(61.25)) &&
         ok;
}

/* What the check hands to both. The tracks added are a library track as
 * the library holds it, a library URL with other fields (the play order
 * shows them, the library order keeps its own), and two new tracks: one
 * whose URL is its "id" (a non-string "streamURL" falls back to it), one
 * whose duration a reader of less than full precision takes for a
 * neighbouring double. */
struct peer_inputs {
  const char* text;
  int mid;
  int n;
  std::string in_lib, in_lib_live, new_a, new_b, rec, rec_shuffled, rec_missing;
  double times[2] = {0.0, 0.0}; /* resume times: the library's restore, the peer's */

  explicit peer_inputs(const synth_library& lib)
      : text(lib.json.c_str()),
        mid(static_cast<int>(lib.size() / 2)),
        n(static_cast<int>(lib.size())),
        in_lib(track_object_json(lib, lib.size() - 1)),
        in_lib_live("{\"streamURL\":\"" + lib.url[lib.size() / 4] +
                    "\",\"title\":\"Live \\\"bis\\\"\",\"duration\":301.25}"),
        new_a("{\"streamURL\":null,\"id\":\"peer-a\",\"title\":\"Ω\\tA\",\"artworkURL\":\"x\"}"),
        new_b("{\"streamURL\":\"peer-b\",\"artworkURL\":\"\",\"duration\":90.085999999999999}"),
        rec(resume_record_json(lib.url[lib.size() / 3], false)),
        rec_shuffled(resume_record_json(lib.url[lib.size() / 3], true)),
        rec_missing(resume_record_json("peer-nowhere", true)) {}
};

peer_step restore_step(const char* after, const std::string* rec, peer_inputs* in) {
  return peer_step{
      after,
      [=](pbk_ctx* c) { return pbk_restore_resume_json(c, rec->c_str(), in->text, &in->times[0]); },
      [=](peer_queue* q) { return q->restore(rec->c_str(), in->text, &in->times[1]); }};
}

peer_step add_step(const char* after, const std::string* track, bool play_next) {
  return peer_step{after,
                   [=](pbk_ctx* c) {
                     return play_next ? pbk_play_next_json(c, track->c_str())
                                      : pbk_add_to_queue_json(c, track->c_str());
                   },
                   [=](peer_queue* q) {
                     return play_next ? q->play_next(track->c_str())
                                      : q->add_to_queue(track->c_str());
                   }};
}

peer_step shuffle_step(const char* after, bool enabled, uint64_t seed) {
  return peer_step{after, [=](pbk_ctx* c) { return pbk_set_shuffle(c, enabled ? 1 : 0, seed); },
                   [=](peer_queue* q) { return q->set_shuffle(enabled, seed); }};
}

peer_step load_step(const char* after, const peer_inputs* in, uint64_t seed) {
  return peer_step{after,
                   [=](pbk_ctx* c) { return pbk_set_tracks_json(c, in->text, in->mid, seed); },
                   [=](peer_queue* q) { return q->load(in->text, in->mid, seed); }};
}

peer_step remove_step(const char* after, int offset) {
  return peer_step{after, [=](pbk_ctx* c) { return pbk_remove_up_next(c, offset); },
                   [=](peer_queue* q) { return q->remove_up_next(offset); }};
}

peer_step next_step(const char* after) {
  return peer_step{after, [](pbk_ctx* c) { return pbk_next(c); },
                   [](peer_queue* q) { return q->next(); }};
}

peer_step previous_step(const char* after, double time) {
  return peer_step{after, [=](pbk_ctx* c) { return pbk_previous(c, time); },
                   [=](peer_queue* q) { return q->previous(time); }};
}

/* The calls of the check, in order; in must outlive them. */
std::vector<peer_step> peer_steps(peer_inputs* in) {
  return {
      add_step("play_next into an empty queue", &in->new_a, true),
      load_step("load, shuffle off", in, 7),
      shuffle_step("shuffle on", true, 11),
      shuffle_step("shuffle on then off", false, 0),
      add_step("play_next of a library track", &in->in_lib, true),
      add_step("add_to_queue of a library URL with other fields", &in->in_lib_live, false),
      add_step("play_next of a track not in the library", &in->new_a, true),
      add_step("add_to_queue of a track not in the library", &in->new_b, false),
      remove_step("remove_up_next of the next track", 0),
      remove_step("remove_up_next of the one after", 1),
      remove_step("remove_up_next past the end", in->n + 8),
      next_step("next"),
      previous_step("previous", 0.0),
      shuffle_step("shuffle on with the default seed", true, 0),
      shuffle_step("shuffle off after the adds", false, 0),
      shuffle_step("shuffle on", true, 5),
      load_step("load, shuffle on", in, 12345),
      previous_step("previous at the first track", 0.0),
      previous_step("previous past 3 seconds", 3.5),
      restore_step("restore of a shuffled record", &in->rec_shuffled, in),
      previous_step("previous at the first track under repeat all", 0.0),
      next_step("next at the last track under repeat all"),
      restore_step("restore of a record whose track is missing", &in->rec_missing, in),
      restore_step("restore", &in->rec, in),
  };
}

/* The peer must end every call in the library's state, or its times are
 * for other work: the same calls go to both, and each must leave the same
 * texts. */
bool check_peer(size_t n) {
  peer_inputs in(library(n));
  pbk_ctx* ctx = pbk_create();
  peer_queue q;
  bool ok = ctx != nullptr;
  for (const peer_step& step : peer_steps(&in)) ok = ok && same_after(step, n, ctx, &q, in.times);
  pbk_destroy(ctx);
  return ok;
}

/* The floor must write exactly what the library writes, or the ratio
 * compares different work; the generator must keep its URL lengths. */
bool check_inputs(size_t n) {
  const synth_library& lib = library(n);
  for (const std::string& u : lib.url) {
    if (u.size() < 60 || u.size() > 90) {
      fprintf(stderr, "pbk_bench: stream URL of %zu bytes: %s\n", u.size(), u.c_str());
      return false;
    }
  }
  pbk_ctx* ctx = pbk_create();
  bool ok = ctx != nullptr &&
            pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(n / 2), 7) == 0;
  char* mine = ok ? pbk_state_json(ctx) : nullptr;
  plain_tracks p;
  fill_plain(lib, &p);
  char* floor = plain_snapshot(p, n / 2);
  ok = mine != nullptr && floor != nullptr && strcmp(mine, floor) == 0;
  if (!ok) fprintf(stderr, "pbk_bench: the snapshot floor differs from the library's text (N=%zu)\n", n);
  /* The typed load times the same work only if it loads the same tracks. */
  const std::vector<pbk_track_in>& typed = typed_library(n);
  pbk_ctx* typed_ctx = pbk_create();
  bool typed_ok = typed_ctx != nullptr && pbk_set_tracks(typed_ctx, typed.data(), typed.size(),
                                                         static_cast<int>(n / 2), 7) == 0;
  char* theirs = typed_ok ? pbk_state_json(typed_ctx) : nullptr;
  typed_ok = mine != nullptr && theirs != nullptr && strcmp(mine, theirs) == 0;
  if (!typed_ok)
    fprintf(stderr, "pbk_bench: the typed load's snapshot differs from the JSON load's (N=%zu)\n",
            n);
  pbk_free(theirs);
  pbk_destroy(typed_ctx);
  pbk_free(mine);
  free(floor);
  pbk_destroy(ctx);
  return ok && typed_ok && check_peer(n);
}

void register_all(bool smoke) {
  struct entry {
    const char* key;
    void (*fn)(benchmark::State&);
  };
  /* Each floor next to the operations that stand on it, and each peer run
   * next to the operation it mirrors, so that they are measured close
   * together in time even without random interleaving. */
  const entry entries[] = {
      {"floor_parse", bm_floor_parse},
      {"load_off", bm_load_off},
      {"peer_load_off", bm_peer_load_off},
      {"load_on", bm_load_on},
      {"peer_load_on", bm_peer_load_on},
      {"load_typed_off", bm_load_typed_off},
      {"load_typed_on", bm_load_typed_on},
      {"restore", bm_restore},
      {"peer_restore", bm_peer_restore},
      {"floor_snapshot", bm_floor_snapshot},
      {"snapshot", bm_snapshot},
      {"peer_snapshot", bm_peer_snapshot},
      {"floor_refs", bm_floor_refs},
      {"shuffle_toggle", bm_shuffle_toggle},
      {"peer_shuffle_toggle", bm_peer_shuffle_toggle},
      {"floor_track_parse", bm_floor_track_parse},
      {"add_to_queue", bm_add_to_queue},
      {"peer_add_to_queue", bm_peer_add_to_queue},
      {"play_next", bm_play_next},
      {"peer_play_next", bm_peer_play_next},
      {"navigation", bm_navigation},
      {"peer_navigation", bm_peer_navigation},
  };
  for (const entry& e : entries) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(e.key, e.fn);
    for (size_t n : g_sizes) b->Arg(static_cast<int64_t>(n));
    b->Unit(benchmark::kMicrosecond);
    if (smoke) b->MinTime(0.001);
  }
}

double lookup(const table_reporter& rep, const char* key, size_t n) {
  auto it = rep.ns.find(std::string(key) + "/" + std::to_string(n));
  return it == rep.ns.end() ? NAN : it->second;
}

/* t over the time of the run key at N, with that many decimals; "-" when
 * key is nullptr or its run is missing. */
std::string ratio_cell(const table_reporter& rep, double t, const char* key, size_t n,
                       int decimals) {
  double other = key != nullptr ? lookup(rep, key, n) : NAN;
  if (isnan(other)) return "-";
  char buf[32];
  snprintf(buf, sizeof buf, "%.*f", decimals, t / other);
  return buf;
}

/* "x peer" is the library's time over the peer's: below 1, the library is
 * the faster. */
void print_table(const table_reporter& rep) {
  size_t big = g_sizes.back();
  size_t prev = g_sizes.size() > 1 ? g_sizes[g_sizes.size() - 2] : big;
  printf("\n| operation | N | time/call | tracks/s | x floor | x peer | growth %zu->%zu |\n", prev,
         big);
  printf("|---|---:|---:|---:|---:|---:|---:|\n");
  for (const op_row& row : k_rows) {
    for (size_t n : g_sizes) {
      double t = lookup(rep, row.key, n);
      if (isnan(t)) continue;
      double call = t / row.calls;
      std::string rate = fmt_rate(static_cast<double>(n) * 1e9 / call);
      std::string growth =
          n == big && prev != big ? ratio_cell(rep, t, row.key, prev, 1) : std::string("-");
      printf("| %s | %zu | %s | %s | %s | %s | %s |\n", row.label, n, fmt_time(call).c_str(),
             row.per_track ? rate.c_str() : "-", ratio_cell(rep, t, row.floor, n, 2).c_str(),
             ratio_cell(rep, t, row.peer, n, 2).c_str(), growth.c_str());
    }
  }
}

void print_heap(const heap_result& off, const heap_result& on, const heap_result& parse,
                size_t n) {
  printf("\n| heap, load of %zu tracks into a fresh context | bytes | x text (%zu bytes) |\n", n,
         off.text);
  printf("|---|---:|---:|\n");
  auto row = [](const char* what, int64_t bytes, size_t text) {
    printf("| %s | %lld | %.2f |\n", what, static_cast<long long>(bytes),
           static_cast<double>(bytes) / static_cast<double>(text));
  };
  row("in use after the load, shuffle off", off.after, off.text);
  row("peak during the load, shuffle off", off.peak, off.text);
  row("in use after the load, shuffle on", on.after, on.text);
  row("peak during the load, shuffle on", on.peak, on.text);
  row("floor: the parsed document alone (yyjson_read)", parse.peak, parse.text);
}

void print_fresh(const rss_result& rss, const soak_result& soak, size_t n, size_t soak_n) {
  const double mib = 1024.0 * 1024.0;
  const long held = rss.after_load - rss.before;
  printf("\n| resident memory, fresh process, load of %zu tracks | MiB | x text (%.1f MiB) |\n", n,
         static_cast<double>(rss.text) / mib);
  printf("|---|---:|---:|\n");
  auto row = [&](const char* what, long bytes) {
    printf("| %s | %.1f | %.2f |\n", what, static_cast<double>(bytes) / mib,
           static_cast<double>(bytes) / static_cast<double>(rss.text));
  };
  row("VmRSS before the load (the text in memory)", rss.before);
  row("held after the load (VmRSS - before)", held);
  row("peak during the load (VmHWM - before)", rss.peak_load - rss.before);
  row("held after ten shuffle toggles", rss.after_toggles - rss.before);
  printf("\n| soak: %ld seeded random calls on %zu tracks | VmRSS MiB |\n|---|---:|\n",
         soak.calls, soak_n);
  printf("| after the first %ld calls | %.1f |\n", soak.calls / 10,
         static_cast<double>(soak.rss_early) / mib);
  printf("| at the end (%.1f s in all) | %.1f |\n", soak.seconds,
         static_cast<double>(soak.rss_end) / mib);
}

void print_goals(const table_reporter& rep, const rss_result& rss, const soak_result& soak) {
  size_t big = g_sizes.back();
  size_t prev = g_sizes.size() > 1 ? g_sizes[g_sizes.size() - 2] : big;
  size_t small = g_sizes.front();
  auto ratio = [&](const char* a, size_t na, const char* b, size_t nb) {
    return lookup(rep, a, na) / lookup(rep, b, nb);
  };
  /* The load may grow no faster than the parse it stands on, plus 10 %: on
   * large texts the parse itself grows faster than linearly. */
  const double parse_growth = ratio("floor_parse", big, "floor_parse", prev);
  const double held = static_cast<double>(rss.after_load - rss.before);
  const double text = static_cast<double>(rss.text);
  struct goal {
    const char* what;
    double value;
    double limit;
  };
  const goal goals[] = {
      {"load, shuffle off / parse", ratio("load_off", big, "floor_parse", big), 1.6},
      {"load, shuffle on / parse", ratio("load_on", big, "floor_parse", big), 1.6},
      {"typed load, shuffle off / JSON load", ratio("load_typed_off", big, "load_off", big), 0.5},
      {"typed load, shuffle on / JSON load", ratio("load_typed_on", big, "load_on", big), 0.5},
      {"shuffle toggle (on + off) / load", ratio("shuffle_toggle", big, "load_off", big), 0.10},
      {"add_to_queue (+remove), largest N / smallest N",
       ratio("add_to_queue", big, "add_to_queue", small), 3.0},
      {"play_next (+remove), largest N / smallest N", ratio("play_next", big, "play_next", small),
       3.0},
      {"snapshot / floor", ratio("snapshot", big, "floor_snapshot", big), 1.1},
      {"resident memory held after a load / text", held / text, 1.3},
      {"resident memory after ten toggles / after the load",
       static_cast<double>(rss.after_toggles - rss.before) / held, 1.05},
      {"soak: resident memory at the end / after a tenth of the calls",
       static_cast<double>(soak.rss_end) / static_cast<double>(soak.rss_early), 1.10},
      {"peak resident memory during a load / text",
       static_cast<double>(rss.peak_load - rss.before) / text, 3.0},
      {"load, shuffle off: growth / parse growth",
       ratio("load_off", big, "load_off", prev) / parse_growth, 1.10},
      {"load, shuffle on: growth / parse growth",
       ratio("load_on", big, "load_on", prev) / parse_growth, 1.10},
      {"navigation largest N / smallest N", ratio("navigation", big, "navigation", small), 1.5},
  };
  printf("\n| goal (N = %zu) | measured | limit | met |\n|---|---:|---:|---|\n", big);
  for (const goal& g : goals)
    printf("| %s | %.2f | %.2f | %s |\n", g.what, g.value, g.limit, g.value <= g.limit ? "yes" : "NO");
  /* NaN (a run missing) compares false and shows as NO. */
}

/* Writes the times of every operation at every size as a gnuplot script
 * that defines one datablock per panel, $p1, $p2, ..., with the lines
 * "N operation floor peer linear" in ns per call ("NaN" where a row has no
 * floor or peer), and the arrays of panel titles and floor labels. "linear"
 * is the operation's time at the smallest size grown in proportion to N (or
 * held flat, for calls whose work does not grow with the library), so that
 * any growth beyond linear shows as a line leaving it. Returns false when
 * the file cannot be written. */
bool write_plot_data(const table_reporter& rep, const char* path) {
  FILE* f = fopen(path, "w");
  if (f == nullptr) return false;
  std::vector<const op_row*> panels;
  for (const op_row& row : k_rows)
    if (strncmp(row.key, "floor_", 6) != 0 && strncmp(row.key, "peer_", 5) != 0)
      panels.push_back(&row);
  fprintf(f, "panels = %zu\narray panel_title[%zu]\narray floor_title[%zu]\n", panels.size(),
          panels.size(), panels.size());
  for (size_t p = 0; p < panels.size(); p++) {
    const op_row& row = *panels[p];
    const op_row* floor = nullptr;
    for (const op_row& r : k_rows)
      if (row.floor != nullptr && strcmp(r.key, row.floor) == 0) floor = &r;
    fprintf(f, "panel_title[%zu] = \"%s\"\nfloor_title[%zu] = \"%s\"\n$p%zu << EOD\n", p + 1,
            row.label, p + 1, floor != nullptr ? floor->label : "", p + 1);
    const double first = lookup(rep, row.key, g_sizes.front()) / row.calls;
    for (size_t n : g_sizes) {
      double scale = row.per_track ? static_cast<double>(n) / static_cast<double>(g_sizes.front()) : 1.0;
      fprintf(f, "%zu %.6g %.6g %.6g %.6g\n", n, lookup(rep, row.key, n) / row.calls,
              floor != nullptr ? lookup(rep, floor->key, n) / floor->calls : NAN,
              row.peer != nullptr ? lookup(rep, row.peer, n) / row.calls : NAN, first * scale);
    }
    fprintf(f, "EOD\n");
  }
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int child = fresh_child_main(argc, argv);
  if (child >= 0) return child;
  bool smoke = false;
  const char* plot = nullptr;
  std::vector<char*> args;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "--smoke") == 0)
      smoke = true;
    else if (strcmp(argv[i], "--plot") == 0 && i + 1 < argc)
      plot = argv[++i];
    else
      args.push_back(argv[i]);
  }
  if (plot != nullptr) g_sizes = {1000, 10000, 100000, 1000000};
  if (smoke) g_sizes = {50, 500};
  int n_args = static_cast<int>(args.size());
  benchmark::Initialize(&n_args, args.data());
  if (benchmark::ReportUnrecognizedArguments(n_args, args.data())) return 2;

  for (size_t n : g_sizes)
    if (!check_inputs(n)) return 1;
  /* The picture needs the times alone. */
  heap_result heap_off, heap_on, heap_parse;
  if (plot == nullptr) {
    heap_off = measure_heap(library(g_sizes.back()), false);
    heap_on = measure_heap(library(g_sizes.back()), true);
    heap_parse = measure_parse_heap(library(g_sizes.back()));
    if (heap_off.text == 0 || heap_on.text == 0 || heap_parse.text == 0) {
      fprintf(stderr, "pbk_bench: the load failed while the heap was counted\n");
      return 1;
    }
  }

  register_all(smoke);
  table_reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  fprintf(stderr, "\n");
  benchmark::Shutdown();

  if (plot != nullptr) {
    print_table(rep);
    if (!write_plot_data(rep, plot)) {
      fprintf(stderr, "pbk_bench: cannot write %s\n", plot);
      return 1;
    }
    return rep.failed ? 1 : 0;
  }

  /* Last, so that the benchmarks' own memory is released by then; the
   * children start from nothing anyway. */
  const size_t soak_n = smoke ? 500 : 10000;
  const rss_result rss = fresh_rss(library(g_sizes.back()).json);
  const soak_result soak = fresh_soak(soak_n, smoke ? 20000 : 1000000);
  if (!rss.ok || !soak.ok) {
    fprintf(stderr, "pbk_bench: a fresh-process measurement failed\n");
    return 1;
  }

  print_table(rep);
  print_heap(heap_off, heap_on, heap_parse, g_sizes.back());
  print_fresh(rss, soak, g_sizes.back(), soak_n);
  /* At smoke sizes the goals mean nothing. */
  if (!smoke) print_goals(rep, rss, soak);
  return rep.failed ? 1 : 0;
}
