/*
 * store_change.cpp - writing a change record's payload from the context.
 */
#include "store_change.h"

#include <string.h>

#include "store_format.h"
#include "track_list.h"

// Turns one pass through the context into the bytes of a change record, appended to a growing
// buffer. store_change_put compares a fresh store_seen_of with the state the log last held,
// derives a flag byte from the differences, then writes a section for each flag that carries data,
// in a fixed order. The put_ helpers reserve room before they write and report failure, except
// put_text, which relies on its caller's reservation. A failure anywhere cuts the buffer back to
// its old length, and the seen state advances only after everything is written.
bool byte_buf::reserve(size_t more) noexcept {
  if (more <= cap - len) return true;
  // Keeps len + more below from wrapping.
  if (more > SIZE_MAX / 2 - len) return false;
  size_t want = cap > 0 ? cap * 2 : 256;
  if (want < len + more) want = len + more;
  // The result goes to p first: when realloc fails, the old block is still valid and still owned
  // by data.
  uint8_t* p = static_cast<uint8_t*>(realloc(data, want));
  if (p == nullptr) return false;
  data = p;
  cap = want;
  return true;
}

namespace {

/* The bytes a track takes at the most: four lengths, the texts, the bits. */
size_t track_room(const pbk_track_t* t) noexcept {
  // The no-artwork mark is a sentinel, not a length, so it must not enter the sum.
  const size_t art = t->artwork_len == PBK_NO_ARTWORK ? 0 : t->artwork_len;
  return 4 * 10 + size_t{t->url_len} + t->title_len + t->artist_len + art + 8;
}

void put_text(byte_buf* b, const char* s, size_t n) noexcept {
  b->len += put_varint(b->data + b->len, n);
  memcpy(b->data + b->len, s, n);
  b->len += n;
}

bool put_track(byte_buf* b, const pbk_track_t* t) noexcept {
  // This one reservation covers every write below, none of which checks for room.
  if (!b->reserve(track_room(t))) return false;
  put_text(b, track_url(t), t->url_len);
  put_text(b, track_title(t), t->title_len);
  put_text(b, track_artist(t), t->artist_len);
  if (t->artwork_len == PBK_NO_ARTWORK) {
    b->data[b->len++] = 0;
  } else {
    // Widened before the + 1 so that it can't wrap. Empty artwork is written as 1, which keeps it
    // apart from 0 for none.
    b->len += put_varint(b->data + b->len, uint64_t{t->artwork_len} + 1);
    memcpy(b->data + b->len, track_artwork(t), t->artwork_len);
    b->len += t->artwork_len;
  }
  put_u64(b->data + b->len, f64_bits(t->duration));
  b->len += 8;
  return true;
}

bool put_number(byte_buf* b, uint64_t v) noexcept {
  if (!b->reserve(10)) return false;
  b->len += put_varint(b->data + b->len, v);
  return true;
}

bool put_byte(byte_buf* b, uint8_t v) noexcept {
  if (!b->reserve(1)) return false;
  b->data[b->len++] = v;
  return true;
}

/* The inserted entries of the play order, at .. at + n - 1. */
bool put_entries(byte_buf* b, const track_list_t* play, size_t at, size_t n) noexcept {
  for (size_t i = at; i < at + n; i++) {
    const track_ref_t r = list_ref(play, i);
    // The low bit tells the two kinds apart: library position 3 is written as 6, always even,
    // while an owned entry starts with the odd 1.
    if (ref_owns(r)) {
      if (!put_number(b, 1) || !put_track(b, ref_track(r))) return false;
    } else if (!put_number(b, uint64_t{ref_track(r)->library_pos} << 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// With no current track the defaults stay: id 0, a null track and index -1.
store_seen_t store_seen_of(const pbk_ctx* ctx) noexcept {
  store_seen_t s;
  s.library_count = ctx->library_order.count;
  if (ctx_has_current_track(ctx)) {
    const size_t i = static_cast<size_t>(ctx->current_index);
    s.current_id = list_entry_id(&ctx->play_order, i);
    s.current_track = list_track(&ctx->play_order, i);
    s.current_index = ctx->current_index;
  }
  return s;
}

bool store_change_put(byte_buf* b, const pbk_ctx* ctx, uint32_t what, const row_edit_t& edit,
                      store_seen_t* seen, bool* position_reset) noexcept {
  const store_seen_t now = store_seen_of(ctx);
  const track_list_t* lib = &ctx->library_order;
  uint8_t flags = 0;
  if (lib->count > seen->library_count) flags |= STORE_CHANGE_LIBRARY;
  if ((what & PBK_CHANGED_PLAY_ORDER) != 0) flags |= STORE_CHANGE_EDIT;
  // Works out where a replay would put the current entry by itself. With current 5 and two entries
  // inserted at 3 the rule gives 7; if the context also says 7 and the id is the same, no index is
  // written.
  const int64_t rule = (what & PBK_CHANGED_PLAY_ORDER) != 0
                          ? current_after_edit(seen->current_index, edit.op, edit.at,
                                               edit.op == PBK_CHANGE_MOVE ? edit.to : edit.count,
                                               edit.count)
                          : seen->current_index;
  if (now.current_id != seen->current_id || rule != now.current_index)
    flags |= STORE_CHANGE_CURRENT;
  if ((what & PBK_CHANGED_SETTINGS) != 0) flags |= STORE_CHANGE_SETTINGS;
  if ((what & PBK_CHANGED_SLEEP_DEADLINE) != 0) flags |= STORE_CHANGE_DEADLINE;
  // Depends on the id alone, so an entry that merely moved keeps its position.
  if (now.current_id != seen->current_id) flags |= STORE_CHANGE_POSITION_RESET;
  const size_t start = b->len;
  bool ok = put_byte(b, flags);
  if (ok && (flags & STORE_CHANGE_LIBRARY) != 0) {
    ok = put_number(b, lib->count - seen->library_count);
    for (size_t p = seen->library_count; ok && p < lib->count; p++)
      ok = put_track(b, list_track(lib, p));
  }
  if (ok && (flags & STORE_CHANGE_EDIT) != 0) {
    const bool run = edit.op == PBK_CHANGE_MOVE && edit.count != 1;
    ok = put_byte(b, run ? STORE_EDIT_MOVE_RUN : static_cast<uint8_t>(edit.op));
    if (edit.op == PBK_CHANGE_MOVE) {
      ok = ok && put_number(b, edit.at) && put_number(b, edit.to);
      if (run) ok = ok && put_number(b, edit.count);
    } else {
      ok = ok && put_number(b, edit.at) && put_number(b, edit.count);
      // The entries are read from the play order after the edit, where they already stand at
      // edit.at.
      if (edit.op == PBK_CHANGE_INSERT)
        ok = ok && put_entries(b, &ctx->play_order, edit.at, edit.count);
    }
  }
  if (ok && (flags & STORE_CHANGE_CURRENT) != 0)
    ok = put_number(b, ctx_has_current_track(ctx) ? uint64_t(ctx->current_index) + 1 : 0);
  // Seven bytes: two single bytes, four for the rate, one for the sleep mode. A failed reserve
  // lands in the else branch, which turns it into ok = false.
  if (ok && (flags & STORE_CHANGE_SETTINGS) != 0 && b->reserve(7)) {
    b->data[b->len++] = static_cast<uint8_t>(ctx->repeat_mode);
    b->data[b->len++] = static_cast<uint8_t>(ctx->is_shuffled);
    uint32_t bits;
    memcpy(&bits, &ctx->playback_rate, sizeof bits);
    put_u32(b->data + b->len, bits);
    b->len += 4;
    b->data[b->len++] = static_cast<uint8_t>(ctx->sleep_mode);
  } else if ((flags & STORE_CHANGE_SETTINGS) != 0) {
    ok = false;
  }
  if (ok && (flags & STORE_CHANGE_DEADLINE) != 0) {
    const uint64_t d = static_cast<uint64_t>(ctx->sleep_deadline);
    // Zigzag keeps small negative values short: 5 becomes 10, and -1 becomes 1, because the
    // subtraction gives all ones for a negative d.
    ok = put_number(b, (d << 1) ^ (0 - (d >> 63)));
  }
  if (!ok) {
    // Drops the partial payload but keeps any memory gained, so data may have moved even on
    // failure.
    b->len = start;
    return false;
  }
  *position_reset = (flags & STORE_CHANGE_POSITION_RESET) != 0;
  *seen = now;
  return true;
}
