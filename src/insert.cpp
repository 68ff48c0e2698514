/*
 * insert.cpp - inserting many tracks at one position of the play order (an
 * album as play next, a playlist added to the queue) as one change: one
 * revision, one journal edit, one store record, however many tracks.
 *
 * Everything that can fail (the URL index brought up to date, the table
 * that finds repeated URLs within the batch, the room of both lists) is
 * obtained before either list changes, so a failure leaves the context as
 * it was.
 */
#include "insert.h"

#include <stdlib.h>
#include <string.h>

#include "context.h"
#include "journal.h"
#include "load.h"
#include "url_index.h"

int insert_batch_add(track_list_t* batch, pbk_track_t* t) noexcept {
  if (list_reserve(batch, batch->count + 1) != 0) {
    track_free(t);
    return -1;
  }
  list_insert(batch, batch->count, ref_owning(t), 0);
  return 0;
}

bool insert_position_ok(const pbk_ctx* ctx, int32_t at) noexcept {
  return at >= 0 && static_cast<size_t>(at) <= ctx->play_order.count;
}

namespace {

/* Which tracks of a batch join the library order while a track is current:
 * those whose URL neither the library order holds nor an earlier track of
 * the batch has (that one joined, or the library held the URL already).
 * An empty URL matches none, as the library's lookup finds none.
 * Writes 1 or 0 into joins[i] for each track and returns how many join;
 * -1 when out of memory. The earlier tracks are found through a table of
 * batch positions filed by URL hash, open addressing, at most half full. */
int64_t mark_joins(pbk_ctx* ctx, const track_list_t* batch, uint8_t* joins) noexcept {
  const size_t n = batch->count;
  if (index_update(&ctx->by_url, &ctx->library_order) != 0) return -1;
  size_t slots = 16;
  while (slots < 2 * n) slots *= 2; /* n tracks were allocated: 2n slots are addressable */
  uint32_t* table = static_cast<uint32_t*>(calloc(slots + n, sizeof(uint32_t)));
  if (table == nullptr) return -1;
  /* The hashes first, each bucket asked for well before its lookup, so
   * that the lookups' cache misses overlap. */
  uint32_t* hashes = table + slots;
  for (size_t i = 0; i < n; i++) {
    const pbk_track_t* t = list_track(batch, i);
    hashes[i] = url_hash(track_url(t), t->url_len);
    index_prefetch(&ctx->by_url, hashes[i]);
  }
  int64_t joined = 0;
  for (size_t i = 0; i < n; i++) {
    const pbk_track_t* t = list_track(batch, i);
    joins[i] = 0;
    if (t->url_len > 0) {
      const char* url = track_url(t);
      if (index_find_hashed(&ctx->by_url, &ctx->library_order, url, t->url_len, hashes[i]) >= 0)
        continue;
      size_t s = hashes[i] & (slots - 1);
      bool seen = false;
      for (; !seen && table[s] != 0; s = (s + 1) & (slots - 1)) {
        const pbk_track_t* o = list_track(batch, table[s] - 1);
        seen = o->url_len == t->url_len && memcmp(track_url(o), url, t->url_len) == 0;
      }
      if (seen) continue;
      table[s] = static_cast<uint32_t>(i + 1);
    }
    joins[i] = 1;
    joined++;
  }
  free(table);
  return joined;
}

}  // namespace

int insert_commit(pbk_ctx* ctx, int32_t at, track_list_t* batch) noexcept {
  const size_t n = batch->count;
  if (n == 0) {
    list_clear(batch);
    return PBK_OK;
  }
  const bool has_current = ctx_has_current_position(ctx);
  track_list_t* play = &ctx->play_order;
  track_list_t* lib = &ctx->library_order;
  /* Rows past INT32_MAX could not be addressed, nor a current index moved
   * past them; the batch's positions must fit the table's 32-bit slots. */
  bool ok = n <= INT32_MAX && play->count <= static_cast<size_t>(INT32_MAX) - n;
  uint8_t* joins = nullptr;
  size_t joined = n;
  if (ok && has_current) {
    joins = static_cast<uint8_t*>(malloc(n));
    const int64_t j = joins != nullptr ? mark_joins(ctx, batch, joins) : -1;
    ok = j >= 0;
    if (ok) joined = static_cast<size_t>(j);
  }
  ok = ok && list_reserve(play, play->count + n) == 0 &&
       (joined == 0 || list_reserve(lib, lib->count + joined) == 0);
  if (!ok) {
    free(joins);
    list_clear(batch);
    return PBK_REJECTED;
  }

  /* Nothing below fails. */
  const uint64_t id = ctx_new_ids(ctx, n);
  const size_t pos = static_cast<size_t>(at);
  for (size_t i = 0; i < n; i++) {
    pbk_track_t* t = ref_track(list_ref(batch, i));
    if (joins == nullptr || joins[i] != 0) {
      library_append(lib, ref_owning(t));
      list_insert(play, pos + i, ref_borrowing(t), id + i);
    } else {
      list_insert(play, pos + i, ref_owning(t), id + i);
    }
  }
  free(joins);
  batch->count = batch->gap_at = 0; /* its tracks are the lists' now */
  list_clear(batch);

  const int32_t before = ctx->current_index;
  int rc = PBK_OK;
  if (!has_current) {
    ctx->current_index = at;
    rc = PBK_STARTED;
  } else if (at <= ctx->current_index) {
    ctx->current_index += static_cast<int32_t>(n);
  }
  const uint32_t what =
      PBK_CHANGED_PLAY_ORDER | (ctx->current_index != before ? PBK_CHANGED_CURRENT : 0);
  ctx_changed(ctx, what, rows_inserted(pos, n));
  return rc;
}

extern "C" int pbk_insert_tracks_json(pbk_ctx* ctx, int32_t at, const char* tracks_json) noexcept {
  if (ctx == nullptr || tracks_json == nullptr) {
    set_err(PBK_ERR_NULL_ARG);
    return PBK_REJECTED;
  }
  if (!insert_position_ok(ctx, at)) {
    set_err(PBK_ERR_INSERT_RANGE);
    return PBK_REJECTED;
  }
  doc_guard doc(nullptr);
  const char* fault = read_tracks_doc(tracks_json, &doc);
  if (fault != nullptr) {
    set_err(fault);
    return PBK_REJECTED;
  }
  track_list_t batch{};
  size_t idx, max;
  yyjson_val* elem;
  yyjson_arr_foreach(yyjson_doc_get_root(doc.doc), idx, max, elem) {
    pbk_track_t* t;
    const int rc = parse_track_val(elem, &t);
    if (rc == -1) continue; /* unusable: skipped */
    if (rc != 0 || insert_batch_add(&batch, t) != 0) {
      list_clear(&batch);
      set_err(PBK_ERR_NO_MEMORY);
      return PBK_REJECTED;
    }
  }
  doc.release();
  const int rc = insert_commit(ctx, at, &batch);
  set_err(rc < 0 ? PBK_ERR_NO_MEMORY : "");
  return rc;
}
