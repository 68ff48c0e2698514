/*
 * pbk.h - playback-queue state of a music player, behind a plain C interface.
 *
 * A context holds the tracks in library order and in play order, the current
 * track, the repeat and shuffle modes, the playback rate and a sleep timer.
 * The library plays no audio, keeps no clock and starts no threads.
 *
 * Strings: every string is NUL-terminated UTF-8. Strings passed in are only
 * read during the call. Strings handed out are constant (pbk_version),
 * per-thread (pbk_last_error) or newly allocated and owned by the caller,
 * who releases them with pbk_free.
 *
 * Threads: one context must not be used by two threads at once; different
 * contexts share nothing. The last-error message is per thread.
 *
 * Outcome codes of pbk_next, pbk_on_track_ended and pbk_previous:
 *   0 the current track moved: play the new current track
 *   1 nothing to do
 *   2 play the current track again / restart it
 *   3 the end-of-track sleep fired: stop playback
 */
#ifndef PBK_H
#define PBK_H

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define PBK_API __attribute__((visibility("default")))
#else
#define PBK_API
#endif

#ifdef __cplusplus
#define PBK_NOEXCEPT noexcept
extern "C" {
#else
#define PBK_NOEXCEPT
#endif

/* The opaque queue context. */
typedef struct pbk_ctx pbk_ctx;

/* Constant version text "1.0.0"; never freed. */
PBK_API const char* pbk_version(void) PBK_NOEXCEPT;
/* ABI version of this interface: 1. */
PBK_API int pbk_abi_version(void) PBK_NOEXCEPT;
/* The calling thread's last failure message, or ""; never NULL, never freed. */
PBK_API const char* pbk_last_error(void) PBK_NOEXCEPT;
/* Releases a text returned by the library; NULL does nothing. */
PBK_API void pbk_free(void* ptr) PBK_NOEXCEPT;
/* New empty context; NULL and "out of memory" when it cannot be allocated. */
PBK_API pbk_ctx* pbk_create(void) PBK_NOEXCEPT;
/* Releases a context and all it owns; NULL does nothing. */
PBK_API void pbk_destroy(pbk_ctx* ctx) PBK_NOEXCEPT;
/* Runs the built-in check on a private context; 0 passed, else the failed step. */
PBK_API int pbk_selftest(void) PBK_NOEXCEPT;

/* Replaces the library with a JSON tracks array; 0 loaded, -1 failed (context unchanged). */
PBK_API int pbk_set_tracks_json(pbk_ctx* ctx, const char* tracks_json, int start_index,
                                uint64_t seed) PBK_NOEXCEPT;

/* Advances to the next track; outcome 0 or 1. */
PBK_API int pbk_next(pbk_ctx* ctx) PBK_NOEXCEPT;
/* Reports that the current track played to its end; outcome 0, 1, 2 or 3. */
PBK_API int pbk_on_track_ended(pbk_ctx* ctx) PBK_NOEXCEPT;
/* Goes back, or restarts past 3 seconds into the track; outcome 0, 1 or 2. */
PBK_API int pbk_previous(pbk_ctx* ctx, double current_time_sec) PBK_NOEXCEPT;
/* Makes play-order position index current; 0, or -1 and "jump index out of range". */
PBK_API int pbk_jump(pbk_ctx* ctx, int index) PBK_NOEXCEPT;
/* Sets repeat off (0), all (1) or one (2); returns the mode stored, -1 rejected. */
PBK_API int pbk_set_repeat(pbk_ctx* ctx, int mode) PBK_NOEXCEPT;
/* Steps the repeat mode off -> all -> one -> off; returns the new mode, -1 for NULL. */
PBK_API int pbk_cycle_repeat(pbk_ctx* ctx) PBK_NOEXCEPT;

/* Switches shuffle on (enabled != 0, seeded) or off; 0, or -1 (context unchanged). */
PBK_API int pbk_set_shuffle(pbk_ctx* ctx, int enabled, uint64_t seed) PBK_NOEXCEPT;

/* Inserts a JSON track object right after the current track; 0, 1 (made current), -1. */
PBK_API int pbk_play_next_json(pbk_ctx* ctx, const char* track_json) PBK_NOEXCEPT;
/* Appends a JSON track object to the play order; 0, 1 (made current), -1. */
PBK_API int pbk_add_to_queue_json(pbk_ctx* ctx, const char* track_json) PBK_NOEXCEPT;
/* Removes the up-next track at an offset from the track after the current; 0 or -1. */
PBK_API int pbk_remove_up_next(pbk_ctx* ctx, int up_next_offset) PBK_NOEXCEPT;
/* Moves an up-next track from one offset to another; 0 or -1. */
PBK_API int pbk_move_up_next(pbk_ctx* ctx, int from_offset, int to_offset) PBK_NOEXCEPT;
/* Removes every track after the current one; always 0. */
PBK_API int pbk_clear_up_next(pbk_ctx* ctx) PBK_NOEXCEPT;

/* Stores the rate clamped to [0.5, 2.0] (NaN, infinities: 0.5); returns it, 1.0 for NULL. */
PBK_API float pbk_set_rate(pbk_ctx* ctx, float rate) PBK_NOEXCEPT;
/* Arms sleep mode 0 none, 1 timed (duration_sec > 0), 2 end of track; 0 or -1. */
PBK_API int pbk_set_sleep_timer(pbk_ctx* ctx, int mode, int64_t duration_sec,
                                int64_t now_epoch) PBK_NOEXCEPT;
/* Seconds left of a timed sleep, 0 once at expiry (disarms), -1 when none runs. */
PBK_API int64_t pbk_check_sleep_timer(pbk_ctx* ctx, int64_t now_epoch) PBK_NOEXCEPT;

/* The state snapshot as compact JSON, freed with pbk_free; NULL on NULL or no memory. */
PBK_API char* pbk_state_json(pbk_ctx* ctx) PBK_NOEXCEPT;
/* The resume record as compact JSON, freed with pbk_free; NULL on NULL or no memory. */
PBK_API char* pbk_export_resume_json(pbk_ctx* ctx, double current_time_sec) PBK_NOEXCEPT;
/* Applies a resume record and reloads the library at its track; 0 restored, 1 nothing
 * to resume, -1 failed. *out_resume_time (may be NULL) receives the resume position. */
PBK_API int pbk_restore_resume_json(pbk_ctx* ctx, const char* resume_json,
                                    const char* library_tracks_json,
                                    double* out_resume_time) PBK_NOEXCEPT;

/* ---- The library's extension (symbol version PBK_1.1) ----
 *
 * Calls beyond the 26 above, bound to the version node PBK_1.1, which
 * inherits PBK_1.0. They change no result, text or message of the calls
 * above; pbk_version and pbk_abi_version keep their values. */

/* Why pbk_restore_resume_json_err answered -1. */
#define PBK_RESTORE_FAILURE_NONE 0          /* it did not: the result is 0 or 1 */
#define PBK_RESTORE_FAILURE_NULL_ARG 1      /* ctx, resume_json or library_tracks_json is NULL */
#define PBK_RESTORE_FAILURE_BAD_RECORD 2    /* the record is not JSON, or not an object */
#define PBK_RESTORE_FAILURE_BAD_TRACKS 3    /* the tracks text is not JSON, or not an array */
#define PBK_RESTORE_FAILURE_OUT_OF_MEMORY 4 /* memory ran out; the record may be good */

/* pbk_restore_resume_json, which also tells why it failed: *out_failure (may be
 * NULL) receives one of the PBK_RESTORE_FAILURE_ codes on every call, NONE when
 * the result is 0 or 1. Results, effects and the last-error message are exactly
 * those of pbk_restore_resume_json: in particular the record's settings stay
 * applied after BAD_TRACKS and after an OUT_OF_MEMORY that struck once the record
 * was read, and the last-error message is written only by the reload. A host
 * that keeps the record should discard it only after BAD_RECORD. */
PBK_API int pbk_restore_resume_json_err(pbk_ctx* ctx, const char* resume_json,
                                        const char* library_tracks_json,
                                        double* out_resume_time,
                                        int* out_failure) PBK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* PBK_H */
