/*
 * same_work.cpp - the check, before any timing, that the generator, the
 * floors and the typed load do the work the library's runs do.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench.h"

namespace bench {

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

}  // namespace bench
