/*
 * main.cpp - pbk_bench: the library's hot operations against the floors
 * they stand on and against the same queue written without the library
 * (the peer, peer.h), on synthetic libraries of 1,000, 10,000 and 100,000
 * tracks (the read-out's calls at 1,000, 100,000 and 1,000,000), the
 * fresh-process memory figures and the soak (fresh.h), the session store
 * beside its floors at the largest size (store_bench.cpp, store_mix.cpp),
 * and the summary tables at the end. This file runs the parts (bench.h) in
 * order: the checks, the heap, the store's record sizes, the timed runs,
 * the fresh processes, the tables.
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
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "bench.h"
#include "fresh.h"

namespace bench {
namespace {

void register_all(bool smoke, bool with_store) {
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
      {"session_export", bm_session_export},
      {"session_restore", bm_session_restore},
      {"session_restore_changed", bm_session_restore_changed},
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
  /* The store's runs at the largest size alone, each beside its floor. */
  const entry store[] = {
      {"pair_navigation", bm_pair_navigation},
      {"store_pair_navigation", bm_store_pair_navigation},
      {"store_pair_navigation_auto", bm_store_pair_navigation_auto},
      {"floor_append_navigation", bm_floor_append_navigation},
      {"pair_move", bm_pair_move},
      {"store_pair_move", bm_store_pair_move},
      {"floor_append_move", bm_floor_append_move},
      {"host_save", bm_host_save},
      {"store_open", bm_store_open},
      {"store_open_floor", bm_store_open_floor},
      {"store_checkpoint", bm_store_checkpoint},
      {"floor_checkpoint", bm_floor_checkpoint},
  };
  /* The open by the file's size (units of g_store_open_unit), beside
   * reading the file and its CRC. */
  const entry sized[] = {
      {"store_open_sized", bm_store_open_sized},
      {"floor_read_crc", bm_floor_read_crc},
  };
  const entry crafted[] = {
      {"store_open_crafted", bm_store_open_crafted},
      {"floor_read_crc_crafted", bm_floor_read_crc_crafted},
  };
  /* The queue edits at the largest size, each beside its floor; the peek
   * also at the smallest, to show it flat. */
  const entry edits[] = {
      {"edit_insert_store", bm_edit_insert_store},
      {"edit_single_adds_store", bm_edit_single_adds_store},
      {"edit_remove_range", bm_edit_remove_range},
      {"floor_remove_shift", bm_floor_remove_shift},
      {"floor_remove_shift_hot", bm_floor_remove_shift_hot},
      {"edit_move_range", bm_edit_move_range},
      {"floor_move_shift", bm_floor_move_shift},
  };
  const entry readout[] = {
      {"track_at_in_order", bm_track_at_in_order},
      {"track_at_far", bm_track_at_far},
      {"status_json", bm_status_json},
  };
  auto add = [&](const entry& e, const std::vector<size_t>& sizes) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(e.key, e.fn);
    for (size_t n : sizes) b->Arg(static_cast<int64_t>(n));
    b->Unit(benchmark::kMicrosecond);
    if (smoke) b->MinTime(0.001);
    return b;
  };
  for (const entry& e : entries) add(e, g_sizes);
  if (with_store) {
    for (const entry& e : store) add(e, {g_sizes.back()});
    for (const entry& e : sized) add(e, {1, 16});
    for (const entry& e : crafted) add(e, {8});
    for (const entry& e : edits) add(e, {g_sizes.back()})->UseManualTime();
    add(entry{"edit_peek_ahead", bm_edit_peek_ahead}, {g_sizes.front(), g_sizes.back()});
  }
  if (!g_readout_sizes.empty())
    for (const entry& e : readout) add(e, g_readout_sizes);
}

/* Loads the read-out's contexts before anything is timed, so that every
 * run sees them held; a library that no other run reads is released once
 * its context holds it. */
bool load_readouts() {
  for (size_t n : g_readout_sizes) {
    if (!load_readout(n)) {
      fprintf(stderr, "pbk_bench: the read-out's load of %zu tracks failed\n", n);
      return false;
    }
    if (std::find(g_sizes.begin(), g_sizes.end(), n) == g_sizes.end()) forget_library(n);
  }
  return true;
}

}  // namespace
}  // namespace bench

using namespace bench;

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
  /* The picture has a panel for each operation of the table's sizes; the
   * read-out's calls stay out of it. */
  if (plot != nullptr) g_sizes = {1000, 10000, 100000, 1000000};
  if (smoke) g_sizes = {50, 500};
  if (smoke) g_readout_sizes = g_sizes;
  if (plot != nullptr) g_readout_sizes.clear();
  int n_args = static_cast<int>(args.size());
  benchmark::Initialize(&n_args, args.data());
  if (benchmark::ReportUnrecognizedArguments(n_args, args.data())) return 2;

  for (size_t n : g_sizes)
    if (!check_inputs(n)) return 1;
  if (!load_readouts()) return 1;
  /* The picture needs the times alone. */
  heap_result heap_off, heap_on, heap_parse, heap_typed;
  if (plot == nullptr) {
    heap_off = measure_heap(library(g_sizes.back()), false);
    heap_on = measure_heap(library(g_sizes.back()), true);
    heap_parse = measure_parse_heap(library(g_sizes.back()));
    heap_typed = measure_typed_heap(g_sizes.back());
    if (heap_off.text == 0 || heap_on.text == 0 || heap_parse.text == 0 || heap_typed.text == 0) {
      fprintf(stderr, "pbk_bench: the load failed while the heap was counted\n");
      return 1;
    }
  }

  /* The store's bytes a record, which no timing moves, before the runs. */
  store_records records;
  if (plot == nullptr) {
    g_store_open_records = smoke ? 64 : 4096;
    g_store_open_unit = smoke ? 16384 : size_t{1} << 20;
    records = measure_store_records(g_sizes.back(), smoke ? 2000 : 20000);
    if (!records.ok) {
      fprintf(stderr, "pbk_bench: the store's record sizes could not be measured\n");
      return 1;
    }
  }

  register_all(smoke, plot == nullptr);
  table_reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  fprintf(stderr, "\n");
  benchmark::Shutdown();
  release_readout();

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
  print_heap(heap_off, heap_on, heap_parse, heap_typed, g_sizes.back());
  print_fresh(rss, soak, g_sizes.back(), soak_n);
  /* At smoke sizes the goals mean nothing. */
  if (!smoke) print_goals(rep, rss, soak, session_sizes(g_sizes.back()));
  print_store(rep, records, g_sizes.back(), !smoke);
  print_edits(rep, g_sizes.back(), !smoke);
  return rep.failed ? 1 : 0;
}
