/*
 * Checks the library's fixed version values, the state of a new context, the separation of
 * contexts, and the last-error text, which belongs to a thread and not to a context. The error
 * tests run on new threads, so text left by earlier tests cannot leak in. Most first force a
 * failing load to plant a known message, then make the call under test and compare the text again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "support.h"

using namespace pbk_test;

namespace {

// Runs fn on a thread of its own, which starts with an empty last-error
// buffer whatever the other tests left in this thread's.
void on_fresh_thread(const std::function<void()>& fn) { std::thread(fn).join(); }

}  // namespace

TEST(Frame, VersionsAreConstant) {
  EXPECT_STREQ(pbk_version(), "1.0.0");
  EXPECT_EQ(pbk_abi_version(), 1);
}

TEST(Frame, NewContextDefaults) {
  ctx_ptr c = make_ctx();
  snapshot s = read_state(c.get());
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.current_index, -1);
  EXPECT_EQ(s.queue_count, 0u);
  EXPECT_TRUE(s.queue.empty());
  EXPECT_EQ(s.current_url, "");
  EXPECT_EQ(s.repeat_mode, 0);
  EXPECT_FALSE(s.is_shuffled);
  EXPECT_EQ(s.playback_rate, 1.0);
  EXPECT_EQ(s.sleep_mode, 0);
  EXPECT_EQ(pbk_check_sleep_timer(c.get(), 1000), -1);  // no timed sleep runs
}

TEST(Frame, ContextsAreIndependent) {
  ctx_ptr a = loaded_ctx({"a1", "a2"}, 1);
  ctx_ptr b = make_ctx();
  std::string before = state_json(a.get());
  ASSERT_EQ(pbk_set_tracks_json(b.get(), tracks_json({"b1"}).c_str(), 0, 0), 0);
  // Destroying b before a is read again makes the comparison cover teardown as well as the load.
  b.reset();
  EXPECT_EQ(state_json(a.get()), before);
}

TEST(Frame, NullIsAcceptedByFreeAndDestroy) {
  on_fresh_thread([] {
    // Plants a message first: with an empty buffer, a call that wrongly cleared it would go
    // unnoticed.
    ASSERT_EQ(pbk_set_tracks_json(nullptr, "[]", 0, 0), -1);
    pbk_free(nullptr);
    pbk_destroy(nullptr);
    EXPECT_STREQ(pbk_last_error(), "null arg");  // neither wrote nor cleared
  });
}

TEST(LastError, EmptyOnAFreshThread) {
  on_fresh_thread([] {
    const char* e = pbk_last_error();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    EXPECT_EQ(pbk_last_error(), e);  // the same buffer every time
  });
}

TEST(LastError, SurvivesCallsThatNeitherWriteNorClear) {
  struct row {
    const char* name;
    std::function<void(pbk_ctx*)> call;
  };
  // NULL and rejected arguments are listed too: these calls report failure without touching the
  // message, unlike pbk_set_tracks_json, which writes "null arg" for a NULL context.
  const row rows[] = {
      {"pbk_version", [](pbk_ctx*) { pbk_version(); }},
      {"pbk_abi_version", [](pbk_ctx*) { pbk_abi_version(); }},
      {"pbk_next", [](pbk_ctx* c) { pbk_next(c); }},
      {"pbk_next on NULL", [](pbk_ctx*) { pbk_next(nullptr); }},
      {"pbk_set_repeat", [](pbk_ctx* c) { pbk_set_repeat(c, 1); }},
      {"rejected pbk_set_repeat", [](pbk_ctx* c) { pbk_set_repeat(c, 7); }},
      {"pbk_set_rate", [](pbk_ctx* c) { pbk_set_rate(c, 1.5f); }},
      {"pbk_state_json", [](pbk_ctx* c) { pbk_free(pbk_state_json(c)); }},
      {"pbk_state_json on NULL", [](pbk_ctx*) { pbk_free(pbk_state_json(nullptr)); }},
      {"pbk_create and pbk_destroy", [](pbk_ctx*) { pbk_destroy(pbk_create()); }},
      {"pbk_free(NULL)", [](pbk_ctx*) { pbk_free(nullptr); }},
  };
  for (const row& r : rows) {
    // Capturing r by reference works because on_fresh_thread joins before the loop moves on.
    on_fresh_thread([&r] {
      ctx_ptr c = loaded_ctx({"a", "b"});
      ASSERT_EQ(pbk_set_tracks_json(c.get(), "[1,]", 0, 0), -1);
      ASSERT_STREQ(pbk_last_error(), "invalid tracks json");
      r.call(c.get());
      EXPECT_STREQ(pbk_last_error(), "invalid tracks json") << "after " << r.name;
    });
  }
}

TEST(LastError, ClearedBySuccessfulLoad) {
  // The last two hold no entry with a streamURL, yet the load still returns 0 and so must clear
  // the message.
  const char* loads[] = {R"([{"streamURL":"a"}])", "[]", "[42,{}]"};
  for (const char* text : loads) {
    on_fresh_thread([text] {
      ctx_ptr c = make_ctx();
      ASSERT_EQ(pbk_set_tracks_json(c.get(), "{}", 0, 0), -1);
      ASSERT_STREQ(pbk_last_error(), "tracks json must be array");
      EXPECT_EQ(pbk_set_tracks_json(c.get(), text, 0, 0), 0);
      EXPECT_STREQ(pbk_last_error(), "") << text;
    });
  }
}

TEST(LastError, PerThreadMessages) {
  // The two promises fix the order: A fails, B looks and then fails, A looks again.
  std::promise<void> a_failed, b_failed;
  std::shared_future<void> a_done = a_failed.get_future().share();
  std::shared_future<void> b_done = b_failed.get_future().share();
  std::string a_seen, b_seen, c_seen;
  const char* a_buf = nullptr;
  const char* b_buf = nullptr;

  std::thread a([&] {
    ctx_ptr c = make_ctx();
    pbk_set_tracks_json(c.get(), "{}", 0, 0);
    a_buf = pbk_last_error();
    a_failed.set_value();
    b_done.wait();  // B has failed with its own message meanwhile
    a_seen = pbk_last_error();
  });
  std::thread b([&] {
    a_done.wait();
    b_seen = pbk_last_error();  // A's failure is not visible here
    pbk_set_tracks_json(nullptr, "[]", 0, 0);
    b_buf = pbk_last_error();
    b_seen += "|" + std::string(pbk_last_error());
    b_failed.set_value();
  });
  a.join();
  b.join();
  // Started after both failures, so a message shared between threads would show up here.
  std::thread c([&] { c_seen = pbk_last_error(); });
  c.join();

  EXPECT_EQ(a_seen, "tracks json must be array");
  // The part before the bar is B's read before its own failure, so it must be empty.
  EXPECT_EQ(b_seen, "|null arg");
  EXPECT_EQ(c_seen, "");
  // Only the addresses are compared, as both threads have ended. A was still waiting when B took
  // its pointer, so both buffers existed at once and an address could not have been reused.
  EXPECT_NE(a_buf, b_buf);
}
