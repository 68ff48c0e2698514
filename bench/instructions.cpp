/*
 * instructions.cpp - pbk_instr: the library's hot operations, each run once
 * on a 10,000-track library under callgrind with instruction counting
 * switched on around that one call only.
 *
 *   valgrind --tool=callgrind --collect-atstart=no pbk_instr
 *
 * Every operation runs once unmeasured first, on the same context, so that
 * first-call costs (the dynamic linker's symbol lookups, the allocator
 * growing its heap) stay out of the count; the measured call then sees the
 * heap as every later call would. Each measured call ends in a callgrind
 * dump named after the operation's key. Standard output has one line per
 * operation, "key<TAB>divisor<TAB>unit<TAB>label", which the driver script
 * joins with the dumps: a figure is the dump's instructions over the divisor.
 *
 * Run outside valgrind, the client requests do nothing and the program only
 * checks that every call succeeds.
 */
#include <stdio.h>
#include <string.h>
#include <valgrind/callgrind.h>

#include <string>
#include <vector>

#include "pbk.h"
#include "synth.h"

namespace {

constexpr size_t k_tracks = 10000;

/* One measured operation: fn performs the call (or calls) and returns
 * whether they succeeded. */
struct op {
  const char* key;
  const char* label;
  bool per_track; /* divide by the tracks (or by per), else count per call */
  bool (*fn)(pbk_ctx* ctx);
  size_t per = 0; /* with per_track: the tracks the call handles, when not the library's */
  bool (*prepare)(pbk_ctx* ctx) = nullptr; /* run before each call, not counted */
};

/* The inputs every operation shares, made once before anything is counted. */
struct inputs {
  synth_library lib;
  std::string track;  /* the library's last track as a track object */
  std::string record; /* a resume record for the middle track */
  std::vector<pbk_track_in> typed; /* the library's tracks as structs */
  int start = 0;
  int last_offset = 0; /* up-next offset of a track appended to the play order */
  std::string session; /* the session of the context prepare_session edits */
  std::string album;   /* k_album tracks that the library does not hold, as a tracks array */
};
inputs* g_in = nullptr;

bool load(pbk_ctx* ctx, bool shuffled) {
  return pbk_set_shuffle(ctx, shuffled ? 1 : 0, 5) == 0 &&
         pbk_set_tracks_json(ctx, g_in->lib.json.c_str(), g_in->start, 7) == 0;
}

/* The two loads count only the load: the shuffle switch before it runs
 * outside the measured span. */
bool op_load_off(pbk_ctx* ctx) {
  return pbk_set_tracks_json(ctx, g_in->lib.json.c_str(), g_in->start, 7) == 0;
}
bool op_load_on(pbk_ctx* ctx) { return op_load_off(ctx); }

/* The same tracks as the loads, typed: the share of the load that the
 * JSON text costs shows against load_off. */
bool op_load_typed(pbk_ctx* ctx) {
  return pbk_set_tracks(ctx, g_in->typed.data(), g_in->typed.size(), g_in->start, 7) == 0;
}

bool op_snapshot(pbk_ctx* ctx) {
  char* s = pbk_state_json(ctx);
  pbk_free(s);
  return s != nullptr;
}

bool op_shuffle_toggle(pbk_ctx* ctx) {
  return pbk_set_shuffle(ctx, 1, 11) == 0 && pbk_set_shuffle(ctx, 0, 0) == 0;
}

/* The adds put back what they took, as in the timed benchmarks, so the
 * warm-up call and the measured call see the same N tracks. */
bool op_play_next(pbk_ctx* ctx) {
  return pbk_play_next_json(ctx, g_in->track.c_str()) == 0 && pbk_remove_up_next(ctx, 0) == 0;
}

bool op_add_to_queue(pbk_ctx* ctx) {
  return pbk_add_to_queue_json(ctx, g_in->track.c_str()) == 0 &&
         pbk_remove_up_next(ctx, g_in->last_offset) == 0;
}

bool op_navigation(pbk_ctx* ctx) { return pbk_next(ctx) == 0 && pbk_previous(ctx, 0.0) == 0; }

bool op_restore(pbk_ctx* ctx) {
  double t = 0.0;
  return pbk_restore_resume_json(ctx, g_in->record.c_str(), g_in->lib.json.c_str(), &t) == 0 &&
         t == 93.5;
}

bool op_export(pbk_ctx* ctx) {
  char* s = pbk_export_resume_json(ctx, 93.5);
  pbk_free(s);
  return s != nullptr;
}

/* Every row of the play order read as a list view draws it. */
bool op_track_at(pbk_ctx* ctx) {
  const int32_t n = pbk_queue_count(ctx);
  uint64_t ids = 0;
  for (int32_t i = 0; i < n; i++) {
    pbk_track_view v;
    if (pbk_track_at(ctx, i, &v) != PBK_OK) return false;
    ids |= v.entry_id;
  }
  return n > 0 && ids != 0;
}

constexpr int32_t k_edits = 8;

/* The edits a view that is k_edits behind catches up with. */
bool prepare_edits(pbk_ctx* ctx) {
  for (int32_t k = 0; k < k_edits; k++)
    if (pbk_move_up_next(ctx, k, k + 1) != 0) return false;
  return true;
}

bool op_changes(pbk_ctx* ctx) {
  pbk_change out[k_edits];
  return pbk_changes_since(ctx, pbk_revision(ctx) - k_edits, out, k_edits) == k_edits;
}

/* A session worth saving: shuffled, with tracks played next. Its text is
 * kept for the restore, which runs on another context. */
bool prepare_session(pbk_ctx* ctx) {
  bool ok = pbk_set_shuffle(ctx, 1, 5) == 0;
  for (int k = 0; ok && k < 8; k++) ok = pbk_play_next_json(ctx, g_in->track.c_str()) == 0;
  char* s = ok ? pbk_export_session_json(ctx, 93.5) : nullptr;
  if (s != nullptr) g_in->session = s;
  pbk_free(s);
  return s != nullptr;
}

bool op_session_export(pbk_ctx* ctx) {
  char* s = pbk_export_session_json(ctx, 93.5);
  pbk_free(s);
  return s != nullptr;
}

bool op_session_restore(pbk_ctx* ctx) {
  double t = 0.0;
  return pbk_restore_session_json(ctx, g_in->session.c_str(), g_in->lib.json.c_str(), &t) ==
             PBK_SESSION_EXACT &&
         t == 93.5;
}

/* The queue screen's edits: 1,000 tracks inserted after the current one
 * and put away again; a run of 1,000 removed behind the current one and a
 * block of 1,000 moved across half the play order, each on a play order
 * loaded afresh before the call (its ids written out by a move there and
 * back, as after any edit); 8 positions ahead under repeat all. */
constexpr int32_t k_album = 1000;

bool op_insert_tracks(pbk_ctx* ctx) {
  const int32_t at = pbk_current_index(ctx) + 1;
  return pbk_insert_tracks_json(ctx, at, g_in->album.c_str()) == PBK_OK &&
         pbk_remove_range(ctx, at, k_album) == PBK_OK;
}

bool prepare_fresh_edits(pbk_ctx* ctx) {
  return load(ctx, false) && pbk_move_range(ctx, 0, 1, 1) == PBK_OK &&
         pbk_move_range(ctx, 1, 1, 0) == PBK_OK;
}

bool op_remove_range(pbk_ctx* ctx) {
  return pbk_remove_range(ctx, static_cast<int32_t>(k_tracks / 2) + 1, k_album) == PBK_OK;
}

bool op_move_range(pbk_ctx* ctx) {
  return pbk_move_range(ctx, static_cast<int32_t>(k_tracks / 10), k_album,
                        static_cast<int32_t>(k_tracks / 10 + k_tracks / 2)) == PBK_OK;
}

bool prepare_repeat_all(pbk_ctx* ctx) { return pbk_set_repeat(ctx, PBK_REPEAT_ALL) == PBK_REPEAT_ALL; }

bool op_peek_ahead(pbk_ctx* ctx) {
  int32_t out[8];
  return pbk_peek_ahead(ctx, out, 8) == 8;
}

const op k_ops[] = {
    {"load_off", "load, shuffle off", true, op_load_off},
    {"load_on", "load, shuffle on", true, op_load_on},
    {"load_typed", "typed load, shuffle off", true, op_load_typed},
    {"snapshot", "snapshot", true, op_snapshot},
    {"shuffle_toggle", "shuffle on + off", true, op_shuffle_toggle},
    {"play_next", "play_next (+remove)", false, op_play_next},
    {"add_to_queue", "add_to_queue (+remove)", false, op_add_to_queue},
    {"navigation", "next + previous", false, op_navigation},
    {"restore", "restore", true, op_restore},
    {"export", "export", false, op_export},
    {"track_at", "track_at, every row", true, op_track_at},
    {"changes_since", "revision + changes_since, 8 edits", false, op_changes},
    {"session_export", "session export, shuffled, 8 played next", true, op_session_export},
    {"session_restore", "session restore, same library", true, op_session_restore},
    {"insert_tracks", "insert_tracks_json of 1,000 (+remove_range)", true, op_insert_tracks,
     k_album},
    {"remove_range", "remove_range of 1,000", false, op_remove_range, 0, prepare_fresh_edits},
    {"move_range", "move_range of 1,000 across half", false, op_move_range, 0, prepare_fresh_edits},
    {"peek_ahead", "peek_ahead of 8, repeat all", false, op_peek_ahead, 0, prepare_repeat_all},
};

/* Runs one operation on a fresh context holding the library (shuffled for
 * load_on, with k_edits edits made for changes_since, the first session
 * operation with the session prepared): once to warm up, once counted. */
bool run(const op& o) {
  pbk_ctx* ctx = pbk_create();
  bool ok = ctx != nullptr && load(ctx, strcmp(o.key, "load_on") == 0) &&
            (strcmp(o.key, "changes_since") != 0 || prepare_edits(ctx)) &&
            (strncmp(o.key, "session_", 8) != 0 || !g_in->session.empty() ||
             prepare_session(ctx)) &&
            (o.prepare == nullptr || o.prepare(ctx)) && o.fn(ctx) &&
            (o.prepare == nullptr || o.prepare(ctx));
  if (ok) {
    CALLGRIND_TOGGLE_COLLECT;
    ok = o.fn(ctx);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(o.key);
  }
  pbk_destroy(ctx);
  if (!ok) fprintf(stderr, "pbk_instr: %s failed\n", o.key);
  return ok;
}

}  // namespace

int main() {
  inputs in;
  in.lib = make_library(k_tracks);
  in.track = track_object_json(in.lib, k_tracks - 1);
  in.start = static_cast<int>(k_tracks / 2);
  in.last_offset = static_cast<int>(k_tracks) - in.start - 1;
  in.record = resume_record_json(in.lib.url[k_tracks / 2], false);
  for (size_t i = 0; i < k_tracks; i++)
    in.typed.push_back(pbk_track_in{
        in.lib.url[i].c_str(), in.lib.title[i].c_str(), in.lib.artist[i].c_str(),
        in.lib.artwork[i].empty() ? nullptr : in.lib.artwork[i].c_str(), in.lib.duration[i]});
  in.album = "[";
  for (int32_t i = 0; i < k_album; i++)
    in.album += (i > 0 ? ",{\"streamURL\":\"file:///album/" : "{\"streamURL\":\"file:///album/") +
                std::to_string(i) + ".m4a\",\"title\":\"Track " + std::to_string(i) +
                "\",\"artist\":\"Album Artist\",\"duration\":200}";
  in.album += "]";
  g_in = &in;
  for (const op& o : k_ops) {
    if (!run(o)) return 1;
    printf("%s\t%zu\t%s\t%s\n", o.key, o.per_track ? (o.per != 0 ? o.per : k_tracks) : size_t{1},
           o.per_track ? "track" : "call", o.label);
  }
  return 0;
}
