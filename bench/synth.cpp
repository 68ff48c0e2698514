/*
 * synth.cpp - the synthetic library generator.
 */
#include "synth.h"

#include <stdint.h>
#include <stdio.h>

// SplitMix64: the state moves on by a fixed step and the output is a mix of it, so a seed fixes
// the whole sequence. An added or dropped draw shifts every value drawn after it.
uint64_t next_rand(uint64_t* s) {
  uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

/* Real hosts serve a whole catalogue from a handful of long prefixes. */
const char* const k_url_prefixes[] = {
    "https://cdn-eu-west-1.media.example-stream.net/catalog/v3/audio/",
    "https://cdn-us-east-2.media.example-stream.net/catalog/v3/audio/",
    "https://edge.fastmusic.example.org/library/tracks/hls/",
    "file:///storage/emulated/0/Music/Library/",
};

/* Words with two-, three- and four-byte UTF-8 sequences, a quotation mark
 * and a backslash, so that the reader unescapes and the writer escapes. */
const char* const k_words[] = {
    "Night",   "Café",      "Straße",    "Ночь",      "東京",      "Lumière", "\"Live\"",
    "Blue",    "Mädchen",   "Señorita",  "Ωmega",     "Song",      "Fire",    "Rain",
    "Jazz",    "Δelta",     "Back\\Slash", "Über",    "Sérénade",  "夜明け",  "Echo",
    "River",   "Mañana",    "🎵Beat",    "Kraków",    "Dream",     "Øresund", "Road",
};
constexpr size_t k_word_count = sizeof(k_words) / sizeof(k_words[0]);

std::string words(uint64_t* s, int count) {
  std::string out;
  for (int i = 0; i < count; i++) {
    if (i > 0) out += ' ';
    out += k_words[next_rand(s) % k_word_count];
  }
  return out;
}

// Going byte by byte is enough for UTF-8, as the bytes of a longer sequence are all 0x80 or above
// and cannot match a quotation mark or backslash. Control characters pass through as they are, so
// s must hold none.
void append_json_string(std::string* out, const std::string& s) {
  *out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') *out += '\\';
    *out += c;
  }
  *out += '"';
}

std::string url_for(size_t i, uint64_t* s) {
  const char* prefix = k_url_prefixes[next_rand(s) % 4];
  char tail[64];
  // The index in the file name keeps URLs distinct within a library even when the prefix and both
  // folder numbers repeat.
  snprintf(tail, sizeof tail, "a%04u/b%03u/t%07zu.m4a", static_cast<unsigned>(next_rand(s) % 10000),
           static_cast<unsigned>(next_rand(s) % 1000), i);
  std::string url = std::string(prefix) + tail;
  /* Prefixes and tails are sized so that this stays within 60..90 bytes;
   * pad short ones with a query, as signed CDN links carry. */
  if (url.size() < 60) url += "?v=" + std::string(60 - url.size(), 'x');
  return url;
}

void append_track_json(std::string* out, const synth_library& lib, size_t i) {
  *out += "{\"streamURL\":";
  append_json_string(out, lib.url[i]);
  *out += ",\"title\":";
  append_json_string(out, lib.title[i]);
  *out += ",\"artist\":";
  append_json_string(out, lib.artist[i]);
  if (!lib.artwork[i].empty()) {
    *out += ",\"artworkURL\":";
    append_json_string(out, lib.artwork[i]);
  }
  char num[32];
  double d = lib.duration[i];
  // Even tracks have whole seconds, so the cast loses nothing; the 17 digits for odd ones read
  // back as the same double. The reader thus meets both forms of number.
  if (i % 2 == 0)
    snprintf(num, sizeof num, "%lld", static_cast<long long>(d));
  else
    snprintf(num, sizeof num, "%.17g", d);
  *out += ",\"duration\":";
  *out += num;
  *out += '}';
}

}  // namespace

synth_library make_library(size_t n) {
  synth_library lib;
  // The size is part of the seed: the same n gives the same library on each run.
  uint64_t s = 0xB0A710ADull + n;
  lib.url.reserve(n);
  lib.title.reserve(n);
  lib.artist.reserve(n);
  lib.artwork.reserve(n);
  lib.duration.reserve(n);
  for (size_t i = 0; i < n; i++) {
    lib.url.push_back(url_for(i, &s));
    // The argument is evaluated before the call, so the count, 1 to 4, is drawn ahead of the words
    // themselves.
    lib.title.push_back(words(&s, 1 + static_cast<int>(next_rand(&s) % 4)));
    lib.artist.push_back(words(&s, 1 + static_cast<int>(next_rand(&s) % 2)));
    if (next_rand(&s) % 2 == 0) {
      char art[96];
      // Twelve tracks in a row share a cover number: 0 to 11 give 0, 12 to 23 give 1.
      snprintf(art, sizeof art, "https://img.example-stream.net/covers/600x600/%07zu.jpg", i / 12);
      lib.artwork.push_back(art);
    } else {
      // The empty entry keeps the vectors in step, so that index i means the same track in each;
      // the JSON then leaves the key out.
      lib.artwork.push_back("");
    }
    // 90 to 509 s; odd tracks add 0 to 999 ms, at the cost of one more draw.
    uint64_t secs = 90 + next_rand(&s) % 420;
    lib.duration.push_back(i % 2 == 0 ? static_cast<double>(secs)
                                      : static_cast<double>(secs) + (next_rand(&s) % 1000) / 1000.0);
  }
  lib.json.reserve(n * 280 + 2);
  lib.json += '[';
  for (size_t i = 0; i < n; i++) {
    if (i > 0) lib.json += ',';
    append_track_json(&lib.json, lib, i);
  }
  lib.json += ']';
  return lib;
}

// Shares its writer with make_library, so the text equals the track's element in lib.json. i must
// be below lib.size().
std::string track_object_json(const synth_library& lib, size_t i) {
  std::string out;
  append_track_json(&out, lib, i);
  return out;
}

// url goes in unescaped, so it must hold no quotation mark or backslash.
std::string resume_record_json(const std::string& url, bool shuffled) {
  return "{\"lastTrackURL\":\"" + url + "\",\"lastTrackTime\":93.5,\"repeatMode\":1," +
         "\"isShuffled\":" + (shuffled ? "true" : "false") + ",\"playbackRate\":1.25}";
}
