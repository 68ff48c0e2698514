/*
 * store_replay.cpp - rebuilding the recorded state from a snapshot and the
 * records after it. Every record is read and checked whole before any of
 * it is applied, so a record that does not fit the state leaves it as the
 * records before it left it.
 */
#include "store_replay.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "journal.h"
#include "rate_sleep.h"
#include "session/session.h"
#include "session/session_read.h"
#include "store_change.h"
#include "store_format.h"
#include "url_index.h"

void store_state_t::clear() noexcept {
  for (size_t i = 0; i < added_count; i++) track_free(added[i]);
  for (size_t i = 0; i < own_count; i++) track_free(own[i]);
  free(added);
  free(own);
  free(hashes);
  free(entries);
  library_count = added_count = added_cap = own_count = own_cap = count = entries_cap = gap_at = 0;
  hashes = nullptr;
  added = own = nullptr;
  entries = nullptr;
}

namespace {

template <typename T>
bool grow_to(T** arr, size_t* cap, size_t need) noexcept {
  if (need <= *cap) return true;
  size_t want = *cap > 0 ? *cap : 16;
  while (want < need) {
    if (want > SIZE_MAX / 2 / sizeof(T)) return false;
    want *= 2;
  }
  T* p = static_cast<T*>(realloc(*arr, want * sizeof(T)));
  if (p == nullptr) return false;
  *arr = p;
  *cap = want;
  return true;
}

/* A payload read front to back; every read checks the end. */
struct reader {
  const uint8_t* p;
  const uint8_t* end;

  bool number(uint64_t* v) noexcept { return get_varint(&p, end, v); }
  bool byte(uint8_t* v) noexcept {
    if (p == end) return false;
    *v = *p++;
    return true;
  }
  bool bytes(const uint8_t** s, uint64_t n) noexcept {
    if (n > static_cast<uint64_t>(end - p)) return false;
    *s = p;
    p += n;
    return true;
  }
  bool text(text_span_t* t) noexcept {
    uint64_t n;
    const uint8_t* s;
    if (!number(&n) || !bytes(&s, n)) return false;
    *t = text_span_t{reinterpret_cast<const char*>(s), static_cast<size_t>(n)};
    return true;
  }
};

/* Reads a track into a new heap block in *out: bad, no_memory or ok. */
replay_result read_track(reader* r, pbk_track_t** out) noexcept {
  text_span_t url, title, artist, art{nullptr, 0};
  uint64_t art_len;
  const uint8_t* s;
  const uint8_t* bits;
  if (!r->text(&url) || !r->text(&title) || !r->text(&artist) || !r->number(&art_len))
    return replay_result::bad;
  if (art_len > 0) {
    if (!r->bytes(&s, art_len - 1)) return replay_result::bad;
    art = text_span_t{reinterpret_cast<const char*>(s), static_cast<size_t>(art_len - 1)};
  }
  if (!r->bytes(&bits, 8)) return replay_result::bad;
  *out = track_make(url, title, artist, art, track_duration(f64_of(get_u64(bits))));
  return *out != nullptr ? replay_result::ok : replay_result::no_memory;
}

/* Steps over a track that read_track has read before, making nothing. */
void skip_track(reader* r) noexcept {
  text_span_t t;
  uint64_t art_len = 0;
  const uint8_t* s;
  r->text(&t);
  r->text(&t);
  r->text(&t);
  r->number(&art_len);
  if (art_len > 0) r->bytes(&s, art_len - 1);
  r->bytes(&s, 8);
}

/* The tracks a change brings, owned until they are handed to the state.
 * A change brings one track or none as a rule, so the first few are kept
 * in place and only more of them take a heap block. */
struct new_tracks {
  pbk_track_t* small[4];
  pbk_track_t** t = small;
  size_t n = 0, cap = sizeof small / sizeof small[0];
  new_tracks() = default;
  new_tracks(const new_tracks&) = delete;
  new_tracks& operator=(const new_tracks&) = delete;
  ~new_tracks() {
    for (size_t i = 0; i < n; i++) track_free(t[i]);
    if (t != small) free(t);
  }
  bool room() noexcept {
    if (n < cap) return true;
    if (t == small) {
      pbk_track_t** heap = nullptr;
      size_t heap_cap = 0;
      if (!grow_to(&heap, &heap_cap, n + 1)) return false;
      memcpy(heap, small, n * sizeof small[0]);
      t = heap;
      cap = heap_cap;
      return true;
    }
    return grow_to(&t, &cap, n + 1);
  }
  replay_result read(reader* r) noexcept {
    if (!room()) return replay_result::no_memory;
    const replay_result rc = read_track(r, &t[n]);
    if (rc == replay_result::ok) n++;
    return rc;
  }
};

/* A change record as read and checked against the state. */
struct change_t {
  uint8_t flags = 0;
  new_tracks library; /* appended to the library order */
  new_tracks own;     /* the own tracks of inserted entries, in order */
  uint8_t op = 0;
  uint64_t at = 0, arg = 0; /* INSERT, REMOVE: at and count; MOVE: from and to */
  uint64_t moved = 1;       /* MOVE: how many entries (STORE_EDIT_MOVE_RUN: more than 1) */
  const uint8_t* entries = nullptr; /* INSERT: the entries' bytes, read again to apply */
  const uint8_t* entries_end = nullptr;
  int64_t current = -1;
  uint8_t repeat = 0, shuffled = 0, sleep_mode = 0;
  float rate = 1.0f;
  int64_t deadline = 0;
};

replay_result read_change(const store_state_t* st, reader* r, change_t* c) noexcept {
  using rr = replay_result;
  if (!r->byte(&c->flags) || (c->flags & ~STORE_CHANGE_KNOWN) != 0) return rr::bad;
  if ((c->flags & STORE_CHANGE_LIBRARY) != 0) {
    uint64_t n;
    if (!r->number(&n) || n > static_cast<uint64_t>(r->end - r->p)) return rr::bad;
    for (uint64_t i = 0; i < n; i++) {
      const rr rc = c->library.read(r);
      if (rc != rr::ok) return rc;
    }
  }
  const uint64_t library = st->library_count + st->added_count + c->library.n;
  uint64_t count = st->count;
  if ((c->flags & STORE_CHANGE_EDIT) != 0) {
    if (!r->byte(&c->op) || !r->number(&c->at) || !r->number(&c->arg)) return rr::bad;
    if (c->op == STORE_EDIT_MOVE_RUN) {
      if (!r->number(&c->moved) || c->moved < 2) return rr::bad;
      c->op = PBK_CHANGE_MOVE;
    }
    if (c->op == PBK_CHANGE_INSERT) {
      if (c->at > count || c->arg > static_cast<uint64_t>(r->end - r->p)) return rr::bad;
      c->entries = r->p;
      for (uint64_t i = 0; i < c->arg; i++) {
        uint64_t tag;
        if (!r->number(&tag)) return rr::bad;
        if (tag == 1) {
          const rr rc = c->own.read(r);
          if (rc != rr::ok) return rc;
        } else if ((tag & 1) != 0 || (tag >> 1) >= library) {
          return rr::bad;
        }
      }
      c->entries_end = r->p;
      count += c->arg;
    } else if (c->op == PBK_CHANGE_REMOVE) {
      if (c->at > count || c->arg > count - c->at) return rr::bad;
      count -= c->arg;
    } else if (c->op != PBK_CHANGE_MOVE || c->moved > count || c->at > count - c->moved ||
               c->arg > count - c->moved) {
      return rr::bad;
    }
  }
  c->current = (c->flags & STORE_CHANGE_EDIT) != 0
                   ? current_after_edit(st->current, c->op, c->at, c->arg, c->moved)
                   : st->current;
  if ((c->flags & STORE_CHANGE_CURRENT) != 0) {
    uint64_t v;
    if (!r->number(&v) || v > count) return rr::bad;
    c->current = static_cast<int64_t>(v) - 1;
  }
  if (c->current < -1 || c->current >= static_cast<int64_t>(count)) return rr::bad;
  if ((c->flags & STORE_CHANGE_SETTINGS) != 0) {
    const uint8_t* s;
    if (!r->bytes(&s, 7)) return rr::bad;
    const uint32_t bits = get_u32(s + 2);
    memcpy(&c->rate, &bits, sizeof c->rate);
    c->repeat = s[0];
    c->shuffled = s[1];
    c->sleep_mode = s[6];
    if (c->repeat > PBK_REPEAT_ONE || c->shuffled > 1 || c->sleep_mode > PBK_SLEEP_END_OF_TRACK ||
        !(c->rate >= PBK_RATE_MIN && c->rate <= PBK_RATE_MAX))
      return rr::bad;
  }
  if ((c->flags & STORE_CHANGE_DEADLINE) != 0) {
    uint64_t z;
    if (!r->number(&z)) return rr::bad;
    c->deadline = static_cast<int64_t>((z >> 1) ^ (0 - (z & 1)));
  }
  return r->p == r->end ? rr::ok : rr::bad;
}

/* Empties the own slots of the n entries at e. */
void drop_own(store_state_t* st, const uint32_t* e, size_t n) noexcept {
  for (size_t i = 0; i < n; i++) {
    if ((e[i] & STORE_OWN) == 0) continue;
    const size_t slot = e[i] & ~STORE_OWN;
    track_free(st->own[slot]);
    st->own[slot] = nullptr;
  }
}

/* Moves the gap to entry pos (0 .. count), shifting the entries between. */
void move_gap(store_state_t* st, size_t pos) noexcept {
  const size_t gap = st->entries_cap - st->count;
  if (pos == st->gap_at || gap == 0) {
    st->gap_at = pos;
    return;
  }
  uint32_t* e = st->entries;
  if (pos < st->gap_at)
    memmove(e + pos + gap, e + pos, (st->gap_at - pos) * sizeof(uint32_t));
  else
    memmove(e + st->gap_at, e + st->gap_at + gap, (pos - st->gap_at) * sizeof(uint32_t));
  st->gap_at = pos;
}

}  // namespace

replay_result replay_snapshot(store_state_t* st, const uint8_t* text, size_t n) noexcept {
  st->clear();
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy == nullptr) return replay_result::no_memory;
  memcpy(copy, text, n);
  copy[n] = '\0';
  session_record_t rec;
  const fault_t fault = read_session(copy, &rec);
  free(copy);
  if (fault != nullptr)
    return strcmp(fault, PBK_ERR_NO_MEMORY) == 0 ? replay_result::no_memory : replay_result::bad;
  if (rec.follows_library()) return replay_result::bad;
  const size_t own_base = rec.library_count + rec.added_count;
  for (size_t i = 0; i < rec.count; i++)
    if (rec.entries[i] >= own_base) rec.entries[i] = STORE_OWN | (rec.entries[i] - static_cast<uint32_t>(own_base));
  st->library_count = rec.library_count;
  st->hashes = rec.hashes;
  st->added = rec.added;
  st->added_count = st->added_cap = rec.added_count;
  st->own = rec.own;
  st->own_count = st->own_cap = rec.own_count;
  st->entries = rec.entries;
  st->count = st->entries_cap = st->gap_at = rec.count;
  rec.hashes = nullptr;
  rec.added = rec.own = nullptr;
  rec.added_count = rec.own_count = 0;
  rec.entries = nullptr;
  st->current = rec.current;
  st->time = rec.time;
  st->repeat_mode = rec.repeat_mode;
  st->is_shuffled = rec.is_shuffled;
  st->playback_rate = rec.playback_rate;
  st->sleep_mode = rec.sleep_mode;
  st->sleep_deadline = rec.sleep_deadline;
  return replay_result::ok;
}

replay_result replay_change(store_state_t* st, const uint8_t* p, size_t n) noexcept {
  reader r{p, p + n};
  change_t c;
  const replay_result rc = read_change(st, &r, &c);
  if (rc != replay_result::ok) return rc;
  const bool insert = (c.flags & STORE_CHANGE_EDIT) != 0 && c.op == PBK_CHANGE_INSERT;
  const size_t need = st->count + (insert ? static_cast<size_t>(c.arg) : 0);
  /* The array grows with its gap behind the last entry, where the new
   * slots join it. */
  if (need > st->entries_cap) replay_close_gap(st);
  if (!grow_to(&st->added, &st->added_cap, st->added_count + c.library.n) ||
      !grow_to(&st->own, &st->own_cap, st->own_count + c.own.n) ||
      !grow_to(&st->entries, &st->entries_cap, need))
    return replay_result::no_memory;

  /* Nothing below fails. */
  if (c.library.n > 0) {
    memcpy(st->added + st->added_count, c.library.t, c.library.n * sizeof(pbk_track_t*));
    st->added_count += c.library.n;
    c.library.n = 0;
  }
  /* An insert or a removal of no entries changes nothing (and an empty
   * order may have no array to point into). */
  if ((c.flags & STORE_CHANGE_EDIT) != 0 && (c.op == PBK_CHANGE_MOVE || c.arg > 0)) {
    uint32_t* e = st->entries;
    const size_t at = static_cast<size_t>(c.at), arg = static_cast<size_t>(c.arg);
    if (c.op == PBK_CHANGE_INSERT) {
      move_gap(st, at);
      reader er{c.entries, c.entries_end};
      size_t k = 0;
      for (size_t i = 0; i < arg; i++) {
        uint64_t tag = 0;
        er.number(&tag);
        if (tag == 1) {
          skip_track(&er);
          st->own[st->own_count] = c.own.t[k++];
          e[at + i] = STORE_OWN | static_cast<uint32_t>(st->own_count++);
        } else {
          e[at + i] = static_cast<uint32_t>(tag >> 1);
        }
      }
      c.own.n = 0;
      st->gap_at += arg;
      st->count += arg;
    } else if (c.op == PBK_CHANGE_REMOVE) {
      /* The entries behind the gap join it. */
      move_gap(st, at);
      drop_own(st, e + at + (st->entries_cap - st->count), arg);
      st->count -= arg;
    } else if (c.moved == 1) {
      /* Out of the order at at, into it at arg of the shorter order. */
      move_gap(st, at);
      const uint32_t moved = e[at + (st->entries_cap - st->count)];
      st->count--;
      move_gap(st, arg);
      e[arg] = moved;
      st->gap_at++;
      st->count++;
    } else if (at != arg) {
      /* The span from the first entry touched to the last, rotated, with
       * the gap before it. */
      const size_t n = static_cast<size_t>(c.moved);
      move_gap(st, at < arg ? at : arg);
      uint32_t* f = e + (st->entries_cap - st->count);
      if (at < arg)
        std::rotate(f + at, f + at + n, f + arg + n);
      else
        std::rotate(f + arg, f + at, f + at + n);
    }
  }
  st->current = static_cast<int32_t>(c.current);
  if ((c.flags & STORE_CHANGE_SETTINGS) != 0) {
    st->repeat_mode = c.repeat;
    st->is_shuffled = c.shuffled;
    st->playback_rate = c.rate;
    st->sleep_mode = c.sleep_mode;
  }
  if ((c.flags & STORE_CHANGE_DEADLINE) != 0) st->sleep_deadline = c.deadline;
  if ((c.flags & STORE_CHANGE_POSITION_RESET) != 0) st->time = 0.0;
  return replay_result::ok;
}

replay_result replay_position(store_state_t* st, const uint8_t* p, size_t n) noexcept {
  if (n != 8) return replay_result::bad;
  const double t = f64_of(get_u64(p));
  st->time = isfinite(t) && t > 0.0 ? t : 0.0;
  return replay_result::ok;
}

namespace {

/* Whether the play order is the library order itself, entry for entry,
 * with shuffle off: the session text then holds no order of its own. */
bool follows_library(const store_state_t* st) noexcept {
  if (st->is_shuffled != 0 || st->count != st->library_count + st->added_count) return false;
  for (size_t i = 0; i < st->count; i++)
    if (st->entries[i] != i) return false;
  return true;
}

/* The URL hash of library position p. */
uint64_t library_hash(const store_state_t* st, size_t p) noexcept {
  if (p < st->library_count) return st->hashes[p];
  const pbk_track_t* t = st->added[p - st->library_count];
  return url_hash64(track_url(t), t->url_len);
}

/* The ranks a following session keeps: of the ahead entries from
 * rec->current on, and of the added tracks, each the count of library
 * positions before it with its hash. One pass over the library order,
 * counting only the hashes of those positions in a small table. */
bool put_ranks(const store_state_t* st, session_record_t* rec) noexcept {
  const size_t n = st->count, host = st->library_count;
  const size_t first = rec->current >= 0 ? static_cast<size_t>(rec->current) : n;
  const size_t targets = rec->ahead_count + st->added_count;
  size_t slots = 16;
  while (slots < 2 * targets) slots *= 2;
  uint64_t* keys = static_cast<uint64_t*>(malloc(slots * sizeof(uint64_t)));
  uint32_t* counts = static_cast<uint32_t*>(calloc(slots, sizeof(uint32_t)));
  uint8_t* used = static_cast<uint8_t*>(calloc(slots, 1));
  rec->added_rank = static_cast<uint32_t*>(calloc(st->added_count + 1, sizeof(uint32_t)));
  const bool ok = keys != nullptr && counts != nullptr && used != nullptr && rec->added_rank != nullptr;
  auto slot_of = [&](uint64_t h) {
    size_t i = static_cast<size_t>(h) & (slots - 1);
    while (used[i] != 0 && keys[i] != h) i = (i + 1) & (slots - 1);
    return i;
  };
  auto is_target = [&](size_t p) {
    return (p >= first && p < first + rec->ahead_count) || p >= host;
  };
  if (ok) {
    for (size_t p = 0; p < n; p++) {
      if (!is_target(p)) continue;
      const size_t i = slot_of(library_hash(st, p));
      used[i] = 1;
      keys[i] = library_hash(st, p);
    }
    for (size_t p = 0; p < n; p++) {
      const uint64_t h = library_hash(st, p);
      const size_t i = slot_of(h);
      if (used[i] == 0) continue;
      if (p >= first && p < first + rec->ahead_count) rec->ahead_rank[p - first] = counts[i];
      if (p >= host) rec->added_rank[p - host] = counts[i];
      counts[i]++;
    }
  }
  free(keys);
  free(counts);
  free(used);
  return ok;
}

}  // namespace

void replay_close_gap(store_state_t* st) noexcept { move_gap(st, st->count); }

bool replay_to_record(store_state_t* st, session_record_t* rec) noexcept {
  replay_close_gap(st);
  const bool following = follows_library(st);
  rec->library_count = st->library_count;
  rec->count = st->count;
  rec->current = st->current;
  rec->time = st->time;
  rec->repeat_mode = st->repeat_mode;
  rec->is_shuffled = st->is_shuffled;
  rec->playback_rate = st->playback_rate;
  rec->sleep_mode = st->sleep_mode;
  rec->sleep_deadline = st->sleep_deadline;
  if (following) {
    rec->library_fingerprint =
        library_fold(st->library_count, [&](size_t p) { return st->hashes[p]; });
    const size_t left = st->current >= 0 ? st->count - static_cast<size_t>(st->current) : 0;
    rec->ahead_count = left < PBK_AHEAD_ENTRIES ? left : PBK_AHEAD_ENTRIES;
    for (size_t i = 0; i < rec->ahead_count; i++)
      rec->ahead[i] = library_hash(st, static_cast<size_t>(st->current) + i);
    if (!put_ranks(st, rec)) return false;
  } else {
    rec->entries = static_cast<uint32_t*>(malloc((st->count > 0 ? st->count : 1) * sizeof(uint32_t)));
    rec->own = static_cast<pbk_track_t**>(malloc((st->own_count > 0 ? st->own_count : 1) *
                                                 sizeof(pbk_track_t*)));
    if (rec->entries == nullptr || rec->own == nullptr) return false;
    /* Own tracks are numbered after the library's, in play order. */
    const uint32_t own_base = static_cast<uint32_t>(st->library_count + st->added_count);
    for (size_t i = 0; i < st->count; i++) {
      const uint32_t e = st->entries[i];
      if ((e & STORE_OWN) == 0) {
        rec->entries[i] = e;
        continue;
      }
      rec->own[rec->own_count] = st->own[e & ~STORE_OWN];
      st->own[e & ~STORE_OWN] = nullptr;
      rec->entries[i] = own_base + static_cast<uint32_t>(rec->own_count++);
    }
    rec->hashes = st->hashes;
    st->hashes = nullptr;
  }
  rec->added = st->added;
  rec->added_count = st->added_count;
  st->added = nullptr;
  st->added_count = st->added_cap = 0;
  return true;
}
