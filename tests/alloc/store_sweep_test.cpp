// The allocation-failure sweep of the session store: its opens, a change
// record of each kind with a store attached, its checkpoint and its close,
// each with its k-th allocation failing for k = 1, 2, ... until the call no
// longer reaches the k-th. An open that fails answers NULL with "out of
// memory" and leaves its context as it was and its file as it was (a file
// it created, empty); a call with a store attached fails as it fails
// without one (its own allocations), or gives exactly the undisturbed
// result, its record then written or the store marked failed. Either way
// the file reopens to a state that was, and nothing leaks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "counting_alloc.h"
#include "pbk_store.h"
#include "support.h"

using namespace pbk_test;

namespace {

// The URL 02.m4a stands at positions 1 and 4, so the sweep covers a library with a repeated URL.
// The entries also differ in which optional fields they carry, and one title holds an escaped
// non-ASCII letter.
const char* const k_tracks = R"([
{"streamURL":"https://s.invalid/01.m4a","title":"\u00dcber","artist":"A1","artworkURL":"https://s.invalid/01.jpg","duration":201.5},
{"streamURL":"https://s.invalid/02.m4a","title":"T2","artist":"A2","duration":180},
{"streamURL":"https://s.invalid/03.m4a","title":"T3"},
{"streamURL":"https://s.invalid/04.m4a","title":"T4","duration":1e-300},
{"streamURL":"https://s.invalid/02.m4a","title":"T2 again"},
{"streamURL":"https://s.invalid/05.m4a","title":"T5","artworkURL":"https://s.invalid/05.jpg"},
{"streamURL":"https://s.invalid/06.m4a","title":"T6","duration":61}
])";
// Against k_tracks, this list puts a new URL first, drops 03, 04 and the second 02, and so shifts
// what is left: 05, for example, goes from position 5 to 3. A recorded session can't be matched to
// it by position alone.
const char* const k_tracks_changed = R"([
{"streamURL":"https://s.invalid/new.m4a","title":"N"},
{"streamURL":"https://s.invalid/01.m4a"},
{"streamURL":"https://s.invalid/02.m4a"},
{"streamURL":"https://s.invalid/05.m4a"},
{"streamURL":"https://s.invalid/06.m4a"}
])";
// This URL is not in k_tracks, whereas k_known_track repeats the URL of position 2 under another
// title.
const char* const k_new_track =
    R"({"streamURL":"https://s.invalid/x1.m4a","title":"X1","artworkURL":"https://s.invalid/x1.jpg","duration":9})";
const char* const k_known_track = R"({"streamURL":"https://s.invalid/03.m4a","title":"T3 copy"})";

// Every open in the sweep takes these same options, so the reference run, the disturbed run and
// the reopening differ only in the allocation that fails.
const pbk_store_options k_options{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};

// Takes ownership of s and releases it with pbk_free. A null becomes the text "<null>", because
// building a std::string from a null pointer is undefined, and the comparison then shows the
// missing text.
std::string text_of(char* s) {
  std::string out = s != nullptr ? s : "<null>";
  pbk_free(s);
  return out;
}

// What the context shows, its session and its entry ids and revision.
std::string full_state(pbk_ctx* c) {
  // The ids and the revision are added so that a failed call which restored the visible queue but
  // used up an id or raised the revision still compares as changed.
  std::string out = state_json(c) + "\n" + text_of(pbk_export_session_json(c, 0)) + "\nids";
  for (int32_t i = 0; i < pbk_queue_count(c); i++) {
    pbk_track_view v;
    // v is read only after pbk_track_at has succeeded; otherwise it is uninitialised, and 0 stands
    // in for the id.
    out += " " + std::to_string(pbk_track_at(c, i, &v) == PBK_OK ? v.entry_id : 0);
  }
  return out + " revision " + std::to_string(pbk_revision(c));
}

// The state a fresh context opens the store at path to, with library.
std::string reopened(const std::string& path, const char* library) {
  // A context of its own keeps the result dependent on the file and the library alone. Callers
  // close their own store on the path first. A failed open is returned as text, so it shows up as
  // a mismatch with the expected state.
  pbk_ctx* c = pbk_create();
  // Stays -1 in the result if the open reports no position.
  double t = -1;
  pbk_store* s = pbk_store_open_json(c, path.c_str(), library, &k_options, nullptr, &t);
  std::string out = s == nullptr ? std::string("the open failed: ") + pbk_last_error()
                                 : state_json(c) + "\n" + text_of(pbk_export_session_json(c, 0)) +
                                       "\nresume " + std::to_string(t);
  pbk_store_close(s);
  pbk_destroy(c);
  return out;
}

// Gives -1 for a missing file, which file_bytes can't tell from an empty one since it returns an
// empty string for both.
off_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::string file_bytes(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// The arguments are fixed, so each call builds the same state, and the states of separate runs can
// be compared as text. The queue gets a manual entry, a move and a step forward, so that the later
// cases have something to remove, reorder and clear.
pbk_ctx* edited_ctx() {
  pbk_ctx* c = pbk_create();
  EXPECT_EQ(pbk_set_tracks_json(c, k_tracks, 2, 7), 0);
  EXPECT_EQ(pbk_play_next_json(c, k_new_track), 0);
  EXPECT_EQ(pbk_move_up_next(c, 0, 2), 0);
  EXPECT_EQ(pbk_next(c), PBK_OUTCOME_MOVED);
  EXPECT_EQ(pbk_set_repeat(c, 1), 1);
  EXPECT_EQ(pbk_set_sleep_timer(c, 1, 600, 1000), 0);
  return c;
}

enum class setup {
  new_file,       // an edited context, no file
  recorded_file,  // a fresh context, a file an edited context recorded into
  attached,       // an edited context with a store attached, a position noted
  just_attached,  // the same before the store recorded anything: its buffer is new
  damaged_file,   // a fresh context, a recorded file with a byte of its snapshot flipped
  corrupt_file,   // a fresh context, a recorded file with a record in the middle damaged
  store_at_tmp,   // a fresh context, an empty file, the recorded store at ".tmp"
};

struct store_case {
  // Not just a label: library_of looks for "reconciled" in it, and sweep_once looks for the prefix
  // "pbk_store_" and the word "checkpoint". Renaming a case can change what is expected of it.
  const char* name;
  setup su;
  // The call: its result; an open sets *s.
  long (*call)(pbk_ctx* c, pbk_store** s, const char* path);
  bool is_open;
};

// Turns the returned pointer into 0 or -1, so that an open fits the same result type as the other
// calls. It makes no std::string, as it runs while failures are armed.
long open_with(pbk_ctx* c, pbk_store** s, const char* path, const char* library) {
  *s = pbk_store_open_json(c, path, library, &k_options, nullptr, nullptr);
  return *s != nullptr ? 0 : -1;
}

const store_case k_cases[] = {
    {"pbk_store_open_json, a new file", setup::new_file,
     [](pbk_ctx* c, pbk_store** s, const char* p) { return open_with(c, s, p, k_tracks); }, true},
    {"pbk_store_open_json, a file with records", setup::recorded_file,
     [](pbk_ctx* c, pbk_store** s, const char* p) { return open_with(c, s, p, k_tracks); }, true},
    {"pbk_store_open_json, reconciled", setup::recorded_file,
     [](pbk_ctx* c, pbk_store** s, const char* p) { return open_with(c, s, p, k_tracks_changed); }, true},
    {"pbk_store_open_json, a damaged snapshot", setup::damaged_file,
     [](pbk_ctx* c, pbk_store** s, const char* p) { return open_with(c, s, p, k_tracks); }, true},
    {"pbk_store_open_json, corruption", setup::corrupt_file,
     [](pbk_ctx* c, pbk_store** s, const char* p) { return open_with(c, s, p, k_tracks); }, true},
    {"pbk_store_open_json, the store at .tmp", setup::store_at_tmp,
     [](pbk_ctx* c, pbk_store** s, const char* p) { return open_with(c, s, p, k_tracks); }, true},
    {"pbk_next", setup::attached, [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_next(c); }, false},
    {"pbk_previous", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_previous(c, 1.0); }, false},
    {"pbk_jump", setup::attached, [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_jump(c, 0); }, false},
    {"pbk_on_track_ended", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_on_track_ended(c); }, false},
    {"pbk_play_next_json (new URL)", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long {
       return pbk_play_next_json(c, R"({"streamURL":"https://s.invalid/x2.m4a","title":"X2"})");
     },
     false},
    {"pbk_add_to_queue_json (known URL)", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_add_to_queue_json(c, k_known_track); }, false},
    {"pbk_remove_up_next", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_remove_up_next(c, 1); }, false},
    {"pbk_move_up_next", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_move_up_next(c, 2, 0); }, false},
    {"pbk_clear_up_next", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_clear_up_next(c); }, false},
    {"pbk_insert_tracks_json", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_insert_tracks_json(c, 1, k_tracks); },
     false},
    {"pbk_remove_range (the current entry)", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long {
       return pbk_remove_range(c, pbk_current_index(c), 2);
     },
     false},
    {"pbk_move_range", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_move_range(c, 0, 3, 2); }, false},
    {"pbk_set_repeat", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_set_repeat(c, 2); }, false},
    {"pbk_set_shuffle on", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_set_shuffle(c, 1, 5); }, false},
    {"pbk_set_rate", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long {
       return static_cast<long>(pbk_set_rate(c, 0.75f) * 100);
     },
     false},
    {"pbk_set_sleep_timer", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_set_sleep_timer(c, 2, 0, 1000); }, false},
    {"pbk_check_sleep_timer (expiry)", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long {
       return static_cast<long>(pbk_check_sleep_timer(c, 1700));
     },
     false},
    {"pbk_set_tracks_json", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_set_tracks_json(c, k_tracks, 4, 9); }, false},
    {"pbk_play_next_json (a long track)", setup::attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long {
       static const std::string track = R"({"streamURL":"https://s.invalid/long.m4a","title":")" +
                                        std::string(3000, 't') + R"("})";
       return pbk_play_next_json(c, track.c_str());
     },
     false},
    {"pbk_next", setup::just_attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_next(c); }, false},
    {"pbk_remove_up_next", setup::just_attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long { return pbk_remove_up_next(c, 0); }, false},
    {"pbk_set_rate", setup::just_attached,
     [](pbk_ctx* c, pbk_store**, const char*) -> long {
       return static_cast<long>(pbk_set_rate(c, 1.25f) * 100);
     },
     false},
    {"pbk_store_note_position", setup::just_attached,
     [](pbk_ctx*, pbk_store** s, const char*) -> long { return pbk_store_note_position(*s, 77.5); }, false},
    {"pbk_store_note_position", setup::attached,
     [](pbk_ctx*, pbk_store** s, const char*) -> long { return pbk_store_note_position(*s, 77.5); }, false},
    {"pbk_store_checkpoint", setup::attached,
     [](pbk_ctx*, pbk_store** s, const char*) -> long { return pbk_store_checkpoint(*s, 12.5); }, false},
    {"pbk_store_close", setup::attached,
     [](pbk_ctx*, pbk_store** s, const char*) -> long {
       const long rc = pbk_store_close(*s);
       *s = nullptr;
       return rc;
     },
     false},
};

// A folder for the sweep's files, made once and removed at the exit.
struct sweep_folder {
  std::string path;
  sweep_folder() {
    const char* base = getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, which is why it is handed the string's own
    // buffer.
    path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pbk-store-sweep-XXXXXX";
    EXPECT_NE(mkdtemp(&path[0]), nullptr) << "no folder for the sweep's files";
  }
  ~sweep_folder() {
    // rmdir removes only an empty folder, so each file name the store may leave there has to be
    // listed here.
    for (const char* name : {"/queue.pbkstore", "/queue.pbkstore.tmp", "/queue.pbkstore.corrupt"})
      unlink((path + name).c_str());
    rmdir(path.c_str());
  }
};

// The folder is made on first use, which falls in the reference run, so its blocks are already
// live when the leak baseline is taken.
const std::string& folder() {
  static const sweep_folder f;
  return f.path;
}

struct fixture {
  pbk_ctx* c = nullptr;
  pbk_store* s = nullptr;
  std::string path = folder() + "/queue.pbkstore";
  explicit fixture(setup su) {
    unlink(path.c_str());
    unlink((path + ".tmp").c_str());
    unlink((path + ".corrupt").c_str());
    const bool recorded = su == setup::recorded_file || su == setup::damaged_file ||
                          su == setup::corrupt_file || su == setup::store_at_tmp;
    if (recorded) {
      pbk_ctx* w = pbk_create();
      pbk_store* ws = pbk_store_open_json(w, path.c_str(), "[]", &k_options, nullptr, nullptr);
      EXPECT_NE(ws, nullptr);
      EXPECT_EQ(pbk_set_tracks_json(w, k_tracks, 1, 3), 0);
      EXPECT_EQ(pbk_add_to_queue_json(w, k_new_track), 0);
      EXPECT_EQ(pbk_remove_up_next(w, 0), 0);
      EXPECT_EQ(pbk_store_note_position(ws, 33.5), 0);
      pbk_destroy(w);
      damage(su);
    }
    c = recorded ? pbk_create() : edited_ctx();
    if (su == setup::attached || su == setup::just_attached) {
      s = pbk_store_open_json(c, path.c_str(), k_tracks, &k_options, nullptr, nullptr);
      EXPECT_NE(s, nullptr) << pbk_last_error();
    }
    if (su == setup::attached) {
      EXPECT_EQ(pbk_store_note_position(s, 12.5), 0);
    }
  }
  ~fixture() {
    pbk_store_close(s);
    pbk_destroy(c);
  }
  // What the setup does to the recorded file: a byte flipped in its first
  // snapshot or in its load's snapshot record, or the file moved to ".tmp".
  void damage(setup su) {
    std::string b = file_bytes(path);
    if (su == setup::damaged_file) b[60] ^= 0x08;
    if (su == setup::corrupt_file) b[b.size() / 2] ^= 0x08;
    if (su == setup::store_at_tmp) {
      EXPECT_EQ(rename(path.c_str(), (path + ".tmp").c_str()), 0);
      b.clear();
    }
    if (su == setup::recorded_file) return;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    std::fclose(f);
  }
  fixture(const fixture&) = delete;
  fixture& operator=(const fixture&) = delete;
};

// The undisturbed run: the result, the context's state, and what the file
// reopens to before the call and after it.
struct reference {
  long rc = 0;
  std::string state;
  std::string file_before, file_after;
  const char* library = k_tracks;
};

const char* library_of(const store_case& sc) {
  return std::strstr(sc.name, "reconciled") != nullptr ? k_tracks_changed : k_tracks;
}

// Runs the case with no failure armed and keeps the results that sweep_once compares with.
reference take_reference(const store_case& sc) {
  reference r;
  r.library = library_of(sc);
  if (sc.su != setup::new_file) {
    // A separate fixture, closed without making the call, shows what the file holds beforehand.
    // Its scope ends before f is built on the same path.
    fixture g(sc.su);
    pbk_store_close(g.s);
    g.s = nullptr;
    r.file_before = reopened(g.path, r.library);
  }
  fixture f(sc.su);
  r.rc = sc.call(f.c, &f.s, f.path.c_str());
  // Only an open has to return 0. Other calls return outcomes or counts, and whatever they give
  // here becomes the expected result.
  EXPECT_FALSE(sc.is_open && r.rc != 0) << pbk_last_error();
  r.state = full_state(f.c);
  pbk_store_close(f.s);
  f.s = nullptr;
  r.file_after = reopened(f.path, r.library);
  return r;
}

long sweep_once(const store_case& sc, long k, const reference& ref) {
  fixture f(sc.su);
  const std::string before = full_state(f.c);
  const std::string bytes_before = file_bytes(f.path);
  const std::string tmp_before = file_bytes(f.path + ".tmp");
  const off_t size_before = file_size(f.path);
  pbk_store_figures fig_before{};
  pbk_store_stats(f.s, &fig_before);
  pbk_jump(nullptr, 0);  // the sentinel message
  alloc_arm(k);
  const long rc = sc.call(f.c, &f.s, f.path.c_str());
  const long attempts = alloc_disarm();
  const std::string msg = pbk_last_error();
  const std::string after = full_state(f.c);
  if (sc.is_open) {
    if (rc != 0) {
      EXPECT_EQ(msg, "out of memory");
      EXPECT_EQ(after, before) << "a failed open changed its context";
      if (size_before < 0) {
        EXPECT_LE(file_size(f.path), 0) << "a failed open wrote the new file";
      } else if (sc.su == setup::store_at_tmp) {
        // The store may have taken the path's place before the failure.
        EXPECT_EQ(file_bytes(f.path + ".tmp") + file_bytes(f.path), tmp_before)
            << "a failed open changed the store at .tmp";
      } else if (file_bytes(f.path) != bytes_before) {
        // Only a file kept aside may be changed: cut, for the new store.
        EXPECT_EQ(file_bytes(f.path + ".corrupt"), bytes_before) << "a failed open changed the file";
      }
      EXPECT_EQ(open_with(f.c, &f.s, f.path.c_str(), library_of(sc)), 0)
          << "the store cannot be opened after a failed open: " << pbk_last_error();
    } else {
      EXPECT_EQ(after, ref.state);
    }
  } else {
    pbk_store_figures fig{};
    const bool attached = f.s != nullptr && pbk_store_stats(f.s, &fig) == PBK_OK;
    const bool call_failed = rc != ref.rc;
    const bool store_call = std::strncmp(sc.name, "pbk_store_", 10) == 0;
    if (store_call) {
      EXPECT_EQ(msg, "jump index out of range") << "the store's calls write no message";
      EXPECT_EQ(after, before) << "a store call changed the context";
    } else if (call_failed) {
      // The context's own allocation failed, as it fails without a store.
      EXPECT_EQ(msg, "out of memory") << "result " << rc << ", undisturbed " << ref.rc;
      EXPECT_EQ(after, before) << "a failed call changed the context";
    } else {
      EXPECT_EQ(after, ref.state) << "the store changed the call's effect";
    }
    // A store that failed is made whole at its close, now that memory is
    // back: the file then holds the call's effect as if nothing had failed.
    const bool store_failed = attached && fig.failed == 1 && fig_before.failed == 0;
    EXPECT_EQ(pbk_store_close(f.s), PBK_OK) << (store_failed ? "the failed store stayed failed" : "");
    f.s = nullptr;
    const std::string now = reopened(f.path, ref.library);
    if (call_failed && !store_call) {
      // Nothing recorded: the file holds the state before the call.
      EXPECT_EQ(now, ref.file_before) << "the file lost a record before the call";
    } else if (store_failed && std::strstr(sc.name, "checkpoint") == nullptr) {
      EXPECT_EQ(now, ref.file_after) << "the close did not make the failed store whole";
    } else if (std::strstr(sc.name, "checkpoint") != nullptr && rc != PBK_OK) {
      EXPECT_EQ(now, ref.file_before) << "a failed checkpoint changed what the file holds";
    } else {
      EXPECT_EQ(now, ref.file_after) << "the call's record is missing, and the store is not failed";
    }
  }
  return attempts;
}

class StoreAllocSweep : public ::testing::TestWithParam<store_case> {};

TEST_P(StoreAllocSweep, EveryFailurePointFailsCleanly) {
  const store_case& sc = GetParam();
  pbk_last_error();
  // Must come before the loop, as it also creates the folder and the long track's text, which stay
  // allocated until exit.
  const reference ref = take_reference(sc);
  constexpr long k_limit = 100000;
  long k = 1;
  for (; k < k_limit; k++) {
    const long baseline = alloc_live_blocks();
    const long attempts = sweep_once(sc, k, ref);
    // Skipped after a failure, because googletest keeps the failure's message in memory and the
    // count would rise without a leak.
    if (!::testing::Test::HasFailure()) {
      EXPECT_EQ(alloc_live_blocks(), baseline) << "blocks leaked with allocation " << k << " failing";
    }
    // Fewer attempts than k means that nothing failed in this run. A call with 3 allocations fails
    // at k = 1, 2 and 3, then ends the loop at k = 4 and reports k - 1 = 3 failure points.
    if (attempts < k || ::testing::Test::HasFailure()) break;
  }
  ASSERT_LT(k, k_limit) << "the call never completed";
  std::printf("store alloc sweep: %-40s %-13s %4ld failure points\n", sc.name,
              sc.su == setup::just_attached ? "just attached" : "", k - 1);
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// store_case; without it the parameter would print as raw bytes.
void PrintTo(const store_case& sc, std::ostream* os) { *os << sc.name; }

// Test names must be unique and made of letters, digits and underscores. The index keeps apart
// cases that share a name, such as 3_pbk_next and 19_pbk_next, and other characters become
// underscores.
std::string case_name(const ::testing::TestParamInfo<store_case>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.name; *p != '\0'; p++)
    name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Calls, StoreAllocSweep, ::testing::ValuesIn(k_cases), case_name);

}  // namespace
