// A host that keeps its queue in a session store, run twice over one file: the second run
// resumes where the first paused. (docs/c-api.md shows this file from here on; the test
// install_and_consume builds it against an installed tree and runs it.)

#include <stdio.h>
#include <string.h>

#include <pbk.h>
#include <pbk_store.h>

static const char library[] =
    "[{\"streamURL\":\"file:///music/a.m4a\"},{\"streamURL\":\"file:///music/b.m4a\"}]";

/* The queue the store at path recorded, or the library from its first track when the
 * store is new. NULL when there is no store to be had: the host plays on without one. */
static pbk_store* start(pbk_ctx* q, const char* path, double* resume_at) {
  pbk_store_options options = {0};         /* zero members: the defaults */
  options.sync_mode = PBK_STORE_SYNC_EACH; /* each change on the disk before its call returns */
  pbk_store_report report;
  pbk_store* store = pbk_store_open_json(q, path, library, &options, &report, resume_at);
  if (!store) {
    fprintf(stderr, "no store: %s\n", pbk_last_error()); /* "store locked", "io error: ..." */
    return NULL;
  }
  if (report.corruption) fprintf(stderr, "the store was damaged: a copy is in %s.corrupt\n", path);
  if (report.result == PBK_STORE_NEW) pbk_set_tracks_json(q, library, 0, 0); /* recorded too */
  return store;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: consumer_store FILE\n");
    return 2;
  }
  double at = 0;
  pbk_ctx* q = pbk_create();
  pbk_store* store = q ? start(q, argv[1], &at) : NULL;
  if (!store) return 1;
  pbk_next(q);                          /* the listener skips to the second track */
  pbk_store_note_position(store, 42.5); /* and pauses in it: on pause, on seek, and every
                                           few seconds while playing */
  pbk_destroy(q);                       /* closes the store as pbk_store_close does */

  q = pbk_create();
  store = q ? start(q, argv[1], &at) : NULL;
  pbk_track_view now;
  int ok = store && pbk_track_at(q, pbk_current_index(q), &now) == PBK_OK &&
           strcmp(now.stream_url, "file:///music/b.m4a") == 0 && at == 42.5;
  ok = pbk_store_close(store) == PBK_OK && ok;
  pbk_destroy(q);
  printf("consumer_store: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
