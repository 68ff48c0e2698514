/* Uses the installed C interface: load, advance, read the snapshot back. */
#include <stdio.h>
#include <string.h>

#include <pbk.h>

/* Starts at index 0 of two tracks, so one pbk_next must make c2 current. The snapshot is tested
   for NULL before strstr reads it, and a mismatch gives exit status 1. */
int main(void) {
  static const char tracks[] =
      "[{\"streamURL\":\"c1\",\"title\":\"One\"},{\"streamURL\":\"c2\",\"title\":\"Two\"}]";
  pbk_ctx* ctx = pbk_create();
  if (!ctx) return 1;
  int ok = pbk_set_tracks_json(ctx, tracks, 0, 0) == 0 && pbk_next(ctx) == 0;
  char* state = pbk_state_json(ctx);
  ok = ok && state && strstr(state, "\"currentTrack\":{\"streamURL\":\"c2\"") != NULL;
  pbk_free(state);
  pbk_destroy(ctx);
  printf("consumer_c %s: %s\n", pbk_version(), ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
