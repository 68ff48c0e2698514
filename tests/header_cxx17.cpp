// The public header on its own, as C++17: every function is bound to a
// pointer of its exact C type (a noexcept function converts to it), so a
// changed or missing prototype breaks the build. The declarations must also
// have C linkage: the test executable links this object, and only the shared
// object's unmangled names can resolve its references.
#include "pbk.h"

struct pbk_cxx17_api {
  const char* (*version)();
  int (*abi_version)();
  const char* (*last_error)();
  void (*free_text)(void*);
  pbk_ctx* (*create)();
  void (*destroy)(pbk_ctx*);
  int (*selftest)();
  int (*set_tracks_json)(pbk_ctx*, const char*, int, uint64_t);
  int (*next)(pbk_ctx*);
  int (*on_track_ended)(pbk_ctx*);
  int (*previous)(pbk_ctx*, double);
  int (*jump)(pbk_ctx*, int);
  int (*set_repeat)(pbk_ctx*, int);
  int (*cycle_repeat)(pbk_ctx*);
  int (*set_shuffle)(pbk_ctx*, int, uint64_t);
  int (*play_next_json)(pbk_ctx*, const char*);
  int (*add_to_queue_json)(pbk_ctx*, const char*);
  int (*remove_up_next)(pbk_ctx*, int);
  int (*move_up_next)(pbk_ctx*, int, int);
  int (*clear_up_next)(pbk_ctx*);
  float (*set_rate)(pbk_ctx*, float);
  int (*set_sleep_timer)(pbk_ctx*, int, int64_t, int64_t);
  int64_t (*check_sleep_timer)(pbk_ctx*, int64_t);
  char* (*state_json)(pbk_ctx*);
  char* (*export_resume_json)(pbk_ctx*, double);
  int (*restore_resume_json)(pbk_ctx*, const char*, const char*, double*);
  int (*restore_resume_json_err)(pbk_ctx*, const char*, const char*, double*, int*);
  int (*set_tracks)(pbk_ctx*, const pbk_track_in*, size_t, int32_t, uint64_t);
  int (*play_next_track)(pbk_ctx*, const pbk_track_in*);
  int (*add_to_queue_track)(pbk_ctx*, const pbk_track_in*);
};

extern const pbk_cxx17_api pbk_cxx17_api_table;
const pbk_cxx17_api pbk_cxx17_api_table = {
    pbk_version,           pbk_abi_version,        pbk_last_error,      pbk_free,
    pbk_create,            pbk_destroy,            pbk_selftest,        pbk_set_tracks_json,
    pbk_next,              pbk_on_track_ended,     pbk_previous,        pbk_jump,
    pbk_set_repeat,        pbk_cycle_repeat,       pbk_set_shuffle,     pbk_play_next_json,
    pbk_add_to_queue_json, pbk_remove_up_next,     pbk_move_up_next,    pbk_clear_up_next,
    pbk_set_rate,          pbk_set_sleep_timer,    pbk_check_sleep_timer, pbk_state_json,
    pbk_export_resume_json, pbk_restore_resume_json, pbk_restore_resume_json_err,
    pbk_set_tracks,        pbk_play_next_track,    pbk_add_to_queue_track};

// The named codes are part of the ABI: their values never change.
static_assert(PBK_OUTCOME_MOVED == 0 && PBK_OUTCOME_NOTHING == 1 && PBK_OUTCOME_REPLAY == 2 &&
                  PBK_OUTCOME_SLEEP_FIRED == 3,
              "outcome codes");
static_assert(PBK_REPEAT_OFF == 0 && PBK_REPEAT_ALL == 1 && PBK_REPEAT_ONE == 2, "repeat modes");
static_assert(PBK_SLEEP_NONE == 0 && PBK_SLEEP_TIMED == 1 && PBK_SLEEP_END_OF_TRACK == 2,
              "sleep modes");
static_assert(PBK_OK == 0 && PBK_REJECTED == -1 && PBK_STARTED == 1 && PBK_NOTHING_TO_RESUME == 1,
              "result codes");
static_assert(PBK_RESTORE_FAILURE_NONE == 0 && PBK_RESTORE_FAILURE_NULL_ARG == 1 &&
                  PBK_RESTORE_FAILURE_BAD_RECORD == 2 && PBK_RESTORE_FAILURE_BAD_TRACKS == 3 &&
                  PBK_RESTORE_FAILURE_OUT_OF_MEMORY == 4,
              "restore failures");
// The typed track's layout and the longest text belong to the ABI too.
static_assert(offsetof(pbk_track_in, stream_url) == 0 &&
                  offsetof(pbk_track_in, title) == sizeof(const char*) &&
                  offsetof(pbk_track_in, artist) == 2 * sizeof(const char*) &&
                  offsetof(pbk_track_in, artwork_url) == 3 * sizeof(const char*) &&
                  offsetof(pbk_track_in, duration) == 4 * sizeof(const char*),
              "pbk_track_in layout");
static_assert(PBK_TRACK_TEXT_MAX == (sizeof(size_t) >= 8 ? 4294967294u : SIZE_MAX / 8),
              "the longest track text");
