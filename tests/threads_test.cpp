// Eight threads, each with a context of its own, drive the library at the
// same time: loads, navigation, shuffle, edits, snapshots and resume records,
// with failures that write messages in between. Every thread checks its own
// results and that the last-error message it reads is the one its own latest
// failure wrote. Run under ThreadSanitizer too (label "threads").
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

constexpr int k_threads = 8;
constexpr int k_iterations = 500;

// Failing calls and the message each writes; the threads rotate through
// them out of step, so at any moment they hold different messages.
struct failing_call {
  int (*call)(pbk_ctx*);
  const char* message;
};

const failing_call k_failures[] = {
    {[](pbk_ctx* c) { return pbk_set_tracks_json(c, "[1,", 0, 0); }, "invalid tracks json"},
    {[](pbk_ctx* c) { return pbk_set_tracks_json(c, "{}", 0, 0); }, "tracks json must be array"},
    {[](pbk_ctx* c) { return pbk_play_next_json(c, R"({"title":"no url"})"); },
     "missing streamURL"},
    {[](pbk_ctx* c) { return pbk_add_to_queue_json(c, "not json"); }, "invalid track json"},
    {[](pbk_ctx* c) { return pbk_jump(c, 1 << 20); }, "jump index out of range"},
    {[](pbk_ctx* c) { return pbk_add_to_queue_json(c, nullptr); }, "null arg"},
};
constexpr int k_failure_kinds = sizeof(k_failures) / sizeof(k_failures[0]);

struct thread_report {
  std::vector<std::string> faults;
  const char* error_buffer = nullptr;  // where pbk_last_error points on that thread
};

class worker {
 public:
  worker(int id, thread_report* report) : id_(id), report_(report) {
    for (int i = 0; i < 12 + id; i++)
      urls_.push_back("https://t" + std::to_string(id) + ".invalid/" + std::to_string(i));
    tracks_ = tracks_json(urls_);
  }

  void run(const std::atomic<bool>& go) {
    report_->error_buffer = pbk_last_error();
    while (!go.load()) std::this_thread::yield();
    pbk_ctx* c = pbk_create();
    if (c == nullptr) return fault(-1, "pbk_create failed");
    for (int it = 0; it < k_iterations && report_->faults.size() < 10; it++) iteration(c, it);
    pbk_destroy(c);
  }

 private:
  void fault(int it, const std::string& what) {
    report_->faults.push_back("iteration " + std::to_string(it) + ": " + what);
  }

  void expect(bool ok, int it, const char* what) {
    if (!ok) fault(it, what);
  }

  void expect_message(const char* want, int it, const char* after) {
    if (strcmp(pbk_last_error(), want) != 0)
      fault(it, std::string("after ") + after + " the message is \"" + pbk_last_error() +
                    "\", not \"" + want + "\"");
  }

  void iteration(pbk_ctx* c, int it) {
    const int n = static_cast<int>(urls_.size());
    const int start = it % n;
    const failing_call& failure = k_failures[(id_ + it) % k_failure_kinds];

    expect(pbk_set_shuffle(c, 0, 0) == 0, it, "shuffle off");
    expect(pbk_set_tracks_json(c, tracks_.c_str(), start, static_cast<uint64_t>(it)) == 0, it,
           "load");
    expect_message("", it, "a load");
    expect(failure.call(c) == -1, it, "the failing call succeeded");
    expect_message(failure.message, it, "the failing call");

    // None of these writes a message, so the failure's stays.
    expect(pbk_set_repeat(c, 1) == 1, it, "repeat all");
    expect(pbk_next(c) == 0, it, "next");
    expect(read_state(c).current_url == urls_[(start + 1) % n], it, "next moved elsewhere");
    expect(pbk_previous(c, 0.0) == 0, it, "previous");
    expect(pbk_jump(c, n - 1) == 0, it, "jump");
    expect(pbk_set_shuffle(c, 1, static_cast<uint64_t>(it) + 1) == 0, it, "shuffle on");
    expect(read_state(c).current_index == 0, it, "shuffle on keeps the current track first");
    expect(pbk_set_shuffle(c, 0, 0) == 0, it, "shuffle off again");
    const snapshot s = read_state(c);
    expect(s.ok && s.current_url == urls_[n - 1] && s.queue == urls_, it,
           "shuffle off did not restore the library order and the current track");
    char* record = pbk_export_resume_json(c, 12.5);
    expect(record != nullptr && strstr(record, urls_[n - 1].c_str()) != nullptr, it,
           "resume record without the current track");
    pbk_free(record);
    expect(pbk_set_sleep_timer(c, 1, 600, 1000 + it) == 0 &&
               pbk_check_sleep_timer(c, 1000 + it + 599) == 1,
           it, "sleep timer");
    expect_message(failure.message, it, "calls that write no message");

    // Edits: the adds clear the message.
    const std::string extra = "https://t" + std::to_string(id_) + ".invalid/x" + std::to_string(it);
    expect(pbk_play_next_json(c, track_json(extra).c_str()) == 0, it, "play next");
    expect_message("", it, "play next");
    expect(pbk_add_to_queue_json(c, track_json(extra + "q").c_str()) == 0, it, "add to queue");
    expect(pbk_remove_up_next(c, 0) == 0, it, "remove up next");
    const snapshot e = read_state(c);
    expect(e.ok && e.queue.size() == static_cast<size_t>(n) + 1 && e.queue.back() == extra + "q",
           it, "edits gave the wrong play order");
    for (const std::string& url : e.queue)
      if (url.rfind("https://t" + std::to_string(id_) + ".invalid/", 0) != 0)
        fault(it, "a foreign track in the play order: " + url);
  }

  int id_;
  thread_report* report_;
  std::vector<std::string> urls_;
  std::string tracks_;
};

TEST(Threads, EightContextsAtOnceKeepTheirStateAndMessages) {
  std::vector<thread_report> reports(k_threads);
  std::vector<worker> workers;
  for (int i = 0; i < k_threads; i++) workers.emplace_back(i, &reports[i]);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < k_threads; i++)
    threads.emplace_back([&workers, &go, i] { workers[i].run(go); });
  go.store(true);
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < k_threads; i++) {
    for (const std::string& f : reports[i].faults) ADD_FAILURE() << "thread " << i << ", " << f;
    for (int j = 0; j < i; j++)
      EXPECT_NE(reports[i].error_buffer, reports[j].error_buffer)
          << "threads " << i << " and " << j << " share a last-error buffer";
  }
}

// A message written on one thread is not seen on another, and a message on
// the main thread survives what the other threads write and clear.
TEST(Threads, MessagesStayOnTheirThread) {
  ASSERT_EQ(pbk_jump(nullptr, 0), -1);
  std::string seen_in_thread = "<not run>";
  std::thread other([&seen_in_thread] {
    seen_in_thread = pbk_last_error();
    pbk_ctx* c = pbk_create();
    pbk_set_tracks_json(c, "{}", 0, 0);
    pbk_set_tracks_json(c, "[]", 0, 0);  // clears this thread's buffer only
    pbk_destroy(c);
  });
  other.join();
  EXPECT_EQ(seen_in_thread, "");
  EXPECT_STREQ(pbk_last_error(), "jump index out of range");
}

}  // namespace
