/*
 * peer_resume.cpp - the peer's resume record: written as
 * pbk_export_resume_json writes it, and restored as
 * pbk_restore_resume_json restores it.
 */
#include <math.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <stdint.h>

#include <string>

#include "peer.h"
#include "peer_json.h"

using peer_json::json_value;

namespace {

/* The seed with which a restore reloads the library. */
constexpr uint64_t k_restore_seed = 42;

/* NaN, infinities and rates below 0.5 give 0.5; above 2.0, 2.0. */
float rate_clamp(double rate) {
  if (!isfinite(rate) || rate < 0.5) return 0.5f;
  return rate > 2.0 ? 2.0f : static_cast<float>(rate);
}

/* A resume record's settings, each applied only when present and usable. */
void apply_settings(const json_value& rec, int* repeat, bool* shuffled, float* rate) {
  const json_value* r = peer_json::member(rec, "repeatMode");
  if (r != nullptr && r->IsInt64() && r->GetInt64() >= 0 && r->GetInt64() <= 2)
    *repeat = static_cast<int>(r->GetInt64());
  const json_value* s = peer_json::member(rec, "isShuffled");
  if (s != nullptr && s->IsBool()) *shuffled = s->GetBool();
  const json_value* p = peer_json::member(rec, "playbackRate");
  if (p != nullptr && p->IsNumber()) *rate = rate_clamp(p->GetDouble());
}

double positive_time(const json_value* t) {
  return t != nullptr && t->IsNumber() && t->GetDouble() > 0.0 ? t->GetDouble() : 0.0;
}

void put_time(double* out, double value) {
  if (out != nullptr) *out = value;
}

}  // namespace

rapidjson::StringBuffer peer_queue::export_resume_json(double current_time_sec) const {
  rapidjson::StringBuffer out;
  peer_json::json_writer w(out);
  w.StartObject();
  w.Key("lastTrackURL");
  if (has_current())
    peer_json::write_string(&w, current_track().url);
  else
    w.Null();
  w.Key("lastTrackTime");
  /* +0.0 for every time not finite and above 0, so no sign is written. */
  w.Double(isfinite(current_time_sec) && current_time_sec > 0.0 ? current_time_sec : 0.0);
  peer_json::write_settings(&w, repeat_, shuffled_, rate_);
  w.EndObject();
  return out;
}

/* Applies the settings of the record resume_json and fills *url and
 * *saved_time from it. Returns -1 when it is no JSON object, 1 when it
 * names no track, else 0. */
int peer_queue::apply_record(const char* resume_json, std::string* url, double* saved_time) {
  rapidjson::Document rec;
  if (!peer_json::parse(&rec, resume_json) || !rec.IsObject()) return -1;
  apply_settings(rec, &repeat_, &shuffled_, &rate_);
  *saved_time = positive_time(peer_json::member(rec, "lastTrackTime"));
  const json_value* u = peer_json::member(rec, "lastTrackURL");
  if (u == nullptr || !u->IsString() || u->GetStringLength() == 0) return 1;
  *url = peer_json::c_text(*u);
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
  if (!peer_json::parse(&lib, tracks_json) || !lib.IsArray()) return -1;
  int64_t found = peer_json::find_track(lib, url);
  if (found < 0 || found > INT32_MAX) {
    put_time(out_resume_time, 0.0);
    return 1;
  }
  take_library(peer_json::read_tracks(lib), static_cast<int>(found), k_restore_seed);
  put_time(out_resume_time, saved_time);
  return 0;
}
