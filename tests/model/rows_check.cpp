/*
 * Checks a context's reads against its snapshot text and against what the same reads gave after
 * earlier calls. reset takes the starting rows; after_call reads the rows afresh, compares them
 * and the status with the snapshot, then has replay apply the reported edits to older rows, which
 * must give the new ones. It has to run after each call on the context, since it accepts a
 * revision step of at most one and a single edit. The held rows, revision and text move forward
 * only once the checks have passed; a failure comes back as a message, success as an empty string.
 */
#include "rows_check.h"

#include <cstring>
#include <limits>
#include <unordered_set>

#include <yyjson.h>

namespace pbk_model {

namespace {

constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

std::string num(long long v) { return std::to_string(v); }

// Frees the parsed document on each early return; copying is deleted because two owners would free
// it twice. Text that does not parse leaves d null, which yyjson's accessors accept, so it
// surfaces as missing members.
struct Doc {
  yyjson_doc* d;
  explicit Doc(const std::string& s) : d(yyjson_read(s.data(), s.size(), 0)) {}
  ~Doc() { yyjson_doc_free(d); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
};

std::string str_of(yyjson_val* v) {
  return yyjson_is_str(v) ? std::string(yyjson_get_str(v), yyjson_get_len(v)) : "<not a string>";
}

// A view's text: NUL-terminated at its length, with no NUL before it.
bool text_ok(const char* s, size_t len) {
  // The NUL at s[len] is tested first, which keeps strlen within len. For the bytes of "ab\0c"
  // with len 4 the first test holds but strlen gives 2, so the text is refused.
  return s != nullptr && s[len] == '\0' && std::strlen(s) == len;
}

// The snapshot's track object as a track; false when it is malformed.
bool track_of(yyjson_val* obj, Track* t) {
  yyjson_val* art = yyjson_obj_get(obj, "artworkURL");
  yyjson_val* dur = yyjson_obj_get(obj, "duration");
  // An absent artworkURL is a null pointer, for which both artwork tests are false, so the track
  // counts as malformed; only an explicit null means no artwork. On false, *t is left unwritten.
  if (!yyjson_is_obj(obj) || !yyjson_is_num(dur) || (!yyjson_is_null(art) && !yyjson_is_str(art)))
    return false;
  t->url = str_of(yyjson_obj_get(obj, "streamURL"));
  t->title = str_of(yyjson_obj_get(obj, "title"));
  t->artist = str_of(yyjson_obj_get(obj, "artist"));
  t->art = yyjson_is_str(art) ? std::optional<std::string>(str_of(art)) : std::nullopt;
  t->duration = yyjson_get_num(dur);
  return true;
}

// The track a view shows; "" in *err when the view is well formed.
Track track_of(const pbk_track_view& v, std::string* err) {
  // *err has to be empty on entry, since it is also the test for success below. A malformed view
  // gives an empty Track, as copying with its lengths could read outside its texts.
  Track t;
  if (!text_ok(v.stream_url, v.stream_url_len) || !text_ok(v.title, v.title_len) ||
      !text_ok(v.artist, v.artist_len))
    *err = "a view's text is not NUL-terminated at its length";
  else if (v.artwork_url == nullptr ? v.artwork_url_len != 0
                                    : !text_ok(v.artwork_url, v.artwork_url_len))
    *err = "a view's artwork is malformed";
  if (!err->empty()) return t;
  t.url.assign(v.stream_url, v.stream_url_len);
  t.title.assign(v.title, v.title_len);
  t.artist.assign(v.artist, v.artist_len);
  if (v.artwork_url != nullptr) t.art = std::string(v.artwork_url, v.artwork_url_len);
  t.duration = v.duration;
  return t;
}

bool same(const Track& a, const Track& b) {
  return a.url == b.url && a.title == b.title && a.artist == b.artist && a.art == b.art &&
         a.duration == b.duration;
}

using read_fn = int (*)(const pbk_ctx*, int32_t, pbk_track_view*);

// A read that must be rejected: PBK_REJECTED, and the view left as it was.
bool rejects(read_fn f, const pbk_ctx* c, int32_t index) {
  pbk_track_view v;
  // The fill makes a write visible, padding included, because the comparison is by bytes; a read
  // that rejects yet clears the view fails here.
  std::memset(&v, 0xA5, sizeof v);
  unsigned char before[sizeof v];
  std::memcpy(before, &v, sizeof v);
  return f(c, index, &v) == PBK_REJECTED && std::memcmp(before, &v, sizeof v) == 0;
}

std::string rejects_edges(read_fn f, const pbk_ctx* c, int32_t count, const char* name) {
  // count is the first index past the end; with no rows it is 0, so index 0 is then tried as well.
  const int32_t bad[] = {-1, count, kI32Max, kI32Min};
  for (int32_t i : bad)
    if (!rejects(f, c, i)) return std::string(name) + " accepted index " + num(i);
  if (!rejects(f, nullptr, 0)) return std::string(name) + " accepted a NULL context";
  if (f(c, 0, nullptr) != PBK_REJECTED) return std::string(name) + " accepted a NULL view";
  return "";
}

std::string describe(const pbk_change& ch) {
  return "{" + num(ch.op) + "," + num(ch.at) + "," + num(ch.count) + "," + num(ch.to) + "}";
}

}  // namespace

void RowsCheck::reset(const pbk_ctx* c) {
  *this = RowsCheck{};
  if (c == nullptr) return;
  revision_ = pbk_revision(c);
  // The starting revision counts as the latest replacement. after_call asks for last_reset_ >
  // p.revision, so a replay from the starting rows is not expected to say RESET.
  last_reset_ = revision_;
  char* s = pbk_state_json(const_cast<pbk_ctx*>(c));
  if (s != nullptr) text_ = s;
  pbk_free(s);
  // The rows it holds already are the ones a view starts from.
  const int32_t count = pbk_queue_count(c);
  for (int32_t i = 0; i < count; i++) {
    pbk_track_view v;
    std::string err;
    if (pbk_track_at(c, i, &v) != PBK_OK) break;
    rows_.push_back(Row{v.entry_id, track_of(v, &err)});
    first_seen_.emplace(v.entry_id, 0);
  }
  remember(Past{revision_, 0, 0, rows_});
}

void RowsCheck::remember(const Past& p) {
  // The latest few revisions, and every 40th one for longer, so that
  // replays span single edits, runs of them, replacements between and more
  // edits than the journal holds.
  constexpr size_t kRecent = 6, kAnchors = kJournalEdits / 40 + 4;
  recent_.push_back(p);
  if (recent_.size() > kRecent) recent_.pop_front();
  // Counting from 0, the revisions remembered as number 0, 40, 80 and so on become anchors.
  // kAnchors is 512 / 40 + 4 = 16, so the oldest lies 600 entries before the newest, which exceeds
  // the 512 edits of the journal when each entry brought one edit.
  if (remembered_++ % 40 == 0) {
    anchors_.push_back(p);
    if (anchors_.size() > kAnchors) anchors_.pop_front();
  }
}

std::string RowsCheck::replay(const pbk_ctx* c, const Past& from, const std::vector<Row>& now,
                              bool* was_reset, long* edits) {
  *was_reset = false;
  *edits = 0;
  const auto at = [&from] {
    return " (changes since revision " + num(static_cast<long long>(from.revision)) + ")";
  };
  // A null buffer with no room asks for the count alone. The second read must give the same count,
  // with one spare element behind the buffer to show a write past n.
  const int32_t n = pbk_changes_since(c, from.revision, nullptr, 0);
  if (n < 0) return "pbk_changes_since counted " + num(n) + at();
  const pbk_change sentinel{-7, -7, -7, -7};
  std::vector<pbk_change> ch(static_cast<size_t>(n) + 1, sentinel);
  if (pbk_changes_since(c, from.revision, ch.data(), n) != n)
    return "pbk_changes_since gave another count with room" + at();
  if (std::memcmp(&ch[static_cast<size_t>(n)], &sentinel, sizeof sentinel) != 0)
    return "pbk_changes_since wrote past its room" + at();
  // With room for n - 1 the answer must still be n, with the prefix written and the last slot
  // untouched. A single edit is left out, as its room would be 0.
  if (n >= 2) {
    std::vector<pbk_change> first(static_cast<size_t>(n), sentinel);
    if (pbk_changes_since(c, from.revision, first.data(), n - 1) != n ||
        std::memcmp(&first[static_cast<size_t>(n - 1)], &sentinel, sizeof sentinel) != 0 ||
        std::memcmp(first.data(), ch.data(), sizeof(pbk_change) * static_cast<size_t>(n - 1)) != 0)
      return "pbk_changes_since with too little room did not give the first edits" + at();
  }
  // A RESET has to stand alone and cover the whole queue. One among other edits falls to the
  // default case below and is reported as not applying.
  if (n == 1 && ch[0].op == PBK_CHANGE_RESET) {
    const pbk_change want{PBK_CHANGE_RESET, 0, pbk_queue_count(c), 0};
    if (std::memcmp(&ch[0], &want, sizeof want) != 0) return "a RESET reads " + describe(ch[0]) + at();
    *was_reset = true;
    return "";
  }
  // Apply the edits to the positions of the rows seen then; -1 is an
  // inserted row.
  std::vector<long> rows(from.rows.size());
  // Each element is an old row's index. From [0,1,2], inserting one row at 1 gives [0,-1,1,2];
  // moving one row from 0 to 2 then gives [-1,1,0,2]. An edit's positions thus refer to the list
  // that the edits before it left, so the order matters.
  for (size_t i = 0; i < rows.size(); i++) rows[i] = static_cast<long>(i);
  for (int32_t k = 0; k < n; k++) {
    const pbk_change& e = ch[static_cast<size_t>(k)];
    const size_t size = rows.size();
    auto bad = [&] {
      return "edit " + num(k) + " " + describe(e) + " does not apply to " +
             num(static_cast<long long>(size)) + " rows" + at();
    };
    // Negative values are refused before the casts, which would turn them into huge positions.
    if (e.at < 0 || e.count < 1) return bad();
    const size_t pos = static_cast<size_t>(e.at), count = static_cast<size_t>(e.count);
    switch (e.op) {
      case PBK_CHANGE_INSERT:
        if (pos > size || e.to != 0) return bad();
        rows.insert(rows.begin() + static_cast<long>(pos), count, -1);
        break;
      case PBK_CHANGE_REMOVE:
        if (pos + count > size || e.to != 0) return bad();
        rows.erase(rows.begin() + static_cast<long>(pos),
                   rows.begin() + static_cast<long>(pos + count));
        break;
      case PBK_CHANGE_MOVE: {
        // A block of count rows, put back so that it starts at row to.
        if (pos + count > size || e.to < 0 || static_cast<size_t>(e.to) + count > size) return bad();
        // The block is copied out before the erase, and to counts rows in the list without it:
        // with 5 rows and a block of 2, the bound above allows to up to 3.
        const std::vector<long> moved(rows.begin() + static_cast<long>(pos),
                                      rows.begin() + static_cast<long>(pos + count));
        rows.erase(rows.begin() + static_cast<long>(pos), rows.begin() + static_cast<long>(pos + count));
        rows.insert(rows.begin() + e.to, moved.begin(), moved.end());
        break;
      }
      default:
        return bad();
    }
  }
  if (rows.size() != now.size())
    return "the replay gives " + num(static_cast<long long>(rows.size())) + " rows, not " +
           num(static_cast<long long>(now.size())) + at();
  for (size_t i = 0; i < rows.size(); i++) {
    auto where = [&] { return "row " + num(static_cast<long long>(i)) + at(); };
    if (rows[i] < 0) {
      // An id first read after the from revision is fine, since a call in between may have
      // inserted it: from call 5, an id first seen at call 7 passes and one from call 3 fails. A
      // new id of the present call is not in the map yet, because after_call adds it after the
      // replays.
      auto seen = first_seen_.find(now[i].id);
      if (seen != first_seen_.end() && seen->second <= from.call)
        return where() + ": an inserted row has the old id " + num(static_cast<long long>(now[i].id));
      continue;
    }
    const Row& was = from.rows[static_cast<size_t>(rows[i])];
    if (was.id != now[i].id)
      return where() + ": id " + num(static_cast<long long>(now[i].id)) + ", the replay gives " +
             num(static_cast<long long>(was.id));
    if (!same(was.track, now[i].track))
      return where() + ": the entry " + num(static_cast<long long>(now[i].id)) +
             " shows another track than before";
  }
  *edits = n;
  return "";
}

// The status is the snapshot's text up to its play order, then the
// revision, the library's size and the current entry's id.
std::string RowsCheck::check_status(const pbk_ctx* c, const std::string& snapshot) {
  // The cut takes the closing brace off too, so it is added again at the end. A head of
  // {"queueCount":2 becomes {"queueCount":2,"revision":9,"libraryCount":4,"entryId":6}; whole
  // texts are compared, so the order of members counts.
  const size_t cut = snapshot.rfind(",\"queue\":[");
  if (cut == std::string::npos) return "the snapshot has no queue";
  std::string want = snapshot.substr(0, cut) + ",\"revision\":" + std::to_string(pbk_revision(c)) +
                     ",\"libraryCount\":" + std::to_string(pbk_library_count(c)) + ",\"entryId\":";
  pbk_track_view v;
  if (pbk_track_at(c, pbk_current_index(c), &v) == PBK_OK)
    want += std::to_string(v.entry_id);
  else
    want += "null";
  want += "}";
  char* text = pbk_status_json(c);
  const std::string got = text != nullptr ? text : "<null>";
  pbk_free(text);
  if (got != want) return "pbk_status_json is " + got + ", not " + want;
  return check_status_view(c, got);
}

// pbk_status holds the status text's members, one field each.
std::string RowsCheck::check_status_view(const pbk_ctx* c, const std::string& status) {
  pbk_status_view s;
  // A field that pbk_status leaves unwritten keeps the fill and shows up as a mismatch, instead of
  // passing by chance.
  std::memset(&s, 0xA5, sizeof s);
  if (pbk_status(c, &s) != PBK_OK) return "pbk_status rejected a context";
  Doc doc(status);
  yyjson_val* root = yyjson_doc_get_root(doc.d);
  auto sint = [&](const char* key) { return yyjson_get_sint(yyjson_obj_get(root, key)); };
  // The view's counts are expected to saturate: 3000000000 in the text must read as 2147483647 in
  // the view.
  auto count = [&](const char* key) {
    const uint64_t n = yyjson_get_uint(yyjson_obj_get(root, key));
    return n > static_cast<uint64_t>(kI32Max) ? kI32Max : static_cast<int32_t>(n);
  };
  auto flag = [&](const char* key) { return yyjson_get_bool(yyjson_obj_get(root, key)) ? 1 : 0; };
  const struct {
    const char* key;
    long long want, got;
  } fields[] = {
      {"currentIndex", sint("currentIndex"), s.current_index},
      {"queueCount", count("queueCount"), s.queue_count},
      {"upNextCount", count("upNextCount"), s.up_next_count},
      {"libraryCount", count("libraryCount"), s.library_count},
      {"repeatMode", sint("repeatMode"), s.repeat_mode},
      {"sleepMode", sint("sleepMode"), s.sleep_mode},
      {"isShuffled", flag("isShuffled"), s.is_shuffled},
      {"hasNext", flag("hasNext"), s.has_next},
      {"hasPrevious", flag("hasPrevious"), s.has_previous},
  };
  for (const auto& f : fields)
    if (f.want != f.got) return std::string("pbk_status's ") + f.key + " is " + num(f.got) + ", not " + num(f.want);
  if (s.revision != yyjson_get_uint(yyjson_obj_get(root, "revision")))
    return "pbk_status's revision is " + num(static_cast<long long>(s.revision));
  if (static_cast<double>(s.playback_rate) != yyjson_get_num(yyjson_obj_get(root, "playbackRate")))
    return "pbk_status's playbackRate differs";
  yyjson_val* id = yyjson_obj_get(root, "entryId");
  yyjson_val* current = yyjson_obj_get(root, "currentTrack");
  if (yyjson_is_null(current) != yyjson_is_null(id)) return "the status text's entryId and currentTrack disagree";
  if (yyjson_is_null(id)) {
    const pbk_track_view none{};
    if (s.entry_id != 0 || std::memcmp(&s.current_track, &none, sizeof none) != 0)
      return "pbk_status shows a current track where the text has none";
    return "";
  }
  if (s.entry_id != yyjson_get_uint(id) || s.current_track.entry_id != s.entry_id)
    return "pbk_status's entry id is " + num(static_cast<long long>(s.entry_id));
  Track want;
  std::string err;
  if (!track_of(current, &want)) return "the status text's current track is malformed";
  const Track got = track_of(s.current_track, &err);
  if (!err.empty()) return "pbk_status's current track: " + err;
  if (!same(want, got)) return "pbk_status's current track differs from the text's";
  return "";
}

std::string RowsCheck::after_call(const pbk_ctx* c, const std::string& snapshot) {
  call_++;
  stats_.calls++;
  Doc doc(snapshot);
  yyjson_val* root = yyjson_doc_get_root(doc.d);
  yyjson_val* queue = yyjson_obj_get(root, "queue");
  if (!yyjson_is_arr(queue)) return "the snapshot has no queue";

  // The counts and the rows against the snapshot.
  const int32_t count = pbk_queue_count(c);
  if (count < 0 || static_cast<size_t>(count) != yyjson_arr_size(queue) ||
      yyjson_get_uint(yyjson_obj_get(root, "queueCount")) != static_cast<uint64_t>(count))
    return "pbk_queue_count is " + num(count) + ", the snapshot lists " +
           num(static_cast<long long>(yyjson_arr_size(queue)));
  if (pbk_current_index(c) != yyjson_get_sint(yyjson_obj_get(root, "currentIndex")))
    return "pbk_current_index is " + num(pbk_current_index(c)) + ", not the snapshot's";
  const std::string status_err = check_status(c, snapshot);
  if (!status_err.empty()) return status_err;
  std::vector<Row> now(static_cast<size_t>(count));
  std::unordered_set<uint64_t> ids;
  for (int32_t i = 0; i < count; i++) {
    pbk_track_view v;
    if (pbk_track_at(c, i, &v) != PBK_OK) return "pbk_track_at rejected position " + num(i);
    std::string err;
    Row& row = now[static_cast<size_t>(i)];
    row.track = track_of(v, &err);
    row.id = v.entry_id;
    Track shown;
    if (!err.empty()) return err + " at position " + num(i);
    if (!track_of(yyjson_arr_get(queue, static_cast<size_t>(i)), &shown) || !same(shown, row.track))
      return "pbk_track_at(" + num(i) + ") is not the snapshot's queue entry";
    // 0 is the id of library views and of a status without a current track, so no queue row may
    // use it.
    if (row.id == 0) return "the entry at " + num(i) + " has the id 0";
    if (!ids.insert(row.id).second)
      return "the id " + num(static_cast<long long>(row.id)) + " is held twice";
  }
  std::string edge = rejects_edges(pbk_track_at, c, count, "pbk_track_at");
  if (!edge.empty()) return edge;

  // The revision moved, by one, exactly with a change of the text or an edit.
  const uint64_t rev = pbk_revision(c);
  if (rev < revision_ || rev > revision_ + 1)
    return "the revision went from " + num(static_cast<long long>(revision_)) + " to " +
           num(static_cast<long long>(rev));
  bool was_reset;
  long edits;
  // Replays from the previous call's rows. call_ - 1 means that an id read at any time before this
  // call is too old for an inserted row.
  std::string err = replay(c, Past{revision_, call_ - 1, edits_, rows_}, now, &was_reset, &edits);
  if (!err.empty()) return err;
  const bool text_changed = snapshot != text_;
  if (rev == revision_ && (text_changed || was_reset || edits != 0))
    return text_changed ? "the snapshot changed but the revision did not"
                        : "the rows changed but the revision did not";
  if (rev != revision_ && !text_changed && !was_reset && edits == 0)
    return "the revision moved but neither the snapshot nor the rows changed";
  if (edits > 1) return "one call made " + num(edits) + " edits";
  // Moving one of two equal tracks past the other, for example, can leave the text alone while the
  // ids change places.
  if (rev != revision_ && !text_changed) stats_.same_text_edits++;
  if (was_reset) {
    // first_seen_ also keeps the ids of removed rows, so a replacement that brings one of those
    // back fails as well.
    for (const Row& r : now)
      if (first_seen_.count(r.id) != 0)
        return "a replacement kept the old id " + num(static_cast<long long>(r.id));
    last_reset_ = rev;
    stats_.resets++;
  }
  edits_ += static_cast<uint64_t>(edits);
  stats_.edits += edits;

  // Replays from earlier revisions: RESET exactly when the rows were replaced
  // since, or the journal has let edits go.
  std::vector<const Past*> pasts;
  // Pointers spare copying the rows. They stay valid because remember, which changes both deques,
  // runs only after this loop.
  for (const Past& p : recent_) pasts.push_back(&p);
  for (const Past& p : anchors_) pasts.push_back(&p);
  for (const Past* pp : pasts) {
    const Past& p = *pp;
    long n = 0;
    err = replay(c, p, now, &was_reset, &n);
    if (!err.empty()) return err;
    // This call's edit or replacement is already counted above. With 10 edits at p and 522 now,
    // the 512 between still fit; at 523 a RESET is due. A Past taken at the replacement's own
    // revision holds the new rows, hence the strict comparison.
    const bool must_reset = last_reset_ > p.revision || edits_ - p.edits > kJournalEdits;
    if (was_reset != must_reset)
      return "changes since revision " + num(static_cast<long long>(p.revision)) +
             (must_reset ? " did not say RESET" : " said RESET needlessly");
    if (was_reset) {
      stats_.past_resets++;
      if (last_reset_ <= p.revision) stats_.past_overflows++;
    } else {
      stats_.past_replays++;
      stats_.past_replay_edits += n;
    }
  }

  // Revisions the context never had, and bad arguments.
  const uint64_t never[] = {0, rev + 1, std::numeric_limits<uint64_t>::max()};
  for (uint64_t r : never) {
    pbk_change ch{};
    if (pbk_changes_since(c, r, &ch, 1) != 1 || ch.op != PBK_CHANGE_RESET || ch.count != count)
      return "changes since the revision " + num(static_cast<long long>(r)) +
             " the context never had are not one RESET";
  }
  // A null buffer is fine with no room, as replay uses it, but has to be refused with room for
  // one.
  pbk_change one{};
  if (pbk_changes_since(nullptr, rev, &one, 1) != -1 || pbk_changes_since(c, rev, &one, -1) != -1 ||
      pbk_changes_since(c, rev, nullptr, 1) != -1 || pbk_revision(nullptr) != 0 ||
      pbk_queue_count(nullptr) != -1 || pbk_current_index(nullptr) != -1 ||
      pbk_library_count(nullptr) != -1)
    return "a read of bad arguments did not answer -1 (0 for the revision)";

  rows_ = std::move(now);
  if (rev != revision_) {
    // emplace keeps an existing entry, so an id that survives several calls keeps the number of
    // the first. Only a changed revision is remembered, so no revision is stored twice in a deque.
    for (const Row& r : rows_) first_seen_.emplace(r.id, call_);
    remember(Past{rev, call_, edits_, rows_});
  }
  revision_ = rev;
  text_ = snapshot;
  return "";
}

std::string RowsCheck::library(const pbk_ctx* c, const std::vector<Track>& lib) {
  const int32_t count = pbk_library_count(c);
  if (count < 0 || static_cast<size_t>(count) != lib.size())
    return "pbk_library_count is " + num(count) + ", the model holds " +
           num(static_cast<long long>(lib.size()));
  for (int32_t i = 0; i < count; i++) {
    pbk_track_view v;
    if (pbk_library_track_at(c, i, &v) != PBK_OK)
      return "pbk_library_track_at rejected position " + num(i);
    std::string err;
    const Track t = track_of(v, &err);
    if (!err.empty()) return err + " in the library at " + num(i);
    // The order must match too, position by position. Library tracks are no queue entries, so
    // their id has to be 0.
    if (!same(t, lib[static_cast<size_t>(i)]) || v.entry_id != 0)
      return "pbk_library_track_at(" + num(i) + ") is not the model's library track";
  }
  return rejects_edges(pbk_library_track_at, c, count, "pbk_library_track_at");
}

}  // namespace pbk_model
