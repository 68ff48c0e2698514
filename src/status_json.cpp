/*
 * status_json.cpp - the read-out's texts: the status (the snapshot without
 * its play order, with the revision, the library's size and the current
 * entry's id), a window of the play order's rows with their entry ids, and
 * the journal's edits. Each is written by the snapshot's writer in the
 * snapshot's form; each is complete or not handed out (NULL).
 */
#include "context.h"
#include "journal.h"
#include "json_keys.h"
#include "json_writer.h"
#include "pbk.h"
#include "snapshot.h"
#include "track_list.h"

namespace {

constexpr auto k_revision = json_member(',', PBK_KEY_REVISION);
constexpr auto k_library_count = json_member(',', PBK_KEY_LIBRARY_COUNT);
constexpr auto k_entry_id = json_member(',', PBK_KEY_ENTRY_ID);

/* The room of the status's own members after the snapshot's head. */
constexpr size_t k_status_tail_room =
    k_revision.len + k_library_count.len + k_entry_id.len + 3 * PBK_JSON_NUMBER_ROOM + 2;

/* The positions [*first, *end) of the window from .. from + count - 1,
 * clamped to the play order: empty when they share no position. */
void window_of(const pbk_ctx* ctx, int32_t from, int32_t count, size_t* first,
               size_t* end) noexcept {
  const uint64_t n = ctx->play_order.count;
  const int64_t lo = from < 0 ? 0 : from;
  const int64_t hi = static_cast<int64_t>(from) + count; /* two int32: cannot overflow */
  if (hi <= lo || static_cast<uint64_t>(lo) >= n) {
    *first = *end = 0;
    return;
  }
  *first = static_cast<size_t>(lo);
  *end = static_cast<uint64_t>(hi) < n ? static_cast<size_t>(hi) : static_cast<size_t>(n);
}

/* The journal's edits as JSON: the op's name and its numbers. */
constexpr auto k_op = json_member('{', PBK_KEY_OP);
constexpr auto k_at = json_member(',', PBK_KEY_AT);
constexpr auto k_count = json_member(',', PBK_KEY_COUNT);
constexpr auto k_move_from = json_member(',', PBK_KEY_FROM);
constexpr auto k_move_to = json_member(',', PBK_KEY_TO);

/* The room of one edit: its opening, the longest op name and three numbers. */
constexpr size_t k_edit_room = k_op.len + sizeof "\"insert\"" + k_move_from.len +
                               k_move_to.len + k_count.len + 3 * PBK_JSON_NUMBER_ROOM + 4;

bool put_edit(json_writer* w, const pbk_change& e) noexcept {
  if (!w->reserve(k_edit_room)) return false;
  w->put_lit(k_op);
  switch (e.op) {
    case PBK_CHANGE_INSERT:
    case PBK_CHANGE_REMOVE:
      if (e.op == PBK_CHANGE_INSERT)
        w->put_lit("\"insert\"");
      else
        w->put_lit("\"remove\"");
      w->put_lit(k_at);
      json_put_int(w, e.at);
      w->put_lit(k_count);
      json_put_int(w, e.count);
      break;
    case PBK_CHANGE_MOVE:
      w->put_lit("\"move\"");
      w->put_lit(k_move_from);
      json_put_int(w, e.at);
      w->put_lit(k_move_to);
      json_put_int(w, e.to);
      /* A block's count; a single row's move reads as it always has. */
      if (e.count != 1) {
        w->put_lit(k_count);
        json_put_int(w, e.count);
      }
      break;
    default:
      w->put_lit("\"reset\"");
      break;
  }
  w->put('}');
  return true;
}

}  // namespace

extern "C" {

char* pbk_status_json(const pbk_ctx* ctx) noexcept {
  if (ctx == nullptr) return nullptr;
  json_writer w;
  if (!snapshot_put_head(&w, ctx) || !w.reserve(k_status_tail_room)) return nullptr;
  w.put_lit(k_revision);
  json_put_uint(&w, ctx->revision);
  w.put_lit(k_library_count);
  json_put_uint(&w, ctx->library_order.count);
  w.put_lit(k_entry_id);
  if (ctx_has_current_track(ctx))
    json_put_uint(&w, list_entry_id(&ctx->play_order, static_cast<size_t>(ctx->current_index)));
  else
    json_put_null(&w);
  w.put('}');
  return w.release_trimmed();
}

char* pbk_queue_window_json(const pbk_ctx* ctx, int32_t from, int32_t count) noexcept {
  if (ctx == nullptr) return nullptr;
  size_t first, end;
  window_of(ctx, from, count, &first, &end);
  json_writer w;
  if (!w.reserve(2)) return nullptr;
  w.put('[');
  for (size_t i = first; i < end; i++) {
    if (i > first) w.put(',');
    if (!snapshot_put_track(&w, list_track(&ctx->play_order, i),
                            list_entry_id(&ctx->play_order, i)))
      return nullptr;
  }
  if (!w.reserve(2)) return nullptr;
  w.put(']');
  return w.release_trimmed();
}

char* pbk_changes_since_json(const pbk_ctx* ctx, uint64_t revision) noexcept {
  if (ctx == nullptr) return nullptr;
  /* The journal holds at most PBK_JOURNAL_EDITS edits: they fit here. */
  pbk_change edits[PBK_JOURNAL_EDITS];
  const int32_t n = pbk_changes_since(ctx, revision, edits, PBK_JOURNAL_EDITS);
  if (n < 0 || static_cast<uint32_t>(n) > PBK_JOURNAL_EDITS) return nullptr;
  json_writer w;
  if (!w.reserve(2)) return nullptr;
  w.put('[');
  for (int32_t i = 0; i < n; i++) {
    if (i > 0) w.put(',');
    if (!put_edit(&w, edits[i])) return nullptr;
  }
  if (!w.reserve(2)) return nullptr;
  w.put(']');
  return w.release_trimmed();
}

}  // extern "C"
