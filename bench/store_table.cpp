/*
 * store_table.cpp - the store's tables: the bytes a record takes by kind of
 * call, the times of the store's runs beside their floors, and its goals.
 */
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {
namespace {

/* The nearest-rank percentile p (0 < p <= 100) of v; NaN for none. */
double percentile(std::vector<uint64_t> v, double p) {
  // An empty sample has no rank to pick. The NaN flows on into the tables, and in the goals it
  // compares false with any limit, so it reads as not met.
  if (v.empty()) return NAN;
  // The vector came in by value, so sorting leaves the caller's samples in their order.
  std::sort(v.begin(), v.end());
  // Rounding up picks a value that was really measured, with no interpolation: for 5 values and p
  // = 50, 2.5 becomes rank 3, index 2. With p = 100 the rank is the size, so the largest value
  // comes back.
  const size_t rank = static_cast<size_t>(ceil(p / 100.0 * static_cast<double>(v.size())));
  return static_cast<double>(v[rank > 0 ? rank - 1 : 0]);
}

std::string fmt_kib(uint64_t bytes) {
  // Room enough for the largest uint64_t, which prints as 17 digits, a decimal and the unit.
  char b[32];
  snprintf(b, sizeof b, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  return b;
}

void print_records(const store_records& r) {
  printf(
      "\n| store record, %zu calls of the mix on %zu tracks | share | records | median bytes "
      "| 99th percentile | largest |\n|---|---:|---:|---:|---:|---:|\n",
      r.calls, r.tracks);
  // by_kind runs parallel to k_store_mix, so both must keep the same order and length. The share
  // printed is the weight set in the mix, while the record count is what was measured.
  for (size_t k = 0; k < k_store_mix.size(); k++) {
    const std::vector<uint64_t>& v = r.by_kind[k];
    printf("| %s | %d %% | %zu | %.0f | %.0f | %.0f |\n", k_store_mix[k].label,
           k_store_mix[k].weight, v.size(), percentile(v, 50), percentile(v, 99),
           percentile(v, 100));
  }
  // These percentiles are taken over the pooled records, since they can't be derived from the
  // per-kind rows above.
  printf("| every record | 100 %% | %zu | %.0f | %.0f | %.0f |\n", r.bytes.size(),
         percentile(r.bytes, 50), percentile(r.bytes, 99), percentile(r.bytes, 100));
  printf(
      "\nThe texts of the tracks that the adds hand in are not counted; a restart adds the "
      "position 0 that a host notes. The header and first snapshot: %llu bytes.\n",
      static_cast<unsigned long long>(r.first_bytes));
}

}  // namespace

void print_store(const table_reporter& rep, const store_records& records, size_t n, bool goals) {
  if (records.ok) print_records(records);
  // Binds the track count n. The rows by file size call lookup directly, because their argument is
  // a number of size units instead.
  auto t = [&](const char* key) { return lookup(rep, key, n); };
  // The store's own cost is the pair with a store less the same pair without; noise can make it
  // negative. Only the goals use it.
  const double nav_added = t("store_pair_navigation") - t("pair_navigation");
  const double move_added = t("store_pair_move") - t("pair_move");
  struct row {
    const char* what;
    double ns;
  };
  // Kept in a named string because its row holds just a pointer into it, which must stay valid
  // until the rows are printed.
  const std::string open_label =
      "store open, " + std::to_string(g_store_open_records) + " records after the snapshot";
  const std::vector<row> rows = {
      {"next + previous, no store", t("pair_navigation")},
      {"next + previous, with a store", t("store_pair_navigation")},
      {"next + previous, with a store and its automatic checkpoints",
       t("store_pair_navigation_auto")},
      {"floor: two write(2)s of their records' bytes", t("floor_append_navigation")},
      {"up-next move there and back, no store", t("pair_move")},
      {"up-next move there and back, with a store", t("store_pair_move")},
      {"floor: two write(2)s of their records' bytes", t("floor_append_move")},
      {"a host's save: session export, write, fdatasync, rename", t("host_save")},
      {open_label.c_str(), t("store_open")},
      {"floor: session restore of the same state's text", t("store_open_floor")},
      {"store checkpoint", t("store_checkpoint")},
      {"floor: session export and one write(2) of its bytes", t("floor_checkpoint")},
  };
  printf("\n| store, %zu tracks, files on %s, no sync | time |\n|---|---:|\n", n,
         store_folder_fs().c_str());
  for (const row& r : rows) printf("| %s | %s |\n", r.what, fmt_time(r.ns).c_str());
  // Scales the labels by the size unit the files were made with: at a unit of 1 MiB, 16 units
  // print as 16 MiB.
  const double unit_mib = static_cast<double>(g_store_open_unit) / (1 << 20);
  struct sized_row {
    const char* label;
    const char* open_key;
    const char* floor_key;
    size_t units;
    const char* memory_key;
  };
  // units is both the benchmark argument to look up and the number at the end of memory_key, which
  // open_run builds as "log" or "crafted" plus that argument. Change the two together, or the
  // memory columns find no entry.
  const sized_row sized[] = {
      {"a long log", "store_open_sized", "floor_read_crc", 1, "log1"},
      {"a long log", "store_open_sized", "floor_read_crc", 16, "log16"},
      {"a crafted tail", "store_open_crafted", "floor_read_crc_crafted", 8, "crafted8"},
  };
  printf("\n| store open by file size (1,000 tracks) | open | floor: read + CRC-32C | ratio | "
         "peak heap | session text |\n|---|---:|---:|---:|---:|---:|\n");
  for (const sized_row& r : sized) {
    // An entry exists only if the run's counted open succeeded. find leaves the map unchanged when
    // there is none, and the row then shows dashes.
    const auto m = g_store_open_memory.find(r.memory_key);
    const double open_ns = lookup(rep, r.open_key, r.units);
    const double floor_ns = lookup(rep, r.floor_key, r.units);
    printf("| %s, %.4g MiB | %s | %s | %.2f | %s | %s |\n", r.label, unit_mib * r.units,
           fmt_time(open_ns).c_str(), fmt_time(floor_ns).c_str(), open_ns / floor_ns,
           m != g_store_open_memory.end() ? fmt_kib(m->second.peak_heap).c_str() : "-",
           m != g_store_open_memory.end() ? fmt_kib(m->second.session_bytes).c_str() : "-");
  }
  if (!goals) return;

  struct goal {
    std::string what;
    double value;
    double limit;
  };
  // The floor times two writes, one for each call of the pair, so half of it stands for one.
  const double one_write = t("floor_append_navigation") / 2;
  // Each goal is an upper limit, met when value <= limit. If a store adds 2500 ns to a pair whose
  // two writes take 2000 ns, the value is 1.25, within 1.5.
  std::vector<goal> list = {
      {"bytes a record, median", percentile(records.bytes, 50), 20},
      {"bytes a record, 99th percentile", percentile(records.bytes, 99), 32},
      {"time a store adds to next + previous / their two write(2)s",
       nav_added / t("floor_append_navigation"), 1.5},
      {"time a store adds to a move there and back / their two write(2)s",
       move_added / t("floor_append_move"), 1.5},
      {"one write(2) of a record / a host's save", one_write / t("host_save"), 0.001},
      {"store open / session restore of the same state", t("store_open") / t("store_open_floor"),
       1.5},
      {"store checkpoint / export and one write(2)", t("store_checkpoint") / t("floor_checkpoint"),
       1.5},
  };
  std::vector<goal> opens;
  for (const sized_row& r : sized) {
    const std::string what = std::string(r.label) + ", " + std::to_string(r.units) + " MiB";
    opens.push_back({"store open / read + CRC-32C, " + what,
                     lookup(rep, r.open_key, r.units) / lookup(rep, r.floor_key, r.units), 1.5});
    // Without a memory entry this goal is left out of the list, not printed as missed.
    const auto m = g_store_open_memory.find(r.memory_key);
    if (m != g_store_open_memory.end())
      opens.push_back({"store open's peak heap / (2 x session text + 1 MiB), " + what,
                       static_cast<double>(m->second.peak_heap) /
                           (2.0 * static_cast<double>(m->second.session_bytes) + (1 << 20)),
                       1.0});
  }
  list.insert(list.end(), opens.begin(), opens.end());
  printf("\n| store goal (N = %zu) | measured | limit | met |\n|---|---:|---:|---|\n", n);
  // A limit of 0.001 would print as 0.00 with two decimals, so small limits use exponent form.
  // Both formats must take the same arguments in the same order.
  for (const goal& g : list)
    printf(g.limit < 0.01 ? "| %s | %.1e | %.0e | %s |\n" : "| %s | %.2f | %.2f | %s |\n",
           g.what.c_str(), g.value, g.limit, g.value <= g.limit ? "yes" : "NO");
}

}  // namespace bench
