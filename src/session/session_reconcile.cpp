/*
 * session_reconcile.cpp - the play order of a saved session against a
 * library that changed since the export.
 *
 * Identity is the stream URL, as everywhere in the library; the session
 * knows its host tracks by URL hashes only, so the n-th saved track of a
 * hash, counted along the library order at the export (the host's tracks,
 * then the added ones), is matched with the n-th track of that hash in the
 * new library. Tracks only the play order held take no part in it.
 * Over 64-bit hashes a false match between two different URLs needs a
 * collision among the pairs of saved and new URLs: about n_saved * n_new /
 * 2^64, 5.4e-10 at 100,000 tracks each (and the saved URLs among
 * themselves, 2.7e-10), below 1e-9 per restore. The session's own tracks
 * carry their URLs, so those are compared as text.
 */
#include "session_reconcile.h"

#include <stdlib.h>
#include <string.h>

#include "pbk.h"
#include "shuffle.h"
#include "track.h"

namespace {

constexpr uint32_t k_none = UINT32_MAX;

/* The new library's positions by hash: for each distinct hash the next
 * position not yet matched (head), and for each position the next one of
 * the same hash, in library order. Open addressing over a power of two
 * slots, at most half full. */
struct hash_cursors {
  uint64_t* keys = nullptr;
  uint32_t* heads = nullptr; /* k_none: an empty slot or a hash with nothing left */
  uint8_t* used = nullptr;
  uint32_t* next_same = nullptr;
  size_t mask = 0;

  hash_cursors() = default;
  ~hash_cursors() {
    free(keys);
    free(heads);
    free(used);
    free(next_same);
  }
  hash_cursors(const hash_cursors&) = delete;
  hash_cursors& operator=(const hash_cursors&) = delete;

  /* The slot of hash h: its own, or the empty one where it would go. */
  size_t slot_of(uint64_t h) const noexcept {
    size_t i = static_cast<size_t>(h) & mask;
    while (used[i] != 0 && keys[i] != h) i = (i + 1) & mask;
    return i;
  }

  /* Files the n positions of ix. False when out of memory. */
  bool build(const url_index_t* ix, size_t n) noexcept {
    size_t slots = 16;
    while (slots < 2 * n) {
      if (slots > SIZE_MAX / 2 / sizeof(uint64_t)) return false;
      slots *= 2;
    }
    keys = static_cast<uint64_t*>(malloc(slots * sizeof(uint64_t)));
    heads = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
    used = static_cast<uint8_t*>(calloc(slots, 1));
    next_same = static_cast<uint32_t*>(malloc((n > 0 ? n : 1) * sizeof(uint32_t)));
    if (keys == nullptr || heads == nullptr || used == nullptr || next_same == nullptr)
      return false;
    mask = slots - 1;
    /* Filed newest first, each at the head, so every chain runs in order. */
    for (size_t j = n; j-- > 0;) {
      const uint64_t h = entry_hash64(ix->entries[j]);
      const size_t i = slot_of(h);
      if (used[i] == 0) {
        used[i] = 1;
        keys[i] = h;
        heads[i] = k_none;
      }
      next_same[j] = heads[i];
      heads[i] = static_cast<uint32_t>(j);
    }
    return true;
  }

  /* The next unmatched position of hash h, now matched; k_none when none
   * is left. */
  uint32_t take(uint64_t h) noexcept {
    const size_t i = slot_of(h);
    if (used[i] == 0 || heads[i] == k_none) return k_none;
    const uint32_t j = heads[i];
    heads[i] = next_same[j];
    return j;
  }

  /* The next unmatched position of hash h, left unmatched. */
  uint32_t peek(uint64_t h) const noexcept {
    const size_t i = slot_of(h);
    return used[i] == 0 ? k_none : heads[i];
  }
  void skip(uint64_t h) noexcept { (void)take(h); }
};

/* Whether library track j has the stream URL of t. */
bool same_url(const track_list_t* lib, uint32_t j, const pbk_track_t* t) noexcept {
  const pbk_track_t* u = list_track(lib, j);
  return u->url_len == t->url_len && memcmp(track_url(u), track_url(t), t->url_len) == 0;
}

template <typename T>
T* alloc_array(size_t n) noexcept {
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(malloc((n > 0 ? n : 1) * sizeof(T)));
}

/* The arrays of a reconciliation, freed together. */
struct scratch {
  uint32_t* old_to_new = nullptr; /* per saved host position: its new position or k_none */
  uint32_t* added_to = nullptr;   /* per added track: the new position that now holds it */
  uint8_t* matched = nullptr;     /* per new position: 1 once a saved track took it */
  track_ref_t* fresh = nullptr;   /* the new positions no saved track took, in order */
  ~scratch() {
    free(old_to_new);
    free(added_to);
    free(matched);
    free(fresh);
  }
};

/* Where the saved current entry lands among the kept ones. */
struct current_pick {
  int64_t kept_at = -1; /* the saved current, kept */
  int64_t after = -1;   /* the first kept entry after it */
  int64_t before = -1;  /* the last kept entry before it */
};

/* The new tracks (fresh, n of them) shuffled and interleaved at seeded
 * places among the kept entries after the current one, which keep their
 * order; merged has room for all of those. */
void interleave(session_plan_t* plan, track_ref_t* fresh, size_t n, track_ref_t* merged) noexcept {
  shuffle_range(fresh, 0, n, PBK_SESSION_SHUFFLE_SEED);
  const size_t head = plan->current >= 0 ? static_cast<size_t>(plan->current) + 1 : 0;
  size_t ku = head, kn = 0, out = 0;
  uint64_t state = PBK_SESSION_SHUFFLE_SEED;
  while (ku < plan->count || kn < n) {
    const uint64_t left_kept = plan->count - ku, left_new = n - kn;
    const bool take_kept =
        left_new == 0 || (left_kept != 0 && splitmix64(&state) % (left_kept + left_new) < left_kept);
    merged[out++] = take_kept ? plan->refs[ku++] : fresh[kn++];
  }
  memcpy(plan->refs + head, merged, out * sizeof(track_ref_t));
  plan->count = head + out;
}

/* Lays the new tracks (fresh, n of them) into the plan behind the kept
 * entries (plan->count of them, the current one at plan->current): at the
 * end with shuffle off; with shuffle on shuffled, then interleaved at
 * seeded places among the kept entries after the current one, which keep
 * their order. plan->refs has room for both. */
void place_new_tracks(session_plan_t* plan, bool shuffled, track_ref_t* fresh, size_t n,
                      track_ref_t* merged) noexcept {
  if (!shuffled) {
    memcpy(plan->refs + plan->count, fresh, n * sizeof(track_ref_t));
    plan->count += n;
  } else {
    interleave(plan, fresh, n, merged);
  }
  /* With no saved entry kept, the new tracks start as a load would. */
  if (plan->current < 0 && plan->count > 0) plan->current = 0;
}

/* The plan of a session that kept its play order. */
int plan_kept_order(const session_record_t* rec, const track_list_t* lib, const url_index_t* ix,
                    session_plan_t* plan) noexcept {
  const size_t host = rec->library_count, added = rec->added_count, m = lib->count;
  hash_cursors cur;
  scratch s;
  s.old_to_new = alloc_array<uint32_t>(host);
  s.added_to = alloc_array<uint32_t>(added);
  s.matched = static_cast<uint8_t*>(calloc(m > 0 ? m : 1, 1));
  s.fresh = alloc_array<track_ref_t>(m);
  plan->tail = alloc_array<uint32_t>(added);
  if (!cur.build(ix, m) || s.old_to_new == nullptr || s.added_to == nullptr ||
      s.matched == nullptr || s.fresh == nullptr || plan->tail == nullptr)
    return -1;

  /* The saved host tracks in their order take their hashes' positions in
   * turn: the n-th occurrence of a URL meets its n-th occurrence. */
  for (size_t p = 0; p < host; p++) {
    const uint32_t j = cur.take(rec->hashes[p]);
    s.old_to_new[p] = j;
    if (j != k_none) s.matched[j] = 1;
  }
  /* A current entry beyond its URL's occurrences takes the last of them, so
   * that it stays current whenever the library still holds its URL; the
   * saved occurrence that held it loses its track instead. */
  if (rec->current >= 0 && rec->entries[rec->current] < host) {
    const size_t c = rec->entries[rec->current];
    const int64_t last = s.old_to_new[c] == k_none ? index_nth(ix, rec->hashes[c], m, true) : -1;
    if (last >= 0) {
      for (size_t p = 0; p < c; p++)
        if (s.old_to_new[p] == static_cast<uint32_t>(last)) s.old_to_new[p] = k_none;
      s.old_to_new[c] = static_cast<uint32_t>(last);
    }
  }
  /* An added track that the library now holds becomes the library's. */
  for (size_t k = 0; k < added; k++) {
    const pbk_track_t* t = rec->added[k];
    const uint64_t h = url_hash64(track_url(t), t->url_len);
    const uint32_t j = cur.peek(h);
    if (j != k_none && same_url(lib, j, t)) {
      cur.skip(h);
      s.matched[j] = 1;
      s.added_to[k] = j;
    } else {
      s.added_to[k] = k_none;
      plan->tail[plan->tail_count++] = static_cast<uint32_t>(k);
    }
  }
  size_t fresh_count = 0;
  for (size_t j = 0; j < m; j++)
    if (s.matched[j] == 0) s.fresh[fresh_count++] = ref_borrowing(list_track(lib, j));

  const size_t total = rec->count + fresh_count;
  plan->refs = alloc_array<track_ref_t>(total);
  track_ref_t* merged = alloc_array<track_ref_t>(total);
  if (plan->refs == nullptr || merged == nullptr) {
    free(merged);
    return -1;
  }

  /* The kept entries in their saved order. The position of a tail track in
   * the new library does not matter here: entries refer to blocks. */
  current_pick pick;
  int32_t dropped = 0;
  for (size_t i = 0; i < rec->count; i++) {
    const size_t e = rec->entries[i];
    track_ref_t r;
    if (e < host) {
      if (s.old_to_new[e] == k_none) {
        dropped++;
        continue;
      }
      r = ref_borrowing(list_track(lib, s.old_to_new[e]));
    } else if (e < host + added) {
      const uint32_t j = s.added_to[e - host];
      r = j != k_none ? ref_borrowing(list_track(lib, j)) : ref_borrowing(rec->added[e - host]);
    } else {
      r = ref_owning(rec->own[e - host - added]);
    }
    const int64_t at = static_cast<int64_t>(plan->count);
    if (i == static_cast<size_t>(rec->current)) pick.kept_at = at;
    if (rec->current >= 0 && i > static_cast<size_t>(rec->current) && pick.after < 0)
      pick.after = at;
    if (rec->current >= 0 && i < static_cast<size_t>(rec->current)) pick.before = at;
    plan->refs[plan->count++] = r;
  }
  const int64_t now = pick.kept_at >= 0 ? pick.kept_at : pick.after >= 0 ? pick.after : pick.before;
  plan->current = static_cast<int32_t>(now);
  plan->time = pick.kept_at >= 0 ? rec->time : 0.0;

  place_new_tracks(plan, rec->is_shuffled != 0, s.fresh, fresh_count, merged);
  free(merged);
  plan->report = pbk_session_report{PBK_SESSION_RECONCILED, dropped,
                                    static_cast<int32_t>(fresh_count),
                                    rec->current < 0 || pick.kept_at >= 0 ? 1 : 0};
  return 0;
}

/* The plan of a session whose play order followed the library: the new
 * library as given, followed by the added tracks whose occurrence it does
 * not hold, with the current entry found among those saved from it on, each
 * by the occurrence of its URL that it was; an added track is always among
 * them, as the session carries it. */
int plan_following(const session_record_t* rec, const track_list_t* lib, const url_index_t* ix,
                   session_plan_t* plan) noexcept {
  const size_t host = rec->library_count, m = lib->count;
  plan->tail = alloc_array<uint32_t>(rec->added_count);
  uint32_t* new_pos = alloc_array<uint32_t>(rec->added_count);
  if (plan->tail == nullptr || new_pos == nullptr) {
    free(new_pos);
    return -1;
  }
  for (size_t k = 0; k < rec->added_count; k++) {
    const pbk_track_t* t = rec->added[k];
    const size_t rank = rec->added_rank != nullptr ? rec->added_rank[k] : 0;
    const int64_t j = index_nth(ix, url_hash64(track_url(t), t->url_len), rank, false);
    if (j >= 0 && same_url(lib, static_cast<uint32_t>(j), t)) {
      new_pos[k] = static_cast<uint32_t>(j);
    } else {
      new_pos[k] = static_cast<uint32_t>(m + plan->tail_count);
      plan->tail[plan->tail_count++] = static_cast<uint32_t>(k);
    }
  }
  plan->count = m + plan->tail_count;
  plan->refs = alloc_array<track_ref_t>(plan->count);
  if (plan->refs == nullptr) {
    free(new_pos);
    return -1;
  }
  for (size_t j = 0; j < m; j++) plan->refs[j] = ref_borrowing(list_track(lib, j));
  for (size_t k = 0; k < plan->tail_count; k++)
    plan->refs[m + k] = ref_borrowing(rec->added[plan->tail[k]]);

  int64_t found = -1;
  size_t found_at = 0;
  for (size_t a = 0; a < rec->ahead_count && found < 0 && rec->current >= 0; a++) {
    const size_t saved = static_cast<size_t>(rec->current) + a;
    if (saved < host) {
      /* The saved current is matched first: it is kept whenever the library
       * still holds its URL, at its last occurrence when it holds fewer. */
      found = index_nth(ix, rec->ahead[a], rec->ahead_rank[a], a == 0);
    } else if (saved < host + rec->added_count) {
      found = new_pos[saved - host];
    }
    found_at = a;
  }
  free(new_pos);
  plan->current = found >= 0 ? static_cast<int32_t>(found) : plan->count > 0 ? 0 : -1;
  /* With no saved current entry nothing is lost, but the first track starts
   * at 0 s, as after a load. */
  const bool kept = found >= 0 && found_at == 0;
  plan->time = kept ? rec->time : 0.0;
  plan->report =
      pbk_session_report{PBK_SESSION_RECONCILED, -1, -1, kept || rec->current < 0 ? 1 : 0};
  return 0;
}

}  // namespace

int session_plan_reconciled(const session_record_t* rec, const track_list_t* lib,
                            const url_index_t* ix, session_plan_t* plan) noexcept {
  return rec->follows_library() ? plan_following(rec, lib, ix, plan)
                                : plan_kept_order(rec, lib, ix, plan);
}
