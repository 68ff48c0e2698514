// Follows one context's rows through the extension's reads, after every call:
//  - pbk_track_at of every position equals the snapshot's "queue" entry, and
//    the counts and the current index equal the snapshot's;
//  - every entry id is non-zero and unique among the rows, and an id is new
//    (never read before) exactly where the journal says rows were inserted or
//    replaced: ids stay with their entries and are never given twice;
//  - the revision moved (by one) exactly when the snapshot text changed or the
//    journal reports an edit (a load, shuffle switch or move that reads as
//    before), and not otherwise;
//  - the journal replayed from the rows seen at several earlier revisions gives
//    exactly the rows now, or it says RESET, and it says RESET exactly when
//    the rows were replaced since or more edits were made than it holds;
//  - pbk_status_json is the snapshot's head with the revision, the library's
//    size and the current entry's id, and pbk_status holds each of its
//    members;
//  - the reads reject what they must and write nothing then.
// Used by the model harness, so the seeded model test and the fuzz target run
// it over every call sequence they make.
#ifndef PBK_MODEL_ROWS_CHECK_H
#define PBK_MODEL_ROWS_CHECK_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pbk.h"
#include "queue_model.h"

namespace pbk_model {

class RowsCheck {
 public:
  // How much the checks met, so that a test can tell they were not vacuous.
  struct Stats {
    long calls = 0;            // calls checked
    long edits = 0;            // journal edits replayed from the previous call
    long resets = 0;           // calls that replaced the rows
    long same_text_edits = 0;  // revisions with an edit but the same snapshot text
    long past_replays = 0;     // replays from an earlier revision, not RESET
    long past_replay_edits = 0;
    long past_resets = 0;      // RESET answered for an earlier revision
    long past_overflows = 0;   // of them, for more edits than the journal holds
  };

  // Starts over on a new context (nullptr: none).
  void reset(const pbk_ctx* c);

  // Checks the context after one call, given its snapshot text; "" when all
  // holds, else what failed.
  std::string after_call(const pbk_ctx* c, const std::string& snapshot);

  // Checks pbk_library_count and pbk_library_track_at against the model's
  // library order; "" when they agree.
  static std::string library(const pbk_ctx* c, const std::vector<Track>& lib);

  const Stats& stats() const { return stats_; }

  // The number of edits the journal holds, as pbk.h states it.
  static constexpr uint64_t kJournalEdits = 512;

 private:
  static std::string check_status(const pbk_ctx* c, const std::string& snapshot);
  static std::string check_status_view(const pbk_ctx* c, const std::string& status);
  struct Row {
    uint64_t id = 0;
    Track track;
  };
  // The rows as a view held them at one revision.
  struct Past {
    uint64_t revision = 0;
    long call = 0;          // the call after which they were seen
    uint64_t edits = 0;     // edits_ then
    std::vector<Row> rows;
  };

  std::string replay(const pbk_ctx* c, const Past& from, const std::vector<Row>& now,
                     bool* was_reset, long* edits);
  void remember(const Past& p);

  std::vector<Row> rows_;
  uint64_t revision_ = 0;
  std::string text_;
  long call_ = 0;
  uint64_t edits_ = 0;            // journal edits since the context was created
  uint64_t last_reset_ = 0;       // the revision of the latest replacement
  std::unordered_map<uint64_t, long> first_seen_;  // id -> the call it was first read after
  std::deque<Past> recent_;   // the latest revisions
  std::deque<Past> anchors_;  // every 40th revision remembered, kept longer
  long remembered_ = 0;
  Stats stats_;
};

}  // namespace pbk_model

#endif
