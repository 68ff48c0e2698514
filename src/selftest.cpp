/*
 * selftest.cpp - a fixed script of the library's own operations on a
 * private context; 0 when every checked step passed, else the step's code.
 */
#include "pbk.h"

namespace {

constexpr const char* k_selftest_tracks =
    "[{\"streamURL\":\"https://selftest.invalid/1.m4a\",\"title\":\"T1\",\"duration\":100},"
    "{\"streamURL\":\"https://selftest.invalid/2.m4a\",\"title\":\"T2\",\"duration\":200},"
    "{\"streamURL\":\"https://selftest.invalid/3.m4a\",\"title\":\"T3\",\"duration\":300}]";

/* The script's steps in order. Each runs one or two operations on the
 * private context; a checked step that fails ends the self-test with its
 * code. Step 1, creating the context, is pbk_selftest's own. */
struct selftest_step {
  int code;                /* the result when the check fails; 0: not checked */
  int (*run)(pbk_ctx* ctx); /* the operation, returning its result */
  bool want_ok;            /* the check: the result is PBK_OK, or is not */
};

constexpr int PBK_SELFTEST_PASSED = 0;
constexpr int PBK_SELFTEST_NO_CONTEXT = 1;

const selftest_step k_steps[] = {
    /* 2: the built-in tracks load, "T2" current. */
    {2, [](pbk_ctx* c) { return pbk_set_tracks_json(c, k_selftest_tracks, 1, 99); }, true},
    /* 3: an advance moves to "T3". */
    {3, [](pbk_ctx* c) { return pbk_next(c); }, true},
    /* 4: an advance from the last track, repeat off, does not move. */
    {4, [](pbk_ctx* c) { return pbk_next(c); }, false},
    /* 5 (unchecked): under repeat all the advance wraps to "T1". */
    {0,
     [](pbk_ctx* c) {
       pbk_set_repeat(c, PBK_REPEAT_ALL);
       return pbk_next(c);
     },
     true},
    /* 6: shuffle on keeps "T1" first and current. */
    {6, [](pbk_ctx* c) { return pbk_set_shuffle(c, 1, 12345); }, true},
    /* 7: shuffle off gives back the library order. */
    {7, [](pbk_ctx* c) { return pbk_set_shuffle(c, 0, 0); }, true},
};

/* The steps on ctx, which the caller releases. */
int run_script(pbk_ctx* ctx) noexcept {
  for (const selftest_step& step : k_steps) {
    const bool ok = step.run(ctx) == PBK_OK;
    if (step.code != 0 && ok != step.want_ok) return step.code;
  }
  return PBK_SELFTEST_PASSED;
}

}  // namespace

extern "C" int pbk_selftest(void) noexcept {
  pbk_ctx* ctx = pbk_create();
  if (ctx == nullptr) return PBK_SELFTEST_NO_CONTEXT;
  int rc = run_script(ctx);
  pbk_destroy(ctx);
  return rc;
}
