/*
 * peer.cpp - the plain queue of peer.h.
 */
#include "peer.h"

#include <math.h>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <numeric>
#include <utility>

#include "synth.h"

namespace {

using json_value = rapidjson::Value;
using json_writer = rapidjson::Writer<rapidjson::StringBuffer>;

/* Strict standard JSON, as the library reads it: invalid UTF-8 is refused.
 * Full precision, because RapidJSON's default number reading can miss the
 * nearest double by a unit in the last place on 17-digit reals (about one
 * in 600 of the generator's durations, 90.085999999999999 among them), and
 * the writer would then print another number than the library does. */
constexpr unsigned k_parse_flags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

/* Seed 0 stands for this fixed seed, as in the library's shuffle. */
constexpr uint64_t k_default_seed = 0x5C029101A2B3C4D5ull;

/* The seed with which a restore reloads the library. */
constexpr uint64_t k_restore_seed = 42;

bool parse(rapidjson::Document* doc, const char* text) {
  doc->Parse<k_parse_flags>(text);
  return !doc->HasParseError();
}

/* The first member called name of the object obj, or nullptr. */
const json_value* member(const json_value& obj, const char* name) {
  auto it = obj.FindMember(name);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

/* The string v up to its first NUL: the library keeps C strings, so a
 * title holding an escaped U+0000 ends there in its snapshot too. */
std::string c_text(const json_value& v) {
  const char* s = v.GetString();
  const char* nul = static_cast<const char*>(memchr(s, '\0', v.GetStringLength()));
  return nul != nullptr ? std::string(s, nul) : std::string(s, v.GetStringLength());
}

std::string text_member(const json_value& obj, const char* name) {
  const json_value* v = member(obj, name);
  return v != nullptr && v->IsString() ? c_text(*v) : std::string();
}

/* The value that gives a track object its stream URL, or nullptr when v is
 * no usable track object. Only a string "streamURL" stops the fallback to
 * "id", an empty one included; either must be a non-empty string. */
const json_value* url_member(const json_value& v) {
  if (!v.IsObject()) return nullptr;
  const json_value* url = member(v, "streamURL");
  if (url == nullptr || !url->IsString()) url = member(v, "id");
  return url != nullptr && url->IsString() && url->GetStringLength() > 0 ? url : nullptr;
}

/* Finite durations above 0 are kept; every other value is +0. */
double duration_of(const json_value* v) {
  if (v == nullptr || !v->IsNumber()) return 0.0;
  double d = v->GetDouble();
  return isfinite(d) && d > 0.0 ? d : 0.0;
}

/* Fills *t from the track object v; false when v is not usable. */
bool read_track(const json_value& v, peer_track* t) {
  const json_value* url = url_member(v);
  if (url == nullptr) return false;
  t->url = c_text(*url);
  t->title = text_member(v, "title");
  t->artist = text_member(v, "artist");
  const json_value* art = member(v, "artworkURL");
  t->has_artwork = art != nullptr && art->IsString() && art->GetStringLength() > 0;
  t->artwork = t->has_artwork ? c_text(*art) : std::string();
  t->duration = duration_of(member(v, "duration"));
  return true;
}

/* The usable elements of the array arr, in order; the others are skipped. */
std::vector<peer_track> read_tracks(const json_value& arr) {
  std::vector<peer_track> tracks;
  tracks.reserve(arr.Size());
  for (const json_value& v : arr.GetArray()) {
    peer_track t;
    if (read_track(v, &t)) tracks.push_back(std::move(t));
  }
  return tracks;
}

/* Position of the track whose "streamURL" is url among the usable
 * elements of arr (the positions a load gives them), or -1. An element
 * that takes its URL from "id" never matches. */
int64_t find_track(const json_value& arr, const std::string& url) {
  int64_t usable = 0;
  for (const json_value& v : arr.GetArray()) {
    if (url_member(v) == nullptr) continue;
    const json_value* s = member(v, "streamURL");
    if (s != nullptr && s->IsString() && url == s->GetString()) return usable;
    usable++;
  }
  return -1;
}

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

void write_string(json_writer* w, const std::string& s) {
  w->String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

/* RapidJSON writes a double in Grisu2's form, which is not always the
 * shortest that reads back, where yyjson's is; on the durations and rates
 * these texts hold (seconds with up to three decimals, single-precision
 * rates) the two agree, and the binary's check compares whole texts. */
void write_track(json_writer* w, const peer_track& t) {
  w->StartObject();
  w->Key("streamURL");
  write_string(w, t.url);
  w->Key("title");
  write_string(w, t.title);
  w->Key("artist");
  write_string(w, t.artist);
  w->Key("artworkURL");
  if (t.has_artwork)
    write_string(w, t.artwork);
  else
    w->Null();
  w->Key("duration");
  w->Double(t.duration);
  w->EndObject();
}

/* The three settings that the snapshot and the resume record both hold,
 * in the order both write them. */
void write_settings(json_writer* w, int repeat, bool shuffled, float rate) {
  w->Key("repeatMode");
  w->Int(repeat);
  w->Key("isShuffled");
  w->Bool(shuffled);
  w->Key("playbackRate");
  w->Double(rate);
}

/* NaN, infinities and rates below 0.5 give 0.5; above 2.0, 2.0. */
float rate_clamp(double rate) {
  if (!isfinite(rate) || rate < 0.5) return 0.5f;
  return rate > 2.0 ? 2.0f : static_cast<float>(rate);
}

/* A resume record's settings, each applied only when present and usable. */
void apply_settings(const json_value& rec, int* repeat, bool* shuffled, float* rate) {
  const json_value* r = member(rec, "repeatMode");
  if (r != nullptr && r->IsInt64() && r->GetInt64() >= 0 && r->GetInt64() <= 2)
    *repeat = static_cast<int>(r->GetInt64());
  const json_value* s = member(rec, "isShuffled");
  if (s != nullptr && s->IsBool()) *shuffled = s->GetBool();
  const json_value* p = member(rec, "playbackRate");
  if (p != nullptr && p->IsNumber()) *rate = rate_clamp(p->GetDouble());
}

double positive_time(const json_value* t) {
  return t != nullptr && t->IsNumber() && t->GetDouble() > 0.0 ? t->GetDouble() : 0.0;
}

void put_time(double* out, double value) {
  if (out != nullptr) *out = value;
}

}  // namespace

int peer_queue::load(const char* tracks_json, int start_index, uint64_t seed) {
  rapidjson::Document doc;
  if (!parse(&doc, tracks_json) || !doc.IsArray()) return -1;
  take_library(read_tracks(doc), start_index, seed);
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
  if (!parse(&doc, track_json) || !read_track(doc, &t)) return -1;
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

rapidjson::StringBuffer peer_queue::state_json() const {
  rapidjson::StringBuffer out;
  json_writer w(out);
  bool current = has_current();
  size_t up_next = current ? play_.size() - static_cast<size_t>(current_) - 1 : 0;
  bool all = repeat_ == 1;
  w.StartObject();
  w.Key("currentIndex");
  w.Int(current_);
  w.Key("queueCount");
  w.Uint64(play_.size());
  w.Key("upNextCount");
  w.Uint64(up_next);
  write_settings(&w, repeat_, shuffled_, rate_);
  w.Key("sleepMode");
  w.Int(0); /* the peer has no sleep timer: never armed */
  w.Key("hasNext");
  w.Bool(current && (up_next != 0 || all));
  w.Key("hasPrevious");
  w.Bool(current && (current_ != 0 || all));
  w.Key("currentTrack");
  if (current)
    write_track(&w, current_track());
  else
    w.Null();
  w.Key("queue");
  w.StartArray();
  for (size_t ref : play_) write_track(&w, track_at(ref));
  w.EndArray();
  w.EndObject();
  return out;
}

rapidjson::StringBuffer peer_queue::export_resume_json(double current_time_sec) const {
  rapidjson::StringBuffer out;
  json_writer w(out);
  w.StartObject();
  w.Key("lastTrackURL");
  if (has_current())
    write_string(&w, current_track().url);
  else
    w.Null();
  w.Key("lastTrackTime");
  /* +0.0 for every time not finite and above 0, so no sign is written. */
  w.Double(isfinite(current_time_sec) && current_time_sec > 0.0 ? current_time_sec : 0.0);
  write_settings(&w, repeat_, shuffled_, rate_);
  w.EndObject();
  return out;
}

/* Applies the settings of the record resume_json and fills *url and
 * *saved_time from it. Returns -1 when it is no JSON object, 1 when it
 * names no track, else 0. */
int peer_queue::apply_record(const char* resume_json, std::string* url, double* saved_time) {
  rapidjson::Document rec;
  if (!parse(&rec, resume_json) || !rec.IsObject()) return -1;
  apply_settings(rec, &repeat_, &shuffled_, &rate_);
  *saved_time = positive_time(member(rec, "lastTrackTime"));
  const json_value* u = member(rec, "lastTrackURL");
  if (u == nullptr || !u->IsString() || u->GetStringLength() == 0) return 1;
  *url = c_text(*u);
  return 0;
}

/* The settings stay applied whatever follows; the tracks change only when
 * the record's track is found among the usable elements of tracks_json. */
int peer_queue::restore(const char* resume_json, const char* tracks_json, double* out_resume_time) {
  std::string url;
  double saved_time = 0.0;
  int rc = apply_record(resume_json, &url, &saved_time);
  if (rc != 0) {
    if (rc == 1) put_time(out_resume_time, 0.0);
    return rc;
  }
  rapidjson::Document lib;
  if (!parse(&lib, tracks_json) || !lib.IsArray()) return -1;
  int64_t found = find_track(lib, url);
  if (found < 0 || found > INT32_MAX) {
    put_time(out_resume_time, 0.0);
    return 1;
  }
  take_library(read_tracks(lib), static_cast<int>(found), k_restore_seed);
  put_time(out_resume_time, saved_time);
  return 0;
}
