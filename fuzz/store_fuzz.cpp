// Store files, mutated from real ones (the seed corpus in corpus/store/ was
// written by the library's store: tests/store/make_fixture.cpp), opened
// from the fault layer's memory. A refused file must leave its context and
// its bytes as they were; an opened one must report what it did within the
// file's bounds, keep a damaged file aside, rebuild a context whose own
// session restores exactly, and go on recording: a call and a position
// later, a reopen must give that context's state with nothing torn.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fault_fs.h"
#include "harness.h"
#include "pbk_store.h"
#include "session_twin.h"
#include "store/store_io.h"
#include "store_libraries.h"

namespace {

const char* const k_path = "/s/queue.pbkstore";
const pbk_store_options k_options{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string state_of(pbk_ctx* c, double t) {
  char b[40];
  std::snprintf(b, sizeof b, "%a", t);
  return pbk_model::session_view(c, 0) + "resume at " + b + "\n";
}

// c's state as a store opened with library must give it back.
std::string restored(pbk_ctx* c, double t, const char* library) {
  const std::string session = pbk_model::take_text(pbk_export_session_json(c, t));
  pbk_ctx* r = pbk_create();
  double at = -1;
  const int rc = pbk_restore_session_json(r, session.c_str(), library, &at);
  std::string out = rc < 0 ? "refused: " + session : state_of(r, at);
  pbk_destroy(r);
  return out;
}

struct ctx_guard {
  pbk_ctx* c = pbk_create();
  ~ctx_guard() { pbk_destroy(c); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fault_fs::FaultFs fs;
  store_io_set(fault_fs::FaultFs::table());
  fs.mkdir("/s");
  const std::vector<uint8_t> file(data, data + size);
  fs.put_file(k_path, file);
  const char* library = store_test::k_library;

  ctx_guard a;
  const std::string before = state_of(a.c, 0);
  pbk_store_report rep{};
  double t = -7;
  pbk_store* s = pbk_store_open_json(a.c, k_path, library, &k_options, &rep, &t);
  if (s == nullptr) {
    const std::string msg = pbk_last_error();
    if (msg != "store unreadable") finding("a file was refused with \"" + msg + "\"");
    if (state_of(a.c, 0) != before) finding("a refused file changed its context");
    if (fs.contents(k_path) != file) finding("a refused file was changed");
    if (fs.exists(std::string(k_path) + ".corrupt")) finding("a refused file was kept aside");
    if (fs.open_fds() != 0) finding("a refused file left a descriptor open");
    return 0;
  }
  if (rep.result != PBK_STORE_NEW && rep.result != PBK_SESSION_EXACT &&
      rep.result != PBK_SESSION_RECONCILED)
    finding("the open answered " + std::to_string(rep.result));
  if (rep.torn_bytes > size) finding("more bytes torn than the file held");
  if (!(std::isfinite(t) && t >= 0)) finding("a bad resume time");
  if (rep.corruption != 0 && fs.contents(std::string(k_path) + ".corrupt") != file)
    finding("corruption reported, and the damaged file not kept aside");
  if (rep.result == PBK_STORE_NEW && state_of(a.c, 0) != before)
    finding("a store opened as new changed its context");
  if (rep.result != PBK_STORE_NEW && restored(a.c, t, library) != state_of(a.c, t))
    finding("the session of the context the store rebuilt does not restore to it");

  pbk_next(a.c);
  pbk_store_note_position(s, 3.5);
  pbk_store_figures f{};
  pbk_store_stats(s, &f);
  if (f.failed != 0) finding("the store failed with no fault");
  if (f.file_bytes != fs.contents(k_path).size()) finding("file_bytes is not the file's size");
  const std::string want = restored(a.c, 3.5, library);
  if (pbk_store_close(s) != PBK_OK) finding("the close failed");

  ctx_guard b;
  pbk_store_report again{};
  double t2 = -1;
  pbk_store* s2 = pbk_store_open_json(b.c, k_path, library, &k_options, &again, &t2);
  if (s2 == nullptr) finding(std::string("the store did not open again: ") + pbk_last_error());
  if (again.torn_bytes != 0 || again.corruption != 0)
    finding("the file the store went on with is torn or corrupt");
  if (state_of(b.c, t2) != want) finding("the reopened store lost a call:\n" + state_of(b.c, t2) + "want:\n" + want);
  pbk_store_close(s2);
  return 0;
}
