/*
 * table.cpp - the times collected from Google Benchmark and the tables
 * printed from them and from the memory figures: every run with its floor,
 * peer and growth, the heap, the fresh-process memory and the goals.
 */
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

// Turns the collected benchmark times and memory figures into Markdown tables on stdout.
// ReportRuns files each run in the reporter's ns map under a key such as "load_off/1000", in
// nanoseconds; the tables and goals later read it back through lookup, so the runs must be over
// before anything is printed. These rows set the order of the main table and link a run to its
// floor and peer by key. A run that is missing travels as NaN: it drops its row, turns a cell into
// "-" and leaves a goal unmet.
const std::vector<op_row> k_rows = {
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
    {"session_export", "session export (shuffled, edited)", nullptr, 1, true, nullptr},
    {"session_restore", "session restore, same library", nullptr, 1, true, nullptr},
    {"session_restore_changed", "session restore, 1 % deleted, 1 % added", nullptr, 1, true,
     nullptr},
    {"track_at_in_order", "track_at (one row, rows in order)", nullptr, 1, false, nullptr},
    {"track_at_far", "track_at (one row, rows far apart)", nullptr, 1, false, nullptr},
    {"status_json", "status_json (+free)", nullptr, 1, false, nullptr},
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

// Keeps one time for a name. A median replaces whatever stood there, while among plain runs the
// latest one wins; the other aggregates, such as mean and deviation, are dropped.
void table_reporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    // A failed run stores no time, so later lookups see it as missing; the failed flag stays set
    // for the rest of the reporter's life.
    if (r.error_occurred) {
      fprintf(stderr, "pbk_bench: %s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
      failed = true;
      continue;
    }
    bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
    if (r.run_type == Run::RT_Aggregate && !median) continue;
    /* Without the min_time and repetition parts that flags add. */
    std::string name = r.run_name.function_name + "/" + r.run_name.args;
    // Once a median is stored, a plain repetition arriving later must not overwrite it. An unseen
    // name reads as false here and passes.
    if (!median && from_median[name]) continue;
    // The adjusted time is per iteration in the run's own unit, and the multiplier is that unit's
    // count in a second: 2.5 ms gives 2.5 * 1e9 / 1e3 = 2.5e6 ns.
    double t = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ns[name] = t;
    from_median[name] = median;
    fprintf(stderr, ".");
  }
}

// The key must be spelled as ReportRuns builds it, the function name, a slash and the size.
// Absence is reported as NaN rather than 0, so that it carries through a division instead of
// looking like a very fast run.
double lookup(const table_reporter& rep, const char* key, size_t n) {
  auto it = rep.ns.find(std::string(key) + "/" + std::to_string(n));
  return it == rep.ns.end() ? NAN : it->second;
}

std::string fmt_time(double ns) {
  char buf[32];
  // NaN has to be tested first: it fails both comparisons below and would come out of the last
  // branch as milliseconds.
  if (isnan(ns))
    snprintf(buf, sizeof buf, "-");
  else if (ns < 1e3)
    snprintf(buf, sizeof buf, "%.1f ns", ns);
  else if (ns < 1e6)
    snprintf(buf, sizeof buf, "%.2f us", ns / 1e3);
  else
    snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
  return buf;
}

namespace {

std::string fmt_rate(double per_sec) {
  char buf[32];
  if (per_sec >= 1e6)
    snprintf(buf, sizeof buf, "%.1f M", per_sec / 1e6);
  else
    snprintf(buf, sizeof buf, "%.1f k", per_sec / 1e3);
  return buf;
}

/* t over the time of the run key at N, with that many decimals; "-" when
 * key is nullptr or its run is missing. */
std::string ratio_cell(const table_reporter& rep, double t, const char* key, size_t n,
                       int decimals) {
  // The null test must precede lookup, which builds a std::string from the key.
  double other = key != nullptr ? lookup(rep, key, n) : NAN;
  if (isnan(other)) return "-";
  char buf[32];
  snprintf(buf, sizeof buf, "%.*f", decimals, t / other);
  return buf;
}

}  // namespace

/* "x peer" is the library's time over the peer's: below 1, the library is
 * the faster. */
void print_table(const table_reporter& rep) {
  // The last size counts as the largest and the one before it as the base for growth, so g_sizes
  // must be non-empty and ascending. With a single size both are the same and the growth column
  // holds "-".
  size_t big = g_sizes.back();
  size_t prev = g_sizes.size() > 1 ? g_sizes[g_sizes.size() - 2] : big;
  printf("\n| operation | N | time/call | tracks/s | x floor | x peer | growth %zu->%zu |\n", prev,
         big);
  printf("|---|---:|---:|---:|---:|---:|---:|\n");
  std::vector<size_t> sizes = g_sizes;
  sizes.insert(sizes.end(), g_readout_sizes.begin(), g_readout_sizes.end());
  // std::unique removes only neighbouring duplicates, hence the sort first; a size present in both
  // lists would otherwise print its rows twice.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  for (const op_row& row : k_rows) {
    for (size_t n : sizes) {
      double t = lookup(rep, row.key, n);
      if (isnan(t)) continue;
      // Only the time and rate columns are per call. A navigation run of 80 ns covers two calls
      // and shows 40 ns, while the ratios below use the whole run on both sides.
      double call = t / row.calls;
      // Tracks over seconds: 10000 tracks in 2e6 ns make 5e6 a second, printed as "5.0 M". Rows
      // whose work does not span the library print "-" instead.
      std::string rate = fmt_rate(static_cast<double>(n) * 1e9 / call);
      // Filled in only on the row of the largest size: 12 ms there against 1 ms at the previous
      // size reads "12.0".
      std::string growth =
          n == big && prev != big ? ratio_cell(rep, t, row.key, prev, 1) : std::string("-");
      printf("| %s | %zu | %s | %s | %s | %s | %s |\n", row.label, n, fmt_time(call).c_str(),
             row.per_track ? rate.c_str() : "-", ratio_cell(rep, t, row.floor, n, 2).c_str(),
             ratio_cell(rep, t, row.peer, n, 2).c_str(), growth.c_str());
    }
  }
}

void print_heap(const heap_result& off, const heap_result& on, const heap_result& parse,
                const heap_result& typed, size_t n) {
  printf("\n| heap, load of %zu tracks into a fresh context | bytes | x text (%zu bytes) |\n", n,
         off.text);
  printf("|---|---:|---:|\n");
  // The text size is a parameter because the typed load is measured against its own texts, not the
  // JSON. The cast to long long matches %lld wherever int64_t is a plain long.
  auto row = [](const char* what, int64_t bytes, size_t text) {
    printf("| %s | %lld | %.2f |\n", what, static_cast<long long>(bytes),
           static_cast<double>(bytes) / static_cast<double>(text));
  };
  row("in use after the load, shuffle off", off.after, off.text);
  row("peak during the load, shuffle off", off.peak, off.text);
  row("in use after the load, shuffle on", on.after, on.text);
  row("peak during the load, shuffle on", on.peak, on.text);
  row("floor: the parsed document alone (yyjson_read)", parse.peak, parse.text);
  printf("\n| heap, typed load of %zu tracks into a fresh context | bytes | x texts (%zu bytes) |\n",
         n, typed.text);
  printf("|---|---:|---:|\n");
  row("in use after the load, shuffle off", typed.after, typed.text);
  row("peak during the load, shuffle off", typed.peak, typed.text);
}

void print_fresh(const rss_result& rss, const soak_result& soak, size_t n, size_t soak_n) {
  const double mib = 1024.0 * 1024.0;
  // The baseline already includes the text, so the difference is what the load added: 60 MiB
  // before, 130 after and a text of 50 give 70 MiB held, or 1.40 times the text.
  const long held = rss.after_load - rss.before;
  printf("\n| resident memory, fresh process, load of %zu tracks | MiB | x text (%.1f MiB) |\n", n,
         static_cast<double>(rss.text) / mib);
  printf("|---|---:|---:|\n");
  // Bytes are signed, so memory that falls below the baseline shows as a negative figure.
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

void print_goals(const table_reporter& rep, const rss_result& rss, const soak_result& soak,
                 const session_size& session) {
  size_t big = g_sizes.back();
  size_t prev = g_sizes.size() > 1 ? g_sizes[g_sizes.size() - 2] : big;
  size_t small = g_sizes.front();
  // Divides two whole-run times, possibly of different keys or sizes. If either is missing the
  // result is NaN, which no limit accepts.
  auto ratio = [&](const char* a, size_t na, const char* b, size_t nb) {
    return lookup(rep, a, na) / lookup(rep, b, nb);
  };
  /* The load may grow no faster than the parse it stands on, plus 10 %: on
   * large texts the parse itself grows faster than linearly. */
  const double parse_growth = ratio("floor_parse", big, "floor_parse", prev);
  const double held = static_cast<double>(rss.after_load - rss.before);
  const double text = static_cast<double>(rss.text);
  // A goal is met when value is at or below limit, so whatever is added must be phrased so that
  // smaller is better.
  struct goal {
    std::string what;
    double value;
    double limit;
  };
  std::vector<goal> goals = {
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
  /* The read-out's calls may not grow with the library: each size against
   * the smallest, measured in the same run. */
  for (size_t i = 1; i < g_readout_sizes.size(); i++) {
    const size_t n = g_readout_sizes[i], first = g_readout_sizes.front();
    for (const char* key : {"track_at_in_order", "track_at_far", "status_json"})
      goals.push_back({std::string(key) + ", " + std::to_string(n) + " / " +
                           std::to_string(first) + " tracks",
                       ratio(key, n, key, first), 1.2});
  }
  // The status must cost at most a thousandth of a snapshot: 400 ns against 5 ms is 8e-5, which
  // passes.
  goals.push_back({"status_json / snapshot (pbk_state_json), " + std::to_string(big) + " tracks",
                   ratio("status_json", big, "snapshot", big), 0.001});
  goals.push_back({"session export / snapshot", ratio("session_export", big, "snapshot", big), 0.5});
  goals.push_back({"session restore, same library / load, shuffle off",
                   ratio("session_restore", big, "load_off", big), 1.3});
  goals.push_back({"session restore, 1 % deleted, 1 % added / load, shuffle off",
                   ratio("session_restore_changed", big, "load_off", big), 1.3});
  // Zero tracks yield NaN instead of a division by zero, and the goal then shows as unmet.
  // Otherwise 210000 bytes over 10000 tracks give 21.00, under the limit of 24.
  const double per_track = session.tracks == 0 ? NAN
                                               : static_cast<double>(session.edited) / session.tracks;
  goals.push_back({"session bytes a track, shuffled and edited", per_track, 24.0});
  // This value is a plain byte count, not a ratio, and its limit does not scale with the number of
  // tracks.
  goals.push_back({"session bytes, following the library", static_cast<double>(session.following),
                   500.0});
  printf("\n| goal (N = %zu) | measured | limit | met |\n|---|---:|---:|---|\n", big);
  /* A limit far below 1 reads in powers of ten, not as 0.00. */
  for (const goal& g : goals)
    printf(g.limit < 0.01 ? "| %s | %.1e | %.0e | %s |\n" : "| %s | %.2f | %.2f | %s |\n",
           g.what.c_str(), g.value, g.limit, g.value <= g.limit ? "yes" : "NO");
  /* NaN (a run missing) compares false and shows as NO. */
}

}  // namespace bench
