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
 * Codes: the functions take and return plain int; the constants below name
 * its values. They belong to the ABI and never change.
 */
#ifndef PBK_H
#define PBK_H

#include <stddef.h>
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

/* Outcome codes of pbk_next, pbk_on_track_ended and pbk_previous: what the
 * player is to do. */
enum {
  PBK_OUTCOME_MOVED = 0,      /* the current track moved: play the new current track */
  PBK_OUTCOME_NOTHING = 1,    /* nothing to do (no current track, or nowhere to move) */
  PBK_OUTCOME_REPLAY = 2,     /* play the current track again / restart it */
  PBK_OUTCOME_SLEEP_FIRED = 3 /* the end-of-track sleep fired: stop playback */
};

/* Repeat modes (pbk_set_repeat, pbk_cycle_repeat, "repeatMode"). */
enum {
  PBK_REPEAT_OFF = 0, /* stop at the end of the play order */
  PBK_REPEAT_ALL = 1, /* wrap from the last track to the first */
  PBK_REPEAT_ONE = 2  /* play the current track again when it ends */
};

/* Sleep modes (pbk_set_sleep_timer, "sleepMode"). */
enum {
  PBK_SLEEP_NONE = 0,        /* no sleep timer */
  PBK_SLEEP_TIMED = 1,       /* stop at a deadline on the host's clock */
  PBK_SLEEP_END_OF_TRACK = 2 /* stop when the current track ends */
};

/* Result codes of the calls that answer with a status. */
enum {
  PBK_OK = 0,               /* done */
  PBK_REJECTED = -1,        /* rejected; the context is as the call's comment says */
  PBK_STARTED = 1,          /* an add made the new track current: start playing it */
  PBK_NOTHING_TO_RESUME = 1, /* a restore found no track to resume (settings applied) */
  PBK_CURRENT_REPLACED = 2, /* pbk_remove_range took the current entry: play the new one */
  PBK_CURRENT_ENDED = 3     /* pbk_remove_range took the current entry, none followed: stop */
};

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
/* Releases a context and all it owns; NULL does nothing. A session store
 * attached to it (pbk_store.h) is closed first, as pbk_store_close closes
 * it: an fdatasync of its file unless its sync mode is
 * PBK_STORE_SYNC_NONE, then its lock released; the store is then gone. */
PBK_API void pbk_destroy(pbk_ctx* ctx) PBK_NOEXCEPT;
/* Runs the built-in check on a private context; 0 passed, else the failed step. */
PBK_API int pbk_selftest(void) PBK_NOEXCEPT;

/* Replaces the library with a JSON tracks array; PBK_OK, or PBK_REJECTED (context
 * unchanged). */
PBK_API int pbk_set_tracks_json(pbk_ctx* ctx, const char* tracks_json, int start_index,
                                uint64_t seed) PBK_NOEXCEPT;

/* Advances to the next track; PBK_OUTCOME_MOVED or _NOTHING. */
PBK_API int pbk_next(pbk_ctx* ctx) PBK_NOEXCEPT;
/* Reports that the current track played to its end; any PBK_OUTCOME_. */
PBK_API int pbk_on_track_ended(pbk_ctx* ctx) PBK_NOEXCEPT;
/* Goes back, or restarts past 3 seconds into the track (PBK_OUTCOME_REPLAY);
 * PBK_OUTCOME_MOVED, _NOTHING or _REPLAY. */
PBK_API int pbk_previous(pbk_ctx* ctx, double current_time_sec) PBK_NOEXCEPT;
/* Makes play-order position index current; PBK_OK, or PBK_REJECTED and "jump index
 * out of range". */
PBK_API int pbk_jump(pbk_ctx* ctx, int index) PBK_NOEXCEPT;
/* Sets a PBK_REPEAT_ mode; returns the mode stored, or PBK_REJECTED. */
PBK_API int pbk_set_repeat(pbk_ctx* ctx, int mode) PBK_NOEXCEPT;
/* Steps the repeat mode off -> all -> one -> off; returns the new mode, PBK_REJECTED
 * for NULL. */
PBK_API int pbk_cycle_repeat(pbk_ctx* ctx) PBK_NOEXCEPT;

/* Switches shuffle on (enabled != 0, seeded) or off; PBK_OK, or PBK_REJECTED (context
 * unchanged). */
PBK_API int pbk_set_shuffle(pbk_ctx* ctx, int enabled, uint64_t seed) PBK_NOEXCEPT;

/* Inserts a JSON track object right after the current track; PBK_OK, PBK_STARTED
 * (nothing was current: the track was made current) or PBK_REJECTED. */
PBK_API int pbk_play_next_json(pbk_ctx* ctx, const char* track_json) PBK_NOEXCEPT;
/* Appends a JSON track object to the play order; PBK_OK, PBK_STARTED or PBK_REJECTED. */
PBK_API int pbk_add_to_queue_json(pbk_ctx* ctx, const char* track_json) PBK_NOEXCEPT;
/* Removes the up-next track at an offset from the track after the current; PBK_OK or
 * PBK_REJECTED. */
PBK_API int pbk_remove_up_next(pbk_ctx* ctx, int up_next_offset) PBK_NOEXCEPT;
/* Moves an up-next track from one offset to another; PBK_OK or PBK_REJECTED. */
PBK_API int pbk_move_up_next(pbk_ctx* ctx, int from_offset, int to_offset) PBK_NOEXCEPT;
/* Removes every track after the current one; always PBK_OK. */
PBK_API int pbk_clear_up_next(pbk_ctx* ctx) PBK_NOEXCEPT;

/* Stores the rate clamped to [0.5, 2.0] (NaN, infinities: 0.5); returns it, 1.0 for NULL. */
PBK_API float pbk_set_rate(pbk_ctx* ctx, float rate) PBK_NOEXCEPT;
/* Arms a PBK_SLEEP_ mode (PBK_SLEEP_TIMED needs duration_sec > 0); PBK_OK or
 * PBK_REJECTED. */
PBK_API int pbk_set_sleep_timer(pbk_ctx* ctx, int mode, int64_t duration_sec,
                                int64_t now_epoch) PBK_NOEXCEPT;
/* Seconds left of a timed sleep, 0 once at expiry (disarms), -1 when none runs. */
PBK_API int64_t pbk_check_sleep_timer(pbk_ctx* ctx, int64_t now_epoch) PBK_NOEXCEPT;

/* The state snapshot as compact JSON, freed with pbk_free; NULL on NULL or no memory. */
PBK_API char* pbk_state_json(pbk_ctx* ctx) PBK_NOEXCEPT;
/* The resume record as compact JSON, freed with pbk_free; NULL on NULL or no memory. */
PBK_API char* pbk_export_resume_json(pbk_ctx* ctx, double current_time_sec) PBK_NOEXCEPT;
/* Applies a resume record and reloads the library at its track; PBK_OK restored,
 * PBK_NOTHING_TO_RESUME, or PBK_REJECTED. *out_resume_time (may be NULL) receives the
 * resume position. */
PBK_API int pbk_restore_resume_json(pbk_ctx* ctx, const char* resume_json,
                                    const char* library_tracks_json,
                                    double* out_resume_time) PBK_NOEXCEPT;

/* ---- The library's extension (symbol version PBK_1.1) ----
 *
 * Calls beyond the 26 above, bound to the version node PBK_1.1, which
 * inherits PBK_1.0. They change no result, text or message of the calls
 * above; pbk_version and pbk_abi_version keep their values. */

/* Why pbk_restore_resume_json_err answered PBK_REJECTED. */
enum {
  PBK_RESTORE_FAILURE_NONE = 0,         /* it did not: PBK_OK or PBK_NOTHING_TO_RESUME */
  PBK_RESTORE_FAILURE_NULL_ARG = 1,     /* ctx, resume_json or library_tracks_json is NULL */
  PBK_RESTORE_FAILURE_BAD_RECORD = 2,   /* the record is not JSON, or not an object */
  PBK_RESTORE_FAILURE_BAD_TRACKS = 3,   /* the tracks text is not JSON, or not an array */
  PBK_RESTORE_FAILURE_OUT_OF_MEMORY = 4 /* memory ran out; the record may be good */
};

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

/* ---- Reading the rows, the revision and the changes (PBK_1.1) ----
 *
 * A list view draws the play order from these reads instead of a snapshot
 * text. They are constant time (pbk_changes_since: linear in the edits it
 * reports), allocate nothing, change nothing and never write the last-error
 * message. Counts and positions are int32_t: a list longer than INT32_MAX
 * rows reports INT32_MAX, and its rows from INT32_MAX on cannot be read. */

/* The play-order position of the current track, -1 when there is none;
 * -1 for NULL. The value of the snapshot's "currentIndex". */
PBK_API int32_t pbk_current_index(const pbk_ctx* ctx) PBK_NOEXCEPT;
/* The number of tracks in the play order, saturated at INT32_MAX; -1 for NULL. */
PBK_API int32_t pbk_queue_count(const pbk_ctx* ctx) PBK_NOEXCEPT;
/* The number of tracks in the library order, saturated at INT32_MAX; -1 for NULL.
 * The library order holds the tracks a load gave, then those that play next
 * and add to queue added to it: a track whose URL it did not hold, or any
 * track added while none was current. */
PBK_API int32_t pbk_library_count(const pbk_ctx* ctx) PBK_NOEXCEPT;

/* One track as a view into the context's own copy of it. Each text is
 * NUL-terminated, its length (in bytes, without the NUL) beside it, and is
 * the value the snapshot shows for the track; artwork_url is NULL (length
 * 0) when the track has no artwork URL. The pointers stay valid until the
 * next call on the context other than the reads of this section,
 * pbk_state_json and pbk_export_resume_json (any call that may change it,
 * and pbk_destroy). */
typedef struct pbk_track_view {
  const char* stream_url;
  size_t stream_url_len;
  const char* title;
  size_t title_len;
  const char* artist;
  size_t artist_len;
  const char* artwork_url;
  size_t artwork_url_len;
  double duration;   /* seconds, finite and >= 0 */
  uint64_t entry_id; /* the play order's entry id (never 0); 0 from pbk_library_track_at */
} pbk_track_view;

/* Entry ids. Every entry that enters the play order gets a 64-bit id, never
 * 0, unique within its context and never given again, which it keeps while
 * it stays there: when it moves, when entries are inserted before it, when
 * others are removed. Two entries of the same stream URL have two ids. An
 * add (pbk_play_next_json, pbk_add_to_queue_json) gives the new entry a new
 * id. A call that replaces the play order gives every entry a new id, as
 * the journal reports it (PBK_CHANGE_RESET): a load, a restore that
 * reloads, and a shuffle switch on or off with tracks. Shuffle off brings
 * the library order back, whose entries re-enter the play order, and the
 * tracks added to the play order alone leave it; shuffle on moves nearly
 * every row. A list view redraws its rows after either, so both switches
 * read as a new list rather than as rows that move with their ids. */

/* Writes the track at play-order position index, with its entry id, into
 * *out; PBK_OK, or PBK_REJECTED (nothing written) for a NULL ctx or out or
 * an index outside 0 .. pbk_queue_count - 1. */
PBK_API int pbk_track_at(const pbk_ctx* ctx, int32_t index, pbk_track_view* out) PBK_NOEXCEPT;
/* pbk_track_at for library-order position index (0 .. pbk_library_count - 1);
 * the library order has no entry ids, so entry_id is 0. */
PBK_API int pbk_library_track_at(const pbk_ctx* ctx, int32_t index,
                                 pbk_track_view* out) PBK_NOEXCEPT;

/* The context's revision; 0 for NULL. A new context is at revision 1, so 0
 * is never a revision. It grows by one with every call that changes what
 * the snapshot shows (the play order, the current index, the repeat,
 * shuffle and sleep modes, the rate), and with every call that replaces or
 * rearranges the play order even when the snapshot reads as before (its
 * entries are other ones, or in other places); no other call changes it
 * (a rejected call, a read, pbk_check_sleep_timer before expiry). A
 * revision belongs to its context: another context's means nothing here. */
PBK_API uint64_t pbk_revision(const pbk_ctx* ctx) PBK_NOEXCEPT;

/* The kinds of play-order edits (pbk_change.op). They belong to the ABI. */
enum {
  PBK_CHANGE_INSERT = 1, /* count new rows at at; the rows from at on move back */
  PBK_CHANGE_REMOVE = 2, /* the count rows from at left; the rows behind move up */
  PBK_CHANGE_MOVE = 3,   /* the count rows from at were taken out and put back at to */
  PBK_CHANGE_RESET = 4   /* read all count rows again: at and to are 0 */
};

/* One edit of the play order's rows. Applied in order to the rows a view
 * holds, the edits of pbk_changes_since make its rows the rows now; the
 * fields not named for an op are 0. MOVE is a list view's item move
 * (Android's notifyItemMoved(at, to)) when count is 1: to counts among the
 * rows without the moved one. A MOVE of a block (count > 1, from
 * pbk_move_range) takes the rows at .. at + count - 1 out and puts them
 * back, in their order, so that they start at row to of the rows that
 * result (to counts among the rows without the block); a view that moves
 * rows one at a time applies it as count item moves: the i-th (from 0) of
 * row at + i to row to + i when to < at, else each of row at to row
 * to + count - 1. */
typedef struct pbk_change {
  int32_t op;
  int32_t at;
  int32_t count;
  int32_t to;
} pbk_change;

/* The edits that lead from the play order's rows at revision to its rows
 * now, oldest first: returns how many there are and writes the first
 * min(that, cap) of them to out, so a result above cap asks for a call with
 * more room (cap 0 with a NULL out only counts). 0 when the rows did not
 * change (a current-index move or a settings change is a revision without
 * an edit). One edit of op PBK_CHANGE_RESET with the row count now when the
 * rows cannot be told as edits: the play order was replaced since, the
 * journal no longer reaches back to revision (it holds the latest 512
 * edits), or revision is one the context never had (0, a future one).
 * -1 for a NULL ctx, a negative cap, or a NULL out with cap > 0. Each call
 * that changes the rows is one edit: an add one INSERT, a removal or
 * pbk_clear_up_next one REMOVE, pbk_move_up_next one MOVE (count 1);
 * pbk_insert_tracks and its JSON form one INSERT of all the tracks they
 * inserted, pbk_remove_range one REMOVE of count, pbk_move_range one MOVE
 * of count. */
PBK_API int32_t pbk_changes_since(const pbk_ctx* ctx, uint64_t revision, pbk_change* out,
                                  int32_t cap) PBK_NOEXCEPT;

/* ---- the read-out as JSON texts, in the state snapshot's form ----
 * Each returns a new text owned by the caller (pbk_free), NULL for a NULL
 * ctx or when memory runs out; none writes the last-error message. */

/* The state snapshot's members but "queue", in the snapshot's order, then
 * "revision" (pbk_revision), "libraryCount" and "entryId" (the current
 * entry's id, null when no track is current). Constant time: what a
 * now-playing screen reads after every change. */
PBK_API char* pbk_status_json(const pbk_ctx* ctx) PBK_NOEXCEPT;
/* The track objects of play-order positions from .. from + count - 1,
 * clamped to the play order (a negative from starts at 0; a count of 0 or
 * less, or a window past the end, gives []), each with its "entryId" last,
 * as a JSON array: a bounded export for a media session's queue. */
PBK_API char* pbk_queue_window_json(const pbk_ctx* ctx, int32_t from,
                                    int32_t count) PBK_NOEXCEPT;
/* pbk_changes_since as a JSON array of the edits in the order they
 * happened: {"op":"insert","at":P,"count":N}, {"op":"remove","at":P,
 * "count":N}, {"op":"move","from":A,"to":B} (a block of N > 1 rows:
 * {"op":"move","from":A,"to":B,"count":N}), or [{"op":"reset"}]; []
 * when the rows did not change. */
PBK_API char* pbk_changes_since_json(const pbk_ctx* ctx, uint64_t revision) PBK_NOEXCEPT;

/* The longest text, in bytes without its NUL, that a track holds: 2^32 - 2,
 * the most its 32-bit lengths tell; where size_t has 32 bits, 2^29 - 1, so
 * that the size of a track's four texts together is always a size_t. The
 * typed calls below refuse a longer one with "track text too long"; the JSON
 * forms answer it with "out of memory", as they always have. */
#define PBK_TRACK_TEXT_MAX (SIZE_MAX / 8 < 4294967294u ? SIZE_MAX / 8 : 4294967294u)

/* A track as the typed calls take it: the members of a JSON track object
 * ("streamURL", "title", "artist", "artworkURL", "duration"), each read as
 * the JSON forms read that member. Every text is NUL-terminated UTF-8 of at
 * most PBK_TRACK_TEXT_MAX bytes. The calls read the struct and its texts
 * during the call only and keep copies of what they store. The layout
 * belongs to the ABI and never changes. */
typedef struct pbk_track_in {
  const char* stream_url;  /* NULL or "": no stream URL, the track is unusable */
  const char* title;       /* NULL reads as "" */
  const char* artist;      /* NULL reads as "" */
  const char* artwork_url; /* NULL or "": no artwork (null in the snapshot) */
  double duration;         /* seconds; kept when finite and above 0, else stored as 0 */
} pbk_track_in;

/* pbk_set_tracks_json with the tracks as count structs at tracks instead of a
 * JSON text: the usable tracks in their order form the library, unusable ones
 * are skipped, the start index is clamped and a shuffled context draws its
 * order from seed as the JSON form does, so that the snapshot reads byte for
 * byte as after pbk_set_tracks_json of the same tracks. tracks may be NULL
 * when count is 0: an empty load. Returns PBK_OK with the last-error message
 * cleared, or PBK_REJECTED with the context unchanged and the message
 *   "null arg"             ctx is NULL, or tracks is NULL while count > 0;
 *   "invalid utf-8"        a text of any track, usable or not, is not UTF-8;
 *   "track text too long"  a text of a usable track exceeds PBK_TRACK_TEXT_MAX;
 *   "out of memory".
 * The tracks are checked in order, and the first fault met names the message. */
PBK_API int pbk_set_tracks(pbk_ctx* ctx, const pbk_track_in* tracks, size_t count,
                           int32_t start_index, uint64_t seed) PBK_NOEXCEPT;

/* pbk_play_next_json and pbk_add_to_queue_json with the track as a struct at
 * track: results, effects and the last-error message are those of the JSON
 * form given the same track (PBK_OK or PBK_STARTED with the message cleared).
 * PBK_REJECTED, with the context unchanged, comes with "null arg" (ctx or
 * track is NULL), "invalid utf-8" (any of its texts), "missing streamURL" (no
 * stream URL), "track text too long" or "out of memory". */
PBK_API int pbk_play_next_track(pbk_ctx* ctx, const pbk_track_in* track) PBK_NOEXCEPT;
PBK_API int pbk_add_to_queue_track(pbk_ctx* ctx, const pbk_track_in* track) PBK_NOEXCEPT;

/* ---- saving and restoring the whole session ----
 *
 * A session text holds everything needed to rebuild a context exactly:
 * the play order as it stands (its shuffled order, its up-next edits and
 * the tracks added to it alone), the current entry and the position in it,
 * the tracks added to the library order one at a time, the repeat mode,
 * the shuffle flag, the rate and the sleep timer with its wall-clock
 * deadline. It does not hold the host's library: a restore is given the
 * library again, and the session knows the library's tracks by the 64-bit
 * hashes of their stream URLs and by their positions. It is compact JSON,
 * with a "format" and a "version" member, and a reader ignores members it
 * does not know. Its size: 11 bytes a library track and, for each
 * play-order entry, as many bytes as the positions it can name take: 3
 * while the library order (the tracks added to it included) and the
 * tracks only the play order holds number at most 262,144 together, 4 up
 * to 16.7 million (so a large library cleared down to a few entries still
 * writes the wider entries); plus the objects of the tracks the session
 * carries. A play order that follows the library order (shuffle off, no
 * edits but new tracks added at its end) is not written, and such a
 * session takes a few hundred bytes whatever the library's size. */

/* A new session text for ctx, owned by the caller (pbk_free), with
 * current_time_sec as the position in the current track (as the resume
 * record keeps it: +0 unless finite and above 0). NULL for a NULL ctx or
 * when memory runs out. Writes no last-error message. */
PBK_API char* pbk_export_session_json(const pbk_ctx* ctx, double current_time_sec) PBK_NOEXCEPT;

/* The results of a session restore beyond PBK_REJECTED. */
enum {
  PBK_SESSION_EXACT = 0,     /* the library is the one the session was saved against */
  PBK_SESSION_RECONCILED = 1 /* the library changed; see pbk_last_session_report */
};

/* Rebuilds ctx from session_json and the host's library, library_tracks_json
 * (a tracks array, read as pbk_set_tracks_json reads it). Atomic: either
 * the whole context is rebuilt or nothing changes at all.
 *
 * PBK_SESSION_EXACT: the library holds the stream URLs it held at the
 * export, in the same order. The context is then the one exported: the
 * same snapshot, resume record, session text and rows, and the same
 * results for every further call. (The library's titles, artists, artwork
 * and durations are the host's, which may have changed with the same
 * URLs.) *out_resume_time receives the saved position.
 *
 * PBK_SESSION_RECONCILED: the library changed, and tracks are matched by
 * stream URL: the n-th saved occurrence of a URL is its n-th occurrence in
 * the library, where the saved occurrences are counted along the library
 * order at the export (the host's tracks, then the tracks added to it one
 * at a time), whatever the play order, and the new ones along the new
 * library:
 *  - every saved entry whose track the library still holds keeps its place
 *    relative to the other kept entries; entries of deleted tracks are
 *    dropped, and of a URL that the library now holds fewer times the
 *    saved occurrences beyond those it holds are (but for a current one,
 *    below);
 *  - the tracks the session carries are kept. One added to the library
 *    order whose occurrence the library now holds is the library's track
 *    there and is not kept twice in the library order. One that only the
 *    play order held (played next or added to the queue while its URL was
 *    in the library) is kept as saved and takes no occurrence of its URL:
 *    the library's tracks of that URL are matched as if it were not there;
 *  - the library order is the new library as given, followed by the
 *    session's added tracks whose occurrence it does not hold;
 *  - the saved current entry stays current, at the saved position, when it
 *    is kept. A current entry beyond the occurrences of its URL that the
 *    library now holds takes the last of them, which the saved occurrence
 *    that had it gives up, so that it is kept whenever the library still
 *    holds its URL. Otherwise the next kept entry after it is current at
 *    0 s (the nearest kept entry before it when none follows; when no saved
 *    entry is kept, the first track of the new play order, as after a load;
 *    no current track when the play order is empty);
 *  - a session saved with no current entry comes back with the first track
 *    of the play order current at 0 s, as after a load, and the report
 *    counts the current entry as kept (there was none to lose);
 *  - tracks new to the library join behind the kept entries: with shuffle
 *    off at the end of the play order in library order; with shuffle on
 *    shuffled (seeded by the fixed PBK_SESSION_SHUFFLE_SEED, so a restore
 *    is reproducible) and interleaved at seeded places among the entries
 *    after the current one, whose order stays;
 *  - a session whose play order followed the library order (shuffle off,
 *    no edits) holds no order of its own: its play order is the new library
 *    as given, followed by the session's added tracks whose occurrence it
 *    does not hold. The saved current track is found by URL, as the same
 *    occurrence of its URL (at the URL's last occurrence when the library
 *    now holds it fewer times, so it is kept whenever the library still
 *    holds its URL). When the library no longer holds it, the first of the
 *    15 saved entries after it that the new play order holds is current at
 *    0 s: a library track as the same occurrence of its URL, or a track
 *    added one at a time, which the session carries and so always holds;
 *    the first of the library when none is. Such a session keeps the
 *    hashes of those 16 entries alone, which keeps it a few hundred bytes
 *    whatever the library's size.
 * pbk_last_session_report tells what changed.
 *
 * PBK_REJECTED, with nothing changed and *out_resume_time untouched, comes
 * with the message
 *   "null arg"                     ctx, session_json or library_tracks_json is NULL;
 *   "invalid session json"         not a session text, or one whose members
 *                                  do not fit together (positions out of
 *                                  range, repeated entries, a truncated text);
 *   "unsupported session version"  a session of a later format version;
 *   "invalid tracks json", "tracks json must be array"  the library text;
 *   "out of memory".
 * On success the last-error message is cleared. out_resume_time may be
 * NULL. Entry ids are new and the journal reads the restore as a reset. */
PBK_API int pbk_restore_session_json(pbk_ctx* ctx, const char* session_json,
                                     const char* library_tracks_json,
                                     double* out_resume_time) PBK_NOEXCEPT;

/* pbk_restore_session_json with the library as count structs at tracks,
 * read as pbk_set_tracks reads them (tracks may be NULL when count is 0);
 * it adds the messages "invalid utf-8" and "track text too long" of the
 * typed load, and "null arg" for NULL tracks while count > 0. */
PBK_API int pbk_restore_session(pbk_ctx* ctx, const char* session_json,
                                const pbk_track_in* tracks, size_t count,
                                double* out_resume_time) PBK_NOEXCEPT;

/* The seed of the shuffle that places new library tracks in a reconciled,
 * shuffled session. */
#define PBK_SESSION_SHUFFLE_SEED 0x5E5510ull

/* What the latest successful session restore into a context found: what a
 * host may tell its listener ("3 songs of your queue are gone"). */
typedef struct pbk_session_report {
  int32_t result;       /* PBK_SESSION_EXACT or PBK_SESSION_RECONCILED */
  int32_t dropped;      /* saved entries whose track the library no longer holds */
  int32_t added;        /* library tracks new since the export that joined the play order */
  int32_t current_kept; /* 1: the saved current entry is current again (or there was
                           none); 0: it was dropped, and another one is current at 0 s
                           or, with nothing left to play, none is */
} pbk_session_report;
/* dropped and added are -1 after a reconciled restore of a session that
 * followed the library order: it holds no list of the saved tracks to
 * count against. */

/* Writes the report of the latest successful session restore into ctx to
 * *out: PBK_OK, or PBK_REJECTED (nothing written) for a NULL argument or a
 * context that no session restore has rebuilt. A failed restore leaves the
 * report as it was. Writes no last-error message. */
PBK_API int pbk_last_session_report(const pbk_ctx* ctx, pbk_session_report* out) PBK_NOEXCEPT;

/* ---- The status as a struct (symbol version PBK_1.2) ----
 *
 * Calls bound to the version node PBK_1.2, which inherits PBK_1.1. They
 * change no result, text or message of the calls above. */

/* The members of pbk_status_json's text as fields, each with that member's
 * value, so that a binding reads the status in one call and parses nothing.
 * Counts are saturated at INT32_MAX as pbk_queue_count's are; the text
 * writes them whole. The layout belongs to the ABI and never changes. */
typedef struct pbk_status_view {
  uint64_t revision;     /* "revision": pbk_revision */
  uint64_t entry_id;     /* "entryId": the current entry's id; 0 where the text has null */
  int32_t current_index; /* "currentIndex": -1 when no track is current */
  int32_t queue_count;   /* "queueCount": the rows of the play order */
  int32_t up_next_count; /* "upNextCount": the rows after the current one */
  int32_t library_count; /* "libraryCount": the tracks of the library order */
  int32_t repeat_mode;   /* "repeatMode": a PBK_REPEAT_ mode */
  int32_t sleep_mode;    /* "sleepMode": a PBK_SLEEP_ mode */
  int32_t is_shuffled;   /* "isShuffled": 1 or 0 */
  int32_t has_next;      /* "hasNext": 1 or 0 */
  int32_t has_previous;  /* "hasPrevious": 1 or 0 */
  float playback_rate;   /* "playbackRate" */
  /* "currentTrack": the current entry as pbk_track_at writes it (its
   * entry_id is entry_id above); every field 0 or NULL where the text has
   * null. Its pointers live as long as pbk_track_at's. */
  pbk_track_view current_track;
} pbk_status_view;

/* Writes the status into *out: PBK_OK, or PBK_REJECTED (nothing written)
 * for a NULL ctx or out. Constant time; allocates nothing, changes nothing
 * and never writes the last-error message, like the reads of the rows. */
PBK_API int pbk_status(const pbk_ctx* ctx, pbk_status_view* out) PBK_NOEXCEPT;

/* ---- Editing the queue as a queue screen does (symbol version PBK_1.3) ----
 *
 * Calls bound to the version node PBK_1.3, which inherits PBK_1.2. They
 * change no result, text or message of the calls above; pbk_version and
 * pbk_abi_version keep their values. Positions are play-order positions.
 * Each call that changes the rows is one change, whatever its size: one
 * revision, one journal edit (see pbk_changes_since), one record of an
 * attached store. With shuffle on they act on the play order as it stands;
 * a shuffle switch off still rebuilds the play order from the library
 * order. */

/* Inserts the usable tracks of the JSON tracks array tracks_json (read as
 * pbk_set_tracks_json reads one: unusable elements are skipped) at
 * position at, 0 <= at <= pbk_queue_count, in array order: at =
 * pbk_current_index + 1 plays them next in their order, at = the count
 * adds them to the queue. Each inserted track, in array order, joins the
 * library order by the add operations' rule, judged against the library
 * order as it stands at that track (earlier tracks of the array
 * included): while a track is current it is appended unless a library
 * track has its stream URL; while none is, it is always appended. Whether
 * a track is current is judged once, before the call.
 * Returns, with the last-error message cleared:
 *   PBK_OK       the current entry stays current; its index moved on by
 *                the count inserted when at <= it. An array without a
 *                usable track changes nothing and answers PBK_OK.
 *   PBK_STARTED  nothing was current: the first inserted track, now at
 *                position at, is current; start playing it.
 * PBK_REJECTED, with the context unchanged, comes with the message
 *   "null arg"                      ctx or tracks_json is NULL;
 *   "insert position out of range"  at is negative or past the count;
 *   "invalid tracks json", "tracks json must be array"  the text;
 *   "out of memory".
 * The arguments are checked in this order. */
PBK_API int pbk_insert_tracks_json(pbk_ctx* ctx, int32_t at, const char* tracks_json) PBK_NOEXCEPT;

/* pbk_insert_tracks_json with the tracks as count structs at tracks, read
 * as pbk_set_tracks reads them (tracks may be NULL when count is 0, which
 * inserts nothing). Results and effects are the JSON form's given the same
 * tracks; PBK_REJECTED comes with "null arg" (ctx is NULL, or tracks is
 * NULL while count > 0), "insert position out of range", then, the tracks
 * checked in order and the first fault met naming it, "invalid utf-8",
 * "track text too long" or "out of memory". */
PBK_API int pbk_insert_tracks(pbk_ctx* ctx, int32_t at, const pbk_track_in* tracks,
                              size_t count) PBK_NOEXCEPT;

/* Removes the entries at positions from .. from + count - 1 (count >= 1),
 * anywhere in the play order, the current entry included. The library
 * order keeps their tracks, as pbk_remove_up_next leaves it. Returns
 *   PBK_OK                the current entry was not removed and stays
 *                         current (or none was current);
 *   PBK_CURRENT_REPLACED  the current entry was removed: the first entry
 *                         after the run, now at from, is current; play it
 *                         from its start;
 *   PBK_CURRENT_ENDED     the current entry was removed and no entry
 *                         followed the run: the last entry before it is
 *                         current, as at the end of the play order, and
 *                         the player stops; with nothing before it, no
 *                         entry is current;
 *   PBK_REJECTED          with the context unchanged and "null arg" (ctx
 *                         is NULL) or "position out of range" (from
 *                         negative, count below 1, or the run past the
 *                         end). */
PBK_API int pbk_remove_range(pbk_ctx* ctx, int32_t from, int32_t count) PBK_NOEXCEPT;

/* Moves the entries at from .. from + count - 1 (count >= 1) so that they
 * start, in their order, at position to of the play order that results,
 * 0 <= to <= pbk_queue_count - count: anywhere, the current entry
 * included. The current entry stays current; its index follows it.
 * PBK_OK (to = from changes nothing and is no change), or PBK_REJECTED
 * with the context unchanged and "null arg" (ctx is NULL) or "position out
 * of range". */
PBK_API int pbk_move_range(pbk_ctx* ctx, int32_t from, int32_t count, int32_t to) PBK_NOEXCEPT;

/* Writes up to max play-order positions to out_positions: those that
 * successive pbk_on_track_ended calls would make current if nothing else
 * changed, starting with the one after the current track ends; returns
 * how many it wrote. What a gapless player keeps in its playlist behind
 * the current item:
 *  - repeat one gives the current position again and again (max of them);
 *  - repeat all wraps after the last position (a one-entry play order
 *    gives that entry again and again);
 *  - repeat off stops at the last position;
 *  - an armed end-of-track sleep timer gives none: the timer stops
 *    playback when the current track ends. A timed sleep is not looked at;
 *  - with no current track it gives none.
 * Constant time a position; allocates nothing, changes nothing and never
 * writes the last-error message. PBK_REJECTED for a NULL ctx, a negative
 * max, or a NULL out_positions with max > 0. */
PBK_API int32_t pbk_peek_ahead(const pbk_ctx* ctx, int32_t* out_positions,
                               int32_t max) PBK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* PBK_H */
