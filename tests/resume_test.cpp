// The resume record: export text, restore results and the reader's type
// leniency, through the shared object.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

// Written into the out value before a restore, so that "left untouched"
// can be told apart from every time the library may store.
constexpr double kUntouched = -4242.5;

// The exported text belongs to the caller and goes back through pbk_free once it is copied. A null
// result turns into a marker that no record can equal, so a comparison fails with readable text
// instead of reading a null pointer.
std::string export_text(pbk_ctx* c, double time) {
  char* s = pbk_export_resume_json(c, time);
  if (s == nullptr) return "<null>";
  std::string out(s);
  pbk_free(s);
  return out;
}

// Every table row carries a name: it names the generated test and is what
// a failure prints for the row.
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os) {
  // The trailing return type removes this overload for types without a name member, which
  // therefore keep their own way of printing.
  return os << c.name;
}
// Passed as the name generator of the suites below. gtest accepts only unique names of letters,
// digits and underscores, which limits what a row may be called.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// "playbackRate" of a record text, parsed back.
double exported_rate(const std::string& record) {
  // A text that does not parse gives a null document. The yyjson accessors accept null and end in
  // 0.0, so a broken record fails the caller's comparison and does not crash.
  yyjson_doc* doc = yyjson_read(record.c_str(), record.size(), 0);
  double rate = yyjson_get_num(yyjson_obj_get(yyjson_doc_get_root(doc), "playbackRate"));
  // The parsed values live inside the document, so the number has to be read out before this call.
  yyjson_doc_free(doc);
  return rate;
}

// ---- export ----

TEST(ResumeExport, ExampleRecordWithCurrentTrack) {
  ctx_ptr c = loaded_ctx({"file:///music/01.m4a", "file:///music/02.m4a"}, 1);
  ASSERT_EQ(pbk_set_repeat(c.get(), 1), 1);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 7), 0);
  ASSERT_EQ(pbk_set_rate(c.get(), 1.25f), 1.25f);
  // Comparing the whole text fixes the key order, the absence of spaces and the JSON type of each
  // value, not just the values themselves.
  EXPECT_EQ(export_text(c.get(), 93.25),
            "{\"lastTrackURL\":\"file:///music/02.m4a\",\"lastTrackTime\":93.25,"
            "\"repeatMode\":1,\"isShuffled\":true,\"playbackRate\":1.25}");
}

// With no current track the URL is a JSON null, neither an empty string nor a missing key. The
// negative time becomes 0.0, and whole reals keep their decimal point.
TEST(ResumeExport, ExampleRecordOfFreshContext) {
  ctx_ptr c = make_ctx();
  EXPECT_EQ(export_text(c.get(), -5),
            "{\"lastTrackURL\":null,\"lastTrackTime\":0.0,\"repeatMode\":0,"
            "\"isShuffled\":false,\"playbackRate\":1.0}");
}

TEST(ResumeExport, NullContextGivesNull) {
  EXPECT_EQ(pbk_export_resume_json(nullptr, 10.0), nullptr);
}

TEST(ResumeExport, EmptiedLibraryWritesNullUrlAndKeepsSettings) {
  // The context first has a current track, so the null URL below shows that loading an empty array
  // really dropped it.
  ctx_ptr c = loaded_ctx({"a", "b"}, 1);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), "[]", 0, 0), 0);
  ASSERT_EQ(pbk_set_repeat(c.get(), 2), 2);
  // The request of 5.0 is clamped when it is set, so the record holds 2.0. The time of 12.5 is
  // still written although there is no track for it to belong to.
  ASSERT_EQ(pbk_set_rate(c.get(), 5.0f), 2.0f);
  EXPECT_EQ(export_text(c.get(), 12.5),
            "{\"lastTrackURL\":null,\"lastTrackTime\":12.5,\"repeatMode\":2,"
            "\"isShuffled\":false,\"playbackRate\":2.0}");
}

TEST(ResumeExport, UrlEscapesOnlyWhatJsonRequires) {
  // The URL holds quotes, a backslash, a slash and a two-byte UTF-8 character. In the record only
  // the quotes and the backslash gain an escape; the slash and the UTF-8 bytes pass through as
  // they are.
  ctx_ptr c = loaded_ctx({"file:///a \"b\"\\/\xC3\xA9.m4a"});
  EXPECT_EQ(export_text(c.get(), 1.5),
            "{\"lastTrackURL\":\"file:///a \\\"b\\\"\\\\/\xC3\xA9.m4a\",\"lastTrackTime\":1.5,"
            "\"repeatMode\":0,\"isShuffled\":false,\"playbackRate\":1.0}");
}

// 1.1 has no exact float, and 1.1f widened to double is about 1.10000002. The record has to hold
// that widened value, so a reader gets back exactly what the context stores and not the double
// 1.1.
TEST(ResumeExport, RateIsTheWidenedStoredFloat) {
  ctx_ptr c = loaded_ctx({"a"});
  float stored = pbk_set_rate(c.get(), 1.1f);
  ASSERT_EQ(stored, 1.1f);
  EXPECT_EQ(exported_rate(export_text(c.get(), 1.0)), static_cast<double>(1.1f));
}

// written is the literal number text expected in the record, which lets a row check the notation
// as well as the value.
struct export_time_case {
  const char* name;
  double time;
  const char* written;
};

class ResumeExportTime : public ::testing::TestWithParam<export_time_case> {};

TEST_P(ResumeExportTime, WrittenForm) {
  const export_time_case& tc = GetParam();
  ctx_ptr c = loaded_ctx({"u"});
  // Everything around the time is at its default, so a difference can come only from how the time
  // is written.
  EXPECT_EQ(export_text(c.get(), tc.time),
            std::string("{\"lastTrackURL\":\"u\",\"lastTrackTime\":") + tc.written +
                ",\"repeatMode\":0,\"isShuffled\":false,\"playbackRate\":1.0}");
}

const double kInf = std::numeric_limits<double>::infinity();

// A finite time above zero is written with the shortest digits that read back to the same double.
// Whole numbers keep ".0", so 120 becomes 120.0. Zero, negative, infinite and NaN times all become
// 0.0, and negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Times, ResumeExportTime,
    ::testing::Values(export_time_case{"Fraction", 93.25, "93.25"},
                      export_time_case{"Integral", 120, "120.0"},
                      export_time_case{"ShortestForm", 0.1, "0.1"},
                      export_time_case{"SmallestSubnormal", 5e-324, "5e-324"},
                      export_time_case{"Largest", DBL_MAX, "1.7976931348623157e308"},
                      export_time_case{"Zero", 0.0, "0.0"},
                      export_time_case{"NegativeZero", -0.0, "0.0"},
                      export_time_case{"Negative", -5, "0.0"},
                      export_time_case{"NaN", std::numeric_limits<double>::quiet_NaN(), "0.0"},
                      export_time_case{"Infinity", kInf, "0.0"},
                      export_time_case{"NegativeInfinity", -kInf, "0.0"}),
    case_name<export_time_case>);

// ---- export against yyjson's writer ----

// The record as a yyjson mutable document writes it with flags 0, built as
// the export once built it: the reference its text must match byte for
// byte. url nullptr: no current track.
std::string yyjson_record(const std::string* url, double time, int repeat, bool shuffled,
                          float rate) {
  // A null allocator selects the default one, which is what makes the plain free() of the written
  // text below correct.
  yyjson_mut_doc* d = yyjson_mut_doc_new(nullptr);
  yyjson_mut_val* root = yyjson_mut_obj(d);
  yyjson_mut_doc_set_root(d, root);
  // The strn call stores the pointer and length without copying, so the string behind url must
  // stay alive until the document has been written.
  if (url != nullptr)
    yyjson_mut_obj_add_strn(d, root, "lastTrackURL", url->data(), url->size());
  else
    yyjson_mut_obj_add_null(d, root, "lastTrackURL");
  // NaN and the infinities fail isfinite, and -0.0 is not greater than 0.0, so all of them end as
  // positive zero. This condition has to match the export's own treatment of the time, or the
  // reference text would be wrong.
  const double written = std::isfinite(time) && time > 0.0 ? time : 0.0;
  // Members are written in the order in which they are added, so these calls also set the key
  // order that the export must match.
  yyjson_mut_obj_add_real(d, root, "lastTrackTime", written);
  yyjson_mut_obj_add_int(d, root, "repeatMode", repeat);
  yyjson_mut_obj_add_bool(d, root, "isShuffled", shuffled);
  // The float widens to double in the call, so the text shows the widened value, as the export's
  // does.
  yyjson_mut_obj_add_real(d, root, "playbackRate", rate);
  // A failed write returns null. The placeholder text then shows up as a mismatch, and free()
  // accepts the null pointer.
  char* text = yyjson_mut_write(d, 0, nullptr);
  std::string out = text != nullptr ? text : "(yyjson wrote nothing)";
  free(text);
  yyjson_mut_doc_free(d);
  return out;
}

// How the context of a row gets, or does not get, its current track.
enum class current { track, none_fresh, none_emptied, none_stale_index };

// For the kinds without a track the url is empty, which is also what the snapshot reports as the
// current URL, so one comparison serves every row.
struct export_context {
  const char* name;
  current kind;
  std::string url;  // the current track's stream URL (kind track)
};

// A context of the row, with the row's settings; the rate stored comes
// back through *stored_rate.
ctx_ptr export_ctx(const export_context& ec, int repeat, int shuffle, float rate,
                   float* stored_rate) {
  ctx_ptr c = make_ctx();
  // A fresh context skips loading altogether. The other two kinds without a track first load a
  // real library and lose their current track afterwards.
  if (ec.kind != current::none_fresh) {
    const std::string url = ec.kind == current::track ? ec.url : "x";
    // The URL goes in as an encoded JSON string, since many rows hold quotes, backslashes or
    // control characters that would break the array if pasted in raw. The second track makes 0 and
    // 1 the valid indexes.
    const std::string tracks = "[{\"streamURL\":" + json_string_text(url) +
                               "},{\"streamURL\":\"other\"}]";
    EXPECT_EQ(pbk_set_tracks_json(c.get(), tracks.c_str(), 0, 0), 0) << tracks;
  }
  if (ec.kind == current::none_emptied) {
    EXPECT_EQ(pbk_set_tracks_json(c.get(), "[]", 0, 0), 0);
  }
  // These checks use EXPECT because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns a context.
  EXPECT_EQ(pbk_set_repeat(c.get(), repeat), repeat);
  EXPECT_EQ(pbk_set_shuffle(c.get(), shuffle, 5), 0);
  *stored_rate = pbk_set_rate(c.get(), rate);
  // Two tracks are loaded, so index 2 lies one past the last. It is forced in after the setting
  // calls, so none of them runs with, or replaces, an index that is out of range.
  if (ec.kind == current::none_stale_index) force_current_index(c.get(), 2);
  return c;
}

// Every escape and every UTF-8 length, at word edges and across them, in
// contexts with and without a current track, under every repeat mode,
// shuffle flag and a range of rates, each with times at the edges of the
// reals and of the time's sanitising.
TEST(ResumeExport, MatchesYyjsonForEveryContextAndTime) {
  std::string controls = "ctl:";
  // Adds the control characters from 1 to 31. JSON requires an escape for each of them; NUL is
  // left out.
  for (char ch = 1; ch < 0x20; ch++) controls += ch;
  std::string spread;  // escapes at offsets that fall on and beside word edges
  // Quotes fall on multiples of 7, and since 7 and 8 share no factor, the ten of them (0, 7, 14
  // and so on to 63) reach every offset within an 8-byte word. Newlines fall on the remaining
  // multiples of 11, such as 11 and 22, and letters fill the gaps.
  for (int i = 0; i < 70; i++) spread += i % 7 == 0 ? '"' : i % 11 == 0 ? '\n' : char('a' + i % 26);
  // The rows with 15, 16 and 7 leading letters place one escape at exactly that byte offset: the
  // last byte of a 16-byte word, the first byte after one, and the last byte of an 8-byte word.
  const export_context contexts[] = {
      {"plain", current::track, "file:///music/01.m4a"},
      {"quotes", current::track, "https://x.test/a \"b\" c"},
      {"backslashes", current::track, "C:\\music\\a.m4a"},
      {"every control character", current::track, controls},
      {"slash and DEL", current::track, "a/b\x7F"},
      {"two-byte UTF-8", current::track, "Bj\xC3\xB6rk"},
      {"three-byte UTF-8, U+2028", current::track, "line\xE2\x80\xA8sep"},
      {"four-byte UTF-8", current::track, "\xF0\x9F\x8E\xB5 note"},
      {"escape last in a 16-byte word", current::track, std::string(15, 'a') + "\""},
      {"escape first after a 16-byte word", current::track, std::string(16, 'a') + "\t"},
      {"escape last in an 8-byte word", current::track, std::string(7, 'a') + "\\"},
      {"nothing but escapes", current::track, std::string(33, '"')},
      {"escapes spread over words", current::track, spread},
      {"long plain", current::track, "https://cdn.test/" + std::string(300, 'p')},
      {"fresh context", current::none_fresh, ""},
      {"emptied library", current::none_emptied, ""},
      {"index past the end", current::none_stale_index, ""},
  };
  // 3.0, 0.1 and NaN are outside what a context stores, so the expected text must be built from
  // the stored rate and not from these requests.
  const float rates[] = {0.5f, 0.75f, 1.0f, 1.1f, 1.25f, 4.0f / 3.0f, 2.0f, 3.0f, 0.1f, NAN};
  const double inf = std::numeric_limits<double>::infinity();
  // Besides the values that become zero, the list holds the smallest and largest subnormals, the
  // smallest normal double, 2 to the power 53, and very small and very large numbers whose text
  // needs an exponent or many digits.
  const double times[] = {std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN(),
                          0.0,
                          -0.0,
                          inf,
                          -inf,
                          5e-324,
                          2.2250738585072009e-308,
                          DBL_MIN,
                          -5e-324,
                          1e-7,
                          1.5e-7,
                          0.1,
                          0.1 + 0.2,
                          1.0,
                          93.25,
                          120.0,
                          9007199254740992.0,
                          1e16,
                          1e21,
                          1e22,
                          123456789012345678901.0,
                          1e300,
                          DBL_MAX,
                          -5.0,
                          -1e300};
  // All mismatches are counted but only the first five are printed. The loops make 17 * 3 * 2 * 10
  // * 26 = 26520 comparisons, so one common fault would otherwise flood the output.
  int mismatches = 0;
  for (const export_context& ec : contexts) {
    for (int repeat = 0; repeat <= 2; repeat++) {
      for (int shuffle = 0; shuffle <= 1; shuffle++) {
        for (float rate : rates) {
          float stored = 0;
          // One context serves all the times of a combination, so an export that changed the
          // context would also disturb the exports after it.
          ctx_ptr c = export_ctx(ec, repeat, shuffle, rate, &stored);
          // Makes sure that the load kept the URL byte for byte. If it had not, the reference
          // below would be built from a different string than the one the context holds.
          ASSERT_EQ(read_state(c.get()).current_url, ec.url) << ec.name;
          // A null pointer tells yyjson_record to write a JSON null; an empty string would be
          // written as "" instead.
          const std::string* url = ec.kind == current::track ? &ec.url : nullptr;
          for (double time : times) {
            const std::string got = export_text(c.get(), time);
            const std::string want = yyjson_record(url, time, repeat, shuffle != 0, stored);
            // The counter goes up only when the texts differ, because && skips its right side
            // otherwise. It keeps counting after the printing stops.
            if (got != want && ++mismatches <= 5) {
              ADD_FAILURE() << ec.name << ", repeat " << repeat << ", shuffle " << shuffle
                            << ", rate " << stored << ", time " << time << "\n  got:  " << got
                            << "\n  want: " << want;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- restore: the result table ----

struct expected_state {
  long long repeat;
  bool shuffled;
  double rate;
  std::vector<std::string> order;
  long long current;
};

// The context every row starts from: p1 p2 p3 with p2 current, repeat all,
// shuffle off, rate 1.5, end-of-track sleep armed.
const std::vector<std::string> kBaseTracks = {"p1", "p2", "p3"};
// Copies kBaseTracks, so that vector has to stay defined above it: globals of one source file are
// initialised in the order of their definitions.
const expected_state kBase{1, false, 1.5, kBaseTracks, 1};
// kBase with the settings of kSettings applied and the tracks kept.
const expected_state kSettingsOnly{2, true, 0.75, kBaseTracks, 1};
// A macro and not a constant, because adjacent string literals join at compile time and the rows
// paste it into longer records. It has no braces, so other members can stand before or after it.
// Each value differs from kBase, which makes applied settings visible.
#define SETTINGS "\"repeatMode\":2,\"isShuffled\":true,\"playbackRate\":0.75"

// These values must stay equal to kBase. The sleep mode is not part of expected_state;
// expect_state checks it separately as the fixed value 2.
ctx_ptr base_ctx() {
  ctx_ptr c = loaded_ctx(kBaseTracks, 1);
  EXPECT_EQ(pbk_set_repeat(c.get(), 1), 1);
  EXPECT_EQ(pbk_set_rate(c.get(), 1.5f), 1.5f);
  EXPECT_EQ(pbk_set_sleep_timer(c.get(), 2, 0, 0), 0);
  return c;
}

void expect_state(pbk_ctx* c, const expected_state& want) {
  snapshot s = read_state(c);
  // A failing ASSERT leaves only this helper, so the calling test carries on with its next
  // statement.
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.repeat_mode, want.repeat);
  EXPECT_EQ(s.is_shuffled, want.shuffled);
  // Exact equality is fine here, since 1.5 and 0.75 have exact float and double forms.
  EXPECT_EQ(s.playback_rate, want.rate);
  EXPECT_EQ(s.queue, want.order);
  EXPECT_EQ(s.current_index, want.current);
  EXPECT_EQ(s.sleep_mode, 2) << "a restore leaves the sleep timer alone";
}

// result is 0 when the saved track was found and loaded, 1 when the settings were applied but no
// track was restored, and -1 when a text was rejected. The complete state is listed for each
// outcome, because a rejected restore may still have applied the settings.
struct restore_case {
  const char* name;
  const char* record;
  const char* tracks;
  int result;
  double time;  // kUntouched: the out value must keep its sentinel
  expected_state after;
};

class ResumeRestore : public ::testing::TestWithParam<restore_case> {};

TEST_P(ResumeRestore, ResultTimeAndState) {
  const restore_case& tc = GetParam();
  ctx_ptr c = base_ctx();
  double time = kUntouched;
  EXPECT_EQ(pbk_restore_resume_json(c.get(), tc.record, tc.tracks, &time), tc.result);
  EXPECT_EQ(time, tc.time);
  // 0.0 and -0.0 compare equal, so the check above cannot tell them apart; only the sign bit can.
  // The sentinel is negative too but is not zero, so rejected rows pass.
  EXPECT_FALSE(std::signbit(time) && time == 0.0) << "resume time must be +0";
  expect_state(c.get(), tc.after);
}

// The out pointer is optional, and leaving it out must change neither the result nor the state.
TEST_P(ResumeRestore, SameWithoutOutPointer) {
  const restore_case& tc = GetParam();
  ctx_ptr c = base_ctx();
  EXPECT_EQ(pbk_restore_resume_json(c.get(), tc.record, tc.tracks, nullptr), tc.result);
  expect_state(c.get(), tc.after);
}

// The extension's form gives the same result, time and state, and names the
// rejection: a record that could not be read changes nothing, while a bad
// tracks text comes after the settings were applied.
TEST_P(ResumeRestore, ErrFormAgreesAndTellsWhy) {
  const restore_case& tc = GetParam();
  ctx_ptr c = base_ctx();
  double time = kUntouched;
  // The sentinel shows whether the call wrote the reason. It must be written on success as well,
  // where NONE is expected.
  int failure = -7;
  EXPECT_EQ(pbk_restore_resume_json_err(c.get(), tc.record, tc.tracks, &time, &failure), tc.result);
  EXPECT_EQ(time, tc.time);
  expect_state(c.get(), tc.after);
  int want = PBK_RESTORE_FAILURE_NONE;
  // The table has no column for the reason, so it is derived from the expected state. A rejection
  // that leaves the four compared fields at kBase counts as a bad record, any other as bad tracks.
  // This works because every row with a bad tracks text carries SETTINGS; a new one without them
  // would be taken for a bad record.
  if (tc.result == -1) {
    const bool untouched = tc.after.order == kBase.order && tc.after.rate == kBase.rate &&
                           tc.after.repeat == kBase.repeat && tc.after.shuffled == kBase.shuffled;
    want = untouched ? PBK_RESTORE_FAILURE_BAD_RECORD : PBK_RESTORE_FAILURE_BAD_TRACKS;
  }
  EXPECT_EQ(failure, want);
  // A second context is needed because the first one has already been changed. Here both out
  // pointers are null.
  ctx_ptr twin = base_ctx();
  EXPECT_EQ(pbk_restore_resume_json_err(twin.get(), tc.record, tc.tracks, nullptr, nullptr),
            tc.result);
  expect_state(twin.get(), tc.after);
}

// A result of 1 sets the time to 0.0 even when the record says 9, while -1 leaves the sentinel in
// place. Matching is exact and uses streamURL alone, and the first match wins. In
// RejectedElementsBeforeMiddleTrack "b" is element 5 of the array, but the four elements before
// "a" are not accepted, so its index is 1. When the flag is on, the restored track comes first:
// "b" out of "a", "b" gives the order "b", "a" with index 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ResumeRestore,
    ::testing::Values(
        // The record text is not a JSON object: nothing changes.
        restore_case{"RecordNotJson", "{\"repeatMode\":2", "[]", -1, kUntouched, kBase},
        restore_case{"RecordEmptyText", "", "[]", -1, kUntouched, kBase},
        restore_case{"RecordTrailingComma", "{" SETTINGS ",}", "[]", -1, kUntouched, kBase},
        restore_case{"RecordComment", "{" SETTINGS "}/**/", "[]", -1, kUntouched, kBase},
        restore_case{"RecordTrailingValue", "{" SETTINGS "}{}", "[]", -1, kUntouched, kBase},
        restore_case{"RecordNaNLiteral", "{" SETTINGS ",\"lastTrackTime\":NaN}", "[]", -1,
                     kUntouched, kBase},
        restore_case{"RecordNumberOverflow", "{" SETTINGS ",\"lastTrackTime\":1e400}", "[]", -1,
                     kUntouched, kBase},
        restore_case{"RecordInvalidUtf8", "{" SETTINGS ",\"lastTrackURL\":\"p\xff\"}", "[]", -1,
                     kUntouched, kBase},
        restore_case{"RecordArray", "[{" SETTINGS "}]", "[]", -1, kUntouched, kBase},
        restore_case{"RecordNull", "null", "[]", -1, kUntouched, kBase},
        restore_case{"RecordNumber", "2", "[]", -1, kUntouched, kBase},
        restore_case{"RecordString", "\"p1\"", "[]", -1, kUntouched, kBase},
        restore_case{"RecordBoolean", "true", "[]", -1, kUntouched, kBase},
        // No usable "lastTrackURL": settings applied, tracks kept.
        restore_case{"EmptyObject", "{}", "[{\"streamURL\":\"p3\"}]", 1, 0.0, kBase},
        restore_case{"UrlMissing", "{" SETTINGS ",\"lastTrackTime\":9}", "[{\"streamURL\":\"p3\"}]",
                     1, 0.0, kSettingsOnly},
        restore_case{"UrlNull", "{\"lastTrackURL\":null,\"lastTrackTime\":9," SETTINGS "}", "[]", 1,
                     0.0, kSettingsOnly},
        restore_case{"UrlEmpty", "{\"lastTrackURL\":\"\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":\"\"}]", 1, 0.0, kSettingsOnly},
        restore_case{"UrlNumber", "{\"lastTrackURL\":7,\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":\"7\"}]", 1, 0.0, kSettingsOnly},
        // The tracks text is not a JSON array: settings stay applied.
        restore_case{"TracksNotJson", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":\"b\"}", -1, kUntouched, kSettingsOnly},
        restore_case{"TracksEmptyText", "{\"lastTrackURL\":\"b\"," SETTINGS "}", "", -1,
                     kUntouched, kSettingsOnly},
        restore_case{"TracksNaNLiteral", "{\"lastTrackURL\":\"b\"," SETTINGS "}",
                     "[{\"streamURL\":\"b\",\"duration\":NaN}]", -1, kUntouched, kSettingsOnly},
        restore_case{"TracksObject", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "{\"streamURL\":\"b\"}", -1, kUntouched, kSettingsOnly},
        restore_case{"TracksNull", "{\"lastTrackURL\":\"b\"," SETTINGS "}", "null", -1, kUntouched,
                     kSettingsOnly},
        // The saved track is not in the tracks array.
        restore_case{"TracksEmpty", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[]", 1, 0.0, kSettingsOnly},
        restore_case{"NotFound", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":\"a\"},{\"streamURL\":\"c\"}]", 1, 0.0, kSettingsOnly},
        restore_case{"OnlyUnderId", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"id\":\"b\"},{\"streamURL\":\"a\",\"id\":\"b\"}]", 1, 0.0, kSettingsOnly},
        restore_case{"IdBesideNonStringUrl",
                     "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":5,\"id\":\"b\"}]", 1, 0.0, kSettingsOnly},
        restore_case{"DiffersInCase",
                     "{\"lastTrackURL\":\"file:///M/b.m4a\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":\"file:///m/b.m4a\"},{\"streamURL\":\"FILE:///M/B.M4A\"}]", 1,
                     0.0, kSettingsOnly},
        restore_case{"PrefixOnly", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":\"bb\"},{\"streamURL\":\"b \"}]", 1, 0.0, kSettingsOnly},
        restore_case{"RepeatedKeyFirstCounts",
                     "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[{\"streamURL\":\"x\",\"streamURL\":\"b\"}]", 1, 0.0, kSettingsOnly},
        restore_case{"UrlOfRejectedTrackOnly",
                     "{\"lastTrackURL\":\"b\",\"lastTrackTime\":9," SETTINGS "}",
                     "[\"b\",[\"b\"],{\"url\":\"b\"}]", 1, 0.0, kSettingsOnly},
        // Restored.
        restore_case{"RestoredLibraryOrder",
                     "{\"lastTrackURL\":\"b\",\"lastTrackTime\":93.25,\"repeatMode\":2,"
                     "\"isShuffled\":false,\"playbackRate\":0.75}",
                     "[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"},{\"streamURL\":\"c\"}]", 0, 93.25,
                     {2, false, 0.75, {"a", "b", "c"}, 1}},
        restore_case{"RestoredShuffled", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":93.25," SETTINGS "}",
                     "[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 93.25,
                     {2, true, 0.75, {"b", "a"}, 0}},
        restore_case{"RestoredWithoutTime", "{\"lastTrackURL\":\"c\"," SETTINGS "}",
                     "[{\"streamURL\":\"c\"},{\"streamURL\":\"d\"}]", 0, 0.0,
                     {2, true, 0.75, {"c", "d"}, 0}},
        restore_case{"RestoredUrlOnly", "{\"lastTrackURL\":\"c\",\"lastTrackTime\":3}",
                     "[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"},{\"streamURL\":\"c\"}]", 0, 3.0,
                     {1, false, 1.5, {"a", "b", "c"}, 2}},
        restore_case{"UrlEndsAtNul", "{\"lastTrackURL\":\"b\\u0000x\",\"lastTrackTime\":2}",
                     "[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 2.0,
                     {1, false, 1.5, {"a", "b"}, 1}},
        restore_case{"UnknownMembersIgnored",
                     "{\"queue\":[1],\"lastTrackURL\":\"a\",\"currentIndex\":1,\"lastTrackTime\":4}",
                     "[{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 4.0,
                     {1, false, 1.5, {"a", "b"}, 0}},
        restore_case{"DuplicateTakesFirst", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":1}",
                     "[{\"streamURL\":\"a\"},{\"streamURL\":\"b\",\"title\":\"first\"},"
                     "{\"streamURL\":\"c\"},{\"streamURL\":\"b\",\"title\":\"second\"}]",
                     0, 1.0, {1, false, 1.5, {"a", "b", "c", "b"}, 1}},
        // The found index counts only the tracks that the loader accepts.
        restore_case{"RejectedElementsBeforeLastTrack", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":1}",
                     "[42,{\"streamURL\":\"\"},{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 1.0,
                     {1, false, 1.5, {"a", "b"}, 1}},
        restore_case{"RejectedElementsBeforeMiddleTrack",
                     "{\"lastTrackURL\":\"b\",\"lastTrackTime\":1}",
                     "[42,{\"streamURL\":\"\"},{},{\"id\":7},{\"streamURL\":\"a\"},"
                     "{\"streamURL\":\"b\"},{\"streamURL\":\"c\"}]",
                     0, 1.0, {1, false, 1.5, {"a", "b", "c"}, 1}},
        restore_case{"IdTrackBeforeCounts", "{\"lastTrackURL\":\"b\",\"lastTrackTime\":1}",
                     "[{\"id\":\"x\"},null,{\"streamURL\":\"b\"},{\"streamURL\":\"c\"}]", 0, 1.0,
                     {1, false, 1.5, {"x", "b", "c"}, 1}},
        restore_case{"RejectedElementsBeforeShuffledTrack",
                     "{\"lastTrackURL\":\"a\",\"lastTrackTime\":1," SETTINGS "}",
                     "[42,{\"streamURL\":\"a\"},{\"streamURL\":\"b\"}]", 0, 1.0,
                     {2, true, 0.75, {"a", "b"}, 0}}),
    case_name<restore_case>);

TEST(ResumeRestoreArgs, NullArgumentsChangeNothing) {
  // Both texts are valid and would replace the settings and the tracks if they were used, so an
  // argument check that came too late would show in the state.
  const char* record = "{\"lastTrackURL\":\"p3\",\"lastTrackTime\":9," SETTINGS "}";
  const char* tracks = "[{\"streamURL\":\"p3\"}]";
  double time = kUntouched;
  EXPECT_EQ(pbk_restore_resume_json(nullptr, record, tracks, &time), -1);
  EXPECT_EQ(time, kUntouched);

  // Each row leaves out the record, the tracks or both. The null context is tested apart from
  // these, as it has no state to compare.
  struct {
    const char* record;
    const char* tracks;
  } rows[] = {{nullptr, tracks}, {record, nullptr}, {nullptr, nullptr}};
  for (const auto& row : rows) {
    ctx_ptr c = base_ctx();
    time = kUntouched;
    EXPECT_EQ(pbk_restore_resume_json(c.get(), row.record, row.tracks, &time), -1);
    EXPECT_EQ(time, kUntouched);
    expect_state(c.get(), kBase);
  }
  // The same rows go through the extended form, each on a new context, so that changes from the
  // first loop could not hide here.
  for (const auto& row : rows) {
    ctx_ptr c = base_ctx();
    int failure = -7;
    EXPECT_EQ(pbk_restore_resume_json_err(c.get(), row.record, row.tracks, nullptr, &failure), -1);
    EXPECT_EQ(failure, PBK_RESTORE_FAILURE_NULL_ARG);
    expect_state(c.get(), kBase);
  }
  int failure = -7;
  // A null context is reported with the same reason as a null text.
  EXPECT_EQ(pbk_restore_resume_json_err(nullptr, record, tracks, nullptr, &failure), -1);
  EXPECT_EQ(failure, PBK_RESTORE_FAILURE_NULL_ARG);
}

TEST(ResumeRestoreExample, SavedTrackFirstInShuffledOrder) {
  ctx_ptr c = make_ctx();
  double time = kUntouched;
  EXPECT_EQ(pbk_restore_resume_json(
                c.get(),
                "{\"lastTrackURL\":\"file:///music/02.m4a\",\"lastTrackTime\":93.25,"
                "\"repeatMode\":1,\"isShuffled\":true,\"playbackRate\":1.25}",
                tracks_json({"file:///music/01.m4a", "file:///music/02.m4a"}).c_str(), &time),
            0);
  EXPECT_EQ(time, 93.25);
  snapshot s = read_state(c.get());
  // The saved track is second in the library but first in the shuffled queue, so playback resumes
  // at index 0 with the other track still to come.
  EXPECT_EQ(s.queue, (std::vector<std::string>{"file:///music/02.m4a", "file:///music/01.m4a"}));
  EXPECT_EQ(s.current_index, 0);
  EXPECT_EQ(s.current_url, "file:///music/02.m4a");
  EXPECT_EQ(s.repeat_mode, 1);
  EXPECT_TRUE(s.is_shuffled);
  EXPECT_EQ(s.playback_rate, 1.25);
}

// The reload shuffles with seed 42, so a record restores the same order
// every time, whatever order was playing when it was written.
TEST(ResumeRestoreExample, ShuffledReloadUsesSeed42) {
  // Eight tracks allow enough orders for different seeds to be told apart, which the two ASSERT_NE
  // checks below confirm for the seeds in use.
  const std::vector<std::string> urls = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
  const std::string tracks = tracks_json(urls);
  // Builds the order that a given seed produces. The flag is set while the context is still empty,
  // so it is the load, with its own seed, that shuffles. Start index 3 is "s3", the track that the
  // record below names.
  auto reference = [&](uint64_t seed) {
    ctx_ptr r = make_ctx();
    EXPECT_EQ(pbk_set_shuffle(r.get(), 1, 0), 0);
    EXPECT_EQ(pbk_set_tracks_json(r.get(), tracks.c_str(), 3, seed), 0);
    return play_order(r.get());
  };
  const std::vector<std::string> want = reference(42);
  ASSERT_NE(want, reference(0)) << "seed 42 must be told apart from the default seed";
  // If a neighbouring seed gave the same order, the comparison at the end would prove nothing
  // about which seed was used.
  ASSERT_NE(want, reference(43));

  // The context starts on another track and is shuffled with another seed, so an order left over
  // from before the restore would not match the reference.
  ctx_ptr c = loaded_ctx(urls, 5);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 777), 0);
  ASSERT_EQ(pbk_restore_resume_json(c.get(), "{\"lastTrackURL\":\"s3\",\"isShuffled\":true}",
                                    tracks.c_str(), nullptr),
            0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, want);
  EXPECT_EQ(s.current_index, 0);
  EXPECT_EQ(s.current_url, "s3");
}

// Only a reload writes the last-error message (clearing it on success);
// every other outcome leaves the message that was there.
TEST(ResumeRestoreErrors, LastErrorChangesOnlyThroughReload) {
  // The rows cover a broken record, two bad tracks texts, a missing URL, a track that is not found
  // and a full restore. Only the last one reaches the reload.
  struct {
    const char* record;
    const char* tracks;
    int result;
    bool cleared;
  } rows[] = {
      {"{\"lastTrackURL\":\"a\"", "[{\"streamURL\":\"a\"}]", -1, false},
      {"{\"lastTrackURL\":\"a\"}", "[{\"streamURL\":\"a\"}", -1, false},
      {"{\"lastTrackURL\":\"a\"}", "{}", -1, false},
      {"{\"lastTrackURL\":null}", "[{\"streamURL\":\"a\"}]", 1, false},
      {"{\"lastTrackURL\":\"a\"}", "[{\"streamURL\":\"b\"}]", 1, false},
      {"{\"lastTrackURL\":\"a\"}", "[{\"streamURL\":\"a\"}]", 0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.record) + " / " + row.tracks);
    ctx_ptr c = make_ctx();
    // A failed load plants a message, so the test can tell a message that was kept from one that
    // was cleared.
    ASSERT_EQ(pbk_set_tracks_json(c.get(), "{}", 0, 0), -1);
    // Copied into a string, because the text behind the returned pointer may be replaced by the
    // restore below.
    const std::string before = pbk_last_error();
    ASSERT_NE(before, "");
    EXPECT_EQ(pbk_restore_resume_json(c.get(), row.record, row.tracks, nullptr), row.result);
    EXPECT_EQ(std::string(pbk_last_error()), row.cleared ? "" : before);
  }
}

// ---- restore: type leniency of the reader ----

struct lenient_case {
  const char* name;
  const char* member;  // one member added to {"lastTrackURL":"b", ...}
  long long start_repeat;
  bool start_shuffled;
  long long repeat;
  bool shuffled;
  double rate;  // the context starts at 1.5
  double time;
};

class ResumeLenient : public ::testing::TestWithParam<lenient_case> {};

TEST_P(ResumeLenient, SettingsAndTime) {
  const lenient_case& tc = GetParam();
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_repeat(c.get(), static_cast<int>(tc.start_repeat)), tc.start_repeat);
  ASSERT_EQ(pbk_set_shuffle(c.get(), tc.start_shuffled ? 1 : 0, 0), 0);
  ASSERT_EQ(pbk_set_rate(c.get(), 1.5f), 1.5f);
  // For the row RepeatTwo this gives {"lastTrackURL":"b","repeatMode":2}. A row may also hold the
  // same key twice, as RepeatFirstKeyCounts does.
  const std::string record = std::string("{\"lastTrackURL\":\"b\",") + tc.member + "}";
  double time = kUntouched;
  // The result is 0 for every row: a member of the wrong type or out of range is passed over and
  // does not reject the record.
  ASSERT_EQ(pbk_restore_resume_json(c.get(), record.c_str(), tracks_json({"a", "b"}).c_str(),
                                    &time),
            0);
  EXPECT_EQ(time, tc.time);
  // Every restore here succeeds, so the sentinel must be gone and the sign bit can be checked
  // without also testing for zero.
  EXPECT_FALSE(std::signbit(time)) << "resume time must be +0 or above";
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.repeat_mode, tc.repeat);
  EXPECT_EQ(s.is_shuffled, tc.shuffled);
  EXPECT_EQ(s.playback_rate, tc.rate);
  // The reload follows the flag as the record left it.
  const std::vector<std::string> want =
      tc.shuffled ? std::vector<std::string>{"b", "a"} : std::vector<std::string>{"a", "b"};
  // With two tracks and the saved one in front, only one shuffled order is possible, so the
  // expectation does not depend on the seed.
  EXPECT_EQ(s.queue, want);
  EXPECT_EQ(s.current_url, "b");
}

// 4294967298 is 2^32 + 2 and would become 2 if it were cut to 32 bits, as would -4294967294, so
// the range must be tested on the whole value. The rate has to be clamped before it is narrowed:
// 1e300 does not fit a float, and as infinity it would give 0.5 through pbk_set_rate, while the
// row expects 2.0. A rate or time may be written as an integer, but 1.0 is no repeat mode.
INSTANTIATE_TEST_SUITE_P(
    Types, ResumeLenient,
    ::testing::Values(
        // "repeatMode": only an integer whose whole value is 0, 1 or 2.
        lenient_case{"RepeatTwo", "\"repeatMode\":2", 0, false, 2, false, 1.5, 0},
        lenient_case{"RepeatZero", "\"repeatMode\":0", 2, false, 0, false, 1.5, 0},
        lenient_case{"RepeatUnsignedOne", "\"repeatMode\":1", 0, false, 1, false, 1.5, 0},
        lenient_case{"RepeatReal", "\"repeatMode\":1.0", 2, false, 2, false, 1.5, 0},
        lenient_case{"RepeatRealTwo", "\"repeatMode\":2.0", 0, false, 0, false, 1.5, 0},
        lenient_case{"RepeatString", "\"repeatMode\":\"3\"", 1, false, 1, false, 1.5, 0},
        lenient_case{"RepeatDigitString", "\"repeatMode\":\"2\"", 1, false, 1, false, 1.5, 0},
        lenient_case{"RepeatMinusOne", "\"repeatMode\":-1", 1, false, 1, false, 1.5, 0},
        lenient_case{"RepeatThree", "\"repeatMode\":3", 1, false, 1, false, 1.5, 0},
        lenient_case{"RepeatTrue", "\"repeatMode\":true", 0, false, 0, false, 1.5, 0},
        lenient_case{"RepeatNull", "\"repeatMode\":null", 2, false, 2, false, 1.5, 0},
        lenient_case{"RepeatWrapsToTwo", "\"repeatMode\":4294967298", 0, false, 0, false, 1.5, 0},
        lenient_case{"RepeatWrapsToZero", "\"repeatMode\":4294967296", 1, false, 1, false, 1.5, 0},
        lenient_case{"RepeatNegativeWrapsToTwo", "\"repeatMode\":-4294967294", 0, false, 0, false,
                     1.5, 0},
        lenient_case{"RepeatLargestUnsigned", "\"repeatMode\":18446744073709551615", 1, false, 1,
                     false, 1.5, 0},
        lenient_case{"RepeatFirstKeyCounts", "\"repeatMode\":2,\"repeatMode\":0", 1, false, 2,
                     false, 1.5, 0},
        // "isShuffled": only a boolean.
        lenient_case{"ShuffleTrue", "\"isShuffled\":true", 0, false, 0, true, 1.5, 0},
        lenient_case{"ShuffleFalseClears", "\"isShuffled\":false", 0, true, 0, false, 1.5, 0},
        lenient_case{"ShuffleOneIgnored", "\"isShuffled\":1", 0, false, 0, false, 1.5, 0},
        lenient_case{"ShuffleZeroIgnored", "\"isShuffled\":0", 0, true, 0, true, 1.5, 0},
        lenient_case{"ShuffleStringIgnored", "\"isShuffled\":\"true\"", 0, false, 0, false, 1.5, 0},
        lenient_case{"ShuffleNullIgnored", "\"isShuffled\":null", 0, true, 0, true, 1.5, 0},
        // "playbackRate": any number, clamped as a double, stored as a float.
        lenient_case{"RateInRange", "\"playbackRate\":0.75", 0, false, 0, false, 0.75, 0},
        lenient_case{"RateNarrowed", "\"playbackRate\":1.1", 0, false, 0, false,
                     static_cast<double>(1.1f), 0},
        lenient_case{"RateAboveMax", "\"playbackRate\":3", 0, false, 0, false, 2.0, 0},
        lenient_case{"RateBelowMin", "\"playbackRate\":0.1", 0, false, 0, false, 0.5, 0},
        lenient_case{"RateZero", "\"playbackRate\":0", 0, false, 0, false, 0.5, 0},
        lenient_case{"RateMinusOne", "\"playbackRate\":-1", 0, false, 0, false, 0.5, 0},
        lenient_case{"RateInteger", "\"playbackRate\":1", 0, false, 0, false, 1.0, 0},
        lenient_case{"RateAboveFloatRange", "\"playbackRate\":1e300", 0, false, 0, false, 2.0, 0},
        lenient_case{"RateBelowFloatRange", "\"playbackRate\":-1e300", 0, false, 0, false, 0.5, 0},
        lenient_case{"RateLargestUnsigned", "\"playbackRate\":18446744073709551615", 0, false, 0,
                     false, 2.0, 0},
        lenient_case{"RateTiny", "\"playbackRate\":1e-300", 0, false, 0, false, 0.5, 0},
        lenient_case{"RateString", "\"playbackRate\":\"1.0\"", 0, false, 0, false, 1.5, 0},
        lenient_case{"RateBoolean", "\"playbackRate\":true", 0, false, 0, false, 1.5, 0},
        // "lastTrackTime": a number above 0, else 0.
        lenient_case{"TimeReal", "\"lastTrackTime\":93.25", 0, false, 0, false, 1.5, 93.25},
        lenient_case{"TimeInteger", "\"lastTrackTime\":12", 0, false, 0, false, 1.5, 12.0},
        lenient_case{"TimeLargeInteger", "\"lastTrackTime\":18446744073709551615", 0, false, 0,
                     false, 1.5, 18446744073709551615.0},
        lenient_case{"TimeSubnormal", "\"lastTrackTime\":5e-324", 0, false, 0, false, 1.5, 5e-324},
        lenient_case{"TimeNegative", "\"lastTrackTime\":-3", 0, false, 0, false, 1.5, 0},
        lenient_case{"TimeZero", "\"lastTrackTime\":0", 0, false, 0, false, 1.5, 0},
        lenient_case{"TimeNegativeZero", "\"lastTrackTime\":-0.0", 0, false, 0, false, 1.5, 0},
        lenient_case{"TimeString", "\"lastTrackTime\":\"12\"", 0, false, 0, false, 1.5, 0},
        lenient_case{"TimeNull", "\"lastTrackTime\":null", 0, false, 0, false, 1.5, 0}),
    case_name<lenient_case>);

// ---- export then restore ----

struct round_trip_case {
  const char* name;
  double time;
  double resumed;
  int repeat;
  int shuffle;
  float rate;
};

class ResumeRoundTrip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(ResumeRoundTrip, FreshContextResumesWhereExported) {
  const round_trip_case& tc = GetParam();
  const std::vector<std::string> urls = {"r0", "r1", "r2", "r3", "r4"};
  ctx_ptr src = loaded_ctx(urls, 1);
  // Moves from "r1" to "r2", so the record has to name the track reached by playing and not the
  // one selected at load. It happens before the shuffle, while the next track is still the
  // library's next.
  ASSERT_EQ(pbk_next(src.get()), 0);
  ASSERT_EQ(pbk_set_repeat(src.get(), tc.repeat), tc.repeat);
  // The seed differs from the 42 used by the reload, which is harmless because the record holds
  // the flag and not the order.
  ASSERT_EQ(pbk_set_shuffle(src.get(), tc.shuffle, 99), 0);
  // The returned rate is kept for the comparison below, since it is the value the context really
  // stores.
  const float rate = pbk_set_rate(src.get(), tc.rate);
  const std::string record = export_text(src.get(), tc.time);
  // export_text turns a null export into this marker, so the test stops here instead of restoring
  // from a text that is no record.
  ASSERT_NE(record, "<null>");

  // A new context has default settings and no tracks, so everything checked below must have come
  // from the record and the tracks text.
  ctx_ptr dst = make_ctx();
  double time = kUntouched;
  ASSERT_EQ(pbk_restore_resume_json(dst.get(), record.c_str(), tracks_json(urls).c_str(), &time),
            0);
  EXPECT_EQ(time, tc.resumed);
  snapshot s = read_state(dst.get());
  EXPECT_EQ(s.current_url, "r2");
  // "r2" is third in the library, hence index 2, but the shuffled reload puts the saved track
  // first.
  EXPECT_EQ(s.current_index, tc.shuffle ? 0 : 2);
  EXPECT_EQ(s.repeat_mode, tc.repeat);
  EXPECT_EQ(s.is_shuffled, tc.shuffle != 0);
  EXPECT_EQ(s.playback_rate, static_cast<double>(rate));
  // The time from the restore goes into the second export. For -5 the first record already says
  // 0.0, so the two texts agree there as well.
  EXPECT_EQ(export_text(dst.get(), time), record) << "a second export writes the same record";
}

// 0.1 + 0.2 is 0.30000000000000004 as a double and needs 17 significant digits, so a writer that
// rounded to fewer would lose it. The subnormal and the largest double do the same job at the two
// ends of the range.
INSTANTIATE_TEST_SUITE_P(
    Values, ResumeRoundTrip,
    ::testing::Values(round_trip_case{"Plain", 61.5, 61.5, 0, 0, 1.0f},
                      round_trip_case{"NotShortDecimal", 0.1 + 0.2, 0.1 + 0.2, 2, 0, 1.1f},
                      round_trip_case{"Subnormal", 5e-324, 5e-324, 1, 0, 0.5f},
                      round_trip_case{"Largest", DBL_MAX, DBL_MAX, 1, 0, 2.0f},
                      round_trip_case{"NegativeTime", -5, 0.0, 2, 0, 1.75f},
                      round_trip_case{"Shuffled", 7.125, 7.125, 1, 1, 0.8f}),
    case_name<round_trip_case>);

TEST(ResumeRoundTripNoTrack, SettingsOnly) {
  // The source has no tracks, so its record carries a null URL next to real settings and a time of
  // 30.0.
  ctx_ptr src = make_ctx();
  ASSERT_EQ(pbk_set_repeat(src.get(), 2), 2);
  ASSERT_EQ(pbk_set_shuffle(src.get(), 1, 0), 0);
  ASSERT_EQ(pbk_set_rate(src.get(), 0.6f), 0.6f);
  const std::string record = export_text(src.get(), 30.0);

  // The target already has tracks and stands on the second one, so a reload or a reset of the
  // index would be seen.
  ctx_ptr dst = loaded_ctx({"a", "b"}, 1);
  double time = kUntouched;
  EXPECT_EQ(pbk_restore_resume_json(dst.get(), record.c_str(), tracks_json({"a", "b"}).c_str(),
                                    &time),
            1);
  // The 30.0 in the record is not handed back, because without a saved track there is nothing to
  // resume.
  EXPECT_EQ(time, 0.0);
  snapshot s = read_state(dst.get());
  EXPECT_EQ(s.repeat_mode, 2);
  // The flag changes although the queue does not: the shuffled order is made by a reload, and a
  // record without a URL causes none.
  EXPECT_TRUE(s.is_shuffled);
  EXPECT_EQ(s.playback_rate, static_cast<double>(0.6f));
  EXPECT_EQ(s.queue, (std::vector<std::string>{"a", "b"})) << "tracks keep their order";
  EXPECT_EQ(s.current_index, 1);
}

}  // namespace
