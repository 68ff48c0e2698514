/*
 * session_bench.cpp - the timed runs of the session: its export from a
 * shuffled and edited context, and its restore against the same library and
 * against one with 1 % of its tracks deleted and 1 % added.
 */
#include <string.h>

#include <string>

#include "bench.h"

namespace bench {
namespace {

/* Shuffles and edits ctx, which holds lib, as a listener leaves it: some
 * tracks played next and moved, the current track moved on. */
bool edit(pbk_ctx* ctx, const synth_library& lib) {
  bool ok = pbk_set_shuffle(ctx, 1, 5) == PBK_OK;
  for (size_t i = 0; ok && i < 20; i++)
    ok = pbk_play_next_json(ctx, track_object_json(lib, (i * 7919) % lib.size()).c_str()) >= 0 &&
         pbk_move_up_next(ctx, 0, static_cast<int>(i % 5)) == PBK_OK &&
         pbk_next(ctx) == PBK_OUTCOME_MOVED;
  return ok;
}

}  // namespace

pbk_ctx* make_edited_ctx(const synth_library& lib) {
  pbk_ctx* ctx = pbk_create();
  if (ctx == nullptr ||
      pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(lib.size() / 2), 7) != 0 ||
      !edit(ctx, lib)) {
    pbk_destroy(ctx);
    return nullptr;
  }
  return ctx;
}

pbk_ctx* edited_ctx(const synth_library& lib, benchmark::State& state) {
  pbk_ctx* ctx = make_edited_ctx(lib);
  if (ctx == nullptr) state.SkipWithError("loading and editing the context failed");
  return ctx;
}

namespace {

/* The session of edited_ctx(lib), 93.5 s into the current track. */
std::string edited_session(const synth_library& lib, benchmark::State& state) {
  pbk_ctx* ctx = edited_ctx(lib, state);
  if (ctx == nullptr) return std::string();
  char* s = pbk_export_session_json(ctx, 93.5);
  std::string out = s != nullptr ? s : "";
  pbk_free(s);
  pbk_destroy(ctx);
  return out;
}

/* lib's tracks array with every hundredth track left out and a new track
 * after every hundredth one: 1 % deleted, 1 % added. */
std::string changed_library(const synth_library& lib) {
  std::string out = "[";
  bool first = true;
  auto put = [&](const std::string& obj) {
    out += first ? "" : ",";
    out += obj;
    first = false;
  };
  for (size_t i = 0; i < lib.size(); i++) {
    if (i % 100 != 37) put(track_object_json(lib, i));
    if (i % 100 == 61)
      put("{\"streamURL\":\"https://media.invalid/new/" + std::to_string(i) +
          ".m4a\",\"title\":\"New\",\"artist\":\"A\",\"duration\":200}");
  }
  return out + "]";
}

void restore_loop(benchmark::State& state, const synth_library& lib, const std::string& library,
                  int want) {
  const std::string session = edited_session(lib, state);
  if (session.empty()) return;
  pbk_ctx* ctx = pbk_create();
  for (auto _ : state) {
    double t;
    if (pbk_restore_session_json(ctx, session.c_str(), library.c_str(), &t) != want) {
      state.SkipWithError("session restore failed");
      break;
    }
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

}  // namespace

void bm_session_export(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  pbk_ctx* ctx = edited_ctx(lib, state);
  if (ctx == nullptr) return;
  for (auto _ : state) {
    char* s = pbk_export_session_json(ctx, 93.5);
    if (s == nullptr) {
      state.SkipWithError("session export failed");
      break;
    }
    benchmark::DoNotOptimize(s);
    pbk_free(s);
  }
  pbk_destroy(ctx);
  set_tracks(state, lib);
}

void bm_session_restore(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  restore_loop(state, lib, lib.json, PBK_SESSION_EXACT);
}

void bm_session_restore_changed(benchmark::State& state) {
  const synth_library& lib = library(arg_n(state));
  restore_loop(state, lib, changed_library(lib), PBK_SESSION_RECONCILED);
}

namespace {

size_t session_bytes(pbk_ctx* ctx) {
  char* s = pbk_export_session_json(ctx, 93.5);
  const size_t n = s != nullptr ? strlen(s) : 0;
  pbk_free(s);
  return n;
}

}  // namespace

session_size session_sizes(size_t n) {
  session_size out;
  const synth_library& lib = library(n);
  pbk_ctx* ctx = pbk_create();
  if (ctx != nullptr &&
      pbk_set_tracks_json(ctx, lib.json.c_str(), static_cast<int>(n / 2), 1) == PBK_OK) {
    out.following = session_bytes(ctx);
    if (edit(ctx, lib)) out.edited = session_bytes(ctx);
    out.tracks = n;
  }
  pbk_destroy(ctx);
  return out;
}

}  // namespace bench
