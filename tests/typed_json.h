// The JSON text that the JSON forms read as given typed tracks, so that a
// typed call and its JSON form can be handed the same tracks.
#ifndef PBK_TEST_TYPED_JSON_H
#define PBK_TEST_TYPED_JSON_H

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pbk.h"

namespace pbk_test {

// s as a JSON string: '"', '\\' and the control characters escaped, every
// other byte as it is, so that a text that is not UTF-8 stays one in the
// JSON text too.
inline std::string json_quoted(const char* s) {
  std::string out = "\"";
  for (const char* p = s; *p != '\0'; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += *p;
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += *p;
    }
  }
  return out + "\"";
}

// The track object that the JSON forms read as t: a member for each text
// that is not NULL, and the duration when it is finite (JSON has no NaN or
// infinity; a missing duration is stored as 0, as a non-finite one is).
inline std::string track_object(const pbk_track_in& t) {
  std::string out = "{";
  auto member = [&out](const char* name, const std::string& value) {
    if (out.size() > 1) out += ",";
    out += std::string("\"") + name + "\":" + value;
  };
  if (t.stream_url != nullptr) member("streamURL", json_quoted(t.stream_url));
  if (t.title != nullptr) member("title", json_quoted(t.title));
  if (t.artist != nullptr) member("artist", json_quoted(t.artist));
  if (t.artwork_url != nullptr) member("artworkURL", json_quoted(t.artwork_url));
  if (std::isfinite(t.duration)) {
    char num[40];
    std::snprintf(num, sizeof num, "%.17g", t.duration);
    member("duration", num);
  }
  return out + "}";
}

inline std::string tracks_array(const pbk_track_in* tracks, size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < count; i++) out += (i > 0 ? "," : "") + track_object(tracks[i]);
  return out + "]";
}

}  // namespace pbk_test

#endif
