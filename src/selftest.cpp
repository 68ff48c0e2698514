/*
 * selftest.cpp - a fixed script of the library's own operations on a
 * private context; 0 when every checked step passed, else the step's code.
 */
#include "pbk_int.h"

namespace {

constexpr const char* k_selftest_tracks =
    "[{\"streamURL\":\"https://selftest.invalid/1.m4a\",\"title\":\"T1\",\"duration\":100},"
    "{\"streamURL\":\"https://selftest.invalid/2.m4a\",\"title\":\"T2\",\"duration\":200},"
    "{\"streamURL\":\"https://selftest.invalid/3.m4a\",\"title\":\"T3\",\"duration\":300}]";

/* Steps 2 to 7 on ctx, which the caller releases. */
int run_script(pbk_ctx* ctx) noexcept {
  if (pbk_set_tracks_json(ctx, k_selftest_tracks, 1, 99) != 0) return 2;
  if (pbk_next(ctx) != 0) return 3;
  if (pbk_next(ctx) == 0) return 4;
  pbk_set_repeat(ctx, PBK_REPEAT_ALL);
  pbk_next(ctx);
  if (pbk_set_shuffle(ctx, 1, 12345) != 0) return 6;
  if (pbk_set_shuffle(ctx, 0, 0) != 0) return 7;
  return 0;
}

}  // namespace

extern "C" int pbk_selftest(void) noexcept {
  pbk_ctx* ctx = pbk_create();
  if (ctx == nullptr) return 1;
  int rc = run_script(ctx);
  pbk_destroy(ctx);
  return rc;
}
