/*
 * status_view.cpp - the status as a struct: the snapshot's scalar members,
 * the revision, the library's size and the current entry with its track,
 * as status_json.cpp writes them into a text. Constant time.
 */
#include "status_view.h"

#include "context.h"
#include "track_list.h"

void status_view_fill(const pbk_ctx* ctx, pbk_status_view* out) noexcept {
  const track_list_t* q = &ctx->play_order;
  /* The snapshot's rules: up-next and the neighbours count only with a
   * current track, and repeat all wraps both ends. */
  const bool current = ctx_has_current_track(ctx);
  const size_t up_next = current ? q->count - static_cast<size_t>(ctx->current_index) - 1 : 0;
  const bool all = ctx->repeat_mode == PBK_REPEAT_ALL;
  *out = pbk_status_view{}; /* the fields left out below: 0 and NULL */
  out->revision = ctx->revision;
  out->current_index = ctx->current_index;
  out->queue_count = saturated_count(q->count);
  out->up_next_count = saturated_count(up_next);
  out->library_count = saturated_count(ctx->library_order.count);
  out->repeat_mode = ctx->repeat_mode;
  out->sleep_mode = ctx->sleep_mode;
  out->is_shuffled = ctx->is_shuffled != 0 ? 1 : 0;
  out->has_next = current && (up_next != 0 || all) ? 1 : 0;
  out->has_previous = current && (ctx->current_index != 0 || all) ? 1 : 0;
  out->playback_rate = ctx->playback_rate;
  /* A current track is a row of the play order: its view is pbk_track_at's. */
  if (current && pbk_track_at(ctx, ctx->current_index, &out->current_track) == PBK_OK)
    out->entry_id = out->current_track.entry_id;
}

extern "C" int pbk_status(const pbk_ctx* ctx, pbk_status_view* out) noexcept {
  if (ctx == nullptr || out == nullptr) return PBK_REJECTED;
  status_view_fill(ctx, out);
  return PBK_OK;
}
