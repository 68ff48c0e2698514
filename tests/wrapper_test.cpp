// The C++ wrapper: every method must reach its own C function with the same
// arguments, and the queue must own exactly one context.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pbk.hpp"
#include "support.h"

namespace {

using pbk_test::make_ctx;
using pbk_test::state_json;
using pbk_test::tracks_json;

const std::string k_five = tracks_json({"s0", "s1", "s2", "s3", "s4"});
const pbk_track_in k_typed[] = {{"t0", "T0", nullptr, nullptr, 1},
                                {"t1", nullptr, "A1", "art", 2},
                                {"t2", "T2", "A2", nullptr, 3},
                                {"t3", "T3", nullptr, nullptr, 4}};

std::string wrapper_state(const pbk::queue& q) {
  std::optional<std::string> s = q.state_json();
  return s ? *s : "<null>";
}

// One call made once through the C interface and once through the wrapper;
// both answers are widened to a common type.
struct step {
  const char* what;
  std::function<double(pbk_ctx*)> c;
  std::function<double(pbk::queue&)> cpp;
};

// The steps are chosen so that a method forwarding to the wrong function or
// with changed arguments answers differently or leaves another state: repeat
// one tells next() from on_track_ended(), the times tell previous() cases
// apart, the seed and the offsets are asymmetric.
const std::vector<step> k_steps = {
    {"load", [](pbk_ctx* c) { return double(pbk_set_tracks_json(c, k_five.c_str(), 1, 0)); },
     [](pbk::queue& q) { return double(q.set_tracks_json(k_five, 1, 0)); }},
    {"repeat one", [](pbk_ctx* c) { return double(pbk_set_repeat(c, 2)); },
     [](pbk::queue& q) { return double(q.set_repeat(2)); }},
    {"ended under repeat one", [](pbk_ctx* c) { return double(pbk_on_track_ended(c)); },
     [](pbk::queue& q) { return double(static_cast<int>(q.on_track_ended())); }},
    {"next under repeat one", [](pbk_ctx* c) { return double(pbk_next(c)); },
     [](pbk::queue& q) { return double(static_cast<int>(q.next())); }},
    {"previous past 3 s", [](pbk_ctx* c) { return double(pbk_previous(c, 4.0)); },
     [](pbk::queue& q) { return double(static_cast<int>(q.previous(4.0))); }},
    {"previous early", [](pbk_ctx* c) { return double(pbk_previous(c, 1.0)); },
     [](pbk::queue& q) { return double(static_cast<int>(q.previous(1.0))); }},
    {"cycle", [](pbk_ctx* c) { return double(pbk_cycle_repeat(c)); },
     [](pbk::queue& q) { return double(q.cycle_repeat()); }},
    {"jump", [](pbk_ctx* c) { return double(pbk_jump(c, 3)); },
     [](pbk::queue& q) { return double(q.jump(3)); }},
    {"jump out of range", [](pbk_ctx* c) { return double(pbk_jump(c, 9)); },
     [](pbk::queue& q) { return double(q.jump(9)); }},
    {"shuffle on", [](pbk_ctx* c) { return double(pbk_set_shuffle(c, 1, 7)); },
     [](pbk::queue& q) { return double(q.set_shuffle(true, 7)); }},
    {"play next", [](pbk_ctx* c) { return double(pbk_play_next_json(c, "{\"id\":\"pn\"}")); },
     [](pbk::queue& q) { return double(q.play_next_json("{\"id\":\"pn\"}")); }},
    {"add", [](pbk_ctx* c) { return double(pbk_add_to_queue_json(c, "{\"id\":\"ad\"}")); },
     [](pbk::queue& q) { return double(q.add_to_queue_json("{\"id\":\"ad\"}")); }},
    {"typed load", [](pbk_ctx* c) { return double(pbk_set_tracks(c, k_typed, 4, 2, 5)); },
     [](pbk::queue& q) { return double(q.set_tracks(k_typed, 4, 2, 5)); }},
    {"typed play next", [](pbk_ctx* c) { return double(pbk_play_next_track(c, &k_typed[1])); },
     [](pbk::queue& q) { return double(q.play_next_track(&k_typed[1])); }},
    {"typed add", [](pbk_ctx* c) { return double(pbk_add_to_queue_track(c, &k_typed[3])); },
     [](pbk::queue& q) { return double(q.add_to_queue_track(&k_typed[3])); }},
    {"move", [](pbk_ctx* c) { return double(pbk_move_up_next(c, 0, 2)); },
     [](pbk::queue& q) { return double(q.move_up_next(0, 2)); }},
    {"remove", [](pbk_ctx* c) { return double(pbk_remove_up_next(c, 1)); },
     [](pbk::queue& q) { return double(q.remove_up_next(1)); }},
    {"rate", [](pbk_ctx* c) { return double(pbk_set_rate(c, 1.3f)); },
     [](pbk::queue& q) { return double(q.set_rate(1.3f)); }},
    {"sleep timed", [](pbk_ctx* c) { return double(pbk_set_sleep_timer(c, 1, 600, 1000)); },
     [](pbk::queue& q) { return double(q.set_sleep_timer(1, 600, 1000)); }},
    {"check", [](pbk_ctx* c) { return double(pbk_check_sleep_timer(c, 1250)); },
     [](pbk::queue& q) { return double(q.check_sleep_timer(1250)); }},
    {"shuffle off", [](pbk_ctx* c) { return double(pbk_set_shuffle(c, 0, 0)); },
     [](pbk::queue& q) { return double(q.set_shuffle(false, 0)); }},
    {"insert", [](pbk_ctx* c) { return double(pbk_insert_tracks_json(c, 1, "[{\"id\":\"i1\"},{\"id\":\"i2\"}]")); },
     [](pbk::queue& q) { return double(q.insert_tracks_json(1, "[{\"id\":\"i1\"},{\"id\":\"i2\"}]")); }},
    {"typed insert", [](pbk_ctx* c) { return double(pbk_insert_tracks(c, 3, k_typed, 3)); },
     [](pbk::queue& q) { return double(q.insert_tracks(3, k_typed, 3)); }},
    {"move range", [](pbk_ctx* c) { return double(pbk_move_range(c, 1, 3, 4)); },
     [](pbk::queue& q) { return double(q.move_range(1, 3, 4)); }},
    {"peek ahead", [](pbk_ctx* c) { int32_t p[3] = {-7, -7, -7}; return double(pbk_peek_ahead(c, p, 3) * 100 + p[0]); },
     [](pbk::queue& q) { int32_t p[3] = {-7, -7, -7}; return double(q.peek_ahead(p, 3) * 100 + p[0]); }},
    {"remove range", [](pbk_ctx* c) { return double(pbk_remove_range(c, 0, 2)); },
     [](pbk::queue& q) { return double(q.remove_range(0, 2)); }},
    {"clear", [](pbk_ctx* c) { return double(pbk_clear_up_next(c)); },
     [](pbk::queue& q) { return double(q.clear_up_next()); }},
};

TEST(Wrapper, EveryMethodAnswersAndActsAsItsCFunction) {
  pbk_test::ctx_ptr c = make_ctx();
  pbk::queue q;
  ASSERT_TRUE(q.valid());
  for (const step& s : k_steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.c(c.get()), s.cpp(q));
    EXPECT_EQ(state_json(c.get()), wrapper_state(q));
  }
  // The resume record carries the modes and the rate the steps left.
  char* raw = pbk_export_resume_json(c.get(), 12.5);
  ASSERT_NE(raw, nullptr);
  std::string expected = raw;
  pbk_free(raw);
  EXPECT_EQ(q.export_resume_json(12.5), std::optional<std::string>(expected));
}

TEST(Wrapper, RestoreForwardsBothTextsAndTheResumeTime) {
  const std::string record =
      "{\"lastTrackURL\":\"s3\",\"lastTrackTime\":41.5,\"repeatMode\":1,"
      "\"isShuffled\":false,\"playbackRate\":1.5}";
  pbk::queue q;
  double at = -1;
  EXPECT_EQ(q.restore_resume_json(record, k_five, &at), 0);
  EXPECT_EQ(at, 41.5);
  pbk_test::snapshot s = pbk_test::read_state(q.get());
  EXPECT_EQ(s.current_url, "s3");
  EXPECT_EQ(s.queue_count, 5u);
  EXPECT_EQ(s.repeat_mode, 1);
  EXPECT_EQ(s.playback_rate, 1.5);

  // Without a place for the time, as the C call allows.
  pbk::queue other;
  EXPECT_EQ(other.restore_resume_json(record, k_five, nullptr), 0);
  EXPECT_EQ(pbk_test::read_state(other.get()).current_url, "s3");

  // The extension's form forwards the reason too.
  int failure = -1;
  EXPECT_EQ(other.restore_resume_json_err("[]", k_five, nullptr, &failure), -1);
  EXPECT_EQ(failure, PBK_RESTORE_FAILURE_BAD_RECORD);
  EXPECT_EQ(other.restore_resume_json_err(record, "{}", nullptr, &failure), -1);
  EXPECT_EQ(failure, PBK_RESTORE_FAILURE_BAD_TRACKS);
}

// Each outcome, reached through the wrapper, carries the code the C
// interface documents for it.
struct outcome_case {
  const char* what;
  std::function<pbk::outcome(pbk::queue&)> act;
  pbk::outcome expected;
  int code;
};

TEST(Wrapper, NavigationOutcomesMatchTheCCodes) {
  const std::vector<outcome_case> cases = {
      {"next with tracks ahead", [](pbk::queue& q) { return q.next(); }, pbk::outcome::moved, 0},
      {"next on an empty queue",
       [](pbk::queue& q) {
         q.set_tracks_json("[]", 0, 0);
         return q.next();
       },
       pbk::outcome::nothing, 1},
      {"previous past 3 s", [](pbk::queue& q) { return q.previous(10.0); },
       pbk::outcome::replay, 2},
      {"end of track with the end-of-track sleep armed",
       [](pbk::queue& q) {
         q.set_sleep_timer(2, 0, 0);
         return q.on_track_ended();
       },
       pbk::outcome::sleep_fired, 3},
  };
  for (const outcome_case& c : cases) {
    SCOPED_TRACE(c.what);
    pbk::queue q;
    ASSERT_EQ(q.set_tracks_json(k_five, 1, 0), 0);
    pbk::outcome got = c.act(q);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(static_cast<int>(got), c.code);
  }
}

TEST(Wrapper, MoveTransfersTheContextAndLeavesTheSourceEmpty) {
  pbk::queue a;
  ASSERT_EQ(a.set_tracks_json(k_five, 2, 0), 0);
  pbk_ctx* ctx = a.get();
  const std::string before = wrapper_state(a);

  pbk::queue b(std::move(a));
  EXPECT_EQ(b.get(), ctx);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(wrapper_state(b), before);

  // A queue without a context forwards NULL and gets the NULL answers.
  EXPECT_EQ(a.state_json(), std::nullopt);
  EXPECT_EQ(a.export_resume_json(1.0), std::nullopt);
  EXPECT_EQ(a.next(), pbk::outcome::nothing);
  EXPECT_EQ(a.jump(0), -1);

  // Move assignment takes the other context and drops its own.
  pbk::queue c;
  ASSERT_EQ(c.set_tracks_json(tracks_json({"x"}), 0, 0), 0);
  c = std::move(b);
  EXPECT_EQ(c.get(), ctx);
  EXPECT_FALSE(b.valid());
  EXPECT_EQ(wrapper_state(c), before);

  // release() hands the context back to the caller.
  pbk_ctx* raw = c.release();
  EXPECT_EQ(raw, ctx);
  EXPECT_FALSE(c.valid());
  pbk_destroy(raw);
}

TEST(Wrapper, AdoptsAContextFromTheCInterface) {
  pbk_ctx* raw = pbk_create();
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(pbk_set_tracks_json(raw, k_five.c_str(), 4, 0), 0);
  pbk::queue q(raw);
  EXPECT_EQ(pbk_test::read_state(q.get()).current_url, "s4");
  q = pbk::queue(nullptr);
  EXPECT_FALSE(q.valid());
}

TEST(Wrapper, FreeFunctionsForwardAndCopyTheMessage) {
  EXPECT_EQ(std::string(pbk::version()), pbk_version());
  EXPECT_EQ(pbk::abi_version(), pbk_abi_version());
  EXPECT_EQ(pbk::selftest(), 0);

  pbk::queue q;
  EXPECT_EQ(q.set_tracks_json("[1,", 0, 0), -1);
  std::string msg = pbk::last_error();
  EXPECT_EQ(msg, "invalid tracks json");
  // The copy outlives the library's buffer being rewritten.
  EXPECT_EQ(q.set_tracks_json(k_five, 0, 0), 0);
  EXPECT_EQ(pbk::last_error(), "");
  EXPECT_EQ(msg, "invalid tracks json");
}

}  // namespace
