// Small tools shared by the tests of the private records and helpers.
#ifndef PBK_INTERNAL_SUPPORT_H
#define PBK_INTERNAL_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "track.h"
#include "track_list.h"

namespace pbk_internal_test {

inline text_span_t span(const char* s) { return text_span_t{s, s != nullptr ? std::strlen(s) : 0}; }

// A new track block with the given texts (art nullptr: no artwork).
inline pbk_track_t* make_track(const char* url, const char* title = "t", const char* artist = "a",
                               const char* art = nullptr, double duration = 0) {
  pbk_track_t* t = track_make(span(url), span(title), span(artist), span(art), duration);
  EXPECT_NE(t, nullptr);
  return t;
}

// A list released at the end of the test.
struct owned_list {
  track_list_t l{};
  ~owned_list() { list_clear(&l); }
};

// Appends owned tracks whose stream URLs are urls.
inline void push_urls(track_list_t* l, const std::vector<std::string>& urls) {
  for (const std::string& u : urls) {
    ASSERT_EQ(list_reserve(l, l->count + 1), 0);
    list_insert(l, l->count, ref_owning(make_track(u.c_str())), 0);
  }
}

inline std::vector<std::string> urls_of(const track_list_t& l) {
  std::vector<std::string> out;
  for (size_t i = 0; i < l.count; i++) out.emplace_back(track_url(list_track(&l, i)));
  return out;
}

}  // namespace pbk_internal_test

#endif
