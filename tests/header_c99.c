/* The public header on its own, as strict C99: every function is taken into a
 * pointer of its exact type, so a changed or missing prototype breaks the
 * build. The test executable links this object, so every reference must
 * resolve against the shared object. */
#include "pbk.h"

/* Stores the library's functions in a constant table whose member types spell out the expected C
   prototypes, then uses the named codes and two plain structs in small functions. Struct and table
   are matched by position, so both lists must keep the same order. Nothing here calls the library:
   the compiler checks the types, and the linker resolves the addresses. The three functions at the
   end work on their argument alone and need no context. */
struct pbk_c99_api {
  const char* (*version)(void);
  int (*abi_version)(void);
  const char* (*last_error)(void);
  void (*free_text)(void*);
  pbk_ctx* (*create)(void);
  void (*destroy)(pbk_ctx*);
  int (*selftest)(void);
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

extern const struct pbk_c99_api pbk_c99_api_table;
/* Initialisers fill the members from the top. Members of one type, such as next and cycle_repeat,
   would accept each other's function without a diagnostic, so a new function must go in at the
   same place in both lists. A missing last entry would leave a null pointer. */
const struct pbk_c99_api pbk_c99_api_table = {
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

/* The named codes are integer constant expressions in C: case labels. */
int pbk_c99_is_move(int outcome);
/* Two labels of equal value would not compile, so the four outcomes must stay distinct. Outcome 0
   gives 1, 3 gives 0, and an unlisted 7 reaches the default and gives -1. */
int pbk_c99_is_move(int outcome) {
  switch (outcome) {
    case PBK_OUTCOME_MOVED: return 1;
    case PBK_OUTCOME_NOTHING:
    case PBK_OUTCOME_REPLAY:
    case PBK_OUTCOME_SLEEP_FIRED: return 0;
    default: return PBK_REJECTED;
  }
}

/* The change kinds, likewise; a view and a change are plain C structs. */
int pbk_c99_rows_moved(const pbk_change* c);
/* c must point to a change, since op is read at once. Kind 3 gives 1; kinds 1, 2 and 4 give 0; a
   zeroed change names no kind and gives -1. */
int pbk_c99_rows_moved(const pbk_change* c) {
  switch (c->op) {
    case PBK_CHANGE_MOVE: return 1;
    case PBK_CHANGE_INSERT:
    case PBK_CHANGE_REMOVE:
    case PBK_CHANGE_RESET: return 0;
    default: return PBK_REJECTED;
  }
}
size_t pbk_c99_view_bytes(const pbk_track_view* v);
/* Adds the lengths without reading the texts: 20, 5, 0 and 9 give 34. */
size_t pbk_c99_view_bytes(const pbk_track_view* v) {
  return v->stream_url_len + v->title_len + v->artist_len + v->artwork_url_len;
}
