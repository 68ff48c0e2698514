/*
 * up_next.cpp - adding single tracks (play next, add to queue) and editing
 * the tracks after the current one by offset.
 */
#include "up_next.h"

#include "context.h"
#include "journal.h"
#include "load.h"
#include "track_list.h"

namespace {

/* Reads track_json into a new track block in *t, writing the message of a
 * rejection. */
int read_track_arg(const char* track_json, pbk_track_t** t) noexcept {
  bool no_memory;
  yyjson_doc* doc = read_json(track_json, &no_memory);
  if (doc == nullptr) {
    set_err(no_memory ? PBK_ERR_NO_MEMORY : PBK_ERR_TRACK_JSON);
    return -1;
  }
  int rc = parse_track_val(yyjson_doc_get_root(doc), t);
  yyjson_doc_free(doc);
  if (rc != 0) {
    set_err(rc == PBK_PARSE_NO_MEMORY ? PBK_ERR_NO_MEMORY : PBK_ERR_MISSING_URL);
    return -1;
  }
  return 0;
}

/* Adds the track t (taken over) to the play order and, unless the library
 * order already holds its stream URL while a track is current, to the
 * library order too, which then owns it; otherwise the play order alone
 * owns it. All memory is obtained before either list changes, so a failure
 * changes nothing. Returns 0 or 1 as the add operations do, or -1 when out
 * of memory (t is released then). */
inline int add_to_play_order(pbk_ctx* ctx, pbk_track_t* t, add_where where) noexcept {
  bool has_current = ctx_has_current_position(ctx);
  int64_t in_library = -1;
  if ((has_current && library_find(ctx, t, &in_library) != 0) ||
      list_reserve(&ctx->play_order, ctx->play_order.count + 1) != 0 ||
      (in_library < 0 && list_reserve(&ctx->library_order, ctx->library_order.count + 1) != 0)) {
    track_free(t);
    return PBK_REJECTED;
  }
  bool to_library = in_library < 0;
  size_t pos = ctx->play_order.count;
  if (has_current && where == add_where::next) {
    const size_t after_current = static_cast<size_t>(ctx->current_index) + 1;
    if (after_current < pos) pos = after_current;
  }
  const uint64_t id = ctx_new_ids(ctx, 1);
  if (to_library) {
    library_append(&ctx->library_order, ref_owning(t));
    list_insert(&ctx->play_order, pos, ref_borrowing(t), id);
  } else {
    list_insert(&ctx->play_order, pos, ref_owning(t), id);
  }
  if (has_current) {
    ctx_changed(ctx, PBK_CHANGED_PLAY_ORDER, rows_inserted(pos, 1));
    return PBK_OK;
  }
  ctx->current_index = 0;
  ctx_changed(ctx, PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT, rows_inserted(pos, 1));
  return PBK_STARTED;
}

}  // namespace

/* The typed adds' way in; the JSON adds call add_to_play_order itself, so
 * that it is compiled into their path. */
int add_track(pbk_ctx* ctx, pbk_track_t* t, add_where where) noexcept {
  return add_to_play_order(ctx, t, where);
}

namespace {

int add_json(pbk_ctx* ctx, const char* track_json, add_where where) noexcept {
  if (ctx == nullptr || track_json == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  pbk_track_t* t;
  if (read_track_arg(track_json, &t) != 0) return PBK_REJECTED;
  int rc = add_to_play_order(ctx, t, where);
  set_err(rc < 0 ? PBK_ERR_NO_MEMORY : "");
  return rc;
}

/* Index of offset 0 of the up-next; ctx must have a current position. */
uint64_t up_next_base(const pbk_ctx* ctx) noexcept {
  return static_cast<uint64_t>(ctx->current_index) + 1;
}

}  // namespace

extern "C" {

int pbk_play_next_json(pbk_ctx* ctx, const char* track_json) noexcept {
  return add_json(ctx, track_json, add_where::next);
}

int pbk_add_to_queue_json(pbk_ctx* ctx, const char* track_json) noexcept {
  return add_json(ctx, track_json, add_where::end);
}

int pbk_remove_up_next(pbk_ctx* ctx, int up_next_offset) noexcept {
  if (ctx == nullptr || up_next_offset < 0 || !ctx_has_current_position(ctx))
    return PBK_REJECTED;
  uint64_t abs_idx = up_next_base(ctx) + static_cast<uint64_t>(up_next_offset);
  track_list_t* q = &ctx->play_order;
  if (abs_idx >= q->count) return PBK_REJECTED;
  list_remove(q, static_cast<size_t>(abs_idx));
  ctx_changed(ctx, PBK_CHANGED_PLAY_ORDER, rows_removed(static_cast<size_t>(abs_idx), 1));
  return PBK_OK;
}

int pbk_move_up_next(pbk_ctx* ctx, int from_offset, int to_offset) noexcept {
  if (ctx == nullptr || from_offset < 0 || to_offset < 0 || !ctx_has_current_position(ctx))
    return PBK_REJECTED;
  track_list_t* q = &ctx->play_order;
  uint64_t base = up_next_base(ctx);
  if (base >= q->count) return PBK_REJECTED;
  uint64_t up_count = q->count - base;
  if (static_cast<uint64_t>(from_offset) >= up_count ||
      static_cast<uint64_t>(to_offset) >= up_count)
    return PBK_REJECTED;
  if (from_offset == to_offset) return PBK_OK;
  size_t src = static_cast<size_t>(base) + static_cast<size_t>(from_offset);
  size_t dst = static_cast<size_t>(base) + static_cast<size_t>(to_offset);
  list_move(q, src, dst);
  ctx_changed(ctx, PBK_CHANGED_PLAY_ORDER, row_moved(src, dst));
  return PBK_OK;
}

int pbk_clear_up_next(pbk_ctx* ctx) noexcept {
  if (ctx == nullptr || !ctx_has_current_position(ctx)) return PBK_OK;
  size_t keep = static_cast<size_t>(ctx->current_index) + 1;
  track_list_t* q = &ctx->play_order;
  if (keep >= q->count) return PBK_OK;
  const size_t removed = q->count - keep;
  while (q->count > keep) list_remove(q, q->count - 1);
  ctx_changed(ctx, PBK_CHANGED_PLAY_ORDER, rows_removed(keep, removed));
  return PBK_OK;
}

}  // extern "C"
