// An independent model of one queue context and the calling thread's
// last-error message, written from the library's stated rules in plain
// C++. It predicts, for every exported call, the result, the message left
// behind and the exact snapshot and resume-record texts. JSON input is read
// with yyjson's strict reader (the input rules are stated in terms of it); the
// output texts are composed here, only the shortest form of a real is taken
// from yyjson's number writer.
#ifndef PBK_QUEUE_MODEL_H
#define PBK_QUEUE_MODEL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pbk_model {

struct Track {
  std::string url;
  std::string title;
  std::string artist;
  std::optional<std::string> art;  // absent: no artwork
  double duration = 0.0;
};

struct Context {
  std::vector<Track> library;  // library order
  std::vector<Track> queue;    // play order
  int32_t current = -1;
  int32_t repeat = 0;
  int32_t shuffled = 0;
  float rate = 1.0f;
  int32_t sleep_mode = 0;
  int64_t sleep_deadline = 0;
};

// The outcome of a restore: the result, and the resume time written through
// the out pointer (nullopt: the pointer was left untouched).
struct RestoreOutcome {
  int result = 0;
  std::optional<double> time;
};

// Every function takes the context as the caller passes it: nullptr stands
// for a NULL context. `err` is the calling thread's last-error text.
class Model {
 public:
  std::string err;

  static const char* version() { return "1.0.0"; }
  static int abi_version() { return 1; }
  int selftest();

  int set_tracks_json(Context* c, const char* text, int start_index, uint64_t seed);
  int next(Context* c);
  int on_track_ended(Context* c);
  int previous(Context* c, double current_time_sec);
  int jump(Context* c, int index);
  int set_repeat(Context* c, int mode);
  int cycle_repeat(Context* c);
  int set_shuffle(Context* c, int enabled, uint64_t seed);
  int play_next_json(Context* c, const char* text);
  int add_to_queue_json(Context* c, const char* text);
  int remove_up_next(Context* c, int offset);
  int move_up_next(Context* c, int from, int to);
  int clear_up_next(Context* c);
  int insert_tracks_json(Context* c, int32_t at, const char* text);
  int remove_range(Context* c, int32_t from, int32_t count);
  int move_range(Context* c, int32_t from, int32_t count, int32_t to);
  // The positions written, as many as the result says; nullopt for a rejection.
  std::optional<std::vector<int32_t>> peek_ahead(const Context* c, int32_t max) const;
  float set_rate(Context* c, float rate);
  int set_sleep_timer(Context* c, int mode, int64_t duration_sec, int64_t now_epoch);
  int64_t check_sleep_timer(Context* c, int64_t now_epoch);
  std::optional<std::string> state_json(const Context* c) const;
  std::optional<std::string> export_resume_json(const Context* c, double current_time_sec) const;
  RestoreOutcome restore_resume_json(Context* c, const char* record, const char* tracks,
                                     bool with_out);

 private:
  int add_track(Context* c, const char* text, bool play_next);
};

// Helpers that the checks of the fuzz targets share.
float clamp_rate(float r);
uint64_t splitmix64(uint64_t& state);
void shuffle_tail(std::vector<Track>& v, size_t start, uint64_t seed);
std::string json_string(const std::string& s);
std::string json_real(double d);

}  // namespace pbk_model

#endif
