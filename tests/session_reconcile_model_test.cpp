// Reconciled restores over random sessions and random library changes,
// against a small model of the rules written from what a caller sees. Every
// track carries a title of its own, so the model can tell which track an
// entry is: host tracks "H<position>", tracks added one at a time "A<n>",
// copies only the play order holds "O<n>", and the new library's "N<pos>".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

struct track {
  std::string url, title;
  bool operator==(const track& o) const { return url == o.url && title == o.title; }
  bool operator<(const track& o) const { return url < o.url || (url == o.url && title < o.title); }
};

void PrintTo(const track& t, std::ostream* os) { *os << t.url << "|" << t.title; }

// A track object; the empty URL is written "\u0000", which reads as a URL
// of no bytes where "" would read as none.
std::string object_of(const track& t) {
  return "{\"streamURL\":\"" + (t.url.empty() ? std::string("\\u0000") : t.url) +
         "\",\"title\":\"" + t.title + "\"}";
}

std::string text_of(const std::vector<track>& ts) {
  std::string out = "[";
  for (size_t i = 0; i < ts.size(); i++) out += (i ? "," : "") + object_of(ts[i]);
  return out + "]";
}

std::vector<track> rows(pbk_ctx* c, bool library) {
  std::vector<track> out;
  pbk_track_view v;
  for (int32_t i = 0; (library ? pbk_library_track_at(c, i, &v) : pbk_track_at(c, i, &v)) == PBK_OK; i++)
    out.push_back({std::string(v.stream_url, v.stream_url_len), std::string(v.title, v.title_len)});
  return out;
}

// What the rules say a reconciled restore gives.
struct expected {
  std::vector<track> kept;   // the kept entries, in their saved order
  std::vector<track> fresh;  // the new library's tracks that joined, in library order
  std::vector<track> library;
  int32_t current = -1;      // among kept; -1: the first of the play order, if any
  bool current_kept = true;
  int32_t dropped = 0;
};

expected model(const std::vector<track>& host, const std::vector<track>& library_before,
               const std::vector<track>& saved, int32_t saved_current,
               const std::vector<track>& next_library) {
  expected e;
  // The n-th saved occurrence of a URL meets its n-th occurrence now.
  std::map<std::string, std::vector<size_t>> positions;  // URL -> new positions, in order
  for (size_t j = 0; j < next_library.size(); j++) positions[next_library[j].url].push_back(j);
  std::map<std::string, size_t> taken;
  std::map<std::string, size_t> host_to_new;  // host title -> new position
  std::vector<bool> matched(next_library.size(), false);
  // Along the saved library order: host positions first, the added tracks
  // below after them.
  for (const track& h : host) {
    size_t& n = taken[h.url];
    const auto& p = positions[h.url];
    if (n < p.size()) {
      host_to_new[h.title] = p[n];
      matched[p[n]] = true;
    }
    n++;
  }
  // A current host track beyond its URL's occurrences takes the last one,
  // which the saved occurrence before it then loses.
  if (saved_current >= 0 && saved[saved_current].title[0] == 'H') {
    const track& c = saved[saved_current];
    const auto& p = positions[c.url];
    if (host_to_new.count(c.title) == 0 && !p.empty()) {
      for (auto it = host_to_new.begin(); it != host_to_new.end(); ++it)
        if (it->second == p.back()) {
          host_to_new.erase(it);
          break;
        }
      host_to_new[c.title] = p.back();
    }
  }
  // An added track that the new library holds takes its next unmatched place.
  std::map<std::string, size_t> added_to_new;
  e.library = next_library;
  for (size_t k = host.size(); k < library_before.size(); k++) {
    const track& a = library_before[k];
    size_t& n = taken[a.url];
    const auto& p = positions[a.url];
    if (n < p.size()) {
      added_to_new[a.title] = p[n];
      matched[p[n]] = true;
      n++;
    } else {
      e.library.push_back(a);
    }
  }
  int32_t after = -1, before = -1;
  for (size_t i = 0; i < saved.size(); i++) {
    const track& s = saved[i];
    track now = s;
    if (s.title[0] == 'H') {
      auto it = host_to_new.find(s.title);
      if (it == host_to_new.end()) {
        e.dropped++;
        continue;
      }
      now = next_library[it->second];
    } else {
      // An added track, or a copy only the play order held (kept as it is).
      auto it = added_to_new.find(s.title);
      if (it != added_to_new.end()) now = next_library[it->second];
    }
    const int32_t at = static_cast<int32_t>(e.kept.size());
    if (static_cast<int32_t>(i) == saved_current) e.current = at;
    if (static_cast<int32_t>(i) > saved_current && after < 0) after = at;
    if (static_cast<int32_t>(i) < saved_current) before = at;
    e.kept.push_back(now);
  }
  if (e.current < 0 && saved_current >= 0) {
    e.current_kept = false;
    e.current = after >= 0 ? after : before;
  }
  for (size_t j = 0; j < next_library.size(); j++)
    if (!matched[j]) e.fresh.push_back(next_library[j]);
  return e;
}

// What the rules say a reconciled restore gives a session whose play order
// followed the library order (saved, the host's tracks then the added
// ones): the new library's order, then the added tracks it does not hold;
// the saved current found by URL among the saved entries from it on, at
// most kAhead of them. Each saved track is the occurrence of its URL that
// it was, when the new library holds the URL as often; the current one is
// kept at its URL's last occurrence when the library holds it fewer times.
constexpr size_t kAhead = 16;

struct expected_following {
  std::vector<track> order;
  int32_t current = -1;
  bool current_kept = true;
};

expected_following model_following(size_t host, const std::vector<track>& saved,
                                   int32_t saved_current, const std::vector<track>& next_library) {
  expected_following e;
  e.order = next_library;
  // The new position of the saved track at q: the occurrence of its URL
  // that it was, if the new library holds the URL as often.
  auto same_occurrence = [&](size_t q, bool or_last) -> int32_t {
    size_t rank = 0;
    for (size_t p = 0; p < q; p++) rank += saved[p].url == saved[q].url ? 1 : 0;
    std::vector<int32_t> occurrences;
    for (size_t j = 0; j < next_library.size(); j++)
      if (next_library[j].url == saved[q].url) occurrences.push_back(static_cast<int32_t>(j));
    if (rank < occurrences.size()) return occurrences[rank];
    return or_last && !occurrences.empty() ? occurrences.back() : -1;
  };
  std::vector<int32_t> added_at;  // per saved added track: its place in the order
  for (size_t k = host; k < saved.size(); k++) {
    int32_t j = same_occurrence(k, false);
    if (j < 0) {
      j = static_cast<int32_t>(e.order.size());
      e.order.push_back(saved[k]);
    }
    added_at.push_back(j);
  }
  if (saved_current < 0) {
    e.current = e.order.empty() ? -1 : 0;
    return e;
  }
  const size_t c = static_cast<size_t>(saved_current);
  for (size_t a = 0; a < kAhead && c + a < saved.size(); a++) {
    const size_t q = c + a;
    const int32_t found = q < host ? same_occurrence(q, a == 0) : added_at[q - host];
    if (found >= 0) {
      e.current = found;
      e.current_kept = a == 0;
      return e;
    }
  }
  e.current = e.order.empty() ? -1 : 0;
  e.current_kept = false;
  return e;
}

TEST(SessionReconcileModel, RandomSessionsAgainstRandomChanges) {
  std::mt19937_64 rng(20261224);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // The empty URL among them, and few enough that URLs repeat.
  const char* const urls[] = {"u/a", "u/b", "u/c", "u/d", "u/e", "u/f", "u/g", ""};
  int shuffled_runs = 0, runs_with_fresh = 0, runs_current_moved = 0;
  int following_runs = 0, following_repeated = 0, following_empty_added = 0;
  // Kept-order runs whose current entry is a later occurrence of its URL
  // that the new library holds more than once: with shuffle off and on.
  int repeated_current[2] = {0, 0};
  for (int run = 0; run < 3000; run++) {
    // The host library, with duplicate URLs now and then.
    std::vector<track> host;
    for (size_t i = 0, n = 1 + pick(10); i < n; i++)
      host.push_back({urls[pick(8)], "H" + std::to_string(i)});
    ctx_ptr a = make_ctx();
    ASSERT_EQ(pbk_set_tracks_json(a.get(), text_of(host).c_str(), static_cast<int>(pick(4)), 0), 0);
    int added = 0, own = 0;
    for (int step = 0, n = static_cast<int>(pick(12)); step < n; step++) {
      switch (pick(7)) {
        case 0: pbk_set_shuffle(a.get(), static_cast<int>(pick(2)), rng()); break;
        case 1: {
          const size_t n = pick(5);
          const std::string t = object_of(
              {n < 4 ? "u/new" + std::to_string(n) : "", "A" + std::to_string(added++)});
          pick(2) ? pbk_play_next_json(a.get(), t.c_str()) : pbk_add_to_queue_json(a.get(), t.c_str());
          break;
        }
        case 2: {
          const std::string t = object_of({urls[pick(8)], "O" + std::to_string(own++)});
          pbk_play_next_json(a.get(), t.c_str());
          break;
        }
        case 3: pbk_remove_up_next(a.get(), static_cast<int>(pick(4))); break;
        case 4: pbk_move_up_next(a.get(), static_cast<int>(pick(4)), static_cast<int>(pick(4))); break;
        case 5: pbk_jump(a.get(), static_cast<int>(pick(8))); break;
        default: pbk_next(a.get()); break;
      }
    }
    // The library order beyond the host's tracks holds the tracks added one
    // at a time, whatever their titles: an add while nothing was current
    // goes to the library even with a known URL.
    const std::vector<track> library_before = rows(a.get(), true);
    const std::vector<track> saved = rows(a.get(), false);
    const int32_t saved_current = pbk_current_index(a.get());
    const bool shuffled = state_json(a.get()).find("\"isShuffled\":true") != std::string::npos;
    char* s = pbk_export_session_json(a.get(), 30.0);
    ASSERT_NE(s, nullptr);
    const std::string session = s;
    pbk_free(s);

    // The new library: some tracks deleted, some duplicated, new ones and
    // some of the added URLs, and now and then reversed.
    std::vector<track> next;
    for (size_t i = 0; i < host.size(); i++) {
      if (pick(4) == 0) continue;
      next.push_back({host[i].url, ""});
      if (pick(8) == 0) next.push_back({host[i].url, ""});
    }
    for (size_t i = 0, n = pick(4); i < n; i++)
      next.insert(next.begin() + static_cast<long>(pick(next.size() + 1)),
                  {pick(2) ? "u/fresh" + std::to_string(i) : "u/new" + std::to_string(pick(4)), ""});
    if (pick(4) == 0) std::reverse(next.begin(), next.end());
    for (size_t j = 0; j < next.size(); j++) next[j].title = "N" + std::to_string(j);

    SCOPED_TRACE(testing::Message() << "run " << run << "\nsession " << session << "\nlibrary "
                                    << text_of(next));
    const expected e = model(host, library_before, saved, saved_current, next);
    ctx_ptr b = make_ctx();
    double t = -1;
    const int rc = pbk_restore_session_json(b.get(), session.c_str(), text_of(next).c_str(), &t);
    ASSERT_GE(rc, 0) << pbk_last_error();
    if (rc == PBK_SESSION_EXACT) continue;  // the change kept every URL in its place
    pbk_session_report r;
    ASSERT_EQ(pbk_last_session_report(b.get(), &r), PBK_OK);
    const std::vector<track> got = rows(b.get(), false);
    ASSERT_EQ(got.size(), e.kept.size() + e.fresh.size());
    if (r.dropped < 0) {
      // A session that followed the library holds no order of its own.
      EXPECT_FALSE(shuffled);
      const expected_following f = model_following(host.size(), saved, saved_current, next);
      EXPECT_EQ(got, f.order);
      EXPECT_EQ(pbk_current_index(b.get()), f.current);
      EXPECT_EQ(r.current_kept, f.current_kept ? 1 : 0);
      EXPECT_EQ(t, f.current_kept && saved_current >= 0 ? 30.0 : 0.0);
      EXPECT_EQ(rows(b.get(), true), f.order);
      following_runs++;
      if (saved_current >= 0 && static_cast<size_t>(saved_current) < host.size()) {
        const std::string& url = saved[saved_current].url;
        size_t times = 0;
        for (size_t p = 0; p < host.size(); p++) times += saved[p].url == url ? 1 : 0;
        following_repeated += times > 1 ? 1 : 0;
      }
      for (size_t k = host.size(); k < saved.size(); k++)
        for (const track& n : next) following_empty_added += saved[k].url.empty() && n.url.empty();
      continue;
    }
    EXPECT_EQ(rows(b.get(), true), e.library);
    EXPECT_EQ(r.dropped, e.dropped);
    EXPECT_EQ(r.added, static_cast<int32_t>(e.fresh.size()));
    EXPECT_EQ(r.current_kept, e.current_kept ? 1 : 0);
    EXPECT_EQ(t, e.current_kept && saved_current >= 0 ? 30.0 : 0.0);
    const int32_t want_current = e.current >= 0 ? e.current : got.empty() ? -1 : 0;
    EXPECT_EQ(pbk_current_index(b.get()), want_current);
    if (!shuffled) {
      std::vector<track> want = e.kept;
      want.insert(want.end(), e.fresh.begin(), e.fresh.end());
      EXPECT_EQ(got, want);
    } else {
      shuffled_runs++;
      // The new tracks come after the current entry; the kept ones keep
      // their order.
      std::set<track> fresh(e.fresh.begin(), e.fresh.end());
      std::vector<track> kept, joined;
      for (size_t i = 0; i < got.size(); i++) {
        if (fresh.count(got[i]) != 0) {
          EXPECT_GT(static_cast<int32_t>(i), e.current >= 0 ? e.current : -1);
          joined.push_back(got[i]);
        } else {
          kept.push_back(got[i]);
        }
      }
      EXPECT_EQ(kept, e.kept);
      std::sort(joined.begin(), joined.end());
      EXPECT_EQ(joined, std::vector<track>(fresh.begin(), fresh.end()));
    }
    runs_with_fresh += e.fresh.empty() ? 0 : 1;
    if (saved_current >= 0 && saved[saved_current].title[0] == 'H') {
      const std::string& url = saved[saved_current].url;
      const size_t at = std::stoul(saved[saved_current].title.substr(1));
      size_t before = 0, now = 0;
      for (size_t p = 0; p < at; p++) before += host[p].url == url ? 1 : 0;
      for (const track& n : next) now += n.url == url ? 1 : 0;
      repeated_current[shuffled ? 1 : 0] += before > 0 && now > 1 ? 1 : 0;
    }
    runs_current_moved += e.current_kept ? 0 : 1;
  }
  // The runs reach what the rules are about.
  EXPECT_GT(shuffled_runs, 50);
  EXPECT_GT(runs_with_fresh, 100);
  EXPECT_GT(runs_current_moved, 30);
  EXPECT_GT(following_runs, 50);
  EXPECT_GT(following_repeated, 20);
  EXPECT_GT(following_empty_added, 5);
  EXPECT_GT(repeated_current[0], 60);
  EXPECT_GT(repeated_current[1], 30);
}

}  // namespace
