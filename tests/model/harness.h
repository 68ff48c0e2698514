// Runs the library and the queue model side by side. Every call goes to both;
// the result, the calling thread's last-error text and the state snapshot
// must agree afterwards, the library order's rows must be the model's, and the
// play order's rows, ids, revision and journal must hold what RowsCheck checks. On the first disagreement the harness stops and
// report() gives the call sequence that led there.
#ifndef PBK_MODEL_HARNESS_H
#define PBK_MODEL_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pbk.h"
#include "queue_model.h"
#include "rows_check.h"

namespace pbk_model {

// Reads call arguments from fuzzer bytes; yields zeros once they run out.
class ByteSource {
 public:
  ByteSource(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool empty() const { return n_ == 0; }
  uint8_t u8();
  uint32_t u32();
  uint64_t u64();
  // Up to max bytes, as text that ends at its first NUL.
  std::string text(size_t max);
  template <typename T, size_t N>
  const T& pick(const T (&table)[N]) { return table[u8() % N]; }

 private:
  const uint8_t* p_;
  size_t n_;
};

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Decodes calls from the bytes until they run out or max_calls were made;
  // false at the first disagreement.
  bool run_ops(const uint8_t* data, size_t size, size_t max_calls = SIZE_MAX);

  // Single calls on the harness's context (or a NULL context when null_ctx).
  bool create();
  bool destroy();
  bool set_tracks(const char* text, int start, uint64_t seed, bool null_ctx = false);
  bool set_shuffle(int enabled, uint64_t seed, bool null_ctx = false);
  bool restore(const char* record, const char* tracks, bool with_out, bool null_ctx = false);
  bool state();
  bool export_resume(double t, bool null_ctx = false);

  // From the next create() on, every context gets a store in the folder dir,
  // and after every call a copy of its file must reopen, into a fresh
  // context, to the session the writer exports: the store's replay checked
  // call by call.
  void attach_stores(const std::string& dir) { store_dir_ = dir; }
  long store_replays() const { return store_replays_; }

  pbk_ctx* lib() const { return lib_; }
  const std::string& last_export() const { return last_export_; }
  const RowsCheck& rows() const { return rows_; }
  bool failed() const { return !failure_.empty(); }
  std::string report() const;

 private:
  bool step(ByteSource& in);
  bool check(const std::string& call, bool same_result, const std::string& got,
             const std::string& want);
  pbk_ctx* lctx(bool null_ctx) const { return null_ctx ? nullptr : lib_; }
  Context* mctx(bool null_ctx) { return null_ctx || !mod_ ? nullptr : &*mod_; }

  pbk_ctx* lib_ = nullptr;
  std::optional<Context> mod_;
  Model model_;
  RowsCheck rows_;
  std::vector<std::string> trace_;
  std::string failure_;
  std::string last_export_;
  std::string last_tracks_;
  // The host's library as the context last loaded it, which a reopen is
  // given: the text of the latest load, or of a resume restore that loaded.
  std::string host_library_ = "[]";
  std::string store_dir_;
  long store_replays_ = 0;
  std::string check_store();
};

// Call arguments from fuzzer bytes, mostly near the edges that matter: ints
// and offsets within a short play order, positions in a track, times to
// export, rates, seeds, wall-clock seconds near a common base and sleep
// durations.
int pick_int(ByteSource& in);
int pick_offset(ByteSource& in);
// A play-order position for a list of size rows (mostly 0 .. size, now and
// then just past it or anywhere), and a run's length from from.
int32_t pick_row(ByteSource& in, size_t size);
int32_t pick_run(ByteSource& in, size_t size, int32_t from);
double pick_position(ByteSource& in);
double pick_time(ByteSource& in);
float pick_rate(ByteSource& in);
uint64_t pick_seed(ByteSource& in);
int64_t pick_now(ByteSource& in);
int64_t pick_duration(ByteSource& in);

// Generators of JSON input texts from fuzzer bytes, shared with the targets.
std::string gen_track_object(ByteSource& in);
std::string gen_tracks_text(ByteSource& in);
std::string gen_track_text(ByteSource& in);
std::string gen_resume_text(ByteSource& in, const std::string& exported);

// A text the library handed out, as a string, released; "<null>" for NULL.
std::string take_text(char* s);

// n bytes of a seeded generator: the input of a seeded random run.
std::vector<uint8_t> random_bytes(uint64_t seed, size_t n);

// A text as a C string literal, so a reported call can be pasted back.
std::string c_literal(const std::string& s);

}  // namespace pbk_model

#endif
