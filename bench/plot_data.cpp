/*
 * plot_data.cpp - the collected times as data for the scaling picture
 * (bench/scaling.gp).
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "bench.h"

namespace bench {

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
  /* A row that did not run at the picture's sizes has no panel. */
  for (const op_row& row : k_rows)
    if (strncmp(row.key, "floor_", 6) != 0 && strncmp(row.key, "peer_", 5) != 0 &&
        !isnan(lookup(rep, row.key, g_sizes.front())))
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

}  // namespace bench
