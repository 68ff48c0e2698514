/*
 * context.h - the context record that every exported call works on, the
 * one door that each of its changes passes (ctx_changed), the last-error
 * message and heap texts.
 */
#ifndef PBK_CONTEXT_H
#define PBK_CONTEXT_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "journal.h"
#include "pbk.h"
#include "pbk_store.h"
#include "track.h"
#include "track_list.h"
#include "url_index.h"

/* A count as the int32_t of the extension's reads: saturated at INT32_MAX,
 * since rows are addressed with int32_t and a larger count cannot be told
 * apart from the rows it can reach. */
inline int32_t saturated_count(size_t n) noexcept {
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

struct pbk_ctx {
  track_list_t library_order; /* owns the tracks added one at a time */
  track_list_t play_order;    /* owns only the tracks added to it alone; keeps entry ids */
  url_index_t by_url;         /* stream URL -> first position in the library order */
  track_arena_t load_arena;   /* the blocks of the tracks that the last load read */
  int32_t current_index;      /* index into play_order, -1 when no track is current */
  int32_t repeat_mode;    /* PBK_REPEAT_* */
  int32_t is_shuffled;    /* 0 or 1 */
  float playback_rate;    /* always within [PBK_RATE_MIN, PBK_RATE_MAX] */
  int32_t sleep_mode;     /* PBK_SLEEP_* */
  int64_t sleep_deadline; /* epoch second of a timed sleep's expiry, else 0 */
  uint64_t revision;      /* PBK_FIRST_REVISION + the passes through ctx_changed with a
                             change the snapshot shows */
  uint32_t last_change;   /* what the latest pass through ctx_changed touched */
  pbk_store* store;       /* the store attached, told of every pass; NULL for none */
  uint64_t next_entry_id; /* the id that the next entry of the play order gets */
  pbk_session_report last_session; /* the latest session restore's report */
  int32_t has_session_report;      /* 1 once a session restore rebuilt the context */
  journal_t journal;      /* the play order's latest edits; last, away from the hot fields */
};

/* What a change touched, as ctx_changed is told. */
constexpr uint32_t PBK_CHANGED_PLAY_ORDER = 1u << 0; /* tracks entered, left or moved */
constexpr uint32_t PBK_CHANGED_CURRENT = 1u << 1;    /* current_index */
constexpr uint32_t PBK_CHANGED_SETTINGS = 1u << 2;   /* repeat, shuffle flag, rate, sleep mode */
constexpr uint32_t PBK_CHANGED_SLEEP_DEADLINE = 1u << 3; /* not shown by the snapshot */
/* The changes that the state snapshot shows. */
constexpr uint32_t PBK_CHANGED_SHOWN =
    PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT | PBK_CHANGED_SETTINGS;

constexpr size_t PBK_ERR_SIZE = 256;

/* Copies msg into the calling thread's 256-byte last-error buffer, cut to
 * 255 bytes when longer. */
PBK_INTERNAL void set_err(const char* msg) noexcept;

/* New heap copy of s (NULL reads as ""); NULL when out of memory. */
PBK_INTERNAL char* dup_str(const char* s) noexcept;

/* The store attached to a context hears of it through these two, which
 * store/store.cpp defines: each pass through the door, after the journal, and
 * the context's end (pbk_destroy closes the store first). */
PBK_INTERNAL void store_on_change(pbk_store* s, uint32_t what, int32_t op, size_t at,
                                  size_t count, size_t to) noexcept;
PBK_INTERNAL void store_detach(pbk_store* s) noexcept;
/* The current track starts again (PBK_OUTCOME_REPLAY): the position the
 * store holds goes back to 0, as with a change of the current entry. */
PBK_INTERNAL void store_on_restart(pbk_store* s) noexcept;

inline int ctx_replay(pbk_ctx* ctx) noexcept {
  if (__builtin_expect(ctx->store != nullptr, 0)) store_on_restart(ctx->store);
  return PBK_OUTCOME_REPLAY;
}

/* The one door for every change of a context: an exported call that
 * changed anything passes it exactly once, after the change, with all that
 * it touched in what (PBK_CHANGED_*), and a call that changed nothing (a
 * rejected call, a read, a setter given the value it holds) does not pass
 * it. So a change that the snapshot shows bumps the revision, and nothing
 * else does. A call that replaces the play order (a load, switching
 * shuffle on or off with tracks) reports PBK_CHANGED_PLAY_ORDER even when
 * the new order happens to equal the old: its entries are new ones.
 * A call that reports PBK_CHANGED_PLAY_ORDER names its edit of the rows,
 * which the journal notes; named none, it is taken for a reset, the answer
 * that is never wrong. With a constant what that lacks the play order (as
 * navigation passes it), the journal's test folds away. */
inline void ctx_changed(pbk_ctx* ctx, uint32_t what,
                        const row_edit_t& edit = rows_replaced()) noexcept {
  ctx->last_change = what;
  if ((what & PBK_CHANGED_SHOWN) != 0) ctx->revision++;
  if ((what & PBK_CHANGED_PLAY_ORDER) != 0) journal_note(&ctx->journal, ctx->revision, edit);
  /* The edit goes by its parts, so that a call without a store builds
   * nothing for it. */
  if (__builtin_expect(ctx->store != nullptr, 0))
    store_on_change(ctx->store, what, edit.op, edit.at, edit.count, edit.to);
}

/* Hands out n new entry ids, base .. base + n - 1, and returns base. They
 * come from one 64-bit counter per context that starts at 1, so an id is
 * never 0 and never given twice (at a billion ids a second the counter
 * would run for 584 years). */
inline uint64_t ctx_new_ids(pbk_ctx* ctx, size_t n) noexcept {
  const uint64_t base = ctx->next_entry_id;
  ctx->next_entry_id += n;
  return base;
}

/* Releases both lists, the arena and the index of ctx, and the record
 * itself. */
PBK_INTERNAL void ctx_release(pbk_ctx* ctx) noexcept;

/* First position in the library order of ctx of a track with the stream
 * URL of t, or -1, in *pos; brings the index up to date first. On error
 * (out of memory) -1 is returned and *pos is not written. */
PBK_INTERNAL int library_find(pbk_ctx* ctx, const pbk_track_t* t, int64_t* pos) noexcept;

/* Two rules tell whether a context has a current track, and each caller
 * uses the one its contract names:
 *  - ctx_has_current_track: current_index names a track of the play order.
 *    The readers of a track use it (the snapshot, the resume record, the
 *    shuffle switch), since they must never reach past the end.
 *  - ctx_has_current_position: the play order is not empty and
 *    current_index is not negative. Navigation and up-next editing use it:
 *    their outcomes compare the positions after the current one with the
 *    count, which needs no track at the index itself.
 * The two agree whenever current_index is -1 or within the play order,
 * which is all that any call stores; they part only for an index past the
 * end, which nothing but a test forces. */
inline bool ctx_has_current_track(const pbk_ctx* ctx) noexcept {
  return ctx->current_index >= 0 &&
         static_cast<size_t>(ctx->current_index) < ctx->play_order.count;
}
inline bool ctx_has_current_position(const pbk_ctx* ctx) noexcept {
  return ctx->play_order.count > 0 && ctx->current_index >= 0;
}

#endif /* PBK_CONTEXT_H */
