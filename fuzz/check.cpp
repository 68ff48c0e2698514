/*
 * Turns a broken expectation into an abort that first prints the harness's call sequence. One
 * check passes on the verdict of the model comparison; the other needs no model: it parses the
 * library's snapshot and resume record and tests them against each other, deriving the expected
 * counts and current track from the queue itself.
 */
#include "check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <yyjson.h>

namespace pbk_fuzz {

namespace {

// Since this never returns, callers may use a pointer or value right after checking it. A null
// text is left out of the report.
[[noreturn]] void fail(const pbk_model::Harness& h, const std::string& what, const char* text) {
  std::fprintf(stderr, "%s%s\n", h.report().c_str(), what.c_str());
  if (text != nullptr) std::fprintf(stderr, "  text: %s\n", text);
  std::abort();
}

// Owns the parsed document, hence no copying. Null or unparsable text leaves d null, which
// yyjson's accessors accept, so the root then fails the object test.
struct Doc {
  yyjson_doc* d;
  explicit Doc(const char* s) : d(s != nullptr ? yyjson_read(s, std::strlen(s), 0) : nullptr) {}
  ~Doc() { yyjson_doc_free(d); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
};

// The explicit length keeps a URL with an escaped NUL whole.
std::string url_of(yyjson_val* track) {
  yyjson_val* u = yyjson_obj_get(track, "streamURL");
  return yyjson_is_str(u) ? std::string(yyjson_get_str(u), yyjson_get_len(u)) : "<none>";
}

}  // namespace

void require_agreement(const pbk_model::Harness& h, bool agreed) {
  if (!agreed) fail(h, "the library disagrees with the model", nullptr);
}

void require_consistent_snapshot(const pbk_model::Harness& h) {
  char* state = pbk_state_json(h.lib());
  char* resume = pbk_export_resume_json(h.lib(), 12.5);
  if (state == nullptr || resume == nullptr) fail(h, "a snapshot or record was NULL", state);
  {
    Doc s(state), r(resume);
    yyjson_val* root = yyjson_doc_get_root(s.d);
    yyjson_val* rec = yyjson_doc_get_root(r.d);
    if (!yyjson_is_obj(root)) fail(h, "the snapshot does not parse as an object", state);
    if (!yyjson_is_obj(rec)) fail(h, "the resume record does not parse as an object", resume);
    yyjson_val* queue = yyjson_obj_get(root, "queue");
    yyjson_val* count = yyjson_obj_get(root, "queueCount");
    yyjson_val* up = yyjson_obj_get(root, "upNextCount");
    yyjson_val* ci = yyjson_obj_get(root, "currentIndex");
    yyjson_val* cur = yyjson_obj_get(root, "currentTrack");
    // The current track is only tested for presence here, as null is valid when the queue is
    // empty.
    if (!yyjson_is_arr(queue) || !yyjson_is_uint(count) || !yyjson_is_uint(up) ||
        !yyjson_is_int(ci) || cur == nullptr)
      fail(h, "the snapshot lacks a member or has one of the wrong type", state);
    uint64_t n = yyjson_arr_size(queue);
    if (yyjson_get_uint(count) != n) fail(h, "\"queueCount\" is not the length of \"queue\"", state);
    int64_t idx = yyjson_get_sint(ci);
    if (yyjson_is_uint(ci)) idx = static_cast<int64_t>(yyjson_get_uint(ci));
    bool has_current = idx >= 0 && static_cast<uint64_t>(idx) < n;
    // An empty queue demands exactly -1; with four tracks only 0 to 3 pass.
    if (n == 0 ? idx != -1 : !has_current)
      fail(h, "\"currentIndex\" names no track of a non-empty queue, or an empty one has one", state);
    // Five tracks with index 1 leave 5 - 1 - 1 = 3 up next.
    uint64_t want_up = has_current ? n - static_cast<uint64_t>(idx) - 1 : 0;
    if (yyjson_get_uint(up) != want_up) fail(h, "\"upNextCount\" does not follow the index", state);
    yyjson_val* last = yyjson_obj_get(rec, "lastTrackURL");
    if (has_current) {
      yyjson_val* at = yyjson_arr_get(queue, static_cast<size_t>(idx));
      if (!yyjson_is_obj(cur) || !yyjson_equals(cur, at))
        fail(h, "\"currentTrack\" is not the queue's track at \"currentIndex\"", state);
      if (!yyjson_is_str(last) || url_of(cur) != std::string(yyjson_get_str(last), yyjson_get_len(last)))
        fail(h, "the resume record names another track than the snapshot", resume);
    } else if (!yyjson_is_null(cur) || !yyjson_is_null(last)) {
      fail(h, "a track is reported current without a current index", state);
    }
  }
  pbk_free(state);
  pbk_free(resume);
}

}  // namespace pbk_fuzz
