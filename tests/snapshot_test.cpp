// The state snapshot: its exact text, the navigation flags, string escapes
// and the form of reals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

namespace {

// The snapshot of a context holding one track whose title is given as JSON
// string text, e.g. "\"a\\tb\"" for a title with a tab.
std::string snapshot_with_title(const std::string& title_json) {
  // The raw literal leaves the backslashes of title_json alone, so the loader sees the escapes
  // just as the row wrote them. A failed load is only recorded by EXPECT, since a function
  // returning a string can't use ASSERT, and the snapshot of the still empty context comes back.
  ctx_ptr c = make_ctx();
  std::string text = R"([{"streamURL":"u","title":)" + title_json + "}]";
  EXPECT_EQ(pbk_set_tracks_json(c.get(), text.c_str(), 0, 0), 0) << text;
  return state_json(c.get());
}

}  // namespace

// Pins the order of the keys and the defaults. The first track has no artworkURL and shows null,
// while the second one's empty artist stays an empty string. The integer 180 comes out as the real
// 180.0, and upNextCount is 1 because one of the two tracks lies behind position 0.
TEST(StateSnapshot, TwoTrackExampleByteForByte) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(
                c.get(),
                R"([{"streamURL":"file:///music/01.m4a","title":"First","artist":"Band",)"
                R"("duration":180},{"streamURL":"file:///music/02.m4a","title":"Second",)"
                R"("artist":"","artworkURL":"file:///art/02.jpg","duration":215.5}])",
                0, 0),
            0);
  EXPECT_EQ(
      state_json(c.get()),
      R"({"currentIndex":0,"queueCount":2,"upNextCount":1,"repeatMode":0,"isShuffled":false,)"
      R"("playbackRate":1.0,"sleepMode":0,"hasNext":true,"hasPrevious":false,"currentTrack":)"
      R"({"streamURL":"file:///music/01.m4a","title":"First","artist":"Band","artworkURL":null,)"
      R"("duration":180.0},"queue":[{"streamURL":"file:///music/01.m4a","title":"First",)"
      R"("artist":"Band","artworkURL":null,"duration":180.0},{"streamURL":)"
      R"("file:///music/02.m4a","title":"Second","artist":"","artworkURL":"file:///art/02.jpg",)"
      R"("duration":215.5}]})");
}

// Without tracks the index is -1 rather than 0 and currentTrack is null, but queue is still
// present as an empty array.
TEST(StateSnapshot, FreshContextByteForByte) {
  ctx_ptr c = make_ctx();
  EXPECT_EQ(state_json(c.get()),
            R"({"currentIndex":-1,"queueCount":0,"upNextCount":0,"repeatMode":0,)"
            R"("isShuffled":false,"playbackRate":1.0,"sleepMode":0,"hasNext":false,)"
            R"("hasPrevious":false,"currentTrack":null,"queue":[]})");
}

TEST(StateSnapshot, NullContextGivesNull) { EXPECT_EQ(pbk_state_json(nullptr), nullptr); }

TEST(StateSnapshot, NavigationFlags) {
  // One queue and repeat mode with the head of the snapshot it must give. For a loaded queue
  // up_next is tracks - current - 1, e.g. 3 tracks at position 1 give 1; an empty queue has
  // current -1 and up_next 0.
  struct row {
    int tracks;
    int start;
    int repeat;
    long long current;
    unsigned up_next;
    bool has_next;
    bool has_previous;
  };
  // Repeat mode 1 sets both flags as soon as there is a track, even a single one or at the last
  // position, but not on an empty queue. Mode 2 gives the same flags as mode 0: false at the
  // queue's ends, true where a neighbour exists.
  const row rows[] = {
      {3, 0, 0, 0, 2, true, false}, {3, 1, 0, 1, 1, true, true},  {3, 2, 0, 2, 0, false, true},
      {3, 2, 1, 2, 0, true, true},  {3, 2, 2, 2, 0, false, true}, {3, 0, 1, 0, 2, true, true},
      {3, 0, 2, 0, 2, true, false}, {1, 0, 0, 0, 0, false, false}, {1, 0, 1, 0, 0, true, true},
      {1, 0, 2, 0, 0, false, false}, {0, 0, 0, -1, 0, false, false},
      {0, 0, 1, -1, 0, false, false},
  };
  for (const row& r : rows) {
    std::vector<std::string> urls;
    for (int i = 0; i < r.tracks; i++) urls.push_back("t" + std::to_string(i));
    ctx_ptr c = loaded_ctx(urls, r.start);
    ASSERT_EQ(pbk_set_repeat(c.get(), r.repeat), r.repeat);
    std::string want = "{\"currentIndex\":" + std::to_string(r.current) +
                       ",\"queueCount\":" + std::to_string(r.tracks) +
                       ",\"upNextCount\":" + std::to_string(r.up_next) +
                       ",\"repeatMode\":" + std::to_string(r.repeat) +
                       ",\"isShuffled\":false,\"playbackRate\":1.0,\"sleepMode\":0,\"hasNext\":" +
                       (r.has_next ? "true" : "false") +
                       ",\"hasPrevious\":" + (r.has_previous ? "true" : "false") + ",";
    // Only the head up to hasPrevious is compared, so the rows need not spell out currentTrack and
    // queue. The comma that ends the wanted text makes sure the last flag is matched whole.
    EXPECT_EQ(state_json(c.get()).substr(0, want.size()), want)
        << r.tracks << " tracks, current " << r.current << ", repeat " << r.repeat;
  }
}

TEST(StateSnapshot, StringEscapes) {
  struct row {
    const char* name;
    std::string title_in;    // JSON string text as loaded
    std::string title_out;   // as written in the snapshot
  };
  const row rows[] = {
      {"quotation mark", R"("say \"hi\"")", R"("say \"hi\"")"},
      {"backslash", R"("a\\b")", R"("a\\b")"},
      {"tab", R"("a\tb")", R"("a\tb")"},
      {"named controls", R"("\b\f\n\r")", R"("\b\f\n\r")"},
      {"control 0x1F", R"("x\u001fy")", R"("x\u001Fy")"},
      {"control 0x01", R"("\u0001")", R"("\u0001")"},
      {"DEL", R"("\u007f")", "\"\x7F\""},
      {"non-ASCII raw", "\"Bj\xC3\xB6rk\"", "\"Bj\xC3\xB6rk\""},
      {"non-ASCII escaped", R"("Bj\u00f6rk")", "\"Bj\xC3\xB6rk\""},
      {"outside the BMP", R"("\ud83c\udfb5")", "\"\xF0\x9F\x8E\xB5\""},
      {"slash", R"("AC\/DC")", R"("AC/DC")"},
  };
  for (const row& r : rows) {
    // The closing quotation mark and the comma after it tie the match to the whole title, so a
    // title with extra characters at its end does not pass.
    std::string want = ",\"title\":" + r.title_out + ",";
    EXPECT_NE(snapshot_with_title(r.title_in).find(want), std::string::npos)
        << r.name << ": expected " << want << " in " << snapshot_with_title(r.title_in);
  }
}

// The writer scans strings a word at a time: every byte that needs an
// escape, and multi-byte UTF-8 that must not be split or escaped, at every
// offset of titles up to 40 bytes long (across and beside word edges) must
// come out as yyjson writes it.
TEST(StateSnapshot, EscapesMatchYyjsonAtEveryOffset) {
  // Includes neighbours of the bytes that need escapes: 0x1F must be escaped while 0x20 must not,
  // and 0x7F, the slash and the multi-byte sequences must pass through unchanged.
  const std::string specials[] = {"\x01", "\x08", "\x09", "\x0A", "\x0B", "\x0C", "\x0D",
                                  "\x1F", "\"",   "\\",   "\x20", "\x7F", "\xC3\xB6",
                                  "\xE2\x80\xA8", "\xF0\x9F\x8E\xB5", "/"};
  std::vector<std::string> titles;
  // The special counts as one place of len, so a multi-byte one makes the title longer than len:
  // with len 40 and the four-byte character it has 43 bytes. The lengths give 820 places, and with
  // 16 specials 13120 titles.
  for (size_t len = 1; len <= 40; len++)
    for (size_t pos = 0; pos < len; pos++)
      for (const std::string& sp : specials)
        titles.push_back(std::string(pos, 'a') + sp + std::string(len - pos - 1, 'b'));
  titles.push_back(std::string(33, '"'));  // nothing but escapes, across words

  // All titles go into one load, because a context for each of the thousands of them would be
  // slow. Each text serves as title and as artist, so two strings per track are checked.
  std::string tracks = "[";
  for (size_t i = 0; i < titles.size(); i++) {
    if (i > 0) tracks += ',';
    tracks += R"({"streamURL":"u)" + std::to_string(i) + R"(","title":)" +
              json_string_text(titles[i]) + R"(,"artist":)" + json_string_text(titles[i]) +
              "}";
  }
  tracks += "]";
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks.c_str(), 0, 0), 0);
  const std::string s = state_json(c.get());
  // The queue holds the tracks in order, after the current track's copy.
  size_t at = s.find(R"("queue":[)");
  ASSERT_NE(at, std::string::npos);
  for (const std::string& t : titles) {
    const std::string want = R"("title":)" + json_string_text(t) + R"(,"artist":)" +
                             json_string_text(t) + R"(,"artworkURL":null,)";
    size_t found = s.find(want, at);
    ASSERT_EQ(found, s.find(R"("title":)", at)) << "expected next: " << want;
    // The next search starts behind this match, which keeps the comparison in queue order.
    at = found + want.size();
  }
}

// The escaped slashes of the input are decoded on loading and not put back on writing. The track
// also shows what absent fields become: empty title and artist, and a duration of 0.0.
TEST(StateSnapshot, SlashesInUrlsStayUnescaped) {
  ctx_ptr c = make_ctx();
  ASSERT_EQ(pbk_set_tracks_json(
                c.get(), R"([{"streamURL":"https:\/\/x.test/a b?c=1&d","artworkURL":"/p"}])", 0,
                0),
            0);
  EXPECT_NE(state_json(c.get()).find(
                R"("currentTrack":{"streamURL":"https://x.test/a b?c=1&d","title":"",)"
                R"("artist":"","artworkURL":"/p","duration":0.0})"),
            std::string::npos);
}

TEST(StateSnapshot, DurationsAreReals) {
  struct row {
    const char* in;
    const char* out;
  };
  // Whole numbers keep a .0 so that they read back as reals. The switch to an exponent is tested
  // from both sides: 0.000001 stays decimal and 1.5e-7 does not, a 21-digit value is written out
  // and 1e21 is not. The 21-digit input also exceeds a double's precision, so its last digits
  // return as zeros.
  const row rows[] = {{"180", "180.0"},         {"0", "0.0"},       {"215.5", "215.5"},
                      {"0.000001", "0.000001"}, {"1.5e-7", "1.5e-7"}, {"1e21", "1e21"},
                      {"123456789012345678901", "123456789012345680000.0"}, {"1e22", "1e22"}};
  for (const row& r : rows) {
    ctx_ptr c = make_ctx();
    std::string text = std::string(R"([{"streamURL":"u","duration":)") + r.in + "}]";
    ASSERT_EQ(pbk_set_tracks_json(c.get(), text.c_str(), 0, 0), 0);
    // duration is the last key of a track, so the closing brace ends the number. Without it a
    // longer number with the same first digits would match too.
    std::string want = std::string(R"("duration":)") + r.out + "}";
    std::string s = state_json(c.get());
    EXPECT_NE(s.find(want), std::string::npos) << "expected " << want << " in " << s;
  }
}

TEST(StateSnapshot, RateIsWidenedFromSinglePrecision) {
  struct row {
    float rate;
    const char* out;
  };
  // 1.1 has no exact binary form, so the float widened to double shows the digits
  // 1.100000023841858. The other rates are exact in both widths and keep their short form.
  const row rows[] = {
      {1.0f, "1.0"}, {1.1f, "1.100000023841858"}, {0.75f, "0.75"}, {2.0f, "2.0"}, {0.5f, "0.5"}};
  for (const row& r : rows) {
    ctx_ptr c = make_ctx();
    pbk_set_rate(c.get(), r.rate);
    std::string want = std::string(R"("playbackRate":)") + r.out + ",";
    std::string s = state_json(c.get());
    EXPECT_NE(s.find(want), std::string::npos) << "expected " << want << " in " << s;
  }
}

TEST(StateSnapshot, QueueFollowsThePlayOrder) {
  ctx_ptr c = make_ctx();
  // Shuffle is switched on before the load, so the load itself has to build the shuffled order.
  // The start index 2 names C, which goes to the front of the play order; the other four tracks
  // follow it and make up_next_count 4.
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 0), 0);
  ASSERT_EQ(pbk_set_tracks_json(c.get(), tracks_json({"A", "B", "C", "D", "E"}).c_str(), 2, 12345),
            0);
  snapshot s = read_state(c.get());
  EXPECT_EQ(s.queue, (std::vector<std::string>{"C", "D", "B", "E", "A"}));
  EXPECT_EQ(s.current_url, "C");
  EXPECT_TRUE(s.is_shuffled);
  EXPECT_EQ(s.up_next_count, 4u);
}

TEST(StateSnapshot, ReadOnly) {
  ctx_ptr c = loaded_ctx({"a", "b"}, 1);
  // The refused load leaves an error message behind, which gives the snapshots something to
  // disturb. Two snapshots in a row must be equal and the message must still be there afterwards.
  ASSERT_EQ(pbk_set_tracks_json(c.get(), "{}", 0, 0), -1);
  std::string first = state_json(c.get());
  EXPECT_EQ(state_json(c.get()), first);
  EXPECT_STREQ(pbk_last_error(), "tracks json must be array");  // never touched
  // The text belongs to the caller and outlives the context.
  char* text = pbk_state_json(c.get());
  ASSERT_NE(text, nullptr);
  // The context goes first on purpose: the text is read only after that, and is then released with
  // pbk_free.
  c.reset();
  EXPECT_EQ(std::string(text), first);
  pbk_free(text);
}
