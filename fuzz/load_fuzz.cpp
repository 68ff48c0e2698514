// Arbitrary bytes as a tracks array, loaded into a fresh context in library
// order and into one with shuffle on; then the snapshot and the resume record
// must parse and agree with the queue they list, and every result, message
// and snapshot must be the one that the model predicts. The same bytes, cut
// into the texts of typed tracks, must load as their JSON text does.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "harness.h"
#include "typed_json.h"

namespace {

// Aborts naming what differs ("result", "last error", "state"), as the
// harness's reports do, and the JSON text of the tracks.
[[noreturn]] void typed_differs(const char* what, const std::string& json) {
  std::fprintf(stderr, "%s differs between a typed call and its JSON form\n  JSON: %s\n", what,
               json.c_str());
  std::abort();
}

// The same bytes once more as typed tracks: the text cut at every 0x1F into
// fields, four a track (stream URL, title, artist, artwork), a field that
// starts with 0x02 standing for NULL. The typed load, and the typed add of
// the first track, must answer as their JSON forms of the same tracks do,
// but for the message of a text that is not UTF-8.
void check_typed(const std::string& text, int start, uint64_t seed, bool shuffled) {
  const double durations[] = {0.0, -0.0, 215.5, -1.0, 1e-300, NAN, INFINITY};
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t at; (at = text.find('\x1f', from)) != std::string::npos; from = at + 1)
    fields.push_back(text.substr(from, at - from));
  fields.push_back(text.substr(from));
  auto field = [&fields](size_t i) -> const char* {
    if (i >= fields.size() || (!fields[i].empty() && fields[i][0] == '\x02')) return nullptr;
    return fields[i].c_str();
  };
  std::vector<pbk_track_in> tracks;
  for (size_t i = 0; i < fields.size(); i += 4)
    tracks.push_back(pbk_track_in{field(i), field(i + 1), field(i + 2), field(i + 3),
                                  durations[(i / 4 + text.size()) % 7]});
  const std::string json = pbk_test::tracks_array(tracks.data(), tracks.size());
  const std::string track = pbk_test::track_object(tracks[0]);

  pbk_ctx* typed = pbk_create();
  pbk_ctx* from_json = pbk_create();
  if (typed == nullptr || from_json == nullptr) std::abort();
  if (shuffled && (pbk_set_shuffle(typed, 1, 7) != 0 || pbk_set_shuffle(from_json, 1, 7) != 0))
    std::abort();
  auto state = [](pbk_ctx* c) {
    char* s = pbk_state_json(c);
    std::string out = s != nullptr ? s : "<null>";
    pbk_free(s);
    return out;
  };
  // Each step: the typed call, then the JSON one, on contexts alike so far.
  auto compare = [&](int typed_rc, const std::string& typed_message, int json_rc,
                     const char* json_unreadable) {
    const std::string json_message = pbk_last_error();
    if (typed_rc != json_rc) typed_differs("result", json);
    const bool not_utf8 = typed_message == "invalid utf-8";
    if (not_utf8 ? json_message != json_unreadable : typed_message != json_message)
      typed_differs("last error", json);
    if (state(typed) != state(from_json)) typed_differs("state", json);
  };
  int rc = pbk_set_tracks(typed, tracks.data(), tracks.size(), start, seed);
  std::string message = pbk_last_error();
  compare(rc, message, pbk_set_tracks_json(from_json, json.c_str(), start, seed),
          "invalid tracks json");
  rc = pbk_play_next_track(typed, &tracks[0]);
  message = pbk_last_error();
  compare(rc, message, pbk_play_next_json(from_json, track.c_str()), "invalid track json");
  pbk_destroy(typed);
  pbk_destroy(from_json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first NUL
  // The start index and the seed vary with the input but leave its bytes
  // wholly to the text.
  int start = static_cast<int>(size % 9) - 2;
  uint64_t seed = size % 3 == 0 ? 0 : 0x9E3779B97F4A7C15ull * size;
  for (int shuffled = 0; shuffled < 2; ++shuffled) {
    pbk_model::Harness h;
    pbk_fuzz::require_agreement(h, h.create());
    if (shuffled) pbk_fuzz::require_agreement(h, h.set_shuffle(1, 7));
    pbk_fuzz::require_agreement(h, h.set_tracks(text.c_str(), start, seed));
    pbk_fuzz::require_consistent_snapshot(h);
    pbk_fuzz::require_agreement(h, h.export_resume(93.25));
    // Loading the same text over a loaded context replaces it entirely.
    pbk_fuzz::require_agreement(h, h.set_tracks(text.c_str(), start + 1, seed));
    pbk_fuzz::require_consistent_snapshot(h);
    check_typed(text, start, seed, shuffled != 0);
  }
  return 0;
}
