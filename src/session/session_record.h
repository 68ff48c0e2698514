/*
 * session_record.h - the records of a session restore: the session text
 * as read and checked, and the play order planned from it, both built
 * aside, so that a restore commits only once nothing more can fail.
 */
#ifndef PBK_SESSION_RECORD_H
#define PBK_SESSION_RECORD_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "pbk.h"
#include "session.h"
#include "track.h"
#include "track_list.h"

/* A session text as read and checked, before anything is rebuilt. Its
 * tracks are heap blocks of their own that the record frees unless a
 * restore took them over (and set their slot to NULL). */
struct session_record_t {
  size_t library_count = 0;      /* nL: the host's tracks at the export */
  uint64_t* hashes = nullptr;    /* nL hashes; NULL when the order follows the library */
  uint64_t library_fingerprint = 0; /* library_fold of the host's tracks, when following */
  uint64_t ahead[PBK_AHEAD_ENTRIES] = {}; /* when following: the entries' from the current on */
  uint32_t ahead_rank[PBK_AHEAD_ENTRIES] = {}; /* when following: the occurrence of its
                                                  hash that each was, 0 for the first */
  size_t ahead_count = 0;
  pbk_track_t** added = nullptr; /* the tracks added to the library one at a time */
  size_t added_count = 0;
  uint32_t* added_rank = nullptr; /* when following: the occurrence of its URL's hash in the
                                     library order that each was; NULL: each the first */
  pbk_track_t** own = nullptr;   /* the tracks only the play order held, in play order */
  size_t own_count = 0;
  uint32_t* entries = nullptr;   /* the play order in the position space; NULL when following */
  size_t count = 0;              /* play-order entries */
  int32_t current = -1;          /* play-order position, -1 for none */
  double time = 0.0;
  int32_t repeat_mode = PBK_REPEAT_OFF;
  int32_t is_shuffled = 0;
  float playback_rate = 1.0f;
  int32_t sleep_mode = PBK_SLEEP_NONE;
  int64_t sleep_deadline = 0;

  session_record_t() = default;
  ~session_record_t() {
    for (size_t i = 0; i < added_count; i++) track_free(added[i]);
    for (size_t i = 0; i < own_count; i++) track_free(own[i]);
    free(added);
    free(added_rank);
    free(own);
    free(hashes);
    free(entries);
  }
  session_record_t(const session_record_t&) = delete;
  session_record_t& operator=(const session_record_t&) = delete;

  bool follows_library() const noexcept { return entries == nullptr; }
  /* The saved play-order entry at position i, in the position space. */
  size_t entry(size_t i) const noexcept { return follows_library() ? i : entries[i]; }
};

/* A rebuilt play order, planned before anything is committed: references
 * borrowed from the new library or from the record's added tracks, or
 * owning the record's own tracks; the added tracks that join the library
 * order behind the host's (tail, indexes into the record's added); the
 * current position and what the report tells. */
struct session_plan_t {
  track_ref_t* refs = nullptr;
  size_t count = 0;
  uint32_t* tail = nullptr;
  size_t tail_count = 0;
  int32_t current = -1;
  double time = 0.0;
  pbk_session_report report{};

  session_plan_t() = default;
  ~session_plan_t() {
    free(refs);
    free(tail);
  }
  session_plan_t(const session_plan_t&) = delete;
  session_plan_t& operator=(const session_plan_t&) = delete;
};

#endif /* PBK_SESSION_RECORD_H */
