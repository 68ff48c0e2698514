/*
 * peer_json.cpp - reading and writing the peer's JSON (peer_json.h).
 */
#include "peer_json.h"

#include <math.h>
#include <string.h>

#include <utility>

namespace peer_json {
namespace {

/* Strict standard JSON, as the library reads it: invalid UTF-8 is refused.
 * Full precision, because RapidJSON's default number reading can miss the
 * nearest double by a unit in the last place on 17-digit reals (about one
 * in 600 of the generator's durations, 90.085999999999999 among them), and
 * the writer would then print another number than the library does. */
constexpr unsigned k_parse_flags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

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

}  // namespace

bool parse(rapidjson::Document* doc, const char* text) {
  doc->Parse<k_parse_flags>(text);
  return !doc->HasParseError();
}

const json_value* member(const json_value& obj, const char* name) {
  auto it = obj.FindMember(name);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

std::string c_text(const json_value& v) {
  const char* s = v.GetString();
  const char* nul = static_cast<const char*>(memchr(s, '\0', v.GetStringLength()));
  return nul != nullptr ? std::string(s, nul) : std::string(s, v.GetStringLength());
}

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

std::vector<peer_track> read_tracks(const json_value& arr) {
  std::vector<peer_track> tracks;
  tracks.reserve(arr.Size());
  for (const json_value& v : arr.GetArray()) {
    peer_track t;
    if (read_track(v, &t)) tracks.push_back(std::move(t));
  }
  return tracks;
}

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

void write_settings(json_writer* w, int repeat, bool shuffled, float rate) {
  w->Key("repeatMode");
  w->Int(repeat);
  w->Key("isShuffled");
  w->Bool(shuffled);
  w->Key("playbackRate");
  w->Double(rate);
}

}  // namespace peer_json
