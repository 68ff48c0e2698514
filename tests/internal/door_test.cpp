// The one door for every change (ctx_changed): over seeded random sequences
// of every entry point, a call passes the door exactly when it changed what
// the state snapshot shows, once, and says what it changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../support.h"
#include "context.h"
#include "internal_support.h"
#include "shuffle.h"

namespace {

using pbk_test::read_state;
using pbk_test::snapshot;
using pbk_test::state_json;

// SplitMix64, so that every failure names a seed that replays it.
struct rng {
  uint64_t s;
  uint64_t next() { return splitmix64(&s); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  template <typename T, size_t N>
  T pick(const T (&arr)[N]) {
    return arr[below(static_cast<int>(N))];
  }
};

const char* const kUrls[] = {"u0", "u1", "u2", "u3", "u4", "u5"};

std::string library_text(rng* r) {
  std::string text = "[";
  const int n = r->below(7);
  for (int i = 0; i < n; i++) {
    if (i > 0) text += ",";
    text += R"({"streamURL":")" + std::string(r->pick(kUrls)) + R"(","title":"t)" +
            std::to_string(i) + R"("})";
  }
  return text + "]";
}

// A typed track: a URL of the libraries, a new one or none, and now and then
// a text that is not UTF-8, which refuses the whole call.
pbk_track_in typed_track(rng* r) {
  const char* const urls[] = {"u0", "u1", "u2", "u3", "u4", "u5", "new", nullptr, ""};
  const char* const titles[] = {"t", nullptr, "", "\xc3\xa9t\xc3\xa9", "bad \xed\xa0\x80"};
  const char* const artworks[] = {"art", "", nullptr};
  const double durations[] = {0.0, 180.5, -1.0, NAN};
  return pbk_track_in{r->pick(urls), r->below(12) == 0 ? titles[4] : titles[r->below(4)],
                      r->below(2) == 0 ? "a" : nullptr, r->pick(artworks), r->pick(durations)};
}

// A call and whether it replaced or rearranged the play order: such a call
// reports the play order even when it reads the same as before (a new load
// of the same tracks, a move of two tracks that read alike), since its
// entries are other ones or in other places.
struct step_result {
  bool replaced = false;  // a load, a shuffle switch with tracks, a restore's reload
  bool moved = false;     // an up-next move
};

// One random call of any entry point on c.
step_result random_call(pbk_ctx* c, rng* r, std::string* label) {
  step_result res;
  const size_t play_before = c->play_order.count;
  const size_t library_before = c->library_order.count;
  const double times[] = {0.0, 2.5, 3.0, 3.5, NAN, -1.0};
  const float rates[] = {0.5f, 1.0f, 1.25f, 2.0f, 3.0f, NAN};
  const char* const tracks[] = {R"({"streamURL":"u1"})", R"({"streamURL":"new"})",
                                R"({"title":"no url"})", "not json"};
  switch (r->below(28)) {
    case 0: {
      const std::string lib = r->below(8) == 0 ? std::string("[") : library_text(r);
      *label = "load " + lib;
      res.replaced = pbk_set_tracks_json(c, lib.c_str(), r->below(8) - 1, r->next()) == 0;
      break;
    }
    case 1: *label = "next"; pbk_next(c); break;
    case 2: *label = "ended"; pbk_on_track_ended(c); break;
    case 3: {
      const double t = r->pick(times);
      *label = "previous " + std::to_string(t);
      pbk_previous(c, t);
      break;
    }
    case 4: {
      const int i = r->below(8) - 1;
      *label = "jump " + std::to_string(i);
      pbk_jump(c, i);
      break;
    }
    case 5: {
      const int m = r->below(5) - 1;
      *label = "repeat " + std::to_string(m);
      pbk_set_repeat(c, m);
      break;
    }
    case 6: *label = "cycle"; pbk_cycle_repeat(c); break;
    case 7: {
      const int on = r->below(2);
      *label = on != 0 ? "shuffle on" : "shuffle off";
      const bool ok = pbk_set_shuffle(c, on, r->next()) == 0;
      res.replaced = ok && play_before != 0 && (on != 0 || library_before != 0);
      break;
    }
    case 8: {
      const char* t = r->pick(tracks);
      *label = std::string("play next ") + t;
      pbk_play_next_json(c, t);
      break;
    }
    case 9: {
      const char* t = r->pick(tracks);
      *label = std::string("add ") + t;
      pbk_add_to_queue_json(c, t);
      break;
    }
    case 10: {
      const int o = r->below(6) - 1;
      *label = "remove " + std::to_string(o);
      pbk_remove_up_next(c, o);
      break;
    }
    case 11: {
      const int a = r->below(5) - 1, b = r->below(5) - 1;
      *label = "move " + std::to_string(a) + " " + std::to_string(b);
      res.moved = pbk_move_up_next(c, a, b) == 0 && a != b;
      break;
    }
    case 12: *label = "clear"; pbk_clear_up_next(c); break;
    case 13: {
      const float rate = r->pick(rates);
      *label = "rate " + std::to_string(rate);
      pbk_set_rate(c, rate);
      break;
    }
    case 14: {
      const int mode = r->below(5) - 1;
      const int64_t duration = r->below(3) * 30 - 30, now = 1000 + r->below(3) * 10;
      *label = "sleep " + std::to_string(mode) + " " + std::to_string(duration) + " " +
               std::to_string(now);
      pbk_set_sleep_timer(c, mode, duration, now);
      break;
    }
    case 15: {
      const int64_t now = 1000 + r->below(8) * 10;
      *label = "check " + std::to_string(now);
      pbk_check_sleep_timer(c, now);
      break;
    }
    case 16: *label = "state"; pbk_free(pbk_state_json(c)); break;
    case 17: *label = "export"; pbk_free(pbk_export_resume_json(c, 12.5)); break;
    case 18:
    case 19: {
      // A record of this context or of another state, against a library that
      // may or may not hold its track, or a text that is no record.
      const char* const records[] = {
          R"({"lastTrackURL":"u2","lastTrackTime":4,"repeatMode":1,"isShuffled":true,"playbackRate":1.5})",
          R"({"lastTrackURL":"u3","repeatMode":0,"isShuffled":false,"playbackRate":1.0})",
          R"({"lastTrackURL":null,"repeatMode":2})", R"({"lastTrackURL":"u9"})", "[]", "{"};
      char* own = pbk_export_resume_json(c, 3.0);
      const std::string record = r->below(3) == 0 && own != nullptr ? own : r->pick(records);
      pbk_free(own);
      const std::string lib = r->below(6) == 0 ? std::string("{}") : library_text(r);
      *label = "restore " + record + " " + lib;
      int failure = 0;
      const int rc = r->below(2) == 0
                         ? pbk_restore_resume_json(c, record.c_str(), lib.c_str(), nullptr)
                         : pbk_restore_resume_json_err(c, record.c_str(), lib.c_str(), nullptr,
                                                       &failure);
      res.replaced = rc == 0;
      break;
    }
    case 20: *label = "selftest"; pbk_selftest(); break;
    case 21: {
      std::vector<pbk_track_in> tracks(static_cast<size_t>(r->below(7)));
      for (pbk_track_in& t : tracks) t = typed_track(r);
      *label = "typed load of " + std::to_string(tracks.size());
      res.replaced =
          pbk_set_tracks(c, tracks.data(), tracks.size(), r->below(8) - 1, r->next()) == 0;
      break;
    }
    case 22:
    case 23: {
      const pbk_track_in t = typed_track(r);
      const bool next = r->below(2) == 0;
      *label = std::string(next ? "typed play next " : "typed add ") +
               (t.stream_url != nullptr ? t.stream_url : "(null)");
      if (next)
        pbk_play_next_track(c, &t);
      else
        pbk_add_to_queue_track(c, &t);
      break;
    }
    case 24: {
      const int at = r->below(static_cast<int>(play_before) + 3) - 1;
      *label = "insert at " + std::to_string(at);
      pbk_insert_tracks_json(c, at, R"([{"streamURL":"u1"},{"streamURL":"n2"},{"id":"n3"}])");
      break;
    }
    case 25: {
      const int from = r->below(static_cast<int>(play_before) + 2) - 1;
      const int count = r->below(4);
      *label = "remove range " + std::to_string(from) + " " + std::to_string(count);
      pbk_remove_range(c, from, count);
      break;
    }
    case 26: {
      const int from = r->below(static_cast<int>(play_before) + 2) - 1;
      const int count = r->below(4), to = r->below(static_cast<int>(play_before) + 1);
      *label = "move range " + std::to_string(from) + " " + std::to_string(count) + " " +
               std::to_string(to);
      res.moved = pbk_move_range(c, from, count, to) == 0 && from != to;
      break;
    }
    default: {
      // The NULL-argument forms change nothing.
      *label = "null arguments";
      pbk_set_tracks_json(c, nullptr, 0, 0);
      pbk_play_next_json(c, nullptr);
      pbk_restore_resume_json(c, nullptr, "[]", nullptr);
      pbk_set_tracks(c, nullptr, 2, 0, 0);
      pbk_play_next_track(c, nullptr);
      pbk_add_to_queue_track(nullptr, nullptr);
      break;
    }
  }
  return res;
}

// The part of a snapshot text from its play order on.
std::string queue_part(const std::string& text) {
  const size_t at = text.find(",\"queue\":");
  return at == std::string::npos ? text : text.substr(at);
}

// What a change between two snapshots touched, as the door is told.
uint32_t shown_difference(const std::string& before, const std::string& after) {
  const snapshot a = pbk_test::parse_state(before), b = pbk_test::parse_state(after);
  uint32_t what = 0;
  if (queue_part(before) != queue_part(after)) what |= PBK_CHANGED_PLAY_ORDER;
  if (a.current_index != b.current_index) what |= PBK_CHANGED_CURRENT;
  if (a.repeat_mode != b.repeat_mode || a.is_shuffled != b.is_shuffled ||
      a.playback_rate != b.playback_rate || a.sleep_mode != b.sleep_mode)
    what |= PBK_CHANGED_SETTINGS;
  return what;
}

TEST(ChangeDoor, PassedOnceExactlyWhenTheSnapshotChanges) {
  constexpr uint64_t kSeeds = 40;
  constexpr int kSteps = 400;
  long passes = 0, replaced_same = 0, deadline_only = 0;
  for (uint64_t seed = 1; seed <= kSeeds; seed++) {
    rng r{seed};
    pbk_test::ctx_ptr c = pbk_test::make_ctx();
    for (int step = 0; step < kSteps; step++) {
      const std::string before = state_json(c.get());
      const uint64_t revision = c->revision;
      const int64_t deadline = c->sleep_deadline;
      c->last_change = 0;
      std::string label;
      const step_result res = random_call(c.get(), &r, &label);
      const std::string after = state_json(c.get());
      SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << ": " << label);

      const uint32_t shown = c->last_change & PBK_CHANGED_SHOWN;
      const uint32_t diff = shown_difference(before, after);
      ASSERT_LE(c->revision - revision, 1u) << "the door was passed more than once";
      EXPECT_EQ(c->revision != revision, shown != 0) << "the revision counts the shown changes";
      if (res.replaced || res.moved) {
        // A replaced or rearranged play order is reported whatever it reads like.
        const uint32_t always =
            res.replaced ? PBK_CHANGED_PLAY_ORDER | PBK_CHANGED_CURRENT : PBK_CHANGED_PLAY_ORDER;
        EXPECT_EQ(shown, diff | always);
        if (before == after) replaced_same++;
      } else {
        EXPECT_EQ(shown, diff) << "before " << before << "\nafter  " << after;
      }
      // The sleep deadline, which the snapshot does not show, passes the door
      // without moving the revision.
      const bool deadline_moved = c->sleep_deadline != deadline;
      EXPECT_EQ((c->last_change & PBK_CHANGED_SLEEP_DEADLINE) != 0, deadline_moved);
      if (deadline_moved && shown == 0) deadline_only++;
      if (c->last_change != 0) passes++;
    }
  }
  // The sequences reach every kind of pass, the exceptions among them.
  EXPECT_GT(passes, 1000);
  EXPECT_GT(replaced_same, 0) << "no load or switch that left the text as it was";
  EXPECT_GT(deadline_only, 0) << "no re-armed timed sleep";
}

}  // namespace
