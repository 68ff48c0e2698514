/*
 * peer.h - the playback queue written the plain way, without the library:
 * RapidJSON reads and writes the JSON, the library order is a std::vector
 * of tracks of std::strings, the play order a std::vector of indices, and a
 * std::unordered_map finds a stream URL's first library position. The
 * benchmarks time it beside the library; it produces the library's results
 * and snapshot texts for the same calls (the binary checks the texts byte
 * for byte), so both are timed doing the same work. The queue itself is
 * in peer.cpp, its JSON in peer_json.cpp, the snapshot in peer_snapshot.cpp
 * and the resume record in peer_resume.cpp.
 */
#ifndef PBK_BENCH_PEER_H
#define PBK_BENCH_PEER_H

#include <rapidjson/stringbuffer.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

struct peer_track {
  std::string url, title, artist, artwork;
  bool has_artwork; /* false: written as null, whatever artwork holds */
  double duration;
};

/* Each operation returns what the pbk_ call it is named after returns for
 * the same arguments, and leaves the queue in the state that call leaves
 * a context in. Texts handed in are NUL-terminated, as the C interface
 * takes them. Memory exhaustion ends the process (std::bad_alloc). */
class peer_queue {
 public:
  int load(const char* tracks_json, int start_index, uint64_t seed);
  int set_shuffle(bool enabled, uint64_t seed);
  int play_next(const char* track_json) { return add(track_json, true); }
  int add_to_queue(const char* track_json) { return add(track_json, false); }
  int remove_up_next(int up_next_offset);
  int next();
  int previous(double current_time_sec);
  int restore(const char* resume_json, const char* tracks_json, double* out_resume_time);

  /* The compact texts of pbk_state_json and pbk_export_resume_json. */
  rapidjson::StringBuffer state_json() const;
  rapidjson::StringBuffer export_resume_json(double current_time_sec) const;

  /* Play-order values from k_added up name added_[value - k_added]; those
   * below are library positions. No library reaches that many tracks. */
  static constexpr size_t k_added = SIZE_MAX / 2;

 private:
  std::vector<peer_track> library_;
  /* Tracks that the play order alone holds: added while a track was
   * current and their stream URL was in the library already. The library
   * order keeps its own entry for that URL, so such a track shows its own
   * title, artist, artwork and duration. */
  std::vector<peer_track> added_;
  std::vector<size_t> free_added_; /* slots of added_ released, reused first */
  std::vector<size_t> play_;
  std::unordered_map<std::string, size_t> first_pos_;
  int current_ = -1; /* index into play_; -1: none */
  int repeat_ = 0;   /* 0 off, 1 all, 2 one */
  bool shuffled_ = false;
  float rate_ = 1.0f;

  const peer_track& track_at(size_t ref) const {
    return ref >= k_added ? added_[ref - k_added] : library_[ref];
  }
  bool has_current() const { return current_ >= 0 && static_cast<size_t>(current_) < play_.size(); }
  const peer_track& current_track() const { return track_at(play_[static_cast<size_t>(current_)]); }
  void take_library(std::vector<peer_track>&& tracks, int start_index, uint64_t seed);
  int add(const char* track_json, bool after_current);
  int apply_record(const char* resume_json, std::string* url, double* saved_time);
  size_t append_library(peer_track&& t);
  size_t hold_added(peer_track&& t);
  void release_added(size_t ref);
  void shuffle_on(uint64_t seed);
  void shuffle_off();
  int advance();
};

#endif
