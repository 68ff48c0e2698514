// The typed load and adds against their JSON forms: the same tracks, given
// once as pbk_track_in structs and once as JSON text, must give the same
// result, the same last-error message and byte for byte the same snapshot
// and resume record, over the loader's edge cases; texts that are not UTF-8
// are refused as a whole with a message of their own, and so is a text too
// long for a track.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "huge_text.h"
#include "pbk.hpp"
#include "support.h"
#include "typed_json.h"

using namespace pbk_test;

namespace {

const double k_nan = std::numeric_limits<double>::quiet_NaN();
const double k_inf = std::numeric_limits<double>::infinity();

std::string resume_json(pbk_ctx* c) {
  char* s = pbk_export_resume_json(c, 12.5);
  std::string out = s != nullptr ? s : "<null>";
  pbk_free(s);
  return out;
}

// What a call left: its result, the message and both texts.
struct after_call {
  int rc;
  std::string message;
  std::string state;
  std::string resume;
};

template <typename Call>
after_call run(pbk_ctx* c, Call call) {
  after_call a;
  a.rc = call(c);
  a.message = pbk_last_error();
  a.state = state_json(c);
  a.resume = resume_json(c);
  return a;
}

// The states a load starts from; the typed and the JSON call each get a
// context of their own built the same way. The edited states hold another
// library with an added track, repeat all and another rate, so that a call
// that leaves anything behind or takes anything over shows; every state has
// an earlier message.
struct load_start {
  const char* name;
  bool shuffled;
  bool edited;
};

const load_start k_fresh{"fresh", false, false}, k_edited{"edited", false, true};
const load_start k_starts[] = {
    k_fresh, {"shuffled", true, false}, k_edited, {"shuffled and edited", true, true}};

ctx_ptr make_start(const load_start& s) {
  ctx_ptr c = make_ctx();
  if (s.shuffled) {
    EXPECT_EQ(pbk_set_shuffle(c.get(), 1, 3), 0);
  }
  if (s.edited) {
    EXPECT_EQ(pbk_set_tracks_json(c.get(), tracks_json({"old0", "old1", "shared", "old3"}).c_str(),
                                  1, 77),
              0);
    EXPECT_EQ(pbk_add_to_queue_json(c.get(), track_json("added").c_str()), 0);
    EXPECT_EQ(pbk_set_repeat(c.get(), PBK_REPEAT_ALL), PBK_REPEAT_ALL);
    EXPECT_EQ(pbk_set_rate(c.get(), 1.5f), 1.5f);
  }
  EXPECT_EQ(pbk_jump(c.get(), 99), PBK_REJECTED);  // "jump index out of range"
  return c;
}

void expect_same(const after_call& typed, const after_call& json) {
  EXPECT_EQ(typed.rc, json.rc);
  EXPECT_EQ(typed.message, json.message);
  EXPECT_EQ(typed.state, json.state);
  EXPECT_EQ(typed.resume, json.resume);
}

// A refused typed call: its message, and nothing else changed. The JSON form
// of the same bytes is refused too (as text it cannot read).
void expect_refused(const after_call& before, const after_call& typed, const after_call& json,
                    const char* message) {
  EXPECT_EQ(typed.rc, PBK_REJECTED);
  EXPECT_EQ(typed.message, message);
  EXPECT_EQ(typed.state, before.state);
  EXPECT_EQ(typed.resume, before.resume);
  EXPECT_EQ(json.rc, PBK_REJECTED);
  EXPECT_EQ(json.state, before.state);
}

// ---- loads ----

struct load_case {
  const char* what;
  std::vector<pbk_track_in> tracks;
  const char* refused;  // the typed form's message when it refuses, else nullptr
};

const pbk_track_in k_plain = {"https://a.test/1.m4a", "One", "Artist", "https://a.test/1.jpg",
                              201.5};

const std::vector<load_case> k_loads = {
    {"empty", {}, nullptr},
    {"one full track", {k_plain}, nullptr},
    {"NULL title, artist and artwork", {{"u1", nullptr, nullptr, nullptr, 10}}, nullptr},
    {"empty title, artist and artwork", {{"u1", "", "", "", 10}}, nullptr},
    {"NULL stream URL skipped",
     {{nullptr, "t", "a", "x", 1}, {"u2", "t2", "a2", nullptr, 2}},
     nullptr},
    {"empty stream URL skipped",
     {{"", "t", "a", "x", 1}, {"u2", nullptr, nullptr, "y", 2}},
     nullptr},
    {"all unusable",
     {{nullptr, "t", nullptr, nullptr, 1},
      {"", "t", "a", "art", 2},
      {nullptr, nullptr, nullptr, nullptr, 0}},
     nullptr},
    {"durations",
     {{"d0", "zero", "", nullptr, 0.0},
      {"d1", "negative zero", "", nullptr, -0.0},
      {"d2", "NaN", "", nullptr, k_nan},
      {"d3", "+inf", "", nullptr, k_inf},
      {"d4", "-inf", "", nullptr, -k_inf},
      {"d5", "tiny", "", nullptr, 1e-300},
      {"d6", "negative", "", nullptr, -5.0},
      {"d7", "denormal", "", nullptr, 5e-324},
      {"d8", "largest", "", nullptr, DBL_MAX},
      {"d9", "real", "", nullptr, 215.123456789}},
     nullptr},
    {"texts the writer escapes",
     {{"u\"q\\b", "tab\there \"quoted\" back\\slash", "ctl \x01\x1f end", "a\nb", 3}},
     nullptr},
    {"non-ASCII texts and a four-byte emoji",
     {{"https://a.test/caf\xc3\xa9.m4a", "\xf0\x9f\x8e\xb5 Beat \xe6\x9d\xb1\xe4\xba\xac",
       "Stra\xc3\x9f\x65", "\xef\xbf\xbf", 60}},
     nullptr},
    {"duplicate stream URLs",
     {{"dup", "first", "a", nullptr, 1},
      {"other", "o", "a", nullptr, 2},
      {"dup", "second", "b", "x", 3}},
     nullptr},
    {"stray continuation byte in a title",
     {k_plain, {"u2", "bad \x80 byte", "a", nullptr, 1}},
     "invalid utf-8"},
    {"overlong form in an artist", {{"u1", "t", "\xc0\xaf", nullptr, 1}}, "invalid utf-8"},
    {"overlong three-byte form in a stream URL",
     {{"\xe0\x80\xaf", "t", "a", nullptr, 1}},
     "invalid utf-8"},
    {"surrogate in UTF-8 in an artwork URL",
     {{"u1", "t", "a", "\xed\xa0\x80", 1}},
     "invalid utf-8"},
    {"beyond U+10FFFF in a title", {{"u1", "\xf4\x90\x80\x80", "a", nullptr, 1}}, "invalid utf-8"},
    {"sequence cut at the end of a title",
     {{"u1", "abc\xf0\x9f\x8e", "a", nullptr, 1}},
     "invalid utf-8"},
    {"byte FF in the last track", {k_plain, k_plain, {"u3", "t", "a", "\xff", 1}}, "invalid utf-8"},
    {"bad text in an unusable track",
     {k_plain, {nullptr, "\xc1\xbf", "a", nullptr, 1}},
     "invalid utf-8"},
    {"bad text in an empty-URL track", {{"", "t", "a", "\x80", 1}, k_plain}, "invalid utf-8"},
};

const int32_t k_start_indexes[] = {0, 1, 2, -1, 7, INT32_MAX, INT32_MIN};
const uint64_t k_seeds[] = {0, 1, 12345, UINT64_MAX};

TEST(TypedLoad, SameAsTheJsonLoadOfTheSameTracks) {
  long compared = 0;
  for (const load_case& lc : k_loads) {
    const std::string json = tracks_array(lc.tracks.data(), lc.tracks.size());
    for (const load_start& s : k_starts) {
      for (int32_t start_index : k_start_indexes) {
        for (uint64_t seed : k_seeds) {
          SCOPED_TRACE(testing::Message() << lc.what << ", " << s.name << ", start " << start_index
                                          << ", seed " << seed);
          ctx_ptr typed_ctx = make_start(s), json_ctx = make_start(s);
          const after_call before = run(typed_ctx.get(), [](pbk_ctx*) { return 0; });
          const after_call typed = run(typed_ctx.get(), [&](pbk_ctx* c) {
            return pbk_set_tracks(c, lc.tracks.data(), lc.tracks.size(), start_index, seed);
          });
          const after_call from_json = run(json_ctx.get(), [&](pbk_ctx* c) {
            return pbk_set_tracks_json(c, json.c_str(), start_index, seed);
          });
          if (lc.refused != nullptr) {
            expect_refused(before, typed, from_json, lc.refused);
          } else {
            ASSERT_EQ(from_json.rc, PBK_OK) << json;
            expect_same(typed, from_json);
          }
          compared++;
        }
      }
    }
  }
  EXPECT_EQ(compared, static_cast<long>(k_loads.size() * 4 * 7 * 4));
}

// The rules the comparison relies on, read off the snapshot: the JSON form
// is the reference, but a rule both forms broke alike would pass it.
TEST(TypedLoad, FieldRulesInTheSnapshot) {
  const pbk_track_in tracks[] = {
      {"a", nullptr, nullptr, "", -0.0},
      {nullptr, "skipped", "x", "y", 1},
      {"b", "T", "A", "art", k_nan},
      {"c", "", "", nullptr, 1e-300},
  };
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks(c.get(), tracks, 4, 1, 0), PBK_OK);
  EXPECT_EQ(state_json(c.get()),
            R"({"currentIndex":1,"queueCount":3,"upNextCount":1,"repeatMode":0,)"
            R"("isShuffled":false,"playbackRate":1.0,"sleepMode":0,"hasNext":true,)"
            R"("hasPrevious":true,"currentTrack":{"streamURL":"b","title":"T","artist":"A",)"
            R"("artworkURL":"art","duration":0.0},"queue":[)"
            R"({"streamURL":"a","title":"","artist":"","artworkURL":null,"duration":0.0},)"
            R"({"streamURL":"b","title":"T","artist":"A","artworkURL":"art","duration":0.0},)"
            R"({"streamURL":"c","title":"","artist":"","artworkURL":null,"duration":1e-300}]})");
}

TEST(TypedLoad, NullArguments) {
  ctx_ptr c = make_start(k_edited);
  const std::string before = state_json(c.get());
  EXPECT_EQ(pbk_set_tracks(nullptr, &k_plain, 1, 0, 0), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(pbk_set_tracks(nullptr, nullptr, 0, 0, 0), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  pbk_jump(nullptr, 0);
  EXPECT_EQ(pbk_set_tracks(c.get(), nullptr, 3, 0, 0), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  EXPECT_EQ(state_json(c.get()), before);

  // NULL with no tracks is an empty load, as "[]" is.
  ctx_ptr json_ctx = make_start(k_edited);
  ASSERT_EQ(pbk_set_tracks_json(json_ctx.get(), "[]", 0, 0), PBK_OK);
  pbk_jump(nullptr, 0);
  EXPECT_EQ(pbk_set_tracks(c.get(), nullptr, 0, 0, 0), PBK_OK);
  EXPECT_STREQ(pbk_last_error(), "");
  EXPECT_EQ(state_json(c.get()), state_json(json_ctx.get()));
}

// The library keeps copies: the caller's structs and texts may change or go
// once the call has returned.
TEST(TypedLoad, KeepsNothingOfTheCallersMemory) {
  std::vector<std::string> texts = {"url-a", "Title A", "Artist A", "art-a", "url-b", "Title B"};
  std::vector<pbk_track_in> tracks = {
      {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), 5},
      {texts[4].c_str(), texts[5].c_str(), nullptr, nullptr, 6}};
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks(c.get(), tracks.data(), tracks.size(), 0, 0), PBK_OK);
  const pbk_track_in added = {texts[4].c_str(), "again", nullptr, texts[3].c_str(), 7};
  ASSERT_EQ(pbk_add_to_queue_track(c.get(), &added), PBK_OK);
  ASSERT_EQ(pbk_play_next_track(c.get(), &tracks[0]), PBK_OK);
  const std::string state = state_json(c.get());
  for (std::string& t : texts) t.assign(t.size(), '#');
  tracks.assign(tracks.size(), pbk_track_in{"x", "x", "x", "x", 1});
  tracks.clear();
  tracks.shrink_to_fit();
  EXPECT_EQ(state_json(c.get()), state);
  EXPECT_EQ(state.find('#'), std::string::npos);
}

TEST(TypedLoad, SuccessClearsTheMessage) {
  ctx_ptr c = make_ctx();
  const pbk_track_in bad = {"u", "\xff", nullptr, nullptr, 0};
  EXPECT_EQ(pbk_set_tracks(c.get(), &bad, 1, 0, 0), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "invalid utf-8");
  EXPECT_EQ(pbk_set_tracks(c.get(), &k_plain, 1, 0, 0), PBK_OK);
  EXPECT_STREQ(pbk_last_error(), "");
  EXPECT_EQ(pbk_add_to_queue_track(c.get(), &bad), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "invalid utf-8");
  EXPECT_EQ(pbk_add_to_queue_track(c.get(), &k_plain), PBK_OK);
  EXPECT_STREQ(pbk_last_error(), "");
}

// ---- adds ----

struct add_case {
  const char* what;
  pbk_track_in track;
  const char* refused;  // the typed form's message when its JSON form reads as another
};

const std::vector<add_case> k_adds = {
    {"new track", {"new", "New", "N", "https://a.test/n.jpg", 99}, nullptr},
    {"a URL of the library", {"lib2", "Other title", nullptr, nullptr, 12}, nullptr},
    {"the URL added before", {"added", nullptr, "X", "", 1}, nullptr},
    {"NULL texts", {"n2", nullptr, nullptr, nullptr, k_nan}, nullptr},
    {"empty artwork", {"n3", "t", "a", "", -k_inf}, nullptr},
    {"escaped and non-ASCII texts",
     {"n\"4", "\xf0\x9f\x8e\xb5\t\"x\"", "\\", "\xc3\xa9", 1e-300},
     nullptr},
    {"negative duration", {"n5", "t", "a", nullptr, -3}, nullptr},
    {"NULL stream URL", {nullptr, "t", "a", "x", 1}, nullptr},  // "missing streamURL" both
    {"empty stream URL", {"", "t", "a", "x", 1}, nullptr},
    {"stray continuation byte", {"n6", "\x80", "a", nullptr, 1}, "invalid utf-8"},
    {"overlong form", {"n7", "t", "\xc0\x80", nullptr, 1}, "invalid utf-8"},
    {"surrogate in UTF-8", {"\xed\xbf\xbf", "t", "a", nullptr, 1}, "invalid utf-8"},
    {"bad artwork", {"n8", "t", "a", "\xf5", 1}, "invalid utf-8"},
    {"bad text without a stream URL", {nullptr, "\xe2\x82", "a", nullptr, 1}, "invalid utf-8"},
};

// The contexts an add meets: none current, a current track with tracks
// after it, the last track current, and a shuffled play order; each loaded
// one with a track added after its library.
struct add_start {
  const char* name;
  int current;  // the load's start index, -1 for no load
  bool shuffled;
};

const add_start k_middle{"middle current", 2, false};
const add_start k_add_starts[] = {
    {"empty", -1, false}, k_middle, {"last current", 4, false}, {"shuffled", 3, true}};

ctx_ptr make_add_start(const add_start& s) {
  ctx_ptr c = make_ctx();
  if (s.shuffled) {
    EXPECT_EQ(pbk_set_shuffle(c.get(), 1, 9), 0);
  }
  if (s.current >= 0) {
    const std::string lib = tracks_json({"lib0", "lib1", "lib2", "lib3", "lib4"});
    EXPECT_EQ(pbk_set_tracks_json(c.get(), lib.c_str(), s.current, 21), 0);
    EXPECT_EQ(pbk_add_to_queue_json(c.get(), track_json("added").c_str()), 0);
  }
  pbk_jump(nullptr, 0);
  return c;
}

TEST(TypedAdd, SameAsTheJsonAddOfTheSameTrack) {
  for (const add_case& ac : k_adds) {
    const std::string json = track_object(ac.track);
    for (const add_start& s : k_add_starts) {
      for (bool play_next : {true, false}) {
        SCOPED_TRACE(testing::Message() << ac.what << ", " << s.name << ", "
                                        << (play_next ? "play next" : "add to queue"));
        ctx_ptr typed_ctx = make_add_start(s), json_ctx = make_add_start(s);
        const after_call before = run(typed_ctx.get(), [](pbk_ctx*) { return 0; });
        const after_call typed = run(typed_ctx.get(), [&](pbk_ctx* c) {
          return play_next ? pbk_play_next_track(c, &ac.track)
                           : pbk_add_to_queue_track(c, &ac.track);
        });
        const after_call from_json = run(json_ctx.get(), [&](pbk_ctx* c) {
          return play_next ? pbk_play_next_json(c, json.c_str())
                           : pbk_add_to_queue_json(c, json.c_str());
        });
        if (ac.refused != nullptr) {
          expect_refused(before, typed, from_json, ac.refused);
          continue;
        }
        expect_same(typed, from_json);
        // Then the contexts go on alike: the track is where the JSON form put it.
        const after_call typed_next = run(typed_ctx.get(), [](pbk_ctx* c) { return pbk_next(c); });
        const after_call json_next = run(json_ctx.get(), [](pbk_ctx* c) { return pbk_next(c); });
        expect_same(typed_next, json_next);
      }
    }
  }
}

TEST(TypedAdd, ResultsOfAnEmptyAndALoadedContext) {
  ctx_ptr c = make_ctx();
  const pbk_track_in first = {"first", "F", nullptr, nullptr, 1};
  EXPECT_EQ(pbk_play_next_track(c.get(), &first), PBK_STARTED);
  const pbk_track_in second = {"second", "S", nullptr, nullptr, 2};
  EXPECT_EQ(pbk_add_to_queue_track(c.get(), &second), PBK_OK);
  EXPECT_EQ(pbk_play_next_track(c.get(), &second), PBK_OK);
  EXPECT_EQ(play_order(c.get()), (std::vector<std::string>{"first", "second", "second"}));
  const pbk_track_in no_url = {nullptr, "t", nullptr, nullptr, 0};
  EXPECT_EQ(pbk_add_to_queue_track(c.get(), &no_url), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "missing streamURL");
}

TEST(TypedAdd, NullArguments) {
  ctx_ptr c = make_add_start(k_middle);
  const std::string before = state_json(c.get());
  for (bool play_next : {true, false}) {
    SCOPED_TRACE(play_next ? "play next" : "add to queue");
    auto add = [play_next](pbk_ctx* ctx, const pbk_track_in* t) {
      return play_next ? pbk_play_next_track(ctx, t) : pbk_add_to_queue_track(ctx, t);
    };
    pbk_jump(nullptr, 0);
    EXPECT_EQ(add(nullptr, &k_plain), PBK_REJECTED);
    EXPECT_STREQ(pbk_last_error(), "null arg");
    pbk_jump(nullptr, 0);
    EXPECT_EQ(add(c.get(), nullptr), PBK_REJECTED);
    EXPECT_STREQ(pbk_last_error(), "null arg");
    EXPECT_EQ(state_json(c.get()), before);
  }
}

// ---- a text too long for a track ----

// A title one byte longer than PBK_TRACK_TEXT_MAX (2^32 - 1 bytes on a 64-bit
// target) is refused by its own message, with the context unchanged, where
// the JSON forms say "out of memory". The text takes 1 MiB of memory.
TEST(TypedLoad, TextTooLongForATrackIsRefusedByName) {
  const huge_text title(size_t{PBK_TRACK_TEXT_MAX} + 1);
  if (!title.ok()) GTEST_SKIP() << "cannot map a text past the limit here";
  ctx_ptr c = make_start(k_edited);
  const std::string before = state_json(c.get());
  const pbk_track_in tracks[] = {k_plain, {"long", title.c_str(), nullptr, nullptr, 1}};
  EXPECT_EQ(pbk_set_tracks(c.get(), tracks, 2, 0, 0), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "track text too long");
  EXPECT_EQ(pbk_add_to_queue_track(c.get(), &tracks[1]), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "track text too long");
  EXPECT_EQ(state_json(c.get()), before);
}

}  // namespace
