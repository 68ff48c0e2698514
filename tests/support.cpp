/*
 * Builds JSON input for the library and reads its state snapshots back into plain structs, so
 * tests can compare values instead of text. Contexts are handed out in an owning pointer that
 * destroys them. Strings the library returns are copied and then released with pbk_free, so
 * results outlive both the text and the context.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <yyjson.h>

#include <cstdlib>
#include <cstring>

#include "../src/context.h"

namespace pbk_test {

ctx_ptr make_ctx() {
  pbk_ctx* c = pbk_create();
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value. On
  // failure the caller gets an empty pointer.
  EXPECT_NE(c, nullptr);
  return ctx_ptr(c);
}

std::string state_json(pbk_ctx* c) {
  char* s = pbk_state_json(c);
  if (s == nullptr) return "<null>";
  std::string out(s);
  pbk_free(s);
  return out;
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b". Control characters pass through
// unchanged, so URLs given here must not contain them.
static std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string track_json(const std::string& url) { return "{\"streamURL\":" + quoted(url) + "}"; }

std::string tracks_json(const std::vector<std::string>& urls) {
  std::string out = "[";
  for (size_t i = 0; i < urls.size(); i++) {
    if (i > 0) out += ",";
    out += track_json(urls[i]);
  }
  return out + "]";
}

std::string json_string_text(const std::string& s) {
  yyjson_mut_doc* doc = yyjson_mut_doc_new(nullptr);
  // The length is passed along, so a NUL byte inside s doesn't cut it short.
  yyjson_mut_doc_set_root(doc, yyjson_mut_strncpy(doc, s.data(), s.size()));
  char* text = yyjson_mut_write(doc, 0, nullptr);
  std::string out = text != nullptr ? text : "(write failed)";
  // The text was written with yyjson's default allocator, so it is released with free, separately
  // from the document.
  free(text);
  yyjson_mut_doc_free(doc);
  return out;
}

ctx_ptr loaded_ctx(const std::vector<std::string>& urls, int start_index) {
  ctx_ptr c = make_ctx();
  EXPECT_EQ(pbk_set_tracks_json(c.get(), tracks_json(urls).c_str(), start_index, 0), 0);
  return c;
}

snapshot read_state(pbk_ctx* c) {
  char* text = pbk_state_json(c);
  if (text == nullptr) return snapshot{};
  snapshot s = parse_state(text);
  pbk_free(text);
  return s;
}

snapshot parse_state(const std::string& text) {
  snapshot s;
  // Text that doesn't parse gives a null document, which the yyjson calls below accept, so ok
  // stays false.
  yyjson_doc* doc = yyjson_read(text.data(), text.size(), 0);
  yyjson_val* root = yyjson_doc_get_root(doc);
  if (yyjson_is_obj(root)) {
    s.ok = true;
    s.current_index = yyjson_get_sint(yyjson_obj_get(root, "currentIndex"));
    s.queue_count = yyjson_get_uint(yyjson_obj_get(root, "queueCount"));
    s.up_next_count = yyjson_get_uint(yyjson_obj_get(root, "upNextCount"));
    s.repeat_mode = yyjson_get_sint(yyjson_obj_get(root, "repeatMode"));
    s.is_shuffled = yyjson_get_bool(yyjson_obj_get(root, "isShuffled"));
    // yyjson_get_real gives 0 for a number written as an integer, so the rate has to appear as
    // 1.0, not 1.
    s.playback_rate = yyjson_get_real(yyjson_obj_get(root, "playbackRate"));
    s.sleep_mode = yyjson_get_sint(yyjson_obj_get(root, "sleepMode"));
    s.has_next = yyjson_get_bool(yyjson_obj_get(root, "hasNext"));
    s.has_previous = yyjson_get_bool(yyjson_obj_get(root, "hasPrevious"));
    yyjson_val* cur = yyjson_obj_get(root, "currentTrack");
    if (yyjson_is_obj(cur)) s.current_url = yyjson_get_str(yyjson_obj_get(cur, "streamURL"));
    size_t idx, max;
    yyjson_val* t;
    yyjson_arr_foreach(yyjson_obj_get(root, "queue"), idx, max, t) {
      // Copied into a std::string, since yyjson's strings die with the document.
      s.queue.push_back(yyjson_get_str(yyjson_obj_get(t, "streamURL")));
    }
  }
  yyjson_doc_free(doc);
  return s;
}

void force_current_index(pbk_ctx* c, int32_t index) { c->current_index = index; }

std::vector<std::string> play_order(pbk_ctx* c) { return read_state(c).queue; }

}  // namespace pbk_test
