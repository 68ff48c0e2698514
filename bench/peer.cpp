/*
 * peer.cpp - the plain queue of peer.h: loading, shuffling, editing and
 * moving through it. Its JSON is in peer_json.cpp, its snapshot text in
 * peer_snapshot.cpp and its resume record in peer_resume.cpp.
 */
#include "peer.h"

#include <rapidjson/document.h>
#include <stdint.h>

#include <algorithm>
#include <numeric>
#include <utility>

#include "peer_json.h"
#include "synth.h"

namespace {

/* Seed 0 stands for this fixed seed, as in the library's shuffle. */
constexpr uint64_t k_default_seed = 0x5C029101A2B3C4D5ull;

/* Fisher-Yates over v[start..], drawing from one SplitMix64 state started
 * at the seed, one draw per position from the last down to start + 1:
 * the library's permutation exactly, so the same seed gives its order. */
void shuffle_from(std::vector<size_t>* v, size_t start, uint64_t seed) {
  if (start + 1 >= v->size()) return;
  uint64_t st = seed != 0 ? seed : k_default_seed;
  for (size_t i = v->size() - 1; i > start; i--) {
    uint64_t span = static_cast<uint64_t>(i - start) + 1;
    std::swap((*v)[i], (*v)[start + static_cast<size_t>(next_rand(&st) % span)]);
  }
}

void move_to_front(std::vector<size_t>* v, size_t i) {
  std::rotate(v->begin(), v->begin() + static_cast<ptrdiff_t>(i),
              v->begin() + static_cast<ptrdiff_t>(i) + 1);
}

}  // namespace

int peer_queue::load(const char* tracks_json, int start_index, uint64_t seed) {
  rapidjson::Document doc;
  if (!peer_json::parse(&doc, tracks_json) || !doc.IsArray()) return -1;
  take_library(peer_json::read_tracks(doc), start_index, seed);
  return 0;
}

/* Replaces the whole queue by tracks: the play order is the library order,
 * or with shuffle on the start track first and the rest shuffled behind. */
void peer_queue::take_library(std::vector<peer_track>&& tracks, int start_index, uint64_t seed) {
  library_ = std::move(tracks);
  added_.clear();
  free_added_.clear();
  first_pos_.clear();
  first_pos_.reserve(library_.size());
  for (size_t i = 0; i < library_.size(); i++) first_pos_.try_emplace(library_[i].url, i);
  play_.resize(library_.size());
  std::iota(play_.begin(), play_.end(), size_t{0});
  if (library_.empty()) {
    current_ = -1;
    return;
  }
  size_t start =
      std::min(start_index > 0 ? static_cast<size_t>(start_index) : 0, library_.size() - 1);
  if (shuffled_) {
    move_to_front(&play_, start);
    shuffle_from(&play_, 1, seed);
  }
  current_ = shuffled_ ? 0 : static_cast<int>(start);
}

int peer_queue::set_shuffle(bool enabled, uint64_t seed) {
  if (!play_.empty()) {
    if (enabled)
      shuffle_on(seed);
    else
      shuffle_off();
  }
  shuffled_ = enabled;
  return 0;
}

/* The current track first and the rest shuffled behind it; with none
 * current the whole order is shuffled. */
void peer_queue::shuffle_on(uint64_t seed) {
  size_t start = 0;
  if (has_current()) {
    move_to_front(&play_, static_cast<size_t>(current_));
    start = 1;
  }
  shuffle_from(&play_, start, seed);
  current_ = 0;
}

/* The play order becomes the library order again, dropping the tracks it
 * alone held; the current track stays current at the first library
 * position of its stream URL, else position 0 is current. */
void peer_queue::shuffle_off() {
  if (library_.empty()) return;
  size_t found = 0;
  if (has_current()) {
    auto it = first_pos_.find(current_track().url);
    if (it != first_pos_.end()) found = it->second;
  }
  play_.resize(library_.size());
  std::iota(play_.begin(), play_.end(), size_t{0});
  added_.clear();
  free_added_.clear();
  current_ = static_cast<int>(found);
}

/* With a track current, the added track goes after it (after_current) or
 * to the end, and into the library order too unless its stream URL is
 * there already. With none current, it goes to the end of both orders and
 * the first track of the play order becomes current (result 1). */
int peer_queue::add(const char* track_json, bool after_current) {
  rapidjson::Document doc;
  peer_track t;
  if (!peer_json::parse(&doc, track_json) || !peer_json::read_track(doc, &t)) return -1;
  bool current = !play_.empty() && current_ >= 0; /* past the end counts */
  size_t pos = play_.size();
  if (current && after_current) pos = std::min(static_cast<size_t>(current_) + 1, pos);
  bool known = current && first_pos_.count(t.url) != 0;
  size_t ref = known ? hold_added(std::move(t)) : append_library(std::move(t));
  play_.insert(play_.begin() + static_cast<ptrdiff_t>(pos), ref);
  if (current) return 0;
  current_ = 0;
  return 1;
}

size_t peer_queue::append_library(peer_track&& t) {
  first_pos_.try_emplace(t.url, library_.size());
  library_.push_back(std::move(t));
  return library_.size() - 1;
}

size_t peer_queue::hold_added(peer_track&& t) {
  if (free_added_.empty()) {
    added_.push_back(std::move(t));
    return k_added + added_.size() - 1;
  }
  size_t slot = free_added_.back();
  free_added_.pop_back();
  added_[slot] = std::move(t);
  return k_added + slot;
}

void peer_queue::release_added(size_t ref) {
  size_t slot = ref - k_added;
  if (slot + 1 == added_.size()) {
    added_.pop_back();
    return;
  }
  added_[slot] = peer_track{};
  free_added_.push_back(slot);
}

int peer_queue::remove_up_next(int up_next_offset) {
  if (up_next_offset < 0 || current_ < 0) return -1;
  uint64_t at = static_cast<uint64_t>(current_) + 1 + static_cast<uint64_t>(up_next_offset);
  if (at >= play_.size()) return -1;
  size_t ref = play_[at];
  play_.erase(play_.begin() + static_cast<ptrdiff_t>(at));
  if (ref >= k_added) release_added(ref);
  return 0;
}

/* The following track, or the first under repeat all; 1 at the end. */
int peer_queue::advance() {
  if (static_cast<size_t>(current_) + 1 < play_.size()) {
    current_++;
    return 0;
  }
  if (repeat_ != 1) return 1;
  current_ = 0;
  return 0;
}

int peer_queue::next() { return play_.empty() || current_ < 0 ? 1 : advance(); }

/* Past 3 seconds into the track, restart it (2); else go back one, or
 * wrap to the last track under repeat all, or restart the first. */
int peer_queue::previous(double current_time_sec) {
  if (play_.empty() || current_ < 0) return 1;
  if (current_time_sec > 3.0) return 2;
  if (current_ != 0) {
    current_--;
    return 0;
  }
  if (repeat_ != 1) return 2;
  current_ = static_cast<int>(play_.size()) - 1;
  return 0;
}
