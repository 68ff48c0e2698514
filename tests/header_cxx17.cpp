// The public header on its own, as C++17: every function is bound to a
// pointer of its exact C type (a noexcept function converts to it), so a
// changed or missing prototype breaks the build. The declarations must also
// have C linkage: the test executable links this object, and only the shared
// object's unmangled names can resolve its references.
#include "pbk.h"

#include <cstddef>  // offsetof, after the header, which must stand on its own

// Pins the library's binary interface at compile time, in two parts. A constant table first binds
// the functions to pointers of their exact types, matched to the struct's members by position.
// Static assertions then fix the numeric values of the named codes and the layout of the structs
// that cross the boundary, so a program built against an older header would still read the same
// bytes. No library function is called here, and a failed assertion stops the build with its short
// label.
struct pbk_cxx17_api {
  // Empty parentheses mean no parameters in C++, where the C table has to write (void) to say the
  // same.
  const char* (*version)();
  int (*abi_version)();
  const char* (*last_error)();
  // Takes void*, so the char* texts that calls such as state_json return can be passed without a
  // cast.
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
  // The context is not const here, while status_json below takes a const one. Function pointer
  // types that differ in this do not convert to each other, so adding or dropping const in the
  // header is noticed too.
  char* (*state_json)(pbk_ctx*);
  char* (*export_resume_json)(pbk_ctx*, double);
  int (*restore_resume_json)(pbk_ctx*, const char*, const char*, double*);
  int (*restore_resume_json_err)(pbk_ctx*, const char*, const char*, double*, int*);
  int32_t (*current_index)(const pbk_ctx*);
  int32_t (*queue_count)(const pbk_ctx*);
  int32_t (*library_count)(const pbk_ctx*);
  int (*track_at)(const pbk_ctx*, int32_t, pbk_track_view*);
  int (*library_track_at)(const pbk_ctx*, int32_t, pbk_track_view*);
  uint64_t (*revision)(const pbk_ctx*);
  int32_t (*changes_since)(const pbk_ctx*, uint64_t, pbk_change*, int32_t);
  char* (*status_json)(const pbk_ctx*);
  char* (*queue_window_json)(const pbk_ctx*, int32_t, int32_t);
  char* (*changes_since_json)(const pbk_ctx*, uint64_t);
  int (*set_tracks)(pbk_ctx*, const pbk_track_in*, size_t, int32_t, uint64_t);
  int (*play_next_track)(pbk_ctx*, const pbk_track_in*);
  int (*add_to_queue_track)(pbk_ctx*, const pbk_track_in*);
  char* (*export_session_json)(const pbk_ctx*, double);
  int (*restore_session_json)(pbk_ctx*, const char*, const char*, double*);
  int (*restore_session)(pbk_ctx*, const char*, const pbk_track_in*, size_t, double*);
  int (*last_session_report)(const pbk_ctx*, pbk_session_report*);
  int (*status)(const pbk_ctx*, pbk_status_view*);
};

// A const object at namespace scope has internal linkage in C++ unless it was declared extern
// first. Without this line the compiler could drop the unused table, and with it the references
// that the linker is meant to resolve.
extern const pbk_cxx17_api pbk_cxx17_api_table;
// The order must follow the struct. Swapping two functions of the same type, such as pbk_next and
// pbk_clear_up_next, would still compile.
const pbk_cxx17_api pbk_cxx17_api_table = {
    pbk_version,           pbk_abi_version,        pbk_last_error,      pbk_free,
    pbk_create,            pbk_destroy,            pbk_selftest,        pbk_set_tracks_json,
    pbk_next,              pbk_on_track_ended,     pbk_previous,        pbk_jump,
    pbk_set_repeat,        pbk_cycle_repeat,       pbk_set_shuffle,     pbk_play_next_json,
    pbk_add_to_queue_json, pbk_remove_up_next,     pbk_move_up_next,    pbk_clear_up_next,
    pbk_set_rate,          pbk_set_sleep_timer,    pbk_check_sleep_timer, pbk_state_json,
    pbk_export_resume_json, pbk_restore_resume_json, pbk_restore_resume_json_err,
    pbk_current_index,     pbk_queue_count,        pbk_library_count,   pbk_track_at,
    pbk_library_track_at,  pbk_revision,           pbk_changes_since,
    pbk_status_json,       pbk_queue_window_json,  pbk_changes_since_json,
    pbk_set_tracks,        pbk_play_next_track,    pbk_add_to_queue_track,
    pbk_export_session_json, pbk_restore_session_json, pbk_restore_session,
    pbk_last_session_report, pbk_status};

// The named codes are part of the ABI: their values never change.
static_assert(PBK_OUTCOME_MOVED == 0 && PBK_OUTCOME_NOTHING == 1 && PBK_OUTCOME_REPLAY == 2 &&
                  PBK_OUTCOME_SLEEP_FIRED == 3,
              "outcome codes");
// These numbers also reach callers as text: the state snapshot writes repeatMode 1 for
// PBK_REPEAT_ALL.
static_assert(PBK_REPEAT_OFF == 0 && PBK_REPEAT_ALL == 1 && PBK_REPEAT_ONE == 2, "repeat modes");
static_assert(PBK_SLEEP_NONE == 0 && PBK_SLEEP_TIMED == 1 && PBK_SLEEP_END_OF_TRACK == 2,
              "sleep modes");
// PBK_STARTED and PBK_NOTHING_TO_RESUME share the value 1, so a result can be read only together
// with the function that gave it. PBK_REJECTED is negative and so stays apart from the outcome
// codes 0 to 3.
static_assert(PBK_OK == 0 && PBK_REJECTED == -1 && PBK_STARTED == 1 && PBK_NOTHING_TO_RESUME == 1,
              "result codes");
// Zero is kept for no failure, so an int that starts at 0 reads as none until a cause from 1 to 4
// is stored.
static_assert(PBK_RESTORE_FAILURE_NONE == 0 && PBK_RESTORE_FAILURE_NULL_ARG == 1 &&
                  PBK_RESTORE_FAILURE_BAD_RECORD == 2 && PBK_RESTORE_FAILURE_BAD_TRACKS == 3 &&
                  PBK_RESTORE_FAILURE_OUT_OF_MEMORY == 4,
              "restore failures");
// Kinds start at 1, so a zeroed change never passes for a real one.
static_assert(PBK_CHANGE_INSERT == 1 && PBK_CHANGE_REMOVE == 2 && PBK_CHANGE_MOVE == 3 &&
                  PBK_CHANGE_RESET == 4,
              "change kinds");

// The view and the change have exactly the documented members, in order.
static_assert(offsetof(pbk_track_view, stream_url) == 0 &&
                  offsetof(pbk_track_view, stream_url_len) == sizeof(void*) &&
                  offsetof(pbk_track_view, title) == offsetof(pbk_track_view, stream_url_len) +
                                                         sizeof(size_t) &&
                  offsetof(pbk_track_view, title_len) < offsetof(pbk_track_view, artist) &&
                  offsetof(pbk_track_view, artist) < offsetof(pbk_track_view, artist_len) &&
                  offsetof(pbk_track_view, artist_len) < offsetof(pbk_track_view, artwork_url) &&
                  offsetof(pbk_track_view, artwork_url) <
                      offsetof(pbk_track_view, artwork_url_len) &&
                  offsetof(pbk_track_view, artwork_url_len) <
                      offsetof(pbk_track_view, duration) &&
                  offsetof(pbk_track_view, duration) < offsetof(pbk_track_view, entry_id),
              "track view members");
// Offsets 0, 4, 8 and 12 with a total of 16 leave no tail padding beyond the last four bytes. The
// size matters as much as the offsets, because changes_since takes a pointer and a count: in an
// array, the change at index 3 starts at byte 48.
static_assert(sizeof(pbk_change) == 16 && offsetof(pbk_change, op) == 0 &&
                  offsetof(pbk_change, at) == 4 && offsetof(pbk_change, count) == 8 &&
                  offsetof(pbk_change, to) == 12,
              "change members");
// The status's fields, in order: the two 64-bit numbers, the ten 32-bit ones, the
// current track's view.
static_assert(offsetof(pbk_status_view, revision) == 0 && offsetof(pbk_status_view, entry_id) == 8 &&
                  offsetof(pbk_status_view, current_index) == 16 &&
                  offsetof(pbk_status_view, queue_count) == 20 &&
                  offsetof(pbk_status_view, up_next_count) == 24 &&
                  offsetof(pbk_status_view, library_count) == 28 &&
                  offsetof(pbk_status_view, repeat_mode) == 32 &&
                  offsetof(pbk_status_view, sleep_mode) == 36 &&
                  offsetof(pbk_status_view, is_shuffled) == 40 &&
                  offsetof(pbk_status_view, has_next) == 44 &&
                  offsetof(pbk_status_view, has_previous) == 48 &&
                  offsetof(pbk_status_view, playback_rate) == 52 &&
                  offsetof(pbk_status_view, current_track) == 56,
              "status view members");
// The typed track's layout and the longest text belong to the ABI too.
static_assert(offsetof(pbk_track_in, stream_url) == 0 &&
                  offsetof(pbk_track_in, title) == sizeof(const char*) &&
                  offsetof(pbk_track_in, artist) == 2 * sizeof(const char*) &&
                  offsetof(pbk_track_in, artwork_url) == 3 * sizeof(const char*) &&
                  offsetof(pbk_track_in, duration) == 4 * sizeof(const char*),
              "pbk_track_in layout");
// With a size_t of 8 bytes the limit is 2^32 - 2. With one of 4 bytes it is 4294967295 / 8 =
// 536870911, since the larger limit would take up nearly the whole address range.
static_assert(PBK_TRACK_TEXT_MAX == (sizeof(size_t) >= 8 ? 4294967294u : SIZE_MAX / 8),
              "the longest track text");
