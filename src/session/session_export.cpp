/*
 * session_export.cpp - the session text: what rebuilds a context exactly,
 * written straight from the context in one pass.
 *
 * The host hands its library back to a restore, so the text holds of the
 * library only the hashes of its stream URLs, by which a restore tells
 * whether the library changed and finds the saved tracks in a changed
 * one. A play order that follows the library order (shuffle off, no
 * edits) is not written at all: the text then keeps the library's
 * fingerprint and the hashes of the 16 entries from the current one on,
 * with the occurrence of its URL that each is where a URL repeats.
 */
#include "session_export.h"

#include <math.h>

#include "context.h"
#include "json_keys.h"
#include "json_writer.h"
#include "pbk.h"
#include "session.h"
#include "snapshot.h"
#include "track.h"
#include "track_list.h"
#include "url_index.h"

namespace {

/* The text's members, in the order written. */
constexpr auto k_format = json_member('{', PBK_KEY_FORMAT);
constexpr auto k_version = json_member(',', PBK_KEY_VERSION);
constexpr auto k_library_count = json_member(',', PBK_KEY_LIBRARY_COUNT);
constexpr auto k_library = json_member(',', PBK_KEY_LIBRARY);
constexpr auto k_ahead = json_member(',', PBK_KEY_AHEAD);
constexpr auto k_hashes = json_member(',', PBK_KEY_HASHES);
constexpr auto k_ahead_ranks = json_member(',', PBK_KEY_AHEAD_RANKS);
constexpr auto k_added_ranks = json_member(',', PBK_KEY_ADDED_RANKS);
constexpr auto k_added = json_member(',', PBK_KEY_ADDED);
constexpr auto k_own = json_member(',', PBK_KEY_OWN);
constexpr auto k_digits = json_member(',', PBK_KEY_DIGITS);
constexpr auto k_order = json_member(',', PBK_KEY_ORDER);
constexpr auto k_current = json_member(',', PBK_KEY_CURRENT);
constexpr auto k_time = json_member(',', PBK_KEY_TIME);
constexpr auto k_repeat = json_member(',', PBK_KEY_REPEAT_MODE);
constexpr auto k_shuffled = json_member(',', PBK_KEY_IS_SHUFFLED);
constexpr auto k_rate = json_member(',', PBK_KEY_PLAYBACK_RATE);
constexpr auto k_sleep_mode = json_member(',', PBK_KEY_SLEEP_MODE);
constexpr auto k_sleep_deadline = json_member(',', PBK_KEY_SLEEP_DEADLINE);

/* The room of every member but the digit strings and the tracks. */
constexpr size_t k_fixed_room = 768;
static_assert(k_format.len + sizeof PBK_SESSION_FORMAT + 2 + k_version.len + k_library_count.len +
                      k_library.len + k_ahead.len + k_hashes.len + k_added.len + k_own.len +
                      k_digits.len + k_order.len + k_current.len + k_time.len + k_repeat.len +
                      k_shuffled.len + k_rate.len + k_sleep_mode.len + k_sleep_deadline.len +
                      12 * PBK_JSON_NUMBER_ROOM + 5 + 3 * 2 + 4 * 2 + 2 <=
                  k_fixed_room,
              "the members' openings, their numbers, quotes and brackets, '}' and the NUL");

/* The hash of the stream URL of library position p: the index's, when it
 * covers p (it covers every track of a load), else computed. */
uint64_t position_hash(const pbk_ctx* ctx, size_t p) noexcept {
  if (p < ctx->by_url.covered) return entry_hash64(ctx->by_url.entries[p]);
  const pbk_track_t* t = list_track(&ctx->library_order, p);
  return url_hash64(track_url(t), t->url_len);
}

/* The number of library tracks that came from the host: the library order
 * owns exactly the tracks added one at a time, which follow them. */
size_t host_track_count(const track_list_t* lib) noexcept {
  size_t n = lib->count;
  while (n > 0 && ref_owns(list_ref(lib, n - 1))) n--;
  return n;
}

/* Whether the play order is the library order itself, entry for entry,
 * with shuffle off: then a restore rebuilds it from the library alone. */
bool follows_library(const pbk_ctx* ctx) noexcept {
  const track_list_t* play = &ctx->play_order;
  const track_list_t* lib = &ctx->library_order;
  if (ctx->is_shuffled != 0 || play->count != lib->count) return false;
  for (size_t i = 0; i < play->count; i++) {
    const track_ref_t r = list_ref(play, i);
    if (ref_owns(r) || ref_track(r) != list_track(lib, i)) return false;
  }
  return true;
}

/* Puts n hashes as digits (room: n * PBK_HASH_DIGITS + 2), in quotes. */
template <typename HashOf>
void put_hashes(json_writer* w, size_t n, HashOf hash_of) noexcept {
  w->put('"');
  for (size_t i = 0; i < n; i++, w->len += PBK_HASH_DIGITS)
    put_digits(w->buf + w->len, hash_of(i), PBK_HASH_DIGITS);
  w->put('"');
}

/* Puts the tracks of lib from position from on, or the play order's own
 * tracks, as a JSON array of track objects. */
bool put_tracks(json_writer* w, const track_list_t* l, size_t from, bool owned_only) noexcept {
  if (!w->reserve(1)) return false;
  w->put('[');
  bool first = true;
  for (size_t i = from; i < l->count; i++) {
    const track_ref_t r = list_ref(l, i);
    if (owned_only && !ref_owns(r)) continue;
    if (!first) {
      if (!w->reserve(1)) return false;
      w->put(',');
    }
    first = false;
    if (!session_put_track(w, ref_track(r))) return false;
  }
  if (!w->reserve(1)) return false;
  w->put(']');
  return true;
}

/* Puts the play order as one digit run per entry, in the position space:
 * library positions as they are, the play order's own tracks numbered
 * from own_base in their order (room: count * digits + 2). */
void put_order(json_writer* w, const track_list_t* play, size_t own_base, size_t digits) noexcept {
  /* A shuffled order reads the blocks in no order at all: the block a few
   * entries ahead is fetched while this one is written. */
  constexpr size_t ahead = 8;
  w->put('"');
  size_t own = own_base;
  for (size_t i = 0; i < play->count; i++, w->len += digits) {
    if (i + ahead < play->count) __builtin_prefetch(ref_track(list_ref(play, i + ahead)));
    const track_ref_t r = list_ref(play, i);
    put_digits(w->buf + w->len, ref_owns(r) ? own++ : ref_track(r)->library_pos, digits);
  }
  w->put('"');
}

/* The occurrence of its URL's hash that library position p is (0 for the
 * first): the index counts the positions it covers, the rest are few. */
uint32_t position_rank(const pbk_ctx* ctx, size_t p) noexcept {
  const uint64_t h = position_hash(ctx, p);
  const size_t covered = ctx->by_url.covered < p ? ctx->by_url.covered : p;
  size_t rank = index_count_before(&ctx->by_url, h, covered);
  for (size_t q = covered; q < p; q++) rank += position_hash(ctx, q) == h ? 1 : 0;
  return static_cast<uint32_t>(rank);
}

/* Puts the ranks of the n library positions from first on as the array
 * member m, when any of them is not the first of its URL; a session
 * without the member reads them as all first. False when out of memory. */
template <size_t N>
bool put_ranks(json_writer* w, const json_lit<N>& m, const pbk_ctx* ctx, size_t first,
               size_t n) noexcept {
  size_t p = first;
  uint32_t rank = 0;
  while (p < first + n && (rank = position_rank(ctx, p)) == 0) p++;
  if (p == first + n) return true;
  if (!w->reserve(m.len + 1)) return false;
  w->put_lit(m);
  w->put('[');
  /* The ranks before p are the scan's zeros, p's is the scan's too. */
  for (size_t q = first; q < first + n; q++) {
    if (!w->reserve(PBK_JSON_NUMBER_ROOM + 2)) return false;
    if (q > first) w->put(',');
    json_put_uint(w, q < p ? 0 : q == p ? rank : position_rank(ctx, q));
  }
  w->put(']');
  return true;
}

/* The room of n digit runs of width digits with their quotes, or SIZE_MAX. */
size_t digits_room(size_t n, size_t digits) noexcept {
  return n > (SIZE_MAX - 2) / digits ? SIZE_MAX : n * digits + 2;
}

}  // namespace

bool session_write(json_writer* out, const pbk_ctx* ctx, double current_time_sec,
                   bool keep_order) noexcept {
  json_writer& w = *out;
  const track_list_t* lib = &ctx->library_order;
  const track_list_t* play = &ctx->play_order;
  const size_t host = host_track_count(lib);
  const bool following = !keep_order && follows_library(ctx);
  const double time = isfinite(current_time_sec) && current_time_sec > 0.0 ? current_time_sec : 0.0;

  size_t own_count = 0;
  if (!following)
    for (size_t i = 0; i < play->count; i++) own_count += ref_owns(list_ref(play, i)) ? 1 : 0;
  const size_t order_digits = digits_for(lib->count + own_count);
  const size_t current = ctx_has_current_track(ctx) ? static_cast<size_t>(ctx->current_index) : 0;
  const size_t ahead =
      following && ctx_has_current_track(ctx)
          ? (play->count - current < PBK_AHEAD_ENTRIES ? play->count - current : PBK_AHEAD_ENTRIES)
          : 0;

  /* The digits are reserved at once, so they are put unchecked. */
  const size_t hash_room = following ? 2 + digits_room(1 + ahead, PBK_HASH_DIGITS)
                                     : digits_room(host, PBK_HASH_DIGITS);
  const size_t order_room = following ? 0 : digits_room(play->count, order_digits);
  if (hash_room > SIZE_MAX - k_fixed_room - order_room ||
      !w.reserve(k_fixed_room + hash_room + order_room))
    return false;
  w.put_lit(k_format);
  w.put('"');
  w.put_lit(PBK_SESSION_FORMAT);
  w.put('"');
  w.put_lit(k_version);
  json_put_uint(&w, PBK_SESSION_VERSION);
  w.put_lit(k_library_count);
  json_put_uint(&w, host);
  if (following) {
    const uint64_t fingerprint =
        library_fold(host, [&](size_t p) { return position_hash(ctx, p); });
    w.put_lit(k_library);
    put_hashes(&w, 1, [&](size_t) { return fingerprint; });
    w.put_lit(k_ahead);
    put_hashes(&w, ahead, [&](size_t i) { return position_hash(ctx, current + i); });
  } else {
    w.put_lit(k_hashes);
    put_hashes(&w, host, [&](size_t p) { return position_hash(ctx, p); });
    w.put_lit(k_digits);
    json_put_uint(&w, order_digits);
    w.put_lit(k_order);
    put_order(&w, play, lib->count, order_digits);
  }
  w.put_lit(k_current);
  json_put_int(&w, ctx_has_current_track(ctx) ? ctx->current_index : -1);
  w.put_lit(k_time);
  if (!json_put_real(&w, time)) return false;
  w.put_lit(k_repeat);
  json_put_int(&w, ctx->repeat_mode);
  w.put_lit(k_shuffled);
  json_put_bool(&w, ctx->is_shuffled != 0);
  w.put_lit(k_rate);
  if (!json_put_real(&w, ctx->playback_rate)) return false;
  w.put_lit(k_sleep_mode);
  json_put_int(&w, ctx->sleep_mode);
  w.put_lit(k_sleep_deadline);
  json_put_int(&w, ctx->sleep_deadline);

  /* The ranks and the tracks last: each reserves its own room. */
  if (following && (!put_ranks(&w, k_ahead_ranks, ctx, current, ahead) ||
                    !put_ranks(&w, k_added_ranks, ctx, host, lib->count - host)))
    return false;
  if (!w.reserve(k_added.len)) return false;
  w.put_lit(k_added);
  if (!put_tracks(&w, lib, host, false)) return false;
  if (!w.reserve(k_own.len)) return false;
  w.put_lit(k_own);
  if (!put_tracks(&w, play, 0, true)) return false;
  if (!w.reserve(2)) return false;
  w.put('}');
  return true;
}

extern "C" char* pbk_export_session_json(const pbk_ctx* ctx, double current_time_sec) noexcept {
  if (ctx == nullptr) return nullptr;
  json_writer w;
  if (!session_write(&w, ctx, current_time_sec, false)) return nullptr;
  return w.release_trimmed();
}
