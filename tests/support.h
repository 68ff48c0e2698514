// Shared helpers of the tests that go through the public interface.
#ifndef PBK_TEST_SUPPORT_H
#define PBK_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pbk.h"

namespace pbk_test {

struct ctx_deleter {
  void operator()(pbk_ctx* c) const { pbk_destroy(c); }
};
using ctx_ptr = std::unique_ptr<pbk_ctx, ctx_deleter>;

// A new context; the test fails when it cannot be created.
ctx_ptr make_ctx();

// The state snapshot as text ("<null>" when the library returned NULL).
std::string state_json(pbk_ctx* c);

// A tracks array of minimal track objects with these stream URLs.
std::string tracks_json(const std::vector<std::string>& urls);

// A track object text with just this stream URL.
std::string track_json(const std::string& url);

// s as yyjson writes a string value with flags 0, in quotes.
std::string json_string_text(const std::string& s);

// A context loaded (shuffle off) with tracks_json(urls) and start index.
ctx_ptr loaded_ctx(const std::vector<std::string>& urls, int start_index = 0);

// Writes the private current index of c. No public call leaves a play order
// with tracks but no valid current index, so the cases that guard against
// one reach that state this way.
void force_current_index(pbk_ctx* c, int32_t index);

// Read back from the snapshot.
struct snapshot {
  bool ok = false;                     // the snapshot parsed as an object
  long long current_index = 0;         // "currentIndex"
  unsigned long long queue_count = 0;  // "queueCount"
  unsigned long long up_next_count = 0;
  long long repeat_mode = 0;
  bool is_shuffled = false;
  double playback_rate = 0;
  long long sleep_mode = 0;
  bool has_next = false;
  bool has_previous = false;
  std::string current_url;          // "" when "currentTrack" is null
  std::vector<std::string> queue;   // stream URLs of "queue", in order
};
snapshot read_state(pbk_ctx* c);
// The same, read from a snapshot text.
snapshot parse_state(const std::string& text);

// Stream URLs of the play order, from the snapshot.
std::vector<std::string> play_order(pbk_ctx* c);

}  // namespace pbk_test

#endif
