/*
 * store_mix.cpp - the calls a player makes on a context with a store
 * attached, drawn at random in the shares a listening session has them:
 * mostly positions noted while a track plays and moves on to the next
 * track, then edits of the up-next, then settings. Also the folder the
 * store runs write in, and the bytes each call of the mix adds to a file.
 */
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench.h"

namespace bench {

/* Rows in the order store_mix_call's switch takes them. */
const std::vector<mix_kind> k_store_mix = {
    {"position noted", 40},
    {"ended", 14},
    {"next", 10},
    {"previous", 5},
    {"jump", 3},
    {"play next, a library track", 4},
    {"play next, a new track", 2},
    {"add to queue, a library track", 3},
    {"add to queue, a new track", 2},
    {"remove up-next", 6},
    {"move up-next", 6},
    {"repeat", 2},
    {"rate", 2},
    {"sleep timer", 1},
};

namespace {

/* A draw from 0 .. n - 1; 0 for n = 0. */
size_t draw(uint64_t* rng, size_t n) {
  return n > 0 ? static_cast<size_t>(next_rand(rng) % n) : 0;
}

size_t library_texts(const synth_library& lib, size_t i) {
  return lib.url[i].size() + lib.title[i].size() + lib.artist[i].size() + lib.artwork[i].size();
}

/* A track that no library holds, as a host hands in a stream it found. */
mix_call new_track(pbk_ctx* ctx, size_t step, bool next, mix_call c) {
  const std::string url = "https://media.invalid/found/" + std::to_string(step) + ".m4a";
  const std::string title = "Found " + std::to_string(step);
  const std::string artist = "Guest";
  const std::string json = "{\"streamURL\":\"" + url + "\",\"title\":\"" + title +
                           "\",\"artist\":\"" + artist + "\",\"duration\":201.5}";
  const int rc =
      next ? pbk_play_next_json(ctx, json.c_str()) : pbk_add_to_queue_json(ctx, json.c_str());
  c.texts = url.size() + title.size() + artist.size();
  c.ok = rc == PBK_OK;
  return c;
}

mix_call library_track(pbk_ctx* ctx, const synth_library& lib, uint64_t* rng, bool next,
                       mix_call c) {
  const size_t i = draw(rng, lib.size());
  const std::string json = track_object_json(lib, i);
  const int rc =
      next ? pbk_play_next_json(ctx, json.c_str()) : pbk_add_to_queue_json(ctx, json.c_str());
  c.texts = library_texts(lib, i);
  c.ok = rc == PBK_OK;
  return c;
}

}  // namespace

mix_call store_mix_call(pbk_ctx* ctx, pbk_store* s, const synth_library& lib, uint64_t* rng,
                        size_t step) {
  int total = 0;
  for (const mix_kind& k : k_store_mix) total += k.weight;
  int pick = static_cast<int>(draw(rng, static_cast<size_t>(total)));
  mix_call c;
  while (pick >= k_store_mix[c.kind].weight) pick -= k_store_mix[c.kind++].weight;
  /* The up-next a player shows: its first rows are the ones edited. An
   * edit with an up-next too short for it moves on as a next. */
  const int32_t up_next = pbk_queue_count(ctx) - pbk_current_index(ctx) - 1;
  const size_t near = up_next < 20 ? static_cast<size_t>(up_next > 0 ? up_next : 0) : 20;
  if ((c.kind == 9 || c.kind == 10) && near == 0) c.kind = 2;
  int rc = 0;
  switch (c.kind) {
    case 0:
      c.ok = pbk_store_note_position(s, 0.5 * static_cast<double>(1 + draw(rng, 600))) == PBK_OK;
      return c;
    /* Navigation has an outcome, whichever it is: at the end of the play
     * order with repeat off there is nothing to do, and an end-of-track
     * sleep fires. */
    case 1:
      rc = pbk_on_track_ended(ctx);
      c.replay = rc == PBK_OUTCOME_REPLAY;
      c.ok = rc >= 0;
      return c;
    case 2:
      c.ok = pbk_next(ctx) >= 0;
      return c;
    case 3:
      /* Back within the first 3 s goes to the previous track, later restarts. */
      rc = pbk_previous(ctx, draw(rng, 2) == 0 ? 1.0 : 9.0);
      c.replay = rc == PBK_OUTCOME_REPLAY;
      c.ok = rc >= 0;
      return c;
    case 4:
      c.ok =
          pbk_jump(ctx, static_cast<int>(draw(rng, static_cast<size_t>(pbk_queue_count(ctx))))) ==
          PBK_OK;
      return c;
    case 5:
      return library_track(ctx, lib, rng, true, c);
    case 6:
      return new_track(ctx, step, true, c);
    case 7:
      return library_track(ctx, lib, rng, false, c);
    case 8:
      return new_track(ctx, step, false, c);
    case 9:
      c.ok = pbk_remove_up_next(ctx, static_cast<int>(draw(rng, near))) == PBK_OK;
      return c;
    case 10:
      c.ok = pbk_move_up_next(ctx, static_cast<int>(draw(rng, near)),
                              static_cast<int>(draw(rng, near))) == PBK_OK;
      return c;
    case 11:
      c.ok = pbk_cycle_repeat(ctx) >= 0;
      return c;
    case 12:
      c.ok = pbk_set_rate(ctx, 0.5f + 0.25f * static_cast<float>(draw(rng, 7))) > 0.0f;
      return c;
    default:
      c.ok = pbk_set_sleep_timer(ctx, draw(rng, 2) == 0 ? PBK_SLEEP_TIMED : PBK_SLEEP_END_OF_TRACK,
                                 60 * static_cast<int64_t>(1 + draw(rng, 90)),
                                 1766400000 + static_cast<int64_t>(step)) == PBK_OK;
      return c;
  }
}

namespace {

std::string g_folder;

void remove_folder() {
  if (g_folder.empty()) return;
  if (DIR* d = opendir(g_folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") unlink((g_folder + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(g_folder.c_str());
}

}  // namespace

const std::string& store_folder() {
  static bool tried = false;
  if (tried) return g_folder;
  tried = true;
  const char* parent = getenv("PBK_BENCH_DIR");
  if (parent == nullptr || *parent == '\0') parent = getenv("TMPDIR");
  if (parent == nullptr || *parent == '\0') parent = "/tmp";
  std::string tmpl = std::string(parent) + "/pbk-bench-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    fprintf(stderr, "pbk_bench: cannot make a folder in %s: %s\n", parent, strerror(errno));
    return g_folder;
  }
  g_folder = buf.data();
  atexit(remove_folder);
  return g_folder;
}

std::string store_folder_fs() {
  struct statfs st;
  if (store_folder().empty() || statfs(store_folder().c_str(), &st) != 0) return "?";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0xF2F52010:
      return "f2fs";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x794C7630:
      return "overlayfs";
    default: {
      char hex[32];
      snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(st.f_type));
      return hex;
    }
  }
}

pbk_store_options bench_store_options() {
  pbk_store_options o{};
  o.sync_mode = PBK_STORE_SYNC_NONE;
  o.checkpoint_mode = PBK_STORE_CHECKPOINT_MANUAL;
  return o;
}

store_records measure_store_records(size_t n, size_t calls) {
  store_records out;
  const synth_library& lib = library(n);
  const std::string path = store_folder() + "/records.pbkstore";
  pbk_ctx* ctx = make_edited_ctx(lib);
  const pbk_store_options opt = bench_store_options();
  pbk_store* s =
      ctx != nullptr && !store_folder().empty()
          ? pbk_store_open_json(ctx, path.c_str(), lib.json.c_str(), &opt, nullptr, nullptr)
          : nullptr;
  pbk_store_figures f{};
  if (s == nullptr || pbk_store_stats(s, &f) != PBK_OK) {
    fprintf(stderr, "pbk_bench: the store of the record sizes did not open: %s\n",
            pbk_last_error());
    pbk_destroy(ctx);
    return out;
  }
  out.first_bytes = f.file_bytes;
  out.by_kind.resize(k_store_mix.size());
  uint64_t rng = 2024;
  bool ok = true;
  /* Each call, and the position 0 that a host notes after a restart, as
   * the record it wrote: the file's growth, less the texts it carries. */
  auto record = [&](size_t kind, size_t texts, const pbk_store_figures& before) {
    pbk_store_figures after{};
    pbk_store_stats(s, &after);
    if (after.failed != 0 || after.records_written - before.records_written > 1) {
      ok = false;
      return;
    }
    if (after.records_written == before.records_written) return; /* it changed nothing */
    const uint64_t b = after.file_bytes - before.file_bytes - texts;
    out.bytes.push_back(b);
    out.by_kind[kind].push_back(b);
  };
  for (size_t step = 0; ok && step < calls; step++) {
    pbk_store_figures before{};
    pbk_store_stats(s, &before);
    const mix_call c = store_mix_call(ctx, s, lib, &rng, step);
    if (!c.ok) {
      fprintf(stderr, "pbk_bench: the mix's call %zu (%s) failed\n", step,
              k_store_mix[c.kind].label);
      ok = false;
      break;
    }
    record(c.kind, c.texts, before);
    if (c.replay) {
      pbk_store_stats(s, &before);
      ok = ok && pbk_store_note_position(s, 0.0) == PBK_OK;
      record(0, 0, before);
    }
  }
  out.ok = ok && pbk_store_close(s) == PBK_OK;
  pbk_destroy(ctx);
  unlink(path.c_str());
  out.tracks = n;
  out.calls = calls;
  return out;
}

}  // namespace bench
