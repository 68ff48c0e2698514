// RowsCheck, the check that the model tests run after every call, notices
// what it must: each fault below, made behind the library's back, is named at
// the next call's check.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../model/rows_check.h"
#include "../support.h"
#include "context.h"
#include "internal_support.h"
#include "journal.h"
#include "track_list.h"

namespace {

using pbk_model::RowsCheck;

// A context with some edits behind it, so that its ids are its own.
struct edited {
  pbk_test::ctx_ptr c = pbk_test::loaded_ctx({"a", "b", "c", "d", "e"});
  RowsCheck check;
  // The order matters: reset takes the starting state, then one real edit goes through a check
  // that must find no fault. A message seen later therefore comes from the planted fault, not from
  // the setup.
  edited() {
    check.reset(c.get());
    EXPECT_EQ(pbk_move_up_next(c.get(), 0, 2), 0);
    EXPECT_EQ(check.after_call(c.get(), pbk_test::state_json(c.get())), "");
  }
  std::string next() { return check.after_call(c.get(), pbk_test::state_json(c.get())); }
};

TEST(RowsCheckNotices, FaultsBehindTheJournal) {
  struct row {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture and reach everything through
    // c.
    void (*fault)(pbk_ctx* c);
    // A part of the expected message, found by substring search; the rest of the wording is free
    // to change.
    const char* says;
  };
  // The list starts with five rows, which explains the counts in the messages: noting a removal
  // that did not happen makes the replay give 4, and a removal without a revision leaves it at 5
  // against 4 real rows.
  const row rows[] = {
      {"two entries swap their ids",
       [](pbk_ctx* c) {
         // An entry's index is not its place in the arrays, because the list keeps a gap in them;
         // list_slot turns one into the other.
         track_list_t* q = &c->play_order;
         std::swap(q->ids[list_slot(q, 1)], q->ids[list_slot(q, 2)]);
       },
       "the replay gives"},
      {"an entry takes an id given before",
       [](pbk_ctx* c) {
         track_list_t* q = &c->play_order;
         q->ids[list_slot(q, 4)] = q->ids[list_slot(q, 0)];
       },
       "held twice"},
      {"the revision moves without a change", [](pbk_ctx* c) { c->revision++; },
       "neither the snapshot nor the rows changed"},
      {"the journal notes an edit that did not happen",
       [](pbk_ctx* c) { ctx_changed(c, PBK_CHANGED_PLAY_ORDER, rows_removed(1, 1)); },
       "the replay gives 4 rows"},
      {"a removal is noted at another row",
       [](pbk_ctx* c) {
         // Row count alone cannot show this fault: both sides end with four rows, but the list
         // keeps old rows 0, 1, 2, 4 and the replay 0, 1, 3, 4.
         list_remove(&c->play_order, 3);
         ctx_changed(c, PBK_CHANGED_PLAY_ORDER, rows_removed(2, 1));
       },
       "the replay gives"},
      {"a replacement keeps the ids",
       [](pbk_ctx* c) { ctx_changed(c, PBK_CHANGED_PLAY_ORDER, rows_replaced()); },
       "kept the old id"},
      {"a setting changes without the revision",
       [](pbk_ctx* c) { c->repeat_mode = PBK_REPEAT_ONE; },
       "the snapshot changed but the revision did not"},
      {"the rows change without the revision",
       [](pbk_ctx* c) { list_remove(&c->play_order, 4); }, "gives 5 rows, not 4"},
  };
  for (const row& r : rows) {
    // Each fault gets a fresh context, so that one cannot hide or cause the next one's message.
    SCOPED_TRACE(r.name);
    edited e;
    // The first two faults write into the ids array, which holds the entries' ids in this mode;
    // numbered ids come from a base instead.
    ASSERT_EQ(e.c->play_order.ids_mode, PBK_IDS_OWN);
    r.fault(e.c.get());
    const std::string err = e.next();
    EXPECT_NE(err.find(r.says), std::string::npos) << err;
  }
}

}  // namespace
