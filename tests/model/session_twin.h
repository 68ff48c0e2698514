// The differential check of the session: a context driven by random calls
// exports its session at a random point; a fresh context restores it against
// the same library, and from then on both get the same random calls. Every
// result and last-error message must agree, and after every call so must
// everything a caller can see of either (session_view). On the first
// disagreement the twin stops and report() gives the calls that led there.
#ifndef PBK_MODEL_SESSION_TWIN_H
#define PBK_MODEL_SESSION_TWIN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "pbk.h"

namespace pbk_model {

// Everything a caller can read of c, but its entry ids and revision, which a
// restore gives afresh: the snapshot, the resume record and the session text
// (both at time t), and every row of the library order and the play order.
std::string session_view(pbk_ctx* c, double t);

// The tracks of a typed load, with the texts they point into.
struct TypedTracks {
  std::vector<std::string> texts;
  std::vector<pbk_track_in> tracks;
  std::string json;  // the tracks array that the JSON forms read as these tracks
};
TypedTracks gen_typed_tracks(ByteSource& in);

class SessionTwin {
 public:
  SessionTwin();
  ~SessionTwin();
  SessionTwin(const SessionTwin&) = delete;
  SessionTwin& operator=(const SessionTwin&) = delete;

  // Random calls on the first context, then from the export on on both,
  // until the bytes run out or max_calls were made; false at the first
  // disagreement.
  bool run(const uint8_t* data, size_t size, size_t max_calls = SIZE_MAX);

  bool restored() const { return twin_ != nullptr; }
  // How many restores were checked, and of those how many after the first.
  size_t restores() const { return restores_; }
  std::string report() const;

 private:
  bool step(ByteSource& in);
  bool split(ByteSource& in);
  bool both(const std::string& call, long long a, long long b);
  bool compare_views(const std::string& call);
  bool fail(const std::string& why);

  pbk_ctx* first_ = nullptr;
  pbk_ctx* twin_ = nullptr;
  // The library the first context last loaded, as JSON text and, when it
  // was a typed load, as the typed tracks.
  std::string library_json_;
  TypedTracks library_typed_;
  bool library_is_typed_ = false;
  double view_time_ = 0.0;
  size_t restores_ = 0;
  std::vector<std::string> trace_;
  std::string failure_;
};

}  // namespace pbk_model

#endif
