// The revision and the typed journal of the play order's edits: which calls
// move the revision, the one edit each call makes, the arguments of
// pbk_changes_since, and how far back the journal reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

using namespace pbk_test;

// Beside pbk_change, in the global namespace, so that the assertions find them.
static bool operator==(const pbk_change& a, const pbk_change& b) {
  // All four members are compared, so an insert, a remove or a reset must also carry a to of 0, as
  // the builders below give it.
  return a.op == b.op && a.at == b.at && a.count == b.count && a.to == b.to;
}

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the global
// namespace with pbk_change. Without it a failed comparison would print the raw bytes of the
// struct.
static void PrintTo(const pbk_change& c, std::ostream* os) {
  *os << "{op " << c.op << ", at " << c.at << ", count " << c.count << ", to " << c.to << "}";
}

namespace {

using changes = std::vector<pbk_change>;

// Every edit since revision, read with exactly the room they need.
changes since(pbk_ctx* c, uint64_t revision) {
  // A null out with a cap of 0 asks only for the number of edits.
  const int32_t n = pbk_changes_since(c, revision, nullptr, 0);
  EXPECT_GE(n, 0);
  // EXPECT_GE records a failure but does not return, so a negative result is turned into 0 here;
  // cast directly to size_t it would ask for an enormous vector.
  changes out(static_cast<size_t>(n > 0 ? n : 0));
  // Reading must not consume the journal: the second call has to report the same number as the
  // first. With no edits this passes a cap of 0, for which a null data pointer is allowed too.
  EXPECT_EQ(pbk_changes_since(c, revision, out.data(), n), n);
  return out;
}

pbk_change insert(int32_t at, int32_t count) { return {PBK_CHANGE_INSERT, at, count, 0}; }
pbk_change remove(int32_t at, int32_t count) { return {PBK_CHANGE_REMOVE, at, count, 0}; }
// A move is of a single row, and to is the row's position after it has been taken out, which is
// how replayed applies it.
pbk_change move(int32_t from, int32_t to) { return {PBK_CHANGE_MOVE, from, 1, to}; }
// The count of a reset is the length of the whole order at the time of reading, not a number of
// changed rows.
pbk_change reset(int32_t count) { return {PBK_CHANGE_RESET, 0, count, 0}; }

// Six distinct tracks. The tables below depend on that number: index 6 is the first bad jump, and
// each full rebuild of this order is expected as reset(6).
const char* const kLibrary =
    R"([{"streamURL":"a"},{"streamURL":"b"},{"streamURL":"c"},{"streamURL":"d"},{"streamURL":"e"},{"streamURL":"f"}])";

// ---- the revision ----

TEST(Revision, ANewContextStartsAtOneAndNullReadsZero) {
  ctx_ptr c = make_ctx();
  // The load and edits of other tests count up from this 1, so the 0 read from NULL cannot be
  // mistaken for the revision of a new context.
  EXPECT_EQ(pbk_revision(c.get()), 1u);
  EXPECT_EQ(pbk_revision(nullptr), 0u);
  EXPECT_EQ(since(c.get(), 1), changes{});
}

// One row of the table below. A row with moves true and no edits is a change of settings or
// navigation: the revision shows it, the journal has nothing to tell about the rows.
struct call_case {
  const char* name;
  std::function<void(pbk_ctx*)> call;
  bool moves;  // the revision moves by one
  changes edits;  // what pbk_changes_since(the revision before) gives
};

// Up-next indices start after the current track, while edits carry positions in the whole order.
// With "b" at position 1, up-next index 0 is position 2, so moving 0 to 3 is journalled as move(2,
// 5), and removing index 1 as remove(3, 1). Four tracks are up next, so index 4 is the first one
// out of range.
TEST(Revision, MovesByOneExactlyWithAChangeAndEachCallIsOneEdit) {
  // A loaded context of six tracks, "b" current (position 1), repeat off.
  const call_case cases[] = {
      // Rejected calls, reads and setters given what they hold change nothing.
      {"jump out of range", [](pbk_ctx* c) { pbk_jump(c, 6); }, false, {}},
      {"remove out of range", [](pbk_ctx* c) { pbk_remove_up_next(c, 4); }, false, {}},
      {"move out of range", [](pbk_ctx* c) { pbk_move_up_next(c, 0, 4); }, false, {}},
      {"move to itself", [](pbk_ctx* c) { pbk_move_up_next(c, 2, 2); }, false, {}},
      {"add of no track", [](pbk_ctx* c) { pbk_add_to_queue_json(c, R"({"title":"x"})"); }, false, {}},
      {"load of no array", [](pbk_ctx* c) { pbk_set_tracks_json(c, "{}", 0, 0); }, false, {}},
      {"restore of no record", [](pbk_ctx* c) { pbk_restore_resume_json(c, "[]", "[]", nullptr); },
       false, {}},
      {"reads",
       [](pbk_ctx* c) {
         // Both calls hand over text that the caller must release with pbk_free.
         pbk_free(pbk_state_json(c));
         pbk_free(pbk_export_resume_json(c, 3.0));
         pbk_track_view v;
         pbk_track_at(c, 0, &v);
       },
       false, {}},
      {"rate it holds", [](pbk_ctx* c) { pbk_set_rate(c, 1.0f); }, false, {}},
      {"repeat it holds", [](pbk_ctx* c) { pbk_set_repeat(c, PBK_REPEAT_OFF); }, false, {}},
      {"sleep check before expiry",
       [](pbk_ctx* c) {
         // Setting the timer is itself a change, which is why this row expects the revision to
         // move. The timer runs out at 1060, so the check at 1030 must add nothing, and that is
         // asserted here against r.
         pbk_set_sleep_timer(c, PBK_SLEEP_TIMED, 60, 1000);
         const uint64_t r = pbk_revision(c);
         pbk_check_sleep_timer(c, 1030);
         EXPECT_EQ(pbk_revision(c), r);
       },
       true, {}},
      {"jump to the current track", [](pbk_ctx* c) { pbk_jump(c, 1); }, false, {}},
      // Changes without an edit of the rows.
      {"next", [](pbk_ctx* c) { pbk_next(c); }, true, {}},
      {"previous", [](pbk_ctx* c) { pbk_previous(c, 0.0); }, true, {}},
      {"repeat", [](pbk_ctx* c) { pbk_cycle_repeat(c); }, true, {}},
      {"rate", [](pbk_ctx* c) { pbk_set_rate(c, 1.5f); }, true, {}},
      {"sleep at the end of the track",
       [](pbk_ctx* c) { pbk_set_sleep_timer(c, PBK_SLEEP_END_OF_TRACK, 0, 0); }, true, {}},
      {"restore of settings only",
       [](pbk_ctx* c) { pbk_restore_resume_json(c, R"({"repeatMode":2})", "[]", nullptr); }, true,
       {}},
      // One edit each.
      {"play next", [](pbk_ctx* c) { pbk_play_next_json(c, track_json("n").c_str()); }, true,
       {insert(2, 1)}},
      {"add to queue", [](pbk_ctx* c) { pbk_add_to_queue_json(c, track_json("a").c_str()); }, true,
       {insert(6, 1)}},
      {"remove", [](pbk_ctx* c) { pbk_remove_up_next(c, 1); }, true, {remove(3, 1)}},
      {"move down", [](pbk_ctx* c) { pbk_move_up_next(c, 0, 3); }, true, {move(2, 5)}},
      {"move up", [](pbk_ctx* c) { pbk_move_up_next(c, 3, 1); }, true, {move(5, 3)}},
      {"clear", [](pbk_ctx* c) { pbk_clear_up_next(c); }, true, {remove(2, 4)}},
      {"load", [](pbk_ctx* c) { pbk_set_tracks_json(c, kLibrary, 0, 0); }, true, {reset(6)}},
      {"load of nothing", [](pbk_ctx* c) { pbk_set_tracks_json(c, "[]", 0, 0); }, true, {reset(0)}},
      {"shuffle on", [](pbk_ctx* c) { pbk_set_shuffle(c, 1, 9); }, true, {reset(6)}},
      {"shuffle off while off: the order is rebuilt", [](pbk_ctx* c) { pbk_set_shuffle(c, 0, 0); },
       true, {reset(6)}},
      {"restore that reloads",
       [](pbk_ctx* c) { pbk_restore_resume_json(c, R"({"lastTrackURL":"c"})", kLibrary, nullptr); },
       true, {reset(6)}},
  };
  // Each case gets its own context, so no case sees the rows or settings left by another.
  for (const call_case& k : cases) {
    SCOPED_TRACE(k.name);
    ctx_ptr c = make_ctx();
    // The load moves the revision as well, so before is read only after it.
    ASSERT_EQ(pbk_set_tracks_json(c.get(), kLibrary, 1, 0), PBK_OK);
    const uint64_t before = pbk_revision(c.get());
    k.call(c.get());
    EXPECT_EQ(pbk_revision(c.get()), before + (k.moves ? 1 : 0));
    EXPECT_EQ(since(c.get(), before), k.edits);
  }
}

TEST(Revision, AnAddToAnEmptyOrderIsAnInsertAtZero) {
  // Both ways of adding must act alike here: with no current track to stand after, the new one
  // starts playing at position 0.
  for (bool next : {true, false}) {
    ctx_ptr c = make_ctx();
    const uint64_t before = pbk_revision(c.get());
    const std::string t = track_json("x");
    ASSERT_EQ(next ? pbk_play_next_json(c.get(), t.c_str()) : pbk_add_to_queue_json(c.get(), t.c_str()),
              PBK_STARTED);
    EXPECT_EQ(since(c.get(), before), changes{insert(0, 1)});
  }
}

// ---- pbk_changes_since ----

TEST(ChangesSince, ArgumentsAndRoom) {
  ctx_ptr c = loaded_ctx({"a", "b", "c", "d", "e"});
  const uint64_t r0 = pbk_revision(c.get());
  ASSERT_EQ(pbk_move_up_next(c.get(), 0, 3), PBK_OK);
  ASSERT_EQ(pbk_remove_up_next(c.get(), 0), PBK_OK);
  ASSERT_EQ(pbk_add_to_queue_json(c.get(), track_json("x").c_str()), PBK_OK);
  // With "a" current, the order goes from a b c d e to a c d e b, then a d e b, then a d e b x.
  // Each position is counted in the order as the preceding edits left it.
  const changes all = {move(1, 4), remove(1, 1), insert(4, 1)};
  const uint64_t now = pbk_revision(c.get());
  // A value no edit can have, so a slot that the call wrote by mistake is noticed.
  const pbk_change unwritten{-9, -9, -9, -9};
  struct row {
    const char* name;
    bool null_ctx;
    uint64_t revision;
    bool null_out;
    int32_t cap;
    // The number of edits there are, not the number written: with a cap of 2 it is still 3. Bad
    // arguments give -1.
    int32_t result;
    changes written;  // the first slots after the call; the rest stay unwritten
  };
  // A revision the journal cannot start from, whether too old, 0 or still to come, gives a single
  // reset with the present length. That is 5 again, since one track was removed and one added.
  const row rows[] = {
      {"NULL context", true, r0, false, 4, -1, {}},
      {"negative cap", false, r0, false, -1, -1, {}},
      {"NULL out with room", false, r0, true, 1, -1, {}},
      {"NULL out, cap 0: counts", false, r0, true, 0, 3, {}},
      {"cap 0 writes nothing", false, r0, false, 0, 3, {}},
      {"too little room: the first edits", false, r0, false, 2, 3, {all[0], all[1]}},
      {"exact room", false, r0, false, 3, 3, all},
      {"more room", false, r0, false, 4, 3, all},
      {"from between", false, r0 + 2, false, 4, 1, {all[2]}},
      {"from now", false, now, false, 4, 0, {}},
      {"a future revision", false, now + 1, false, 4, 1, {reset(5)}},
      {"the largest revision", false, std::numeric_limits<uint64_t>::max(), false, 4, 1, {reset(5)}},
      {"revision 0", false, 0, false, 4, 1, {reset(5)}},
      {"a RESET with no room counts", false, 0, true, 0, 1, {}},
      {"before the load", false, r0 - 1, false, 1, 1, {reset(5)}},
  };
  // The rows share one context, which works because pbk_changes_since only reads.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pbk_change out[4] = {unwritten, unwritten, unwritten, unwritten};
    EXPECT_EQ(pbk_changes_since(r.null_ctx ? nullptr : c.get(), r.revision,
                                r.null_out ? nullptr : out, r.cap),
              r.result);
    // All four slots are checked, including those past cap and those of rejected calls, where
    // nothing at all may have been written.
    for (size_t i = 0; i < 4; i++)
      EXPECT_EQ(out[i], i < r.written.size() ? r.written[i] : unwritten) << "slot " << i;
  }
}

TEST(ChangesSince, SettingsAndNavigationBetweenEditsAreNoEdits) {
  ctx_ptr c = loaded_ctx({"a", "b", "c", "d"});
  const uint64_t r0 = pbk_revision(c.get());
  ASSERT_EQ(pbk_remove_up_next(c.get(), 2), PBK_OK);
  const uint64_t r1 = pbk_revision(c.get());
  pbk_set_rate(c.get(), 0.75f);
  pbk_next(c.get());
  pbk_set_repeat(c.get(), PBK_REPEAT_ALL);
  const uint64_t r2 = pbk_revision(c.get());
  // Rate, next and repeat each moved the revision by one.
  EXPECT_EQ(r2, r1 + 3);
  ASSERT_EQ(pbk_play_next_json(c.get(), track_json("n").c_str()), PBK_OK);  // after "b", current
  // Four revisions, r1 to r1 + 3, lie between the two edits, and from each of them only the insert
  // is still to come.
  for (uint64_t r = r1; r <= r2; r++) EXPECT_EQ(since(c.get(), r), changes{insert(2, 1)}) << r;
  EXPECT_EQ(since(c.get(), r0), (changes{remove(3, 1), insert(2, 1)}));
}

// The rows a view at revision from would show after applying edits.
std::vector<std::string> replayed(std::vector<std::string> rows, const changes& edits,
                                  const std::vector<std::string>& now) {
  // Edits must be applied in journal order, because each one's positions assume that the earlier
  // ones are already done.
  for (const pbk_change& e : edits) {
    switch (e.op) {
      case PBK_CHANGE_INSERT:
        // An edit carries positions but no track, so the new rows are looked up in the final
        // order. That gives the right text only while no later edit shifts them.
        for (int32_t k = 0; k < e.count; k++)
          rows.insert(rows.begin() + e.at + k, now[static_cast<size_t>(e.at + k)]);
        break;
      case PBK_CHANGE_REMOVE: rows.erase(rows.begin() + e.at, rows.begin() + e.at + e.count); break;
      case PBK_CHANGE_MOVE: {
        // Copied before the erase, which destroys the element.
        const std::string moved = rows[static_cast<size_t>(e.at)];
        rows.erase(rows.begin() + e.at);
        // The position counts after the erase: moving 1 to 4 in a b c d e gives a c d e b.
        rows.insert(rows.begin() + e.to, moved);
        break;
      }
      // A reset ends up here as well. It says nothing about which rows changed, so it cannot be
      // replayed, only answered by reading the order again.
      default: ADD_FAILURE() << "op " << e.op;
    }
  }
  return rows;
}

// The journal holds the latest 512 edits, as pbk.h says.
constexpr int kJournalEdits = 512;

TEST(ChangesSince, TheJournalReachesBackItsBound) {
  ctx_ptr c = loaded_ctx({"a", "b", "c", "d", "e", "f", "g", "h"});
  // The entries of revisions and rows belong together by index; entry 0 is the state before the
  // first move.
  std::vector<uint64_t> revisions = {pbk_revision(c.get())};
  std::vector<std::vector<std::string>> rows = {play_order(c.get())};
  for (int k = 0; k < 2 * kJournalEdits; k++) {
    // Eight tracks with the first current leave seven up next, hence the remainders by 7.
    ASSERT_EQ(pbk_move_up_next(c.get(), k % 7, (k * 3) % 7), PBK_OK);
    // When k is a multiple of 7 both indices are 0. Such a call makes no edit, and recording it
    // would spoil the count of edits by entries below.
    if (pbk_revision(c.get()) == revisions.back()) continue;  // a move to itself
    // Because of these, a difference of revisions is not a number of edits, and the bound must
    // hold for edits.
    if (k % 2 == 0) pbk_set_rate(c.get(), k % 4 == 0 ? 1.5f : 1.0f);  // revisions without an edit
    revisions.push_back(pbk_revision(c.get()));
    rows.push_back(play_order(c.get()));
  }
  const std::vector<std::string> now = play_order(c.get());
  // The edits since each remembered revision: the latest edits are held,
  // so a view behind by more reads everything again.
  int edits_behind = 0;
  // Runs from the newest entry, 0 edits behind, to the oldest. The decrement inside the condition
  // keeps the unsigned index from wrapping at 0.
  for (size_t i = revisions.size(); i-- > 0;) {
    SCOPED_TRACE(testing::Message() << "revision " << revisions[i]);
    const changes got = since(c.get(), revisions[i]);
    // Each entry after the first stands for exactly one edit, so the entries after i are the edits
    // made since.
    const int behind = static_cast<int>(revisions.size() - 1 - i);
    // The bound is inclusive: 512 edits behind can still be replayed, 513 gives a reset.
    if (behind <= kJournalEdits) {
      ASSERT_EQ(static_cast<int>(got.size()), behind);
      EXPECT_EQ(replayed(rows[i], got, now), now);
    } else {
      EXPECT_EQ(got, changes{reset(8)});
    }
    edits_behind = behind;
  }
  // Of the 1024 calls, the 147 with k a multiple of 7 are skipped. That leaves 877 edits, so both
  // branches above were taken.
  EXPECT_GT(edits_behind, kJournalEdits) << "the sequence did not outrun the journal";
}

// A replaced order cannot be reached by replaying edits, so a view from before it gets a reset
// alone, without the edits on either side of the replacement.
TEST(ChangesSince, AReplacementCutsTheJournal) {
  ctx_ptr c = loaded_ctx({"a", "b", "c"});
  const uint64_t before = pbk_revision(c.get());
  ASSERT_EQ(pbk_remove_up_next(c.get(), 0), PBK_OK);
  ASSERT_EQ(pbk_set_shuffle(c.get(), 1, 4), PBK_OK);
  const uint64_t replaced = pbk_revision(c.get());
  ASSERT_EQ(pbk_remove_up_next(c.get(), 0), PBK_OK);
  // The count is the length now, 1, and not the 2 tracks there were when shuffle replaced the
  // order.
  EXPECT_EQ(since(c.get(), before), changes{reset(1)});
  EXPECT_EQ(since(c.get(), replaced - 1), changes{reset(1)});
  // A view that has already read the shuffled order needs only the removal made after it.
  EXPECT_EQ(since(c.get(), replaced), changes{remove(1, 1)});
}

}  // namespace
