// The list of track references: its ownership marks, its growth and its gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal_support.h"
#include "shuffle.h"
#include "track.h"
#include "track_list.h"

using namespace pbk_internal_test;

// ---- the list of track references ----

TEST(TrackRef, OwnershipMarkTravelsWithTheAddress) {
  pbk_track_t* t = make_track("u");
  track_ref_t own = ref_owning(t), borrow = ref_borrowing(t);
  EXPECT_TRUE(ref_owns(own));
  EXPECT_FALSE(ref_owns(borrow));
  EXPECT_EQ(ref_track(own), t);
  EXPECT_EQ(ref_track(borrow), t);
  // Two references to one track still mean one release, done here by hand.
  track_free(t);
}

TEST(ListReserve, CapacityRunsFromSixteenByDoubling) {
  struct row {
    size_t start_need;  // reserved first (0: the list stays empty)
    size_t need;
    size_t cap;
  };
  // Capacity doubles until it holds the need: from 32, a need of 200 goes through 64 and 128 to
  // 256. A smaller need never shrinks it, so 5 leaves 32 as it is.
  const row rows[] = {
      {0, 0, 0},   {0, 1, 16},  {0, 16, 16},  {0, 17, 32},   {0, 33, 64},
      {0, 100, 128}, {16, 17, 32}, {32, 200, 256}, {32, 5, 32}, {64, 64, 64},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "from " << r.start_need << " to " << r.need);
    owned_list o;
    ASSERT_EQ(list_reserve(&o.l, r.start_need), 0);
    track_ref_t* before = o.l.items;
    ASSERT_EQ(list_reserve(&o.l, r.need), 0);
    EXPECT_EQ(o.l.cap, r.cap);
    EXPECT_EQ(o.l.count, 0u);
    if (r.cap == 0) {
      EXPECT_EQ(o.l.items, nullptr);
    }
    if (r.need <= r.start_need) {
      EXPECT_EQ(o.l.items, before);  // nothing reallocated
    }
  }
}

TEST(ListReserve, ImpossibleSizeFailsAndKeepsTheList) {
  owned_list o;
  push_urls(&o.l, {"a", "b"});
  track_ref_t* items = o.l.items;
  // One element more than size_t can count in bytes: with eight-byte references this is 2^61 of
  // them, whose size of 2^64 would wrap to 0 and look like a tiny request.
  EXPECT_EQ(list_reserve(&o.l, SIZE_MAX / sizeof(track_ref_t) + 1), -1);
  EXPECT_EQ(o.l.items, items);
  EXPECT_EQ(o.l.cap, 16u);
  EXPECT_EQ(urls_of(o.l), (std::vector<std::string>{"a", "b"}));
}

TEST(ListReserve, KeepsReferencesWhenGrowing) {
  owned_list o;
  push_urls(&o.l, {"a", "b", "c"});
  pbk_track_t* a = ref_track(list_ref(&o.l, 0));
  ASSERT_EQ(list_reserve(&o.l, 40), 0);
  EXPECT_EQ(o.l.cap, 64u);
  EXPECT_EQ(urls_of(o.l), (std::vector<std::string>{"a", "b", "c"}));
  // Growing may move the array of references but not the tracks, so a track pointer taken before
  // it stays good, and the ownership mark must come along.
  EXPECT_EQ(ref_track(list_ref(&o.l, 0)), a);
  EXPECT_TRUE(ref_owns(list_ref(&o.l, 0)));
}

TEST(ListInsert, PlacesTheReferenceAndMovesTheRestBack) {
  struct row {
    size_t idx;
    std::vector<std::string> want;
  };
  const row rows[] = {
      {0, {"x", "a", "b", "c"}},
      {1, {"a", "x", "b", "c"}},
      {2, {"a", "b", "x", "c"}},
      {3, {"a", "b", "c", "x"}},   // idx == count appends
      {99, {"a", "b", "c", "x"}},  // idx > count appends
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "idx " << r.idx);
    owned_list o;
    push_urls(&o.l, {"a", "b", "c"});
    // Room for one more is reserved before the insert, because list_insert is given no way here to
    // report a failed allocation.
    ASSERT_EQ(list_reserve(&o.l, o.l.count + 1), 0);
    pbk_track_t* x = make_track("x");
    list_insert(&o.l, r.idx, ref_owning(x), 0);
    EXPECT_EQ(urls_of(o.l), r.want);
    for (size_t i = 0; i < o.l.count; i++) EXPECT_TRUE(ref_owns(list_ref(&o.l, i)));
  }
}

TEST(ListRemove, ReleasesOnlyWhatTheListOwns) {
  // The library owns a, b, c; the play order borrows them and owns p. Under
  // the sanitizers a release of a borrowed track shows as a double free and
  // a missed release of p as a leak.
  owned_list lib, play;
  // Locals are destroyed in reverse order, so play goes before the library whose tracks it
  // borrows.
  push_urls(&lib.l, {"a", "b", "c"});
  ASSERT_EQ(list_borrow_all(&play.l, &lib.l), 0);
  ASSERT_EQ(list_reserve(&play.l, play.l.count + 1), 0);
  list_insert(&play.l, 1, ref_owning(make_track("p")), 0);
  EXPECT_EQ(urls_of(play.l), (std::vector<std::string>{"a", "p", "b", "c"}));
  list_remove(&play.l, 0);  // borrowed: a stays alive in the library
  list_remove(&play.l, 0);  // owned: p is released
  EXPECT_EQ(urls_of(play.l), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(urls_of(lib.l), (std::vector<std::string>{"a", "b", "c"}));
  list_remove(&play.l, 1);
  EXPECT_EQ(urls_of(play.l), std::vector<std::string>{"b"});
}

TEST(ListClear, EmptiesTheListAndLeavesItUsable) {
  owned_list o;
  push_urls(&o.l, {"a", "b"});
  list_clear(&o.l);
  EXPECT_EQ(o.l.items, nullptr);
  EXPECT_EQ(o.l.count, 0u);
  EXPECT_EQ(o.l.cap, 0u);
  push_urls(&o.l, {"again"});  // a cleared list is a valid empty list
  EXPECT_EQ(o.l.cap, 16u);
  EXPECT_EQ(urls_of(o.l), std::vector<std::string>{"again"});
}

TEST(ListMoveToFront, RotatesThePrefix) {
  struct row {
    size_t idx;
    const char* want;
  };
  // Only the items up to idx change place. For idx 3, d goes to the front and a, b and c each move
  // one back; for idx 1, c and d stay where they were.
  const row rows[] = {{0, "abcd"}, {1, "bacd"}, {3, "dabc"}};
  for (const row& r : rows) {
    owned_list o;
    push_urls(&o.l, {"a", "b", "c", "d"});
    list_move_to_front(&o.l, r.idx);
    std::string got;
    for (const std::string& u : urls_of(o.l)) got += u;
    EXPECT_EQ(got, r.want) << "idx " << r.idx;
  }
}

TEST(ListBorrowAll, SameTracksWithoutOwnership) {
  owned_list lib, play;
  push_urls(&lib.l, {"a", "b", "c"});
  ASSERT_EQ(list_borrow_all(&play.l, &lib.l), 0);
  ASSERT_EQ(play.l.count, 3u);
  for (size_t i = 0; i < 3; i++) {
    // Compares addresses, since equal URLs would also pass if the tracks had been copied.
    EXPECT_EQ(list_track(&play.l, i), list_track(&lib.l, i));
    EXPECT_FALSE(ref_owns(list_ref(&play.l, i)));
    EXPECT_TRUE(ref_owns(list_ref(&lib.l, i)));
  }
  // Borrowing from an empty list is a success that yields an empty list, not an error.
  owned_list none, from_none;
  ASSERT_EQ(list_borrow_all(&from_none.l, &none.l), 0);
  EXPECT_EQ(from_none.l.count, 0u);
}

TEST(ListGap, EditsAnywhereMatchAPlainArray) {
  // Inserts, takes, removes, moves to the front, flattening, growth and
  // borrowing, in a seeded random mix, against a std::vector of the same
  // URLs. Owned and borrowed references mix as in a play order.
  owned_list lib;
  push_urls(&lib.l, {"l0", "l1", "l2"});
  owned_list o;
  std::vector<std::string> model;
  // The fixed seed makes each run repeat the same edits, so a step number in a failure leads back
  // to the same state.
  uint64_t st = 2024;
  int made = 0;
  for (int step = 0; step < 4000; step++) {
    // One draw decides the whole step: the remainder by 6 picks the operation, bit 6 owned or
    // borrowed, bit 7 flattening or copying, and the higher bits the positions.
    uint64_t r = splitmix64(&st);
    // The position may equal the size, so with three items it runs from 0 to 3. An insert then
    // appends; the other edits skip the step, as they need an existing item.
    size_t pick = model.empty() ? 0 : static_cast<size_t>((r >> 8) % (model.size() + 1));
    switch (r % 6) {
      case 0:
      case 1: {  // insert an owned or a borrowed reference
        ASSERT_EQ(list_reserve(&o.l, o.l.count + 1), 0);
        if (r & 64) {
          std::string u = "n" + std::to_string(made++);
          list_insert(&o.l, pick, ref_owning(make_track(u.c_str())), 0);
          model.insert(model.begin() + static_cast<long>(std::min(pick, model.size())), u);
        } else {
          // The library holds three tracks, so the remainder stays in range. The same track may be
          // borrowed many times over, which is harmless to ownership because none of these
          // references releases it.
          const pbk_track_t* t = list_track(&lib.l, pick % 3);
          list_insert(&o.l, pick, ref_borrowing(t), 0);
          model.insert(model.begin() + static_cast<long>(std::min(pick, model.size())),
                       track_url(t));
        }
        break;
      }
      case 2:
        if (pick < model.size()) {
          list_remove(&o.l, pick);
          model.erase(model.begin() + static_cast<long>(pick));
        }
        break;
      case 3:
        if (pick < model.size()) {  // take and put back elsewhere, as a move does
          // The target counts in the list after the take. With a, b, c, taking 0 and inserting at
          // 2 first leaves b, c and then gives b, c, a. So the target may equal the shortened
          // count, and the model has to erase before it inserts. No reserve is needed, as the take
          // has freed a slot.
          size_t to = static_cast<size_t>((r >> 40) % model.size());
          list_insert(&o.l, to, list_take(&o.l, pick), 0);
          std::string u = model[pick];
          model.erase(model.begin() + static_cast<long>(pick));
          model.insert(model.begin() + static_cast<long>(to), u);
        }
        break;
      case 4:
        if (pick < model.size()) {
          list_move_to_front(&o.l, pick);
          // Rotating the range that ends just after pick, with pick as its new first item, moves
          // that one item to the front and the ones before it back by one.
          std::rotate(model.begin(), model.begin() + static_cast<long>(pick),
                      model.begin() + static_cast<long>(pick) + 1);
        }
        break;
      case 5:
        if (r & 128) {
          // The flattened array is indexed directly, without list_ref, so this fails if a gap is
          // left among the first count references.
          track_ref_t* flat = list_flat(&o.l);
          for (size_t i = 0; i < model.size(); i++)
            ASSERT_EQ(track_url(ref_track(flat[i])), model[i]);
        } else {
          // The copy lives only for this block, so its borrowed references are gone before a later
          // step can release the tracks they point to.
          owned_list copy;
          ASSERT_EQ(list_borrow_all(&copy.l, &o.l), 0);
          ASSERT_EQ(urls_of(copy.l), model);
        }
        break;
    }
    ASSERT_EQ(o.l.count, model.size());
    // The gap may start at any position up to the end of the list; a start beyond count would mean
    // that an edit lost track of it.
    ASSERT_LE(o.l.gap_at, o.l.count);
    ASSERT_EQ(urls_of(o.l), model) << "step " << step;
  }
}

TEST(ListRange, RemovesAndBlockMovesMatchAPlainArray) {
  // Runs removed and blocks moved, with the gap anywhere and of any size
  // (none at all in a full list, where a move rotates in place), against a
  // std::vector of the URLs and ids. Every track is owned, so a run that is
  // released twice or not at all shows under the sanitizers.
  for (size_t start : {16u, 40u, 64u}) {
    SCOPED_TRACE(start);
    owned_list o;
    o.l = entry_list();
    std::vector<std::pair<std::string, uint64_t>> model;
    uint64_t next_id = 1;
    auto add = [&](size_t at) {
      const std::string u = "n" + std::to_string(next_id);
      ASSERT_EQ(list_reserve(&o.l, o.l.count + 1), 0);
      list_insert(&o.l, at, ref_owning(make_track(u.c_str())), next_id);
      model.insert(model.begin() + static_cast<long>(at), {u, next_id++});
    };
    for (size_t i = 0; i < start; i++) add(i);
    uint64_t st = 7 + start;
    for (int step = 0; step < 1500; step++) {
      const uint64_t r = splitmix64(&st);
      const size_t size = model.size();
      if (size < 2 || r % 7 == 0) {
        add(static_cast<size_t>((r >> 8) % (size + 1)));
        continue;
      }
      const size_t n = 1 + static_cast<size_t>((r >> 16) % (r & 8 ? size : 4)) % size;
      const size_t from = static_cast<size_t>((r >> 24) % (size - n + 1));
      if (r % 7 == 1 && size > 8) {
        list_remove_range(&o.l, from, n);
        model.erase(model.begin() + static_cast<long>(from), model.begin() + static_cast<long>(from + n));
      } else {
        const size_t to = static_cast<size_t>((r >> 40) % (size - n + 1));
        list_move_range(&o.l, from, n, to);
        std::vector<std::pair<std::string, uint64_t>> block(model.begin() + static_cast<long>(from),
                                                             model.begin() + static_cast<long>(from + n));
        model.erase(model.begin() + static_cast<long>(from), model.begin() + static_cast<long>(from + n));
        model.insert(model.begin() + static_cast<long>(to), block.begin(), block.end());
      }
      ASSERT_EQ(o.l.count, model.size());
      for (size_t i = 0; i < model.size(); i++) {
        ASSERT_EQ(track_url(list_track(&o.l, i)), model[i].first) << "step " << step << " row " << i;
        ASSERT_EQ(list_entry_id(&o.l, i), model[i].second) << "step " << step << " row " << i;
      }
    }
  }
}
