// The allocation-failure sweep. Every entry point that allocates runs on a
// fixture with its k-th allocation failing, for k = 1, 2, 3, ... until the
// call completes without reaching the k-th allocation. Each failed call must
// return its failure result, write the message its contract names, change
// nothing in the context, leak nothing, and leave a context on which the same
// call then succeeds with exactly the result of an undisturbed run. "Nothing
// changed" covers what the snapshot shows and what it does not: the entry ids
// of the play order, the revision and the journal's latest edits. The reads of
// the rows, the revision and the journal allocate nothing at all.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "counting_alloc.h"
#include "support.h"

using namespace pbk_test;

namespace {

// A library with every kind of element the loader meets: artwork and none,
// escapes and non-ASCII text, an "id" fallback, a duplicate stream URL and
// two elements that are skipped.
const char* const k_library = R"([
{"streamURL":"https://a.invalid/01.m4a","title":"\u00dcber \"\u00e9t\u00e9\"","artist":"A1","artworkURL":"https://a.invalid/01.jpg","duration":201.5},
{"streamURL":"https://a.invalid/02.m4a","title":"T2","artist":"A2","duration":180},
42,
{"id":"https://a.invalid/03.m4a","title":"T3 \ud83c\udfb5","artworkURL":"https://a.invalid/03.jpg"},
{"streamURL":""},
{"streamURL":"https://a.invalid/04.m4a","title":"T4","artist":"A4","duration":1e-300},
{"streamURL":"https://a.invalid/05.m4a","title":"T5","artist":"A5","artworkURL":"https://a.invalid/05.jpg","duration":240},
{"streamURL":"https://a.invalid/02.m4a","title":"T2 again","artist":"A2"},
{"streamURL":"https://a.invalid/06.m4a","title":"T6","artist":"","duration":61},
{"streamURL":"https://a.invalid/07.m4a","title":"T7","artist":"A7","artworkURL":"https://a.invalid/07.jpg"},
{"streamURL":"https://a.invalid/08.m4a","title":"T8","artist":"A8","duration":33.25},
{"streamURL":"https://a.invalid/09.m4a","title":"T9","artist":"A9"}
])";

// The same kinds of track as pbk_track_in structs: NULL and empty texts, no
// stream URL, an empty artwork URL, a duplicate and a non-finite duration.
const pbk_track_in k_typed_library[] = {
    {"https://a.invalid/01.m4a", "T1 \xc3\x9c \"\xc3\xa9t\xc3\xa9\"", "A1",
     "https://a.invalid/01.jpg", 201.5},
    {"https://a.invalid/02.m4a", "T2", "A2", nullptr, 180},
    {nullptr, "skipped", "A", "https://a.invalid/x.jpg", 1},
    {"https://a.invalid/03.m4a", "T3 \xf0\x9f\x8e\xb5", nullptr, "https://a.invalid/03.jpg", 0},
    {"", nullptr, nullptr, nullptr, 0},
    {"https://a.invalid/04.m4a", "T4", "A4", "", 1e-300},
    {"https://a.invalid/05.m4a", "T5", "A5", "https://a.invalid/05.jpg", 240},
    {"https://a.invalid/02.m4a", "T2 again", "A2", nullptr, -1},
    {"https://a.invalid/06.m4a", "T6", "", nullptr, 61},
    {"https://a.invalid/07.m4a", "T7", "A7", "https://a.invalid/07.jpg", __builtin_nan("")},
    {"https://a.invalid/08.m4a", nullptr, "A8", nullptr, 33.25},
    {"https://a.invalid/09.m4a", "T9", "A9", nullptr, 0},
};
constexpr size_t k_typed_count = sizeof k_typed_library / sizeof k_typed_library[0];

const pbk_track_in k_typed_new = {"https://a.invalid/x1.m4a", "X1", "AX",
                                  "https://a.invalid/x1.jpg", 99};
const pbk_track_in k_typed_known = {"https://a.invalid/04.m4a", "T4 copy", nullptr, nullptr, 0};
const pbk_track_in k_typed_known_full = {"https://f.invalid/3", "F3 copy", nullptr, "", 0};

const char* const k_new_track =
    R"({"streamURL":"https://a.invalid/x1.m4a","title":"X1","artist":"AX",)"
    R"("artworkURL":"https://a.invalid/x1.jpg","duration":99})";
const char* const k_known_track = R"({"streamURL":"https://a.invalid/04.m4a","title":"T4 copy"})";
const char* const k_known_full_track = R"({"streamURL":"https://f.invalid/3","title":"F3 copy"})";

// Settings that differ from both fixtures', so applying them shows.
const char* const k_record =
    R"({"lastTrackURL":"https://a.invalid/05.m4a","lastTrackTime":93.25,)"
    R"("repeatMode":2,"isShuffled":false,"playbackRate":0.75})";
const char* const k_record_settings_only =
    R"({"lastTrackURL":null,"lastTrackTime":93.25,"repeatMode":2,"isShuffled":false,"playbackRate":0.75})";

// The library with one track gone and one new, for a reconciled restore.
const char* const k_library_changed = R"([
{"streamURL":"https://a.invalid/new.m4a","title":"N"},
{"streamURL":"https://a.invalid/01.m4a","title":"T1"},
{"streamURL":"https://a.invalid/02.m4a","title":"T2"},
{"streamURL":"https://a.invalid/03.m4a"},
{"streamURL":"https://a.invalid/05.m4a"},
{"streamURL":"https://a.invalid/06.m4a"},
{"streamURL":"https://a.invalid/07.m4a"},
{"streamURL":"https://a.invalid/08.m4a"},
{"streamURL":"https://a.invalid/09.m4a"}
])";

pbk_ctx* make_edited();
pbk_ctx* make_following();

// The session of a fixture, made unarmed: the undisturbed reference.
std::string session_of(pbk_ctx* (*make)(), double t) {
  pbk_ctx* c = make();
  char* s = pbk_export_session_json(c, t);
  std::string out = s != nullptr ? s : "";
  pbk_free(s);
  pbk_destroy(c);
  return out;
}

// The edited fixture's, made by the first run of a case that needs it.
const char* edited_session() {
  static const std::string text = session_of(make_edited, 61.5);
  return text.c_str();
}

// The following fixture's, which names the occurrences of repeated URLs.
const char* following_session() {
  static const std::string text = session_of(make_following, 12.0);
  EXPECT_NE(text.find("\"aheadRanks\":[1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"addedRanks\":[0,1]"), std::string::npos) << text;
  return text.c_str();
}

const char* const k_sentinel = "jump index out of range";

// Writes the sentinel message, which calls that write none must keep.
void write_sentinel() { EXPECT_EQ(pbk_jump(nullptr, 0), -1); }

enum class fixture { none, empty, edited, full, full_edited, grown, following };

const char* fixture_name(fixture f) {
  switch (f) {
    case fixture::none: return "none";
    case fixture::empty: return "empty";
    case fixture::edited: return "edited";
    case fixture::full: return "full";
    case fixture::full_edited: return "full edited";
    case fixture::grown: return "grown";
    case fixture::following: return "following";
  }
  return "?";
}

// A loaded, shuffled and edited context with non-default settings.
pbk_ctx* make_edited() {
  pbk_ctx* c = pbk_create();
  if (c == nullptr) return nullptr;
  bool ok = pbk_set_shuffle(c, 1, 0) == 0 && pbk_set_tracks_json(c, k_library, 2, 7) == 0 &&
            pbk_play_next_json(c, R"({"streamURL":"https://a.invalid/p1.m4a","title":"P1"})") ==
                0 &&
            pbk_add_to_queue_json(c, R"({"streamURL":"https://a.invalid/q1.m4a",)"
                                     R"("artworkURL":"https://a.invalid/q1.jpg"})") == 0 &&
            pbk_remove_up_next(c, 2) == 0 && pbk_move_up_next(c, 0, 3) == 0 && pbk_next(c) == 0 &&
            pbk_set_repeat(c, 1) == 1 && pbk_set_rate(c, 1.5f) == 1.5f &&
            pbk_set_sleep_timer(c, 1, 600, 1000) == 0;
  EXPECT_TRUE(ok) << "building the edited fixture failed";
  return c;
}

// Both lists exactly at their first capacity, so that one more track makes
// each array grow (a failed reallocation must keep the old array).
pbk_ctx* make_full() {
  pbk_ctx* c = pbk_create();
  if (c == nullptr) return nullptr;
  std::string tracks = "[";
  for (int i = 0; i < 16; i++)
    tracks += std::string(i > 0 ? "," : "") + R"({"streamURL":"https://f.invalid/)" +
              std::to_string(i) + R"(","title":"F","artworkURL":"https://f.invalid/a.jpg"})";
  EXPECT_EQ(pbk_set_tracks_json(c, (tracks + "]").c_str(), 5, 0), 0);
  return c;
}

// The full fixture after a move, so that the play order's entry ids are
// written out into their own array: growing it must carry them over (a
// failed growth must keep them).
pbk_ctx* make_full_edited() {
  pbk_ctx* c = make_full();
  if (c == nullptr) return nullptr;
  EXPECT_EQ(pbk_move_up_next(c, 0, 9), 0);
  return c;
}

// The full fixture with one track of the play order replaced by a new one:
// the library order has outgrown both what the URL index covers and the
// play order's array, so the next lookup by stream URL must grow the index
// first and switching shuffle off needs a new array (a failed growth must
// leave both usable).
pbk_ctx* make_grown() {
  pbk_ctx* c = make_full();
  if (c == nullptr) return nullptr;
  EXPECT_EQ(pbk_remove_up_next(c, 0), 0);
  EXPECT_EQ(pbk_add_to_queue_json(c, R"({"streamURL":"https://f.invalid/16"})"), 0);
  return c;
}

// A play order that follows the library, current at the second
// occurrence of a repeated URL, with two tracks of the empty stream URL
// added behind: its session names which occurrence each of them was.
pbk_ctx* make_following() {
  pbk_ctx* c = pbk_create();
  if (c == nullptr) return nullptr;
  const char* const empty_url = R"({"streamURL":"\u0000","title":"E"})";
  EXPECT_EQ(pbk_set_tracks_json(c, k_library, 5, 0), 0);
  EXPECT_EQ(pbk_add_to_queue_json(c, empty_url), 0);
  EXPECT_EQ(pbk_add_to_queue_json(c, empty_url), 0);
  return c;
}

pbk_ctx* make_fixture(fixture f) {
  switch (f) {
    case fixture::none: return nullptr;
    case fixture::empty: return pbk_create();
    case fixture::edited: return make_edited();
    case fixture::full: return make_full();
    case fixture::full_edited: return make_full_edited();
    case fixture::grown: return make_grown();
    case fixture::following: return make_following();
  }
  return nullptr;
}

// What one call produced. Filled inside the armed window, so it holds no
// object that allocates.
struct outcome {
  long rc = 0;
  char* text = nullptr;      // a returned text, owned
  pbk_ctx* made = nullptr;   // a created context, owned
  double resume_time = -1.0; // written by the restore
  int restore_failure = -1;  // written by the restore's extension form only
};

void release(outcome* o) {
  pbk_free(o->text);
  pbk_destroy(o->made);
  *o = outcome{};
}

enum class on_failure {
  fails_int,        // -1
  fails_text,       // NULL
  fails_create,     // NULL context
  fails_selftest,   // a non-zero step code
};

// Which message a failed call leaves.
enum class message {
  out_of_memory,
  untouched,          // the sentinel stays
  untouched_or_oom,   // the restore: its own failures write nothing, its load's write
  selftest,           // steps 1, 2 and 7 are the ones that allocate; each writes "out of memory"
};

struct sweep_case {
  const char* entry;
  fixture fx;
  void (*call)(pbk_ctx*, outcome*);
  on_failure failure;
  message msg;
};

bool failed(const sweep_case& sc, const outcome& o) {
  switch (sc.failure) {
    case on_failure::fails_int: return o.rc == -1;
    case on_failure::fails_text: return o.text == nullptr;
    case on_failure::fails_create: return o.made == nullptr;
    case on_failure::fails_selftest: return o.rc != 0;
  }
  return false;
}

const sweep_case k_cases[] = {
    {"pbk_create", fixture::none, [](pbk_ctx*, outcome* o) { o->made = pbk_create(); },
     on_failure::fails_create, message::out_of_memory},
    {"pbk_set_tracks_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_set_tracks_json(c, k_library, 4, 99); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_set_tracks_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_set_tracks_json(c, k_library, 4, 99); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_json(c, k_new_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_json(c, k_new_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_json", fixture::full,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_json(c, k_new_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_json (known URL)", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_json(c, k_known_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_json(c, k_new_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_json(c, k_new_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_json", fixture::full,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_json(c, k_new_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_json", fixture::full_edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_json(c, k_new_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_json (known URL)", fixture::full_edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_json(c, k_known_full_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_set_tracks_json", fixture::full_edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_set_tracks_json(c, k_library, 4, 99); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_json (known URL)", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_json(c, k_known_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_json (known URL)", fixture::grown,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_json(c, k_known_full_track); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_set_tracks", fixture::empty,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_set_tracks(c, k_typed_library, k_typed_count, 4, 99);
     },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_set_tracks", fixture::edited,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_set_tracks(c, k_typed_library, k_typed_count, 4, 99);
     },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_track", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_track(c, &k_typed_new); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_track", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_track(c, &k_typed_new); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_track", fixture::full,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_track(c, &k_typed_new); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_play_next_track (known URL)", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_play_next_track(c, &k_typed_known); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_track", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_track(c, &k_typed_new); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_track", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_track(c, &k_typed_new); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_track", fixture::full,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_track(c, &k_typed_new); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_add_to_queue_track (known URL)", fixture::grown,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_add_to_queue_track(c, &k_typed_known_full); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_insert_tracks_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_insert_tracks_json(c, 0, k_library); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_insert_tracks_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_insert_tracks_json(c, 2, k_library); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_insert_tracks_json", fixture::full,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_insert_tracks_json(c, 6, k_library); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_insert_tracks_json (known URLs)", fixture::grown,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_insert_tracks_json(c, 16, k_library_changed); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_insert_tracks", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_insert_tracks(c, 1, k_typed_library, k_typed_count); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_insert_tracks", fixture::full,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_insert_tracks(c, 16, k_typed_library, k_typed_count); },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_remove_range", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_remove_range(c, 1, 4); }, on_failure::fails_int,
     message::untouched},
    {"pbk_move_range", fixture::full,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_move_range(c, 2, 5, 9); }, on_failure::fails_int,
     message::untouched},
    {"pbk_set_shuffle off", fixture::grown,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_set_shuffle(c, 0, 0); }, on_failure::fails_int,
     message::out_of_memory},
    {"pbk_set_shuffle off", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_set_shuffle(c, 0, 0); }, on_failure::fails_int,
     message::out_of_memory},
    {"pbk_set_shuffle off", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->rc = pbk_set_shuffle(c, 0, 0); }, on_failure::fails_int,
     message::out_of_memory},
    {"pbk_state_json", fixture::empty, [](pbk_ctx* c, outcome* o) { o->text = pbk_state_json(c); },
     on_failure::fails_text, message::untouched},
    {"pbk_state_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_state_json(c); }, on_failure::fails_text,
     message::untouched},
    {"pbk_status_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_status_json(c); }, on_failure::fails_text,
     message::untouched},
    {"pbk_queue_window_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_queue_window_json(c, 1, 30); },
     on_failure::fails_text, message::untouched},
    {"pbk_changes_since_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_changes_since_json(c, pbk_revision(c) - 3); },
     on_failure::fails_text, message::untouched},
    {"pbk_export_resume_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_export_resume_json(c, 93.25); },
     on_failure::fails_text, message::untouched},
    {"pbk_export_resume_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_export_resume_json(c, 93.25); },
     on_failure::fails_text, message::untouched},
    {"pbk_restore_resume_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_resume_json(c, k_record, k_library, &o->resume_time);
     },
     on_failure::fails_int, message::untouched_or_oom},
    {"pbk_restore_resume_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_resume_json(c, k_record, k_library, &o->resume_time);
     },
     on_failure::fails_int, message::untouched_or_oom},
    {"pbk_restore_resume_json_err", fixture::edited,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_resume_json_err(c, k_record, k_library, &o->resume_time,
                                           &o->restore_failure);
     },
     on_failure::fails_int, message::untouched_or_oom},
    {"pbk_export_session_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_export_session_json(c, 61.5); },
     on_failure::fails_text, message::untouched},
    {"pbk_export_session_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_export_session_json(c, 61.5); },
     on_failure::fails_text, message::untouched},
    {"pbk_export_session_json", fixture::grown,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_export_session_json(c, 61.5); },
     on_failure::fails_text, message::untouched},
    {"pbk_export_session_json", fixture::following,
     [](pbk_ctx* c, outcome* o) { o->text = pbk_export_session_json(c, 61.5); },
     on_failure::fails_text, message::untouched},
    {"pbk_restore_session_json (following, changed library)", fixture::edited,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_session_json(c, following_session(), k_library_changed,
                                        &o->resume_time);
     },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_restore_session_json", fixture::empty,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_session_json(c, edited_session(), k_library, &o->resume_time);
     },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_restore_session_json", fixture::edited,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_session_json(c, edited_session(), k_library, &o->resume_time);
     },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_restore_session_json (changed library)", fixture::edited,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_session_json(c, edited_session(), k_library_changed, &o->resume_time);
     },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_restore_session", fixture::full,
     [](pbk_ctx* c, outcome* o) {
       o->rc = pbk_restore_session(c, edited_session(), k_typed_library, k_typed_count,
                                   &o->resume_time);
     },
     on_failure::fails_int, message::out_of_memory},
    {"pbk_selftest", fixture::none, [](pbk_ctx*, outcome* o) { o->rc = pbk_selftest(); },
     on_failure::fails_selftest, message::selftest},
};

// What the snapshot does not show: the entry ids by position...
std::string ids_state(pbk_ctx* c) {
  std::string out = " ids";
  for (int32_t i = 0; i < pbk_queue_count(c); i++) {
    pbk_track_view v;
    out += " " + std::to_string(pbk_track_at(c, i, &v) == PBK_OK ? v.entry_id : 0);
  }
  return out;
}

// ... and the history: the revision and the edits since each of the latest
// revisions.
std::string history(pbk_ctx* c) {
  const uint64_t rev = pbk_revision(c);
  std::string out = " revision " + std::to_string(rev);
  for (uint64_t r = rev > 8 ? rev - 8 : 0; r <= rev; r++) {
    pbk_change ch[16];
    const int32_t n = pbk_changes_since(c, r, ch, 16);
    out += " | " + std::to_string(n) + ":";
    for (int32_t k = 0; k < n && k < 16; k++)
      out += " " + std::to_string(ch[k].op) + "," + std::to_string(ch[k].at) + "," +
             std::to_string(ch[k].count) + "," + std::to_string(ch[k].to);
  }
  return out;
}

std::string full_state(pbk_ctx* c) { return state_json(c) + ids_state(c) + history(c); }

// The state that a call's effect is judged by: the context's, or the
// created one's, with its history or without.
std::string effect_state(pbk_ctx* c, const outcome& o, bool with_history) {
  pbk_ctx* of = o.made != nullptr ? o.made : c;
  if (of == nullptr) return std::string();
  return state_json(of) + ids_state(of) + (with_history ? history(of) : std::string());
}

// An undisturbed run of the call on a fresh fixture.
struct reference {
  long rc = 0;
  double resume_time = -1.0;
  bool had_text = false;
  std::string text;
  std::string state;            // the snapshot, the entry ids and the history
  std::string state_now;        // the snapshot and the entry ids alone
  std::string settings_state;  // restore only: the fixture with the record's settings applied
};

reference take_reference(const sweep_case& sc) {
  reference r;
  pbk_ctx* c = make_fixture(sc.fx);
  outcome o;
  sc.call(c, &o);
  EXPECT_FALSE(failed(sc, o)) << "the undisturbed call failed";
  r.rc = o.rc;
  r.resume_time = o.resume_time;
  r.had_text = o.text != nullptr;
  if (o.text != nullptr) r.text = o.text;
  r.state = effect_state(c, o, true);
  r.state_now = effect_state(c, o, false);
  release(&o);
  pbk_destroy(c);
  if (strncmp(sc.entry, "pbk_restore_resume_json", strlen("pbk_restore_resume_json")) == 0) {
    pbk_ctx* twin = make_fixture(sc.fx);
    EXPECT_EQ(pbk_restore_resume_json(twin, k_record_settings_only, k_library, nullptr), 1);
    r.settings_state = full_state(twin);
    pbk_destroy(twin);
  }
  return r;
}

// The call's result against the undisturbed run's. Without history after a
// failed restore that applied its settings: that call passed the door once
// already.
void expect_like_reference(const sweep_case& sc, pbk_ctx* c, const outcome& o,
                           const reference& ref, bool with_history = true) {
  EXPECT_FALSE(failed(sc, o));
  EXPECT_EQ(o.rc, ref.rc);
  EXPECT_EQ(o.text != nullptr, ref.had_text);
  if (o.text != nullptr && ref.had_text) {
    EXPECT_EQ(std::string(o.text), ref.text);
  }
  EXPECT_EQ(o.resume_time, ref.resume_time);
  EXPECT_EQ(effect_state(c, o, with_history), with_history ? ref.state : ref.state_now);
  if (o.restore_failure != -1) {
    EXPECT_EQ(o.restore_failure, PBK_RESTORE_FAILURE_NONE);
  }
}

void expect_failure_message(const sweep_case& sc, const outcome& o, const std::string& msg) {
  switch (sc.msg) {
    case message::out_of_memory:
      EXPECT_EQ(msg, "out of memory");
      break;
    case message::untouched:
      EXPECT_EQ(msg, k_sentinel);
      break;
    case message::untouched_or_oom:
      EXPECT_TRUE(msg == k_sentinel || msg == "out of memory") << msg;
      break;
    case message::selftest:
      EXPECT_TRUE(o.rc == 1 || o.rc == 2 || o.rc == 7) << "step " << o.rc;
      EXPECT_EQ(msg, "out of memory") << "step " << o.rc;
      break;
  }
}

// One run with the k-th allocation failing; returns the number of
// allocations the call attempted.
long run_with_failure(const sweep_case& sc, long k, const reference& ref) {
  pbk_ctx* c = make_fixture(sc.fx);
  if (sc.fx != fixture::none && c == nullptr) {
    ADD_FAILURE() << "no fixture";
    return 0;
  }
  const std::string before = c != nullptr ? full_state(c) : std::string();
  write_sentinel();

  outcome o;
  alloc_arm(k);
  sc.call(c, &o);
  const long attempts = alloc_disarm();
  const std::string msg = pbk_last_error();

  bool unchanged = true;
  if (attempts < k) {
    expect_like_reference(sc, c, o, ref);
  } else {
    EXPECT_TRUE(failed(sc, o)) << "an allocation failed but the call reported success";
    expect_failure_message(sc, o, msg);
    // Good texts: a restore that failed can only have run out of memory.
    if (o.restore_failure != -1) {
      EXPECT_EQ(o.restore_failure, PBK_RESTORE_FAILURE_OUT_OF_MEMORY);
    }
    if (c != nullptr) {
      const std::string after = full_state(c);
      unchanged = after == before;
      if (ref.settings_state.empty()) {
        EXPECT_EQ(after, before) << "a failed call changed the context";
      } else {
        EXPECT_TRUE(after == before || after == ref.settings_state)
            << "a failed restore changed more than the settings:\n" << after;
      }
    }
    // The context still works: the same call now gives the undisturbed result.
    outcome again;
    sc.call(c, &again);
    expect_like_reference(sc, c, again, ref, unchanged);
    release(&again);
  }
  release(&o);
  pbk_destroy(c);
  return attempts;
}

void PrintTo(const sweep_case& sc, std::ostream* os) {
  *os << sc.entry << " on the " << fixture_name(sc.fx) << " fixture";
}

class AllocSweep : public ::testing::TestWithParam<sweep_case> {};

TEST_P(AllocSweep, EveryFailurePointFailsCleanly) {
  const sweep_case& sc = GetParam();
  pbk_last_error();  // the thread's buffer exists before any count is taken
  const reference ref = take_reference(sc);
  constexpr long k_limit = 100000;
  long k = 1;
  for (; k < k_limit; k++) {
    const long baseline = alloc_live_blocks();
    const long attempts = run_with_failure(sc, k, ref);
    // A reported failure keeps its message alive, so only a clean run is counted.
    if (!::testing::Test::HasFailure()) {
      EXPECT_EQ(alloc_live_blocks(), baseline) << "blocks leaked with allocation " << k << " failing";
    }
    if (attempts < k || ::testing::Test::HasFailure()) break;
  }
  ASSERT_LT(k, k_limit) << "the call never completed";
  std::printf("alloc sweep: %-34s %-7s %4ld failure points\n", sc.entry, fixture_name(sc.fx),
              k - 1);
}

std::string case_name(const ::testing::TestParamInfo<sweep_case>& info) {
  const std::string text = std::to_string(info.index) + "_" + info.param.entry + "_" +
                           fixture_name(info.param.fx);
  std::string name;
  for (char ch : text) name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, AllocSweep, ::testing::ValuesIn(k_cases), case_name);

// The reads of the rows, the revision and the journal never allocate, on
// every fixture and for every argument, good or bad: they cannot fail for
// memory, and a list view may call them as often as it draws.
TEST(AllocFree, RowReadsAllocateNothing) {
  for (fixture f : {fixture::empty, fixture::edited, fixture::full, fixture::full_edited,
                    fixture::grown}) {
    SCOPED_TRACE(fixture_name(f));
    pbk_ctx* c = make_fixture(f);
    ASSERT_NE(c, nullptr);
    const int32_t n = pbk_queue_count(c);
    const uint64_t rev = pbk_revision(c);
    long reads = 0;
    alloc_arm(1);
    for (pbk_ctx* ctx : {c, static_cast<pbk_ctx*>(nullptr)}) {
      pbk_track_view v;
      pbk_change ch[4];
      reads += pbk_current_index(ctx) + pbk_queue_count(ctx) + pbk_library_count(ctx);
      for (int32_t i = -1; i <= n; i++)
        reads += pbk_track_at(ctx, i, &v) + pbk_library_track_at(ctx, i, &v);
      for (uint64_t r : {uint64_t{0}, rev - 1, rev, rev + 1})
        reads += pbk_changes_since(ctx, r, ch, 4) + pbk_changes_since(ctx, r, nullptr, 0);
      reads += static_cast<long>(pbk_revision(ctx));
    }
    EXPECT_EQ(alloc_disarm(), 0) << "a read allocated";
    EXPECT_NE(reads, 0);
    pbk_destroy(c);
  }
}

}  // namespace
