/*
 * edit_bench.cpp - a queue screen's edits at the largest size, each beside
 * what it stands on: 1,000 tracks inserted in one call with a store
 * attached beside 1,000 single adds with the store; a run of 1,000 entries
 * removed, and a block of 1,000 moved, beside a memmove of the entries
 * they shift (a reference and an id each, 16 bytes); and the positions
 * that will play next, 8 of them, at 1,000 and at the largest size.
 * Then their table and goals. The runs beside a floor are timed call by
 * call (manual time), the floors alike, so that putting back what a call
 * took stays out of the time; the peek, a few nanoseconds, runs on the
 * benchmark's own clock.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {
namespace {

constexpr int32_t k_peek = 8;

/* The tracks inserted, the entries removed or moved: 1,000, or a tenth of
 * a smaller library (the smoke sizes). */
int32_t run_of(size_t n) { return static_cast<int32_t>(n / 10 < 1000 ? n / 10 : 1000); }

/* run_of(n) tracks that no library of the runs holds, as a tracks array
 * and as the track objects of single adds (made once, for the largest n). */
struct album {
  std::string json;
  std::vector<std::string> objects;
};

const album& new_album(size_t n) {
  static album a = [n] {
    album out;
    out.json = "[";
    for (int32_t i = 0; i < run_of(n); i++) {
      const std::string o = "{\"streamURL\":\"file:///new/album/" + std::to_string(i) +
                            ".m4a\",\"title\":\"Track " + std::to_string(i) +
                            "\",\"artist\":\"New Album Artist\",\"artworkURL\":"
                            "\"file:///new/album/cover.jpg\",\"duration\":" +
                            std::to_string(100 + i % 200) + "}";
      out.objects.push_back(o);
      out.json += (i > 0 ? "," : "") + o;
    }
    out.json += "]";
    return out;
  }();
  return a;
}

/* Runs fn with the clock running, for a run registered with manual time:
 * what the run does between two timed calls (putting back what a call
 * took) stays out of the time without the cost of pausing the timer. */
template <typename Fn>
auto timed(benchmark::State& state, Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  auto result = fn();
  const auto stop = std::chrono::steady_clock::now();
  state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  return result;
}

/* A context of lib with a store in the runs' folder (no sync, no automatic
 * checkpoint), or none when no store is wanted; closed with the context. */
struct stored_ctx {
  pbk_ctx* ctx = nullptr;
  pbk_store* store = nullptr;
  std::string path;
  stored_ctx(const synth_library& lib, benchmark::State& state, bool with_store) {
    ctx = loaded_ctx(lib, state);
    if (ctx == nullptr || !with_store) return;
    path = store_folder() + "/edits.pbkstore";
    unlink(path.c_str());
    const pbk_store_options opt = bench_store_options();
    store = store_folder().empty() ? nullptr
                                   : pbk_store_open_json(ctx, path.c_str(), lib.json.c_str(), &opt,
                                                         nullptr, nullptr);
    if (store == nullptr) state.SkipWithError("the store did not open");
  }
  ~stored_ctx() {
    pbk_destroy(ctx);
    if (!path.empty()) {
      unlink(path.c_str());
      unlink((path + ".tmp").c_str());
    }
  }
  stored_ctx(const stored_ctx&) = delete;
  stored_ctx& operator=(const stored_ctx&) = delete;
  /* Compacts the file now and then, outside the timing, so that the runs
   * write to a file of the same size. */
  void tidy(size_t iteration) {
    if (store != nullptr && iteration % 64 == 63) pbk_store_checkpoint(store, 0.0);
  }
};

/* Puts the album's entries, just after the current one, away again. */
bool take_album_out(pbk_ctx* ctx, const album& a) {
  return pbk_remove_range(ctx, pbk_current_index(ctx) + 1,
                          static_cast<int32_t>(a.objects.size())) == PBK_OK;
}

}  // namespace

void bm_edit_insert_store(benchmark::State& state) {
  stored_ctx s(library(arg_n(state)), state, true);
  if (s.store == nullptr) return;
  const album& a = new_album(arg_n(state));
  size_t i = 0;
  for (auto _ : state) {
    const int rc = timed(state, [&] {
      return pbk_insert_tracks_json(s.ctx, pbk_current_index(s.ctx) + 1, a.json.c_str());
    });
    const bool ok = rc == PBK_OK && take_album_out(s.ctx, a);
    if (!ok) {
      state.SkipWithError("the insert failed");
      break;
    }
    s.tidy(i++);
  }
}

void bm_edit_single_adds_store(benchmark::State& state) {
  stored_ctx s(library(arg_n(state)), state, true);
  if (s.store == nullptr) return;
  const album& a = new_album(arg_n(state));
  size_t i = 0;
  for (auto _ : state) {
    bool ok = timed(state, [&] {
      bool all = true;
      /* In reverse, so that the album plays in its order, as the insert's. */
      for (size_t k = a.objects.size(); all && k-- > 0;)
        all = pbk_play_next_json(s.ctx, a.objects[k].c_str()) == PBK_OK;
      return all;
    });
    ok = ok && take_album_out(s.ctx, a);
    if (!ok) {
      state.SkipWithError("an add failed");
      break;
    }
    s.tidy(i++);
  }
}

/* 1,000 tracks of URLs new to every library: round r's own. */
std::string round_album(size_t r, int32_t count) {
  std::string out = "[";
  for (int32_t i = 0; i < count; i++)
    out += (i > 0 ? ",{\"streamURL\":\"file:///round/" : "{\"streamURL\":\"file:///round/") +
           std::to_string(r) + "/" + std::to_string(i) + ".m4a\"}";
  return out + "]";
}

/* Makes up again at the end of ctx's play order the run of entries a
 * removal took, of tracks new to the library (round's own URLs), so that
 * the library order owns them and a later removal frees none, as it frees
 * none of a load's; every 64th round loads lib afresh instead, so that the
 * library does not grow. Untimed work between two timed removals. */
bool put_run_back(pbk_ctx* ctx, const synth_library& lib, size_t round, int32_t run) {
  if (round % 64 == 0)
    return pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(lib.size() / 2), 7) == PBK_OK;
  const std::string more = round_album(round, run);
  return pbk_insert_tracks_json(ctx, pbk_queue_count(ctx), more.c_str()) == PBK_OK;
}

/* A run of 1,000 entries removed from the middle of the play order (behind
 * the current entry), whose references lie as after a load (the gap at the
 * end): the entries behind the run shift. put_run_back then makes the run
 * up again, which keeps the gap at the end. */
void bm_edit_remove_range(benchmark::State& state) {
  const size_t n = arg_n(state);
  const synth_library& lib = library(n);
  stored_ctx s(lib, state, false);
  if (s.ctx == nullptr) return;
  /* Just behind the current track, which loaded_ctx puts in the middle. */
  const int32_t from = static_cast<int32_t>(n / 2 + 1), run = run_of(n);
  size_t round = 0;
  for (auto _ : state) {
    const int rc = timed(state, [&] { return pbk_remove_range(s.ctx, from, run); });
    if (rc != PBK_OK || !put_run_back(s.ctx, lib, ++round, run)) {
      state.SkipWithError("the removal failed");
      break;
    }
  }
}

/* A block of 1,000 entries moved across half the play order and back. */
void bm_edit_move_range(benchmark::State& state) {
  const size_t n = arg_n(state);
  stored_ctx s(library(n), state, false);
  if (s.ctx == nullptr) return;
  const int32_t from = static_cast<int32_t>(n / 10), to = static_cast<int32_t>(n / 10 + n / 2);
  const int32_t run = run_of(n);
  for (auto _ : state) {
    if (!timed(state, [&] {
          return pbk_move_range(s.ctx, from, run, to) == PBK_OK &&
                 pbk_move_range(s.ctx, to, run, from) == PBK_OK;
        })) {
      state.SkipWithError("the move failed");
      break;
    }
  }
}

/* The floors: one memmove of the entries that the removal shifts, and two
 * of those that the move and its way back shift, as 16-byte entries of an
 * array of n. The removal's floor does, untimed, the work that the removal
 * run does between two removals (put_run_back, on a context of its own),
 * so that both meet the caches alike; its hot form repeats the memmove
 * alone, its data always in the cache. */
void floor_remove(benchmark::State& state, bool with_work) {
  const size_t n = arg_n(state);
  const synth_library& lib = library(n);
  stored_ctx s(lib, state, false);
  if (s.ctx == nullptr) return;
  std::vector<uint8_t> entries(n * 16, 1);
  const int32_t run = run_of(n);
  const size_t shift_by = static_cast<size_t>(run) * 16, behind = n - (n / 2 + 1) - static_cast<size_t>(run);
  uint8_t* p = entries.data() + (n / 2 + 1) * 16;
  size_t round = 0;
  for (auto _ : state) {
    timed(state, [&] {
      memmove(p, p + shift_by, behind * 16);
      benchmark::DoNotOptimize(entries.data());
      return true;
    });
    memmove(p + shift_by, p, behind * 16); /* back, untimed */
    if (with_work && (pbk_remove_range(s.ctx, static_cast<int32_t>(n / 2 + 1), run) != PBK_OK ||
                      !put_run_back(s.ctx, lib, ++round, run))) {
      state.SkipWithError("the floor's work failed");
      break;
    }
  }
}

void bm_floor_remove_shift(benchmark::State& state) { floor_remove(state, true); }
void bm_floor_remove_shift_hot(benchmark::State& state) { floor_remove(state, false); }

void bm_floor_move_shift(benchmark::State& state) {
  const size_t n = arg_n(state);
  std::vector<uint8_t> entries(n * 16, 1);
  const size_t passed = n / 2; /* the entries between the block's two places */
  const size_t run = static_cast<size_t>(run_of(n));
  uint8_t* p = entries.data() + (n / 10) * 16;
  for (auto _ : state) {
    timed(state, [&] {
      memmove(p, p + run * 16, passed * 16);
      memmove(p + run * 16, p, passed * 16);
      benchmark::DoNotOptimize(entries.data());
      return true;
    });
  }
}

/* 8 positions ahead under repeat all, from the middle of the play order. */
void bm_edit_peek_ahead(benchmark::State& state) {
  stored_ctx s(library(arg_n(state)), state, false);
  if (s.ctx == nullptr) return;
  pbk_set_repeat(s.ctx, PBK_REPEAT_ALL);
  int32_t out[k_peek];
  for (auto _ : state) {
    if (pbk_peek_ahead(s.ctx, out, k_peek) != k_peek) {
      state.SkipWithError("the peek gave too few");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
}

void print_edits(const table_reporter& rep, size_t n, bool goals) {
  auto t = [&](const char* key, size_t at) { return lookup(rep, key, at); };
  const size_t small = g_sizes.front();
  struct row {
    std::string what;
    double ns;
  };
  const std::vector<row> rows = {
      {"insert of a run of tracks, with a store", t("edit_insert_store", n)},
      {"as many single play next adds, with a store", t("edit_single_adds_store", n)},
      {"remove_range of a run from the middle", t("edit_remove_range", n)},
      {"floor: memmove of the entries behind the run, after the same work", t("floor_remove_shift", n)},
      {"floor: memmove of the entries behind the run, hot in the cache", t("floor_remove_shift_hot", n)},
      {"move_range of a run across half the queue and back", t("edit_move_range", n)},
      {"floor: two memmoves of the entries the block passes", t("floor_move_shift", n)},
      {"peek_ahead of 8, " + std::to_string(small) + " tracks", t("edit_peek_ahead", small)},
      {"peek_ahead of 8, " + std::to_string(n) + " tracks", t("edit_peek_ahead", n)},
  };
  printf("\n| queue edit, %zu tracks, runs of %d | time |\n|---|---:|\n", n, run_of(n));
  for (const row& r : rows) printf("| %s | %s |\n", r.what.c_str(), fmt_time(r.ns).c_str());
  if (!goals) return;
  struct goal {
    std::string what;
    double value;
    double limit;
  };
  const std::vector<goal> list = {
      {"insert of 1,000 with a store / 1,000 single adds with a store",
       t("edit_insert_store", n) / t("edit_single_adds_store", n), 0.2},
      {"remove_range of 1,000 / memmove of the entries it shifts",
       t("edit_remove_range", n) / t("floor_remove_shift", n), 1.5},
      {"move_range of 1,000 there and back / memmoves of the entries they shift",
       t("edit_move_range", n) / t("floor_move_shift", n), 1.5},
      {"peek_ahead of 8 at " + std::to_string(n) + " tracks, ns", t("edit_peek_ahead", n), 50},
      {"peek_ahead of 8 at " + std::to_string(n) + " / at " + std::to_string(small) + " tracks",
       t("edit_peek_ahead", n) / t("edit_peek_ahead", small), 1.5},
  };
  printf("\n| queue edit goal (N = %zu) | measured | limit | met |\n|---|---:|---:|---|\n", n);
  for (const goal& g : list)
    printf("| %s | %.2f | %.2f | %s |\n", g.what.c_str(), g.value, g.limit,
           g.value <= g.limit ? "yes" : "NO");
}

}  // namespace bench
