/*
 * context.cpp - the context's life, the lookup of a track in its library
 * order, the per-thread last-error message, the version queries and the
 * texts handed across the boundary.
 */
#include "context.h"

#include <stdlib.h>
#include <string.h>

static_assert(sizeof(float) == 4, "the rate is a 32-bit float");
static_assert(sizeof(double) == 8, "durations and times are 64-bit floats");

namespace {
/* Zero-filled on each thread's first use, so it reads as "" until written. */
thread_local char g_last_err[PBK_ERR_SIZE];
}  // namespace

void set_err(const char* msg) noexcept {
  size_t n = strlen(msg);
  if (n >= PBK_ERR_SIZE) n = PBK_ERR_SIZE - 1;
  memcpy(g_last_err, msg, n);
  g_last_err[n] = '\0';
}

char* dup_str(const char* s) noexcept {
  if (s == nullptr) s = "";
  size_t n = strlen(s) + 1;
  char* p = static_cast<char*>(malloc(n));
  if (p != nullptr) memcpy(p, s, n);
  return p;
}

void ctx_release(pbk_ctx* ctx) noexcept {
  list_clear(&ctx->play_order);
  list_clear(&ctx->library_order);
  arena_clear(&ctx->load_arena);
  index_clear(&ctx->by_url);
  free(ctx);
}

int library_find(pbk_ctx* ctx, const pbk_track_t* t, int64_t* pos) noexcept {
  if (index_update(&ctx->by_url, &ctx->library_order) != 0) return -1;
  *pos = index_find(&ctx->by_url, &ctx->library_order, track_url(t), t->url_len);
  return 0;
}

extern "C" {

const char* pbk_version(void) noexcept { return "1.0.0"; }

int pbk_abi_version(void) noexcept { return 1; }

const char* pbk_last_error(void) noexcept { return g_last_err; }

void pbk_free(void* ptr) noexcept { free(ptr); }

pbk_ctx* pbk_create(void) noexcept {
  pbk_ctx* ctx = static_cast<pbk_ctx*>(calloc(1, sizeof(pbk_ctx)));
  if (ctx == nullptr) {
    set_err(PBK_ERR_NO_MEMORY);
    return nullptr;
  }
  ctx->play_order = entry_list();
  ctx->current_index = -1;
  ctx->playback_rate = 1.0f;
  ctx->revision = PBK_FIRST_REVISION;
  ctx->next_entry_id = 1;
  ctx->journal.floor = PBK_FIRST_REVISION;
  return ctx;
}

void pbk_destroy(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return;
  if (ctx->store != nullptr) store_detach(ctx->store);
  ctx_release(ctx);
}

}  // extern "C"
