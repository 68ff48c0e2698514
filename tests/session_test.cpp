// The session text: exact restores of many states, reconciled restores
// against libraries that changed, and texts that must be refused, through the
// shared object. tests/session_twin_test.cpp drives exact restores with
// random calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "model/session_twin.h"
#include "support.h"
#include "typed_json.h"

using namespace pbk_test;

namespace {

// A value none of these restores hands back, put in the out time before a call. Still there after
// a refusal, it shows that the call wrote no time; still there after a success, it fails the
// comparison with the expected time.
constexpr double kUntouched = -4242.5;

std::string session_of(pbk_ctx* c, double t = 0.0) { return pbk_model::take_text(pbk_export_session_json(c, t)); }

// Stands for a whole context in comparisons, before against after or one context against another.
// Both sides must be given the same t, or the time alone could make them differ.
std::string view(pbk_ctx* c, double t = 0.0) { return pbk_model::session_view(c, t); }

// Minimal track objects with these URLs and a title each ("T" + URL), so
// that a track taken from the wrong place shows. A name "u/x#2" is a track
// of URL u/x titled "Tu/x#2", which tells the occurrences of a repeated URL
// apart. The empty URL is written "\\u0000", and its titles leave it out.
std::string library_of(const std::vector<std::string>& names) {
  // The names are pasted in unescaped, so each must already be legal inside a JSON string. That is
  // how the empty URL gets in: its six characters reach the parser as an escape. No names at all
  // give "[]".
  std::string out = "[";
  for (size_t i = 0; i < names.size(); i++) {
    // For "u/x#2" find returns 3, so url is "u/x" and mark is "#2". Without a '#' it returns npos,
    // substr takes the whole name and mark is empty.
    const std::string url = names[i].substr(0, names[i].find('#'));
    const std::string mark = names[i].substr(url.size());
    // The literal has to be wrapped in std::string: the comma choice is a char pointer, and two of
    // those cannot be added.
    out += (i ? "," : "") + std::string("{\"streamURL\":\"") + url + "\",\"title\":\"T" +
           (url == "\\u0000" ? mark : names[i]) + "\"}";
  }
  return out + "]";
}

// A row by the name library_of gave it: its URL, then the "#n" of its title.
std::string name_of(const pbk_track_view& v) {
  // A view gives each text as a pointer and a length, and both are used, so nothing here relies on
  // a terminating NUL.
  const std::string title(v.title, v.title_len);
  // The title "own#o" under u/x gives the name "u/x#o", which stands apart from the library's
  // "u/x#1". A title without a '#' leaves the URL alone as the name, so such rows with one URL
  // cannot be told apart by name.
  const size_t mark = title.rfind('#');
  return std::string(v.stream_url, v.stream_url_len) +
         (mark == std::string::npos ? std::string() : title.substr(mark));
}

std::vector<std::string> play_order_names(pbk_ctx* c) {
  std::vector<std::string> out;
  pbk_track_view v;
  // The first index that pbk_track_at refuses ends the loop, so no count is needed. The same v is
  // filled again each round; name_of has copied its text into a string by then.
  for (int32_t i = 0; pbk_track_at(c, i, &v) == PBK_OK; i++) out.push_back(name_of(v));
  return out;
}

std::string current_name(pbk_ctx* c) {
  pbk_track_view v;
  if (pbk_track_at(c, pbk_current_index(c), &v) != PBK_OK) return "<none>";
  return name_of(v);
}

// The library order is read apart from the play order, since the two differ after a shuffle or a
// played-next track.
std::vector<std::string> library_names(pbk_ctx* c) {
  std::vector<std::string> out;
  pbk_track_view v;
  for (int32_t i = 0; pbk_library_track_at(c, i, &v) == PBK_OK; i++) out.push_back(name_of(v));
  return out;
}

using steps_fn = std::function<void(pbk_ctx*)>;

void json_add(pbk_ctx* c, bool next, const std::string& obj) {
  // A failed ASSERT leaves this helper but not the test that called it, so the test goes on to its
  // own checks. Any result of 0 or more counts as success. The object is printed because one case
  // can make several adds.
  ASSERT_GE(next ? pbk_play_next_json(c, obj.c_str()) : pbk_add_to_queue_json(c, obj.c_str()), 0)
      << obj;
}

// The rows of the tables print as their names.
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os) {
  // The return type makes this overload exist just for types with a name member: decltype of the
  // comma expression checks c.name and then yields the type of os, a stream reference. Without it
  // gtest would print the rows as raw bytes.
  return os << c.name;
}

// ---- exact restores ----

struct ExactCase {
  // Becomes the last part of the gtest name, so it must be unique in its table and hold nothing
  // but letters, digits and underscores.
  const char* name;
  // An empty list means that the test makes no load before the steps, which is not the same as
  // loading an empty library; the empty_library row does that load itself.
  std::vector<std::string> library;
  // Runs after the load, when there is one, with the entry at index 2 current.
  steps_fn steps;
};

// Loaded at start 2, this leaves u/c current and u/d, u/e and u/f up next, so the up-next indexes
// in the steps below have something to act on.
const std::vector<std::string> kLib = {"u/a", "u/b", "u/c", "u/d", "u/e", "u/f"};

// Each row brings a context into a state that a session must carry whole. The library at the
// restore is the one loaded, so any difference between the two contexts comes from the session
// text.
const ExactCase kExact[] = {
    {"empty_context", {}, [](pbk_ctx*) {}},
    {"empty_library", {}, [](pbk_ctx* c) { ASSERT_EQ(pbk_set_tracks_json(c, "[]", 0, 0), 0); }},
    {"loaded_at_start_2", kLib, [](pbk_ctx*) {}},
    {"navigated", kLib, [](pbk_ctx* c) { pbk_next(c), pbk_next(c), pbk_previous(c, 1.0); }},
    {"shuffled", kLib, [](pbk_ctx* c) { ASSERT_EQ(pbk_set_shuffle(c, 1, 7), 0); }},
    {"shuffled_and_edited", kLib,
     [](pbk_ctx* c) {
       ASSERT_EQ(pbk_set_shuffle(c, 1, 99), 0);
       // The escape is a surrogate pair, one character outside the basic plane, so the text of an
       // added track has to survive both the export and the parse.
       json_add(c, true, "{\"streamURL\":\"u/new\",\"title\":\"N \\ud83c\\udfb5\"}");
       // Shares its URL with a library track but has its own title. A restore that matched it by
       // URL alone would show the library's "Tu/c" instead.
       json_add(c, false, "{\"streamURL\":\"u/c\",\"title\":\"own copy\"}");
       // The positions here and in the next call count from the entry after the current one, not
       // from the start of the play order.
       ASSERT_EQ(pbk_remove_up_next(c, 2), 0);
       ASSERT_EQ(pbk_move_up_next(c, 0, 3), 0);
       pbk_next(c);
     }},
    {"unshuffled_with_play_next", kLib,
     [](pbk_ctx* c) { json_add(c, true, "{\"streamURL\":\"u/x\",\"artworkURL\":\"art\"}"); }},
    {"adds_without_a_load", {},
     [](pbk_ctx* c) {
       // Two of the three tracks share u/a and differ in title and duration, and there is no
       // library to take them from, so the session has to carry each one in full.
       json_add(c, false, "{\"streamURL\":\"u/a\",\"duration\":12.5}");
       json_add(c, true, "{\"streamURL\":\"u/a\",\"title\":\"again\"}");
       json_add(c, false, "{\"streamURL\":\"u/b\"}");
     }},
    {"added_to_the_end_still_follows", kLib,
     [](pbk_ctx* c) { json_add(c, false, "{\"streamURL\":\"u/z\"}"); }},
    {"shuffle_off_after_edits", kLib,
     [](pbk_ctx* c) {
       // The adds are made in the shuffled order, and shuffle goes off before the export, so the
       // state saved is the one the switch back leaves, with one added URL that is new and one
       // that the library also holds.
       ASSERT_EQ(pbk_set_shuffle(c, 1, 5), 0);
       json_add(c, true, "{\"streamURL\":\"u/q\"}");
       json_add(c, true, "{\"streamURL\":\"u/b\",\"title\":\"own\"}");
       ASSERT_EQ(pbk_set_shuffle(c, 0, 0), 0);
     }},
    {"cleared_up_next_at_the_last_track", kLib,
     [](pbk_ctx* c) {
       // Index 5 is the last of the six tracks, so the clear below finds nothing after the current
       // entry and must still succeed.
       ASSERT_EQ(pbk_jump(c, 5), 0);
       ASSERT_EQ(pbk_clear_up_next(c), 0);
       ASSERT_EQ(pbk_set_shuffle(c, 1, 3), 0);
     }},
    {"duplicate_urls_shuffled", {"u/a", "u/b", "u/a", "u/b", "u/a"},
     [](pbk_ctx* c) { ASSERT_EQ(pbk_set_shuffle(c, 1, 11), 0); }},
    {"settings_and_a_timed_sleep", kLib,
     [](pbk_ctx* c) {
       // This call and the next return the setting now in force, not a status. 1.75 has an exact
       // float form, so comparing with == is sound.
       ASSERT_EQ(pbk_set_repeat(c, PBK_REPEAT_ONE), PBK_REPEAT_ONE);
       ASSERT_EQ(pbk_set_rate(c, 1.75f), 1.75f);
       ASSERT_EQ(pbk_set_sleep_timer(c, PBK_SLEEP_TIMED, 600, 1700000000), 0);
     }},
    {"end_of_track_sleep", kLib,
     [](pbk_ctx* c) { ASSERT_EQ(pbk_set_sleep_timer(c, PBK_SLEEP_END_OF_TRACK, 0, 0), 0); }},
};

// Holds no state of its own; each run builds fresh contexts, so the order of the cases does not
// matter.
class SessionExact : public ::testing::TestWithParam<ExactCase> {};

// The restored context shows everything the exported one shows, at the
// saved position, by either restore; its own session restores it again.
TEST_P(SessionExact, RestoresTheContextAsItWas) {
  const ExactCase& k = GetParam();
  ctx_ptr a = make_ctx();
  const std::string lib = library_of(k.library);
  if (!k.library.empty()) {
    ASSERT_EQ(pbk_set_tracks_json(a.get(), lib.c_str(), 2, 0), 0);
  }
  // An ASSERT that fails inside the steps returns from the lambda alone, and the rest of this test
  // still runs.
  k.steps(a.get());
  // 93.25 is a sum of powers of two, so it can pass through the text and come back equal to the
  // last bit.
  const std::string session = session_of(a.get(), 93.25);

  ctx_ptr b = make_ctx();
  // The target already holds another track, so a restore that merged into the old state instead of
  // replacing it would show in the view.
  ASSERT_EQ(pbk_set_tracks_json(b.get(), library_of({"u/other"}).c_str(), 0, 0), 0);
  double t = kUntouched;
  ASSERT_EQ(pbk_restore_session_json(b.get(), session.c_str(), lib.c_str(), &t), PBK_SESSION_EXACT)
      << pbk_last_error() << "\n" << session;
  // Success also leaves the last error empty, so a caller reading it afterwards finds no stale
  // message.
  EXPECT_STREQ(pbk_last_error(), "");
  EXPECT_EQ(t, 93.25);
  EXPECT_EQ(view(b.get(), 93.25), view(a.get(), 93.25));
  pbk_session_report r;
  ASSERT_EQ(pbk_last_session_report(b.get(), &r), PBK_OK);
  EXPECT_EQ(r.result, PBK_SESSION_EXACT);
  EXPECT_EQ(r.dropped, 0);
  EXPECT_EQ(r.added, 0);
  // This holds for the rows with no current entry too: where nothing was current, nothing counts
  // as lost.
  EXPECT_EQ(r.current_kept, 1);

  // The typed form, given the same tracks as structs.
  std::vector<std::string> urls = k.library, titles;
  std::vector<pbk_track_in> typed;
  // All the titles are in place before the next loop takes their c_str() pointers. Were both done
  // in one loop, a push_back that moved the strings could leave earlier pointers dangling.
  for (const std::string& u : urls) titles.push_back("T" + u);
  for (size_t i = 0; i < urls.size(); i++)
    typed.push_back(pbk_track_in{urls[i].c_str(), titles[i].c_str(), nullptr, nullptr, 0.0});
  ctx_ptr c = make_ctx();
  // For the rows without a library the count is 0 and data() may be null, which has to be
  // accepted. A null pointer with a count of 1 is refused, as NullArgumentsAndTheLibraryText
  // checks.
  ASSERT_EQ(pbk_restore_session(c.get(), session.c_str(), typed.data(), typed.size(), &t),
            PBK_SESSION_EXACT);
  EXPECT_EQ(view(c.get(), 93.25), view(a.get(), 93.25));
}

INSTANTIATE_TEST_SUITE_P(States, SessionExact, ::testing::ValuesIn(kExact),
                         [](const auto& info) { return std::string(info.param.name); });

// A restore is a reset to a list view: new ids, a new revision, one reset.
TEST(SessionRestore, ReadsAsAResetOfTheRows) {
  ctx_ptr a = loaded_ctx({"u/a", "u/b"});
  const std::string session = session_of(a.get());
  const uint64_t before = pbk_revision(a.get());
  pbk_track_view v;
  ASSERT_EQ(pbk_track_at(a.get(), 0, &v), PBK_OK);
  // Copied out now, because v is filled again after the restore.
  const uint64_t old_id = v.entry_id;
  // The session goes back into the context it came from, with the same library. Even this restore,
  // which brings nothing new to the rows, must count as a reset. The out time is optional, so null
  // is passed.
  ASSERT_EQ(pbk_restore_session_json(a.get(), session.c_str(), tracks_json({"u/a", "u/b"}).c_str(),
                                     nullptr),
            PBK_SESSION_EXACT);
  EXPECT_GT(pbk_revision(a.get()), before);
  ASSERT_EQ(pbk_track_at(a.get(), 0, &v), PBK_OK);
  EXPECT_NE(v.entry_id, old_id);
  // Room for two changes although one is expected, so that a second change would be counted and
  // not cut off by the buffer.
  pbk_change ch[2];
  ASSERT_EQ(pbk_changes_since(a.get(), before, ch, 2), 1);
  EXPECT_EQ(ch[0].op, PBK_CHANGE_RESET);
}

// ---- sizes ----

TEST(SessionSize, ShuffledAndEditedTakesAtMost24BytesATrack) {
  // Large enough that any cost per track outweighs the fixed part of the text.
  constexpr int n = 100000;
  std::vector<std::string> urls;
  for (int i = 0; i < n; i++)
    urls.push_back("file:///storage/emulated/0/Music/Artist " + std::to_string(i % 97) +
                   "/Album/" + std::to_string(i) + " Track.m4a");
  ctx_ptr c = make_ctx();
  const std::string lib = tracks_json(urls);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), lib.c_str(), 500, 0), 0);
  // Nothing but a load has happened, so the play order still follows the library and need not be
  // written out. The limit of 500 bytes therefore does not grow with the number of tracks.
  const std::string following = session_of(c.get(), 61.5);
  EXPECT_LE(following.size(), 500u) << following;

  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 77), 0);
  // Each round adds one track and removes one, so the length stays the same while the order moves
  // away from a plain shuffle. The URLs used are those at 0, 31, 62 and so on up to 589, each a
  // repeat of a library URL.
  for (int i = 0; i < 20; i++) {
    ASSERT_EQ(pbk_play_next_json(c.get(), track_json(urls[i * 31]).c_str()), 0);
    ASSERT_EQ(pbk_move_up_next(c.get(), 0, 100 + i), 0);
    ASSERT_EQ(pbk_remove_up_next(c.get(), 200 + i), 0);
  }
  const std::string shuffled = session_of(c.get(), 61.5);
  // The limit is 2,400,000 bytes. Each URL starts with 40 fixed characters, so a text that spelled
  // out the URL of every track could not stay under it.
  EXPECT_LE(shuffled.size(), 24u * n);
  ctx_ptr d = make_ctx();
  ASSERT_EQ(pbk_restore_session_json(d.get(), shuffled.c_str(), lib.c_str(), nullptr),
            PBK_SESSION_EXACT);
  // The small text must also be complete: with the same library it gives back the whole edited
  // state.
  EXPECT_EQ(state_json(d.get()), state_json(c.get()));
}

// ---- reconciled restores ----

struct ReconcileCase {
  const char* name;
  std::vector<std::string> before;  // the library at the export
  steps_fn steps;                   // after a load at start 0, shuffle off
  std::vector<std::string> after;   // the library handed to the restore
  // Left empty while after is not, it tells the test to work out the order from the saved one.
  // With after empty too, as in all_deleted, an empty play order is what is expected.
  std::vector<std::string> order;   // the play order expected
  std::string current;              // its current track
  // True expects the saved 40 s, false expects 0. In the table it agrees with current_kept in all
  // rows but the one with no current saved, where nothing is lost and yet the time is 0.
  bool time_kept;
  // In order: result, dropped, added, current_kept. The counts are -1 for a session that follows
  // the library, since it saves no play order to count against.
  pbk_session_report report;
  std::vector<std::string> library;  // the library order expected (empty: after)
  int32_t current_at = -1;           // the current position, where the URL repeats (-1: unchecked)
};

// Makes the play-order entry of this name current.
void jump_to(pbk_ctx* c, const std::string& name) {
  // If several entries have this name, the first is taken. The FAIL is reached when the loop has
  // run out without a match.
  pbk_track_view v;
  for (int32_t i = 0; pbk_track_at(c, i, &v) == PBK_OK; i++)
    if (name_of(v) == name) {
      ASSERT_EQ(pbk_jump(c, i), PBK_OK);
      return;
    }
  FAIL() << name << " is not in the play order";
}

// An edit that gives the play order an order of its own: a new track
// played next (it also joins the library order, at its end).
void keep_own_order(pbk_ctx* c) { json_add(c, true, "{\"streamURL\":\"u/own\"}"); }

// The first row, traced: the jump makes u/b current, the move turns u/c, u/d into u/d, u/c, and
// the add gives u/a, u/b, u/own, u/d, u/c. The new library lacks u/b, so one track is dropped. The
// next saved entry still held is u/own; it becomes current, and the time falls to 0 because the
// position belonged to u/b. As u/own is not in the new library, it joins the library order at the
// end.
const ReconcileCase kReconcile[] = {
    {"current_deleted_next_kept_is_current",
     {"u/a", "u/b", "u/c", "u/d"},
     [](pbk_ctx* c) { pbk_jump(c, 1), pbk_move_up_next(c, 0, 1), keep_own_order(c); },
     {"u/a", "u/c", "u/d"},
     {"u/a", "u/own", "u/d", "u/c"},
     "u/own",
     false,
     {PBK_SESSION_RECONCILED, 1, 0, 0},
     {"u/a", "u/c", "u/d", "u/own"}},
    {"current_and_all_after_deleted_takes_the_one_before",
     {"u/a", "u/b", "u/c"},
     [](pbk_ctx* c) { pbk_jump(c, 2), json_add(c, true, "{\"streamURL\":\"u/b\",\"title\":\"own\"}"); },
     {"u/a"},
     {"u/a", "u/b"},
     "u/b",
     false,
     {PBK_SESSION_RECONCILED, 2, 0, 0},
     {}},
    {"all_deleted",
     {"u/a", "u/b"},
     [](pbk_ctx* c) { pbk_move_up_next(c, 0, 0), pbk_set_shuffle(c, 1, 4); },
     {},
     {},
     "<none>",
     false,
     {PBK_SESSION_RECONCILED, 2, 0, 0},
     {}},
    {"all_but_one_deleted",
     {"u/a", "u/b", "u/c"},
     [](pbk_ctx* c) { pbk_set_shuffle(c, 1, 4); },
     {"u/c"},
     {"u/c"},
     "u/c",
     false,
     {PBK_SESSION_RECONCILED, 2, 0, 0},
     {}},
    {"tracks_added_at_the_front_join_at_the_end",
     {"u/a", "u/b"},
     [](pbk_ctx* c) { keep_own_order(c); },
     {"u/n1", "u/n2", "u/a", "u/b"},
     {"u/a", "u/own", "u/b", "u/n1", "u/n2"},
     "u/a",
     true,
     {PBK_SESSION_RECONCILED, 0, 2, 1},
     {"u/n1", "u/n2", "u/a", "u/b", "u/own"}},
    {"reversed_library_keeps_the_saved_order",
     {"u/a", "u/b", "u/c", "u/d"},
     [](pbk_ctx* c) { pbk_jump(c, 2), pbk_set_shuffle(c, 1, 8); },
     {"u/d", "u/c", "u/b", "u/a"},
     {},  // filled from the saved order below
     "u/c",
     true,
     {PBK_SESSION_RECONCILED, 0, 0, 1},
     {}},
    {"duplicate_urls_held_fewer_times_keep_the_current_at_the_last_occurrence",
     {"u/a", "u/b", "u/a", "u/c"},
     [](pbk_ctx* c) { pbk_jump(c, 2), keep_own_order(c); },
     {"u/b", "u/a", "u/c"},
     {"u/b", "u/a", "u/own", "u/c"},
     "u/a",
     true,
     {PBK_SESSION_RECONCILED, 1, 0, 1},
     {"u/b", "u/a", "u/c", "u/own"}},
    // A repeated URL in a play order of its own: each saved occurrence is
    // the same occurrence in the new library, the current one included.
    {"kept_order_keeps_each_occurrence_of_a_repeated_url",
     {"u/x#1", "u/a", "u/x#2", "u/z"},
     [](pbk_ctx* c) { pbk_jump(c, 2), pbk_remove_up_next(c, 0); },
     {"u/x#1", "u/a", "u/x#2", "u/b"},
     {"u/x#1", "u/a", "u/x#2", "u/b"},
     "u/x#2",
     true,
     {PBK_SESSION_RECONCILED, 0, 1, 1},
     {},
     2},
    {"kept_order_on_the_second_of_three_occurrences",
     {"u/x#1", "u/x#2", "u/x#3", "u/z"},
     [](pbk_ctx* c) { pbk_jump(c, 1), pbk_remove_up_next(c, 1); },
     {"u/x#1", "u/x#2", "u/x#3", "u/b"},
     {"u/x#1", "u/x#2", "u/x#3", "u/b"},
     "u/x#2",
     true,
     {PBK_SESSION_RECONCILED, 0, 1, 1},
     {},
     1},
    {"kept_order_on_the_third_of_three_occurrences",
     {"u/x#1", "u/x#2", "u/x#3", "u/z"},
     [](pbk_ctx* c) { pbk_jump(c, 2), pbk_remove_up_next(c, 0); },
     {"u/x#1", "u/x#2", "u/x#3", "u/b"},
     {"u/x#1", "u/x#2", "u/x#3", "u/b"},
     "u/x#3",
     true,
     {PBK_SESSION_RECONCILED, 0, 1, 1},
     {},
     2},
    // Held fewer times: the current entry takes the URL's last occurrence,
    // which the saved occurrence before it loses.
    {"kept_order_current_beyond_the_occurrences_takes_the_last",
     {"u/x#1", "u/a", "u/x#2", "u/x#3", "u/z"},
     [](pbk_ctx* c) { pbk_jump(c, 3), pbk_remove_up_next(c, 0); },
     {"u/x#1", "u/a", "u/x#2", "u/b"},
     {"u/x#1", "u/a", "u/x#2", "u/b"},
     "u/x#2",
     true,
     {PBK_SESSION_RECONCILED, 1, 1, 1},
     {},
     2},
    {"kept_order_current_takes_the_only_occurrence_left",
     {"u/x#1", "u/x#2", "u/x#3", "u/z"},
     [](pbk_ctx* c) { pbk_jump(c, 1), pbk_remove_up_next(c, 1); },
     {"u/a", "u/x#1"},
     {"u/x#1", "u/a"},
     "u/x#1",
     true,
     {PBK_SESSION_RECONCILED, 2, 1, 1},
     {},
     0},
    {"kept_order_by_an_up_next_move_keeps_each_occurrence",
     {"u/x#1", "u/a", "u/x#2", "u/y", "u/z"},
     [](pbk_ctx* c) { pbk_jump(c, 2), pbk_move_up_next(c, 0, 1); },
     {"u/x#1", "u/a", "u/x#2", "u/b"},
     {"u/x#1", "u/a", "u/x#2", "u/b"},
     "u/x#2",
     true,
     {PBK_SESSION_RECONCILED, 2, 1, 1},
     {},
     2},
    {"shuffled_keeps_each_occurrence_of_a_repeated_url",
     {"u/x#1", "u/a", "u/x#2", "u/c"},
     [](pbk_ctx* c) { pbk_set_shuffle(c, 1, 4), jump_to(c, "u/x#2"); },
     {"u/x#1", "u/x#2", "u/c"},
     {},  // the saved order without u/a
     "u/x#2",
     true,
     {PBK_SESSION_RECONCILED, 1, 0, 1},
     {}},
    {"kept_order_keeps_each_occurrence_of_the_empty_url",
     {"\\u0000#1", "u/a", "\\u0000#2", "u/z"},
     [](pbk_ctx* c) { pbk_jump(c, 2), pbk_remove_up_next(c, 0); },
     {"\\u0000#1", "u/a", "\\u0000#2", "u/b"},
     {"#1", "u/a", "#2", "u/b"},
     "#2",
     true,
     {PBK_SESSION_RECONCILED, 0, 1, 1},
     {"#1", "u/a", "#2", "u/b"},
     2},
    // A track only the play order holds is kept whole and takes no
    // occurrence of its URL from the library.
    {"kept_order_by_an_own_track_after_the_current_keeps_each_occurrence",
     {"u/x#1", "u/a", "u/x#2"},
     [](pbk_ctx* c) { pbk_jump(c, 2), json_add(c, true, "{\"streamURL\":\"u/x\",\"title\":\"own#o\"}"); },
     {"u/x#1", "u/a", "u/x#2", "u/b"},
     {"u/x#1", "u/a", "u/x#2", "u/x#o", "u/b"},
     "u/x#2",
     true,
     {PBK_SESSION_RECONCILED, 0, 1, 1},
     {},
     2},
    {"own_track_takes_no_occurrence_from_the_library",
     {"u/a", "u/x#1"},
     [](pbk_ctx* c) { json_add(c, true, "{\"streamURL\":\"u/x\",\"title\":\"own#o\"}"); },
     {"u/a", "u/x#1", "u/x#2"},
     {"u/a", "u/x#o", "u/x#1", "u/x#2"},
     "u/a",
     true,
     {PBK_SESSION_RECONCILED, 0, 1, 1},
     {}},
    {"nothing_kept_the_first_new_track_is_current",
     {"u/a", "u/b", "u/c"},
     [](pbk_ctx* c) { pbk_remove_up_next(c, 0); },
     {"u/n1", "u/n2"},
     {"u/n1", "u/n2"},
     "u/n1",
     false,
     {PBK_SESSION_RECONCILED, 2, 2, 0},
     {}},
    // Nothing was current: the first track starts at 0 s, as after a load,
    // and nothing counts as lost.
    {"no_current_saved_the_first_track_is_current_at_0_s",
     {},
     [](pbk_ctx*) {},
     {"u/a", "u/b"},
     {"u/a", "u/b"},
     "u/a",
     false,
     {PBK_SESSION_RECONCILED, -1, -1, 1},
     {}},
    {"played_next_track_new_in_the_library_is_not_kept_twice",
     {"u/a", "u/b"},
     [](pbk_ctx* c) { json_add(c, true, "{\"streamURL\":\"u/n\",\"title\":\"mine\"}"); },
     {"u/a", "u/n", "u/b"},
     {"u/a", "u/n", "u/b"},
     "u/a",
     true,
     {PBK_SESSION_RECONCILED, 0, 0, 1},
     {}},
    {"library_following_session_takes_the_new_order",
     {"u/a", "u/b", "u/c", "u/d"},
     [](pbk_ctx* c) { pbk_jump(c, 1); },
     {"u/d", "u/b", "u/x", "u/a"},
     {"u/d", "u/b", "u/x", "u/a"},
     "u/b",
     true,
     {PBK_SESSION_RECONCILED, -1, -1, 1},
     {}},
    {"library_following_session_keeps_the_saved_occurrence_of_a_repeated_url",
     {"u/x", "u/a", "u/x"},
     [](pbk_ctx* c) { pbk_jump(c, 2); },
     {"u/x", "u/a", "u/x", "u/n"},
     {"u/x", "u/a", "u/x", "u/n"},
     "u/x",
     true,
     {PBK_SESSION_RECONCILED, -1, -1, 1},
     {},
     2},
    {"library_following_session_counts_occurrences_in_the_new_order",
     {"u/x", "u/a", "u/x", "u/b", "u/x"},
     [](pbk_ctx* c) { pbk_jump(c, 2); },
     {"u/b", "u/x", "u/a", "u/x", "u/x"},
     {"u/b", "u/x", "u/a", "u/x", "u/x"},
     "u/x",
     true,
     {PBK_SESSION_RECONCILED, -1, -1, 1},
     {},
     3},
    {"library_following_session_keeps_a_repeated_current_held_fewer_times",
     {"u/x", "u/a", "u/x"},
     [](pbk_ctx* c) { pbk_jump(c, 2); },
     {"u/a", "u/x", "u/b"},
     {"u/a", "u/x", "u/b"},
     "u/x",
     true,
     {PBK_SESSION_RECONCILED, -1, -1, 1},
     {},
     1},
    {"library_following_session_takes_an_added_empty_url_as_the_librarys",
     {"u/a", "u/b"},
     [](pbk_ctx* c) { json_add(c, false, "{\"streamURL\":\"\\u0000\",\"title\":\"mine\"}"); },
     {"u/a", "\\u0000", "u/b"},
     {"u/a", "", "u/b"},
     "u/a",
     true,
     {PBK_SESSION_RECONCILED, -1, -1, 1},
     {"u/a", "", "u/b"}},
    // An added track is among the saved entries searched after a deleted
    // current one, held by the new library or not: the session carries it.
    {"library_following_session_finds_an_added_track_after_a_deleted_current",
     {"u/a", "u/b"},
     [](pbk_ctx* c) { pbk_jump(c, 1), json_add(c, false, "{\"streamURL\":\"u/n\",\"title\":\"mine\"}"); },
     {"u/a"},
     {"u/a", "u/n"},
     "u/n",
     false,
     {PBK_SESSION_RECONCILED, -1, -1, 0},
     {"u/a", "u/n"}},
    {"library_following_session_finds_the_next_saved_track",
     {"u/a", "u/b", "u/c", "u/d"},
     [](pbk_ctx* c) { pbk_jump(c, 1); },
     {"u/d", "u/a", "u/x"},
     {"u/d", "u/a", "u/x"},
     "u/d",
     false,
     {PBK_SESSION_RECONCILED, -1, -1, 0},
     {}},
};

// Serves the table alone. The plain TEST under the same suite name does not use it; gtest lists
// the table's runs apart, with the prefix Changes.
class SessionReconcile : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(SessionReconcile, MatchesTracksByUrl) {
  const ReconcileCase& k = GetParam();
  ctx_ptr a = make_ctx();
  // Loads even an empty list, unlike SessionExact, and starts at 0, so the jumps in the steps
  // count from a known place.
  ASSERT_EQ(pbk_set_tracks_json(a.get(), library_of(k.before).c_str(), 0, 0), 0);
  k.steps(a.get());
  std::vector<std::string> want = k.order;
  // Used for the shuffled rows, whose order depends on the seed and is not spelled out in the
  // table. It is read from the exporting context after the steps. The names include the "#n" mark,
  // so losing one occurrence of a URL does not remove the others.
  if (want.empty() && !k.after.empty()) {
    // The saved order, without the entries whose tracks the new library lost.
    for (const std::string& n : play_order_names(a.get()))
      if (std::find(k.after.begin(), k.after.end(), n) != k.after.end()) want.push_back(n);
  }
  const std::string session = session_of(a.get(), 40.0);

  ctx_ptr b = make_ctx();
  double t = kUntouched;
  ASSERT_EQ(pbk_restore_session_json(b.get(), session.c_str(), library_of(k.after).c_str(), &t),
            PBK_SESSION_RECONCILED)
      << pbk_last_error() << "\n" << session;
  EXPECT_EQ(play_order_names(b.get()), want);
  EXPECT_EQ(current_name(b.get()), k.current);
  // The name is not enough where a URL repeats without marks. Say the library was u/x, u/a, u/x,
  // u/b, u/x with index 2 current, the second u/x. In the new order u/b, u/x, u/a, u/x, u/x the
  // second u/x is at 3, and that is the position expected.
  if (k.current_at >= 0) {
    EXPECT_EQ(pbk_current_index(b.get()), k.current_at);
  }
  // t started as kUntouched, so the 0.0 has to be written by the restore; leaving the argument
  // alone would fail.
  EXPECT_EQ(t, k.time_kept ? 40.0 : 0.0);
  EXPECT_EQ(library_names(b.get()), k.library.empty() ? k.after : k.library);
  pbk_session_report r;
  ASSERT_EQ(pbk_last_session_report(b.get(), &r), PBK_OK);
  EXPECT_EQ(r.result, k.report.result);
  // An example with a repeated URL: the saved order is u/x#1, u/x#2, u/x#3 with the second
  // current, and the new library is u/a, u/x#1. The current entry takes the one occurrence left,
  // the other two saved entries are dropped, u/a is added, and the order becomes u/x#1, u/a.
  EXPECT_EQ(r.dropped, k.report.dropped);
  EXPECT_EQ(r.added, k.report.added);
  EXPECT_EQ(r.current_kept, k.report.current_kept);
  // Every kept track is the new library's, not a stale copy: the titles
  // come with the URLs.
  pbk_track_view v;
  for (int32_t i = 0; pbk_track_at(b.get(), i, &v) == PBK_OK; i++) {
    const std::string url(v.stream_url, v.stream_url_len), title(v.title, v.title_len);
    // Skips the rows that may rightly carry the text of an added track; rfind at position 0 tests
    // for a title starting with "own". The added empty URL titled "mine" is not skipped: the
    // library holds that URL, so its row must show the library's "T".
    if (url != "u/own" && url != "u/n" && url != "u/b" && title.rfind("own", 0) != 0) {
      // The mark is cut off first, so "Tu/x#2" is compared as "Tu/x", and "T#1" of the empty URL
      // as "T".
      EXPECT_EQ(title.substr(0, title.find('#')), "T" + url) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, SessionReconcile, ::testing::ValuesIn(kReconcile),
                         [](const auto& info) { return std::string(info.param.name); });

// With shuffle on, the tracks new to the library join after the current
// entry, among the kept ones, whose order stays; the places are seeded, so
// two restores agree.
TEST(SessionReconcile, NewTracksShuffleInBehindTheCurrentEntry) {
  std::vector<std::string> before, after;
  for (int i = 0; i < 40; i++) before.push_back("u/" + std::to_string(i));
  // The new library begins with the old one unchanged, so nothing is dropped and any change of
  // order comes from the ten new tracks.
  after = before;
  for (int i = 0; i < 10; i++) after.push_back("u/new" + std::to_string(i));
  ctx_ptr a = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(a.get(), library_of(before).c_str(), 0, 0), 0);
  // The seed is fixed, so the last two checks, which an unlucky shuffle could fail, meet the same
  // layout on each run.
  ASSERT_EQ(pbk_set_shuffle(a.get(), 1, 21), 0);
  ASSERT_EQ(pbk_jump(a.get(), 5), 0);
  const std::vector<std::string> saved = play_order(a.get());
  const std::string session = session_of(a.get());

  // Two contexts take the same text and library, so a place drawn from anything but the seed would
  // show as a difference.
  ctx_ptr b = make_ctx(), c = make_ctx();
  ASSERT_EQ(pbk_restore_session_json(b.get(), session.c_str(), library_of(after).c_str(), nullptr),
            PBK_SESSION_RECONCILED);
  ASSERT_EQ(pbk_restore_session_json(c.get(), session.c_str(), library_of(after).c_str(), nullptr),
            PBK_SESSION_RECONCILED);
  EXPECT_EQ(state_json(b.get()), state_json(c.get()));
  const std::vector<std::string> got = play_order(b.get());
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(pbk_current_index(b.get()), 5);
  std::vector<std::string> kept, fresh;
  for (size_t i = 0; i < got.size(); i++) {
    if (got[i].rfind("u/new", 0) == 0) {
      // The current entry stays at index 5, so no new track may land among those already played or
      // on the current place.
      EXPECT_GT(i, 5u) << got[i];
      fresh.push_back(got[i]);
    } else {
      kept.push_back(got[i]);
    }
  }
  // With the new tracks filtered out, equality with the saved list proves that none of the 40 was
  // lost, doubled or moved past another.
  EXPECT_EQ(kept, saved);
  EXPECT_EQ(fresh.size(), 10u);
  // Not simply appended, and not in library order.
  EXPECT_NE(std::vector<std::string>(got.begin() + 40, got.end()), fresh);
  // The new names end in a single digit, 0 to 9, so sorting them as text gives their library
  // order. With ten or more in the suffix that would no longer hold.
  EXPECT_FALSE(std::is_sorted(fresh.begin(), fresh.end()));
}

// ---- refused texts ----

// Edits one member's value in an exported text.
std::string with_member(std::string s, const std::string& key, const std::string& value) {
  // Matches the first "key": in the text, with no space after the colon, so the key must not
  // appear earlier inside a nested object.
  const std::string open = "\"" + key + "\":";
  size_t at = s.find(open);
  // An unknown key gives the text back unchanged; the ASSERT_NE in the test below catches a row
  // misspelled that way.
  if (at == std::string::npos) return s;
  at += open.size();
  // Finds where the value ends by walking over it. In "order":"A,B","digits":1 the comma inside
  // the string is passed over, and the one after the closing quote ends the value.
  size_t end = at;
  int depth = 0;
  bool in_str = false;
  for (; end < s.size(); end++) {
    const char ch = s[end];
    if (in_str) {
      // Steps over the escaped character, so that \" inside a title does not end the string.
      if (ch == '\\') end++;
      else if (ch == '"') in_str = false;
      continue;
    }
    if (ch == '"') in_str = true;
    else if (ch == '[' || ch == '{') depth++;
    else if (ch == ']' || ch == '}') {
      // A closing bracket at depth 0 belongs to the object around the member, so this ends the
      // value of a last member, which no comma follows.
      if (depth == 0) break;
      depth--;
    } else if (ch == ',' && depth == 0) break;
  }
  return s.replace(at, end - at, value);
}

struct RefusedCase {
  const char* name;
  // The value is raw JSON, so a text value brings its own quotes: "\"1\"" is a string and "0" a
  // number.
  std::string key, value;  // a member of the edited session's text; key "" gives value itself
  const char* message;
};

// Each keyed row changes one member of a text that otherwise restores, so the refusal is owed to
// that member. The base has five entries, A to E: Z names none, ABCDA repeats one, ABCD leaves out
// the added track, and with digits 2 five characters make two entries and a half. The current
// index may be 0 to 4, so 5 is one too far. The huge version is 2^64 - 1 and the late deadline
// 2^63, one past the largest int64.
const RefusedCase kRefused[] = {
    {"not_json", "", "{\"format\":", "invalid session json"},
    {"not_an_object", "", "[]", "invalid session json"},
    {"another_format", "format", "\"something-else\"", "invalid session json"},
    {"no_version", "version", "null", "invalid session json"},
    {"version_zero", "version", "0", "invalid session json"},
    {"version_as_text", "version", "\"1\"", "invalid session json"},
    {"version_from_the_future", "version", "2", "unsupported session version"},
    {"huge_version", "version", "18446744073709551615", "unsupported session version"},
    {"negative_library_count", "libraryCount", "-1", "invalid session json"},
    {"library_count_of_other_hashes", "libraryCount", "5", "invalid session json"},
    {"a_hash_cut_short", "hashes", "\"AAAA\"", "invalid session json"},
    {"a_hash_over_64_bits", "hashes", "\"_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"",
     "invalid session json"},
    {"a_character_no_digit", "hashes", "\"AAAAAAAAAA!AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"",
     "invalid session json"},
    {"no_digits", "digits", "0", "invalid session json"},
    {"too_many_digits", "digits", "7", "invalid session json"},
    {"order_of_a_partial_entry", "digits", "2", "invalid session json"},
    {"an_entry_out_of_range", "order", "\"ABCDZ\"", "invalid session json"},
    {"a_repeated_entry", "order", "\"ABCDA\"", "invalid session json"},
    {"an_own_track_left_out", "order", "\"ABCD\"", "invalid session json"},
    {"more_entries_than_tracks", "order", "\"ABCDEA\"", "invalid session json"},
    {"current_past_the_end", "current", "5", "invalid session json"},
    {"no_current_with_entries", "current", "-1", "invalid session json"},
    {"current_as_a_real", "current", "1.0", "invalid session json"},
    {"repeat_out_of_range", "repeatMode", "3", "invalid session json"},
    {"rate_out_of_range", "playbackRate", "2.5", "invalid session json"},
    {"shuffle_flag_as_number", "isShuffled", "1", "invalid session json"},
    {"sleep_mode_out_of_range", "sleepMode", "3", "invalid session json"},
    {"a_deadline_without_a_timed_sleep", "sleepDeadline", "100", "invalid session json"},
    {"a_deadline_past_int64", "sleepDeadline", "9223372036854775808", "invalid session json"},
    {"an_own_track_without_url", "own", "[{\"title\":\"x\"}]", "invalid session json"},
    {"added_not_an_array", "added", "{}", "invalid session json"},
};

class SessionRefused : public ::testing::TestWithParam<RefusedCase> {};

// A shuffled session of four host tracks and one own track: order "ABCDE"
// names them all.
std::string edited_session_base(pbk_ctx* a) {
  // EXPECT is used throughout because ASSERT needs a function that returns nothing, and this one
  // returns the text.
  EXPECT_EQ(pbk_set_tracks_json(a, tracks_json({"u/a", "u/b", "u/c", "u/d"}).c_str(), 0, 0), 0);
  EXPECT_EQ(pbk_set_shuffle(a, 1, 1), 0);
  // Has the URL of a host track but a title of its own, so it is saved as a fifth entry and not as
  // a second u/b of the library.
  EXPECT_EQ(pbk_play_next_json(a, "{\"streamURL\":\"u/b\",\"title\":\"own\"}"), 0);
  std::string s = session_of(a);
  // Writes a known order over the shuffled one, so that the rows can alter single letters without
  // depending on what the seed gave.
  return with_member(s, "order", "\"ABCDE\"");
}

TEST_P(SessionRefused, LeavesTheContextAsItWas) {
  const RefusedCase& k = GetParam();
  ctx_ptr a = make_ctx();
  const std::string base = edited_session_base(a.get());
  const std::string lib = tracks_json({"u/a", "u/b", "u/c", "u/d"});
  {
    // Shows first that the unedited text restores exactly. Otherwise a fault in the base would
    // make every row pass for the wrong reason.
    ctx_ptr ok = make_ctx();
    ASSERT_EQ(pbk_restore_session_json(ok.get(), base.c_str(), lib.c_str(), nullptr),
              PBK_SESSION_EXACT)
        << base;
  }
  const std::string text = k.key.empty() ? k.value : with_member(base, k.key, k.value);
  ASSERT_NE(text, base);
  // The target has tracks and a sleep setting that the session does not have, so a restore that
  // applied a part before refusing has something to spoil.
  ctx_ptr b = loaded_ctx({"u/x", "u/y"});
  ASSERT_EQ(pbk_set_sleep_timer(b.get(), PBK_SLEEP_END_OF_TRACK, 0, 0), 0);
  const std::string before = view(b.get());
  double t = kUntouched;
  EXPECT_EQ(pbk_restore_session_json(b.get(), text.c_str(), lib.c_str(), &t), PBK_REJECTED) << text;
  EXPECT_STREQ(pbk_last_error(), k.message);
  EXPECT_EQ(t, kUntouched);
  EXPECT_EQ(view(b.get()), before);
  pbk_session_report r;
  // This context has never had a restore that succeeded, and a refused one must not leave a report
  // behind.
  EXPECT_EQ(pbk_last_session_report(b.get(), &r), PBK_REJECTED);
}

INSTANTIATE_TEST_SUITE_P(Texts, SessionRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a real session is refused or, where the cut happens to leave
// a whole text, restored; none changes a context on refusal.
TEST(SessionRefused, EveryTruncationOfARealSession) {
  ctx_ptr a = make_ctx();
  const std::string base = edited_session_base(a.get());
  const std::string lib = tracks_json({"u/a", "u/b", "u/c", "u/d"});
  ctx_ptr b = loaded_ctx({"u/x"});
  const std::string before = view(b.get());
  // The loop stops one short of the full length, so each cut lacks at least the last character. At
  // n = 0 the text is empty, which is refused as invalid text and not as a null argument.
  for (size_t n = 0; n < base.size(); n++) {
    const std::string cut = base.substr(0, n);
    EXPECT_EQ(pbk_restore_session_json(b.get(), cut.c_str(), lib.c_str(), nullptr), PBK_REJECTED)
        << n;
    EXPECT_STREQ(pbk_last_error(), "invalid session json") << n;
  }
  // One check after the loop is enough: no later call puts the state back, so damage by any of the
  // cuts would still show.
  EXPECT_EQ(view(b.get()), before);
}

TEST(SessionRefused, DeepNestingAndAHundredMegabytes) {
  ctx_ptr b = loaded_ctx({"u/x"});
  const std::string before = view(b.get());
  // The brackets balance, so what is tried is the depth alone: a parser that recursed without a
  // limit could run out of stack on 100,000 levels.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(pbk_restore_session_json(b.get(), deep.c_str(), "[]", nullptr), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "invalid session json");
  // The text is complete JSON that starts with a format and a version but lacks the queue members,
  // so after the long string is read it must still be refused.
  std::string big = "{\"format\":\"halvern-tenvale-queue-session\",\"version\":1,\"pad\":\"";
  // 100u << 20 is 104,857,600 characters, all in one string value.
  big += std::string(100u << 20, 'A');
  big += "\"}";
  EXPECT_EQ(pbk_restore_session_json(b.get(), big.c_str(), "[]", nullptr), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "invalid session json");
  EXPECT_EQ(view(b.get()), before);
}

// Members a later version may add are read past; unknown members inside
// the tracks too.
TEST(SessionRestore, IgnoresMembersItDoesNotKnow) {
  ctx_ptr a = make_ctx();
  std::string s = edited_session_base(a.get());
  // Position 1 is just after the opening brace, and the trailing comma keeps the object valid. The
  // value is nested, so skipping it means passing over a whole subtree.
  s.insert(1, "\"future\":{\"x\":[1,2]},");
  ctx_ptr b = make_ctx();
  EXPECT_EQ(pbk_restore_session_json(b.get(), s.c_str(), tracks_json({"u/a", "u/b", "u/c", "u/d"}).c_str(),
                                     nullptr),
            PBK_SESSION_EXACT)
      << pbk_last_error() << "\n" << s;
}

TEST(SessionRestore, NullArgumentsAndTheLibraryText) {
  ctx_ptr a = loaded_ctx({"u/a"});
  const std::string s = session_of(a.get());
  const std::string before = view(a.get());
  struct {
    pbk_ctx* ctx;
    const char* session;
    const char* library;
    const char* message;
  } cases[] = {
      {nullptr, s.c_str(), "[]", "null arg"},
      {a.get(), nullptr, "[]", "null arg"},
      {a.get(), s.c_str(), nullptr, "null arg"},
      {a.get(), s.c_str(), "[", "invalid tracks json"},
      {a.get(), s.c_str(), "{}", "tracks json must be array"},
  };
  for (const auto& c : cases) {
    double t = kUntouched;
    EXPECT_EQ(pbk_restore_session_json(c.ctx, c.session, c.library, &t), PBK_REJECTED);
    EXPECT_STREQ(pbk_last_error(), c.message);
    EXPECT_EQ(t, kUntouched);
  }
  // The byte 0xFF occurs nowhere in valid UTF-8, so this URL has to be refused before anything in
  // the context changes.
  const pbk_track_in bad{"u/\xff", nullptr, nullptr, nullptr, 0.0};
  EXPECT_EQ(pbk_restore_session(a.get(), s.c_str(), &bad, 1, nullptr), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "invalid utf-8");
  EXPECT_EQ(pbk_restore_session(a.get(), s.c_str(), nullptr, 1, nullptr), PBK_REJECTED);
  EXPECT_STREQ(pbk_last_error(), "null arg");
  // One comparison covers all the refusals above, since none of them may have changed the context.
  EXPECT_EQ(view(a.get()), before);
  // Called directly and not through session_of, so that the null result itself is compared.
  EXPECT_EQ(pbk_export_session_json(nullptr, 0.0), nullptr);
  pbk_session_report r;
  EXPECT_EQ(pbk_last_session_report(nullptr, &r), PBK_REJECTED);
  EXPECT_EQ(pbk_last_session_report(a.get(), nullptr), PBK_REJECTED);
}

// A failed restore keeps the report of the last one that succeeded.
TEST(SessionRestore, ReportOutlivesAFailedRestore) {
  ctx_ptr a = loaded_ctx({"u/a", "u/b"});
  pbk_session_report r;
  // Before the first restore there is no report to give, and the call is refused instead of
  // filling in zeros.
  EXPECT_EQ(pbk_last_session_report(a.get(), &r), PBK_REJECTED);
  const std::string s = session_of(a.get());
  // The library no longer holds u/a, so the report is a reconciled one, which a report of a
  // refused restore could not be mistaken for.
  ASSERT_EQ(pbk_restore_session_json(a.get(), s.c_str(), tracks_json({"u/b"}).c_str(), nullptr),
            PBK_SESSION_RECONCILED);
  // Valid JSON with none of the members a session needs, so the refusal comes after parsing has
  // succeeded.
  ASSERT_EQ(pbk_restore_session_json(a.get(), "{}", "[]", nullptr), PBK_REJECTED);
  ASSERT_EQ(pbk_last_session_report(a.get(), &r), PBK_OK);
  EXPECT_EQ(r.result, PBK_SESSION_RECONCILED);
}

// The time is kept as the resume record keeps it.
TEST(SessionExport, SanitisesThePosition) {
  ctx_ptr a = loaded_ctx({"u/a"});
  // JSON has no form for NaN or infinity, so these must be replaced before the text is written. An
  // odd position does not spoil the session: each restore below is still exact.
  const double times[] = {-1.0, -0.0, NAN, INFINITY, 0.0};
  for (double t : times) {
    ctx_ptr b = make_ctx();
    double out = kUntouched;
    ASSERT_EQ(pbk_restore_session_json(b.get(), session_of(a.get(), t).c_str(),
                                       tracks_json({"u/a"}).c_str(), &out),
              PBK_SESSION_EXACT);
    EXPECT_EQ(out, 0.0);
    // Needed beside the comparison above, because -0.0 == 0.0 is true and a negative zero would
    // pass it.
    EXPECT_FALSE(std::signbit(out));
  }
}

}  // namespace
