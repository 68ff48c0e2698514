/*
 * Predicts what each library call returns, which last-error text it leaves and what the context
 * holds afterwards, so that a caller can compare the two sides. Calls that take JSON parse it with
 * yyjson into Track values first and change the play order and library only once the input is
 * accepted; the navigation, range and timer calls then work on the play order and the index of the
 * current track. The library order is kept apart from the play order, and switching shuffle off
 * rebuilds the play order from it. Only some calls write or clear err, so its text can outlive
 * several later calls. The two JSON writers build their text by hand in a fixed member order,
 * because the output is predicted byte for byte.
 */
#include "queue_model.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <yyjson.h>

namespace pbk_model {

namespace {

// Stands in for a seed of 0 in shuffle_tail, so 0 and this value give the same order.
constexpr uint64_t kDefaultSeed = 0x5C029101A2B3C4D5ull;

// Owns a parsed document for the length of one model call.
struct Doc {
  // Null when the text does not parse. Callers test it for their own error message; the free and
  // the root lookup both accept null.
  yyjson_doc* d = nullptr;
  explicit Doc(const char* text) { d = yyjson_read(text, std::strlen(text), 0); }
  ~Doc() { yyjson_doc_free(d); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  yyjson_val* root() const { return yyjson_doc_get_root(d); }
};

// The first member of `obj` whose key is exactly `key` (byte for byte, the
// key's full length), or nullptr.
yyjson_val* first_member(yyjson_val* obj, const char* key) {
  size_t klen = std::strlen(key);
  yyjson_obj_iter it = yyjson_obj_iter_with(obj);
  yyjson_val* k;
  while ((k = yyjson_obj_iter_next(&it)) != nullptr) {
    if (yyjson_get_len(k) == klen && std::memcmp(yyjson_get_str(k), key, klen) == 0)
      return yyjson_obj_iter_get_val(k);
  }
  return nullptr;
}

// A JSON string as the library stores it: cut at the first NUL.
std::string c_text(yyjson_val* s) { return std::string(yyjson_get_str(s)); }

bool is_nonempty_obj(yyjson_val* v) {
  return v != nullptr && yyjson_is_obj(v) && yyjson_obj_size(v) > 0;
}

// One track object to a track; false when the object is not usable.
bool parse_track(yyjson_val* v, Track& out) {
  // Starts from a blank track, since insert_tracks_json reuses one Track for all elements and an
  // absent title or artwork must not carry over from the previous one.
  out = Track{};
  if (!is_nonempty_obj(v)) return false;
  yyjson_val* cand = first_member(v, "streamURL");
  // "id" is a fallback only when streamURL is missing or not a string. {"streamURL":5,"id":"a"}
  // gives the url "a", while {"streamURL":"","id":"a"} keeps the empty string and is rejected
  // below.
  if (cand == nullptr || !yyjson_is_str(cand)) {
    cand = first_member(v, "id");
    if (cand == nullptr) return false;
  }
  if (!yyjson_is_str(cand) || yyjson_get_len(cand) == 0) return false;
  out.url = c_text(cand);
  yyjson_val* title = first_member(v, "title");
  if (title != nullptr && yyjson_is_str(title)) out.title = c_text(title);
  yyjson_val* artist = first_member(v, "artist");
  if (artist != nullptr && yyjson_is_str(artist)) out.artist = c_text(artist);
  yyjson_val* art = first_member(v, "artworkURL");
  if (art != nullptr && yyjson_is_str(art) && yyjson_get_len(art) > 0) out.art = c_text(art);
  yyjson_val* dur = first_member(v, "duration");
  if (dur != nullptr && yyjson_is_num(dur)) {
    double d;
    if (yyjson_is_uint(dur))
      d = static_cast<double>(yyjson_get_uint(dur));
    else if (yyjson_is_sint(dur))
      d = static_cast<double>(yyjson_get_sint(dur));
    else
      d = yyjson_get_real(dur);
    // Zero stands for an unknown or unusable duration: negative and non-finite values end up here
    // as 0.0.
    out.duration = (std::isfinite(d) && d > 0.0) ? d : 0.0;
  }
  return true;
}

// Returns the first match, or -1. An empty url matches nothing, so a track with one counts as new
// to the library each time it is added.
int find_url(const std::vector<Track>& l, const std::string& url) {
  if (url.empty()) return -1;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].url == url) return static_cast<int>(i);
  return -1;
}

// Also checks the upper bound, which nav_has_current does not, because the writers index the queue
// with current right after this test.
bool has_current_for_snapshot(const Context& c) {
  return c.current >= 0 && static_cast<size_t>(c.current) < c.queue.size();
}

// "No current track" as the navigation calls see it.
bool nav_has_current(const Context* c) {
  return c != nullptr && !c->queue.empty() && c->current >= 0;
}

void write_track(std::string& o, const Track& t) {
  o += "{\"streamURL\":" + json_string(t.url);
  o += ",\"title\":" + json_string(t.title);
  o += ",\"artist\":" + json_string(t.artist);
  o += ",\"artworkURL\":";
  o += t.art ? json_string(*t.art) : std::string("null");
  o += ",\"duration\":" + json_real(t.duration) + "}";
}

const char* json_bool(bool b) { return b ? "true" : "false"; }

}  // namespace

// Advances the caller's state by a fixed step and returns a scrambled copy of it. The arithmetic
// relies on unsigned wrap-around, and the same state gives the same sequence.
uint64_t splitmix64(uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Fisher-Yates from the back, leaving the entries before start in place. With start 1 and four
// entries, i is 3 and then 2, and j is drawn from 1..3 and then 1..2. The number and order of
// draws decide the result, so a draw is spent even when j equals i.
void shuffle_tail(std::vector<Track>& v, size_t start, uint64_t seed) {
  size_t n = v.size();
  // Nothing to shuffle with fewer than two entries in the tail; this also keeps n - 1 from
  // wrapping on an empty list.
  if (start + 1 >= n) return;
  uint64_t st = seed != 0 ? seed : kDefaultSeed;
  for (size_t i = n - 1; i > start; --i) {
    uint64_t r = splitmix64(st);
    size_t j = start + static_cast<size_t>(r % (i - start + 1));
    if (j != i) std::swap(v[i], v[j]);
  }
}

// NaN and both infinities give 0.5, so positive infinity goes to the lower bound and not to 2.0.
float clamp_rate(float r) {
  if (!std::isfinite(r) || r < 0.5f) return 0.5f;
  if (r > 2.0f) return 2.0f;
  return r;
}

std::string json_string(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string o = "\"";
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case 0x08: o += "\\b"; break;
      case 0x09: o += "\\t"; break;
      case 0x0A: o += "\\n"; break;
      case 0x0C: o += "\\f"; break;
      case 0x0D: o += "\\r"; break;
      default:
        if (ch < 0x20) {
          o += "\\u00";
          o += hex[ch >> 4];
          o += hex[ch & 15];
        } else {
          o += static_cast<char>(ch);
        }
    }
  }
  o += '"';
  return o;
}

std::string json_real(double d) {
  yyjson_mut_val v;
  yyjson_mut_set_real(&v, d);
  char buf[64];
  char* end = yyjson_mut_write_number(&v, buf);
  // NaN and infinity have no JSON form, so the writer returns null for them; the marker makes such
  // a value visible in the text.
  if (end == nullptr) return "<unwritable real>";
  return std::string(buf, end);
}

int Model::selftest() {
  err.clear();  // its private load succeeds and clears the message
  return 0;
}

// All rejections come before the first write to the context, so a failed load leaves the old queue
// in place. start_index counts accepted tracks, not array elements, and is clamped: with three
// tracks, 9 becomes 2 and -4 becomes 0.
int Model::set_tracks_json(Context* c, const char* text, int start_index, uint64_t seed) {
  if (c == nullptr || text == nullptr) {
    err = "null arg";
    return -1;
  }
  Doc doc(text);
  if (doc.d == nullptr) {
    err = "invalid tracks json";
    return -1;
  }
  yyjson_val* root = doc.root();
  if (!yyjson_is_arr(root)) {
    err = "tracks json must be array";
    return -1;
  }
  std::vector<Track> got;
  yyjson_arr_iter it = yyjson_arr_iter_with(root);
  yyjson_val* el;
  while ((el = yyjson_arr_iter_next(&it)) != nullptr) {
    Track t;
    // An unusable element is skipped without failing the load; if none is usable, the load still
    // succeeds and empties both lists.
    if (parse_track(el, t)) got.push_back(std::move(t));
  }
  err.clear();
  // A copy, because got is still needed to build the play order below.
  c->library = got;
  if (got.empty()) {
    c->queue.clear();
    c->current = -1;
    return 0;
  }
  size_t n = got.size();
  size_t idx = start_index > 0 ? static_cast<size_t>(start_index) : 0;
  if (idx >= n) idx = n - 1;
  if (c->shuffled != 0) {
    std::vector<Track> q;
    q.push_back(got[idx]);
    for (size_t i = 0; i < n; ++i)
      if (i != idx) q.push_back(got[i]);
    // The chosen track sits at 0 and the shuffle starts at 1, so playback begins with it whatever
    // the seed.
    shuffle_tail(q, 1, seed);
    c->queue = std::move(q);
    c->current = 0;
  } else {
    c->queue = std::move(got);
    c->current = static_cast<int32_t>(idx);
  }
  return 0;
}

// Returns 0 when the index moved and 1 when it did not. Only repeat mode 1 wraps to the start;
// mode 2 has no effect here, so a direct call moves on from a track that on_track_ended would
// repeat.
int Model::next(Context* c) {
  if (!nav_has_current(c)) return 1;
  if (static_cast<size_t>(c->current) + 1 < c->queue.size()) {
    ++c->current;
    return 0;
  }
  if (c->repeat == 1) {
    c->current = 0;
    return 0;
  }
  return 1;
}

int Model::on_track_ended(Context* c) {
  if (!nav_has_current(c)) return 1;
  // Tested before the repeat mode, so a sleep set for the end of the track also stops a repeating
  // one. It fires once: the mode is cleared before 3 is returned.
  if (c->sleep_mode == 2) {
    c->sleep_mode = 0;
    c->sleep_deadline = 0;
    return 3;
  }
  if (c->repeat == 2) return 2;
  return next(c);
}

int Model::previous(Context* c, double t) {
  if (!nav_has_current(c)) return 1;
  // Past three seconds the result is 2 and the index stays. Exactly 3.0 still goes back, and so
  // does NaN, since the comparison is false.
  if (t > 3.0) return 2;
  if (c->current != 0) {
    --c->current;
    return 0;
  }
  if (c->repeat == 1) {
    c->current = static_cast<int32_t>(c->queue.size() - 1);
    return 0;
  }
  return 2;
}

// A null context gives the same message as a bad index. Success leaves err as it was.
int Model::jump(Context* c, int index) {
  if (c != nullptr && index >= 0 && static_cast<size_t>(index) < c->queue.size()) {
    c->current = index;
    return 0;
  }
  err = "jump index out of range";
  return -1;
}

// Returns the mode itself on success, not 0, and a rejection sets no message.
int Model::set_repeat(Context* c, int mode) {
  if (c == nullptr || mode < 0 || mode > 2) return -1;
  c->repeat = mode;
  return mode;
}

int Model::cycle_repeat(Context* c) {
  if (c == nullptr) return -1;
  c->repeat = (c->repeat + 1) % 3;
  return c->repeat;
}

int Model::set_shuffle(Context* c, int enabled, uint64_t seed) {
  if (c == nullptr) return -1;
  // Stored even when the queue is empty, because the next set_tracks_json reads it to choose the
  // play order.
  c->shuffled = enabled != 0 ? 1 : 0;
  if (c->queue.empty()) return 0;
  bool valid = c->current >= 0 && static_cast<size_t>(c->current) < c->queue.size();
  if (enabled != 0) {
    if (valid) {
      // The current track is taken out and put back at the front, so it stays current while the
      // rest is shuffled behind it. The shuffle starts from the present play order, so enabling
      // twice shuffles the shuffled list again.
      Track cur = std::move(c->queue[c->current]);
      c->queue.erase(c->queue.begin() + c->current);
      c->queue.insert(c->queue.begin(), std::move(cur));
      shuffle_tail(c->queue, 1, seed);
    } else {
      shuffle_tail(c->queue, 0, seed);
    }
    c->current = 0;
    return 0;
  }
  std::string saved;
  // Must be read before the queue is replaced below, as the current track is found again by its
  // url.
  if (valid) saved = c->queue[c->current].url;
  if (c->library.empty()) return 0;
  // The play order becomes a plain copy of the library: entries removed only from the queue
  // return, and extra queued copies of a library track vanish.
  c->queue = c->library;
  int found = find_url(c->queue, saved);
  // With duplicate urls the first library row becomes current. A track that is not found gives -1
  // and so falls back to 0.
  c->current = found > 0 ? found : 0;
  return 0;
}

// Returns 1 when the new track becomes current because none was, otherwise 0. A text that parses
// but is no usable track object, such as an array, gets the "missing streamURL" message.
int Model::add_track(Context* c, const char* text, bool play_next) {
  if (c == nullptr || text == nullptr) {
    err = "null arg";
    return -1;
  }
  Track t;
  {
    Doc doc(text);
    if (doc.d == nullptr) {
      err = "invalid track json";
      return -1;
    }
    if (!parse_track(doc.root(), t)) {
      err = "missing streamURL";
      return -1;
    }
  }
  int result;
  if (!c->queue.empty() && c->current >= 0) {
    if (play_next) {
      size_t pos = static_cast<size_t>(c->current) + 1;
      if (pos > c->queue.size()) pos = c->queue.size();
      c->queue.insert(c->queue.begin() + static_cast<std::ptrdiff_t>(pos), t);
    } else {
      c->queue.push_back(t);
    }
    // The queue takes every added track, but the library gets only urls it does not hold yet. The
    // branch below skips this test, so after remove_range has emptied the queue, adding a known
    // url gives a second library row.
    if (find_url(c->library, t.url) < 0) c->library.push_back(t);
    result = 0;
  } else {
    c->queue.push_back(t);
    c->library.push_back(t);
    c->current = 0;
    result = 1;
  }
  err.clear();
  return result;
}

int Model::play_next_json(Context* c, const char* text) { return add_track(c, text, true); }
int Model::add_to_queue_json(Context* c, const char* text) { return add_track(c, text, false); }

int Model::remove_up_next(Context* c, int offset) {
  if (c == nullptr || offset < 0 || c->current < 0) return -1;
  // Offset 0 is the entry right after the current one. The sum is made in 64 bits, so a large
  // offset cannot overflow and fails the bounds test instead.
  uint64_t abs_idx = static_cast<uint64_t>(c->current) + 1 + static_cast<uint64_t>(offset);
  if (abs_idx >= c->queue.size()) return -1;
  c->queue.erase(c->queue.begin() + static_cast<std::ptrdiff_t>(abs_idx));
  return 0;
}

int Model::move_up_next(Context* c, int from, int to) {
  if (c == nullptr || from < 0 || to < 0 || c->current < 0) return -1;
  uint64_t base = static_cast<uint64_t>(c->current) + 1;
  if (base >= c->queue.size()) return -1;
  uint64_t up = c->queue.size() - base;
  if (static_cast<uint64_t>(from) >= up || static_cast<uint64_t>(to) >= up) return -1;
  if (from == to) return 0;
  auto src = c->queue.begin() + static_cast<std::ptrdiff_t>(base + from);
  Track moved = std::move(*src);
  c->queue.erase(src);
  // The target counts positions after the removal: moving 0 to 2 in A B C gives B C A. The
  // iterator is built anew from begin(), since the erase invalidated src.
  c->queue.insert(c->queue.begin() + static_cast<std::ptrdiff_t>(base + to), std::move(moved));
  return 0;
}

// Having nothing to clear is no error, so a null context or no current track also returns 0. With
// current 2 in a queue of 5, three entries remain.
int Model::clear_up_next(Context* c) {
  if (c == nullptr || c->current < 0) return 0;
  size_t keep = static_cast<size_t>(c->current) + 1;
  if (keep >= c->queue.size()) return 0;
  c->queue.resize(keep);
  return 0;
}

int Model::insert_tracks_json(Context* c, int32_t at, const char* text) {
  if (c == nullptr || text == nullptr) {
    err = "null arg";
    return -1;
  }
  // Checked before the text is parsed, so a bad position wins over bad JSON. A position equal to
  // the queue size is allowed and appends.
  if (at < 0 || static_cast<size_t>(at) > c->queue.size()) {
    err = "insert position out of range";
    return -1;
  }
  std::vector<Track> tracks;
  {
    Doc doc(text);
    if (doc.d == nullptr) {
      err = "invalid tracks json";
      return -1;
    }
    if (!yyjson_is_arr(doc.root())) {
      err = "tracks json must be array";
      return -1;
    }
    yyjson_arr_iter it = yyjson_arr_iter_with(doc.root());
    yyjson_val* v;
    Track t;
    while ((v = yyjson_arr_iter_next(&it)) != nullptr)
      if (parse_track(v, t)) tracks.push_back(t);
  }
  err.clear();
  if (tracks.empty()) return 0;
  // Whether a track is current is settled before the first track goes in;
  // each track then meets the library as the tracks before it left it.
  const bool had_current = !c->queue.empty() && c->current >= 0;
  // With a current track, two new entries sharing a url add one library row, as the second finds
  // the first; without one, each entry is added.
  for (const Track& t : tracks)
    if (!had_current || find_url(c->library, t.url) < 0) c->library.push_back(t);
  c->queue.insert(c->queue.begin() + at, tracks.begin(), tracks.end());
  if (!had_current) {
    c->current = at;
    return 1;
  }
  // Inserting at the current position pushes the current track back too, so the index follows it:
  // at 2 with three tracks, current 2 becomes 5.
  if (at <= c->current) c->current += static_cast<int32_t>(tracks.size());
  return 0;
}

// Returns 0 when the current track survives or there was none, 2 when an entry after the run takes
// over and 3 when the run reached the end. In a queue of five with current 2, removing three from
// 1 gives current 1 and result 2; removing three from 2 gives current 1 and result 3.
int Model::remove_range(Context* c, int32_t from, int32_t count) {
  if (c == nullptr) {
    err = "null arg";
    return -1;
  }
  const int64_t end = static_cast<int64_t>(from) + count;
  if (from < 0 || count < 1 || end > static_cast<int64_t>(c->queue.size())) {
    err = "position out of range";
    return -1;
  }
  // Taken before the erase, which shrinks the size that end is compared with.
  const bool entries_after = end < static_cast<int64_t>(c->queue.size());
  c->queue.erase(c->queue.begin() + from, c->queue.begin() + end);
  if (c->current < from) return 0;  // before the run, or none current
  if (c->current >= end) {
    c->current -= count;
    return 0;
  }
  if (entries_after) {
    c->current = from;  // the first entry after the run
    return 2;
  }
  c->current = from - 1;  // the last one before it; -1 when nothing is left
  return 3;
}

// The target is the block's first position in the finished list: moving two from 0 to 3 in A B C D
// E gives C D E A B, and a current index of 2 becomes 0.
int Model::move_range(Context* c, int32_t from, int32_t count, int32_t to) {
  if (c == nullptr) {
    err = "null arg";
    return -1;
  }
  const int64_t size = static_cast<int64_t>(c->queue.size());
  if (from < 0 || count < 1 || static_cast<int64_t>(from) + count > size || to < 0 ||
      static_cast<int64_t>(to) + count > size) {
    err = "position out of range";
    return -1;
  }
  // Entries travel with a mark on the current one, which is found again after.
  std::vector<std::pair<Track, bool>> rows;
  for (size_t i = 0; i < c->queue.size(); i++)
    rows.emplace_back(c->queue[i], static_cast<int32_t>(i) == c->current);
  std::vector<std::pair<Track, bool>> block(rows.begin() + from, rows.begin() + from + count);
  rows.erase(rows.begin() + from, rows.begin() + from + count);
  rows.insert(rows.begin() + to, block.begin(), block.end());
  // One pass finds the current track whether it was in the block, shifted by it or untouched. With
  // current -1 no row carries the mark and the index stays -1.
  for (size_t i = 0; i < rows.size(); i++) {
    c->queue[i] = rows[i].first;
    if (rows[i].second) c->current = static_cast<int32_t>(i);
  }
  return 0;
}

std::optional<std::vector<int32_t>> Model::peek_ahead(const Context* c, int32_t max) const {
  if (c == nullptr || max < 0) return std::nullopt;
  // The positions that pbk_on_track_ended would reach, one call after the other.
  Context copy = *c;
  Model m;
  std::vector<int32_t> out;
  // The limit is what ends the loop under repeat: mode 2 lists the same position max times and
  // mode 1 keeps wrapping. Otherwise it stops at the end of the queue or at an end-of-track sleep,
  // which makes the list empty.
  while (static_cast<int32_t>(out.size()) < max) {
    const int r = m.on_track_ended(&copy);
    if (r != 0 && r != 2) break;
    out.push_back(copy.current);
  }
  return out;
}

float Model::set_rate(Context* c, float rate) {
  if (c == nullptr) return 1.0f;
  c->rate = clamp_rate(rate);
  return c->rate;
}

int Model::set_sleep_timer(Context* c, int mode, int64_t duration_sec, int64_t now_epoch) {
  if (c == nullptr) return -1;
  // Neither mode uses a deadline, so duration and time are ignored and an old deadline is wiped.
  if (mode == 0 || mode == 2) {
    c->sleep_mode = mode;
    c->sleep_deadline = 0;
    return 0;
  }
  // A rejected request leaves the timer that was already set running.
  if (mode != 1 || duration_sec <= 0) return -1;
  int64_t deadline;
  if (__builtin_add_overflow(now_epoch, duration_sec, &deadline))
    deadline = std::numeric_limits<int64_t>::max();  // duration > 0: only upward
  c->sleep_mode = 1;
  c->sleep_deadline = deadline;
  return 0;
}

int64_t Model::check_sleep_timer(Context* c, int64_t now_epoch) {
  if (c == nullptr || c->sleep_mode != 1) return -1;
  // Reaching the deadline exactly counts as expired: with deadline 100, time 99 returns 1 and time
  // 100 returns 0. Expiry clears the mode, so the next call returns -1.
  if (now_epoch < c->sleep_deadline) {
    int64_t left;
    if (__builtin_sub_overflow(c->sleep_deadline, now_epoch, &left))
      left = std::numeric_limits<int64_t>::max();  // deadline > now: only upward
    return left;
  }
  c->sleep_mode = 0;
  c->sleep_deadline = 0;
  return 0;
}

std::optional<std::string> Model::state_json(const Context* c) const {
  if (c == nullptr) return std::nullopt;
  bool cur = has_current_for_snapshot(*c);
  uint64_t up = cur ? c->queue.size() - static_cast<uint64_t>(c->current) - 1 : 0;
  // Repeat mode 1 makes both flags true even for a single track, as next and previous would wrap;
  // mode 2 does not count.
  bool has_next = cur && (up != 0 || c->repeat == 1);
  bool has_prev = cur && (c->current != 0 || c->repeat == 1);
  std::string o = "{\"currentIndex\":" + std::to_string(c->current);
  o += ",\"queueCount\":" + std::to_string(c->queue.size());
  o += ",\"upNextCount\":" + std::to_string(up);
  o += ",\"repeatMode\":" + std::to_string(c->repeat);
  o += std::string(",\"isShuffled\":") + json_bool(c->shuffled != 0);
  o += ",\"playbackRate\":" + json_real(static_cast<double>(c->rate));
  o += ",\"sleepMode\":" + std::to_string(c->sleep_mode);
  o += std::string(",\"hasNext\":") + json_bool(has_next);
  o += std::string(",\"hasPrevious\":") + json_bool(has_prev);
  o += ",\"currentTrack\":";
  if (cur)
    write_track(o, c->queue[c->current]);
  else
    o += "null";
  o += ",\"queue\":[";
  for (size_t i = 0; i < c->queue.size(); ++i) {
    if (i != 0) o += ',';
    write_track(o, c->queue[i]);
  }
  o += "]}";
  return o;
}

std::optional<std::string> Model::export_resume_json(const Context* c, double t) const {
  if (c == nullptr) return std::nullopt;
  std::string o = "{\"lastTrackURL\":";
  o += has_current_for_snapshot(*c) ? json_string(c->queue[c->current].url) : std::string("null");
  // A negative or non-finite time is written as 0.0, so json_real gets a finite value here.
  o += ",\"lastTrackTime\":" + json_real(std::isfinite(t) && t > 0.0 ? t : 0.0);
  o += ",\"repeatMode\":" + std::to_string(c->repeat);
  o += std::string(",\"isShuffled\":") + json_bool(c->shuffled != 0);
  o += ",\"playbackRate\":" + json_real(static_cast<double>(c->rate)) + "}";
  return o;
}

// Returns 0 when the tracks were loaded at the saved one, 1 when only the settings were taken, and
// -1 for a null argument or unusable text. Settings are applied while the record is read, so they
// stay changed even if the track list is then rejected.
RestoreOutcome Model::restore_resume_json(Context* c, const char* record, const char* tracks,
                                          bool with_out) {
  RestoreOutcome out;
  auto finish = [&](int result, std::optional<double> time) {
    out.result = result;
    if (with_out) out.time = time;
    return out;
  };
  if (c == nullptr || record == nullptr || tracks == nullptr) return finish(-1, std::nullopt);
  std::string saved;
  double saved_time = 0.0;
  {
    Doc rec(record);
    if (rec.d == nullptr || !yyjson_is_obj(rec.root())) return finish(-1, std::nullopt);
    yyjson_val* root = rec.root();
    yyjson_val* rm = first_member(root, "repeatMode");
    // A real such as 1.0 is not an integer here and leaves the mode alone, as does a value outside
    // 0..2.
    if (rm != nullptr && yyjson_is_int(rm)) {
      // The whole 64-bit value counts: 4294967298 is not mode 2.
      if (yyjson_is_uint(rm)) {
        uint64_t u = yyjson_get_uint(rm);
        if (u <= 2) c->repeat = static_cast<int32_t>(u);
      } else {
        int64_t s = yyjson_get_sint(rm);
        if (s >= 0 && s <= 2) c->repeat = static_cast<int32_t>(s);
      }
    }
    yyjson_val* sh = first_member(root, "isShuffled");
    // Has to be set before the reload, which reads it: when true, the saved track goes to position
    // 0 and the rest is shuffled.
    if (sh != nullptr && yyjson_is_bool(sh)) c->shuffled = yyjson_get_bool(sh) ? 1 : 0;
    yyjson_val* pr = first_member(root, "playbackRate");
    if (pr != nullptr && yyjson_is_num(pr)) {
      double d = yyjson_get_num(pr);
      // Clamped while still a double, so the narrowing is always defined.
      if (!std::isfinite(d) || d < 0.5)
        c->rate = 0.5f;
      else if (d > 2.0)
        c->rate = 2.0f;
      else
        c->rate = clamp_rate(static_cast<float>(d));
    }
    yyjson_val* tt = first_member(root, "lastTrackTime");
    if (tt != nullptr && yyjson_is_num(tt)) {
      double d = yyjson_get_num(tt);
      if (d > 0.0) saved_time = d;
    }
    yyjson_val* url = first_member(root, "lastTrackURL");
    // Without a saved url the track list is never parsed, so even a malformed one gives 1 here and
    // not -1.
    if (url == nullptr || !yyjson_is_str(url) || yyjson_get_len(url) == 0)
      return finish(1, 0.0);
    saved = c_text(url);
  }
  int found = -1;
  {
    Doc lib(tracks);
    if (lib.d == nullptr || !yyjson_is_arr(lib.root())) return finish(-1, std::nullopt);
    // The found index is a position among the elements that the load keeps,
    // so the reload starts at the saved track; an element that the load
    // rejects has no such position and cannot be the saved track.
    int accepted = 0;
    yyjson_arr_iter it = yyjson_arr_iter_with(lib.root());
    yyjson_val* el;
    while ((el = yyjson_arr_iter_next(&it)) != nullptr) {
      Track t;
      if (!parse_track(el, t)) continue;
      yyjson_val* su = first_member(el, "streamURL");
      // Only streamURL is compared, so a track that took its url from "id" is counted but cannot
      // match. For [5, {"id":"a"}, {"streamURL":"b"}] and saved "b", the 5 is skipped, "a" takes 0
      // and found is 1.
      if (su != nullptr && yyjson_is_str(su) && std::strcmp(yyjson_get_str(su), saved.c_str()) == 0) {
        found = accepted;
        break;
      }
      ++accepted;
    }
  }
  if (found < 0) return finish(1, 0.0);
  // The reload filters elements with the same parse_track, so found fits its numbering. The fixed
  // seed makes a shuffled restore repeatable.
  if (set_tracks_json(c, tracks, found, 42) != 0) return finish(-1, std::nullopt);
  return finish(0, saved_time);
}

}  // namespace pbk_model
