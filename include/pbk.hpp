/*
 * pbk.hpp - header-only C++17 wrapper of pbk.h.
 *
 * pbk::queue owns one context and releases it in its destructor; it can be
 * moved but not copied. Every method forwards to the C function of the same
 * name without the pbk_ prefix and adds no behaviour: the same arguments
 * reach the library and its results come back unchanged, except that
 *   - the navigation calls answer with pbk::outcome instead of an int;
 *   - JSON texts are std::string (read during the call only, like the C
 *     strings); texts handed out come back as std::optional<std::string>,
 *     std::nullopt where the C function returned NULL (no context, or out
 *     of memory). The library's copy is always released with pbk_free, also
 *     when building the std::string throws.
 *
 * A queue whose construction found no memory, or that was moved from, holds
 * no context (valid() is false). Its methods still forward, and the library
 * answers them as it answers a NULL context (-1, outcome::nothing, nullopt).
 *
 * Threads: as for the C interface, one queue must not be used by two threads
 * at once; last_error() reads the calling thread's message.
 */
#ifndef PBK_HPP
#define PBK_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pbk.h"

namespace pbk {

/* Answer of next(), on_track_ended() and previous(): pbk.h's outcome codes. */
enum class outcome : int {
  moved = PBK_OUTCOME_MOVED,            /* the current track moved: play the new current track */
  nothing = PBK_OUTCOME_NOTHING,        /* nothing to do */
  replay = PBK_OUTCOME_REPLAY,          /* play the current track again / restart it */
  sleep_fired = PBK_OUTCOME_SLEEP_FIRED, /* the end-of-track sleep fired: stop playback */
};

inline const char* version() noexcept { return pbk_version(); }
inline int abi_version() noexcept { return pbk_abi_version(); }
/* Copy of the calling thread's last failure message, or "". */
inline std::string last_error() { return pbk_last_error(); }
inline int selftest() noexcept { return pbk_selftest(); }

namespace detail {
struct text_deleter {
  void operator()(char* p) const noexcept { pbk_free(p); }
};
/* Takes ownership of a library text and copies it out. */
inline std::optional<std::string> take_text(char* raw) {
  std::unique_ptr<char, text_deleter> owned(raw);
  if (!owned) return std::nullopt;
  return std::string(owned.get());
}
}  // namespace detail

class queue {
 public:
  /* A new context (pbk_create); valid() is false when it could not be made. */
  queue() noexcept : ctx_(pbk_create()) {}
  /* Adopts a context from pbk_create (or nullptr); the queue destroys it. */
  explicit queue(pbk_ctx* adopted) noexcept : ctx_(adopted) {}
  ~queue() { pbk_destroy(ctx_); }

  queue(const queue&) = delete;
  queue& operator=(const queue&) = delete;
  queue(queue&& other) noexcept : ctx_(other.release()) {}
  queue& operator=(queue&& other) noexcept {
    if (this != &other) {
      pbk_destroy(ctx_);
      ctx_ = other.release();
    }
    return *this;
  }

  bool valid() const noexcept { return ctx_ != nullptr; }
  explicit operator bool() const noexcept { return valid(); }
  /* The context, still owned by the queue. */
  pbk_ctx* get() const noexcept { return ctx_; }
  /* Gives up ownership; the caller destroys the context. */
  pbk_ctx* release() noexcept {
    pbk_ctx* c = ctx_;
    ctx_ = nullptr;
    return c;
  }

  int set_tracks_json(const std::string& tracks_json, int start_index,
                      std::uint64_t seed) noexcept {
    return pbk_set_tracks_json(ctx_, tracks_json.c_str(), start_index, seed);
  }

  outcome next() noexcept { return static_cast<outcome>(pbk_next(ctx_)); }
  outcome on_track_ended() noexcept {
    return static_cast<outcome>(pbk_on_track_ended(ctx_));
  }
  outcome previous(double current_time_sec) noexcept {
    return static_cast<outcome>(pbk_previous(ctx_, current_time_sec));
  }
  int jump(int index) noexcept { return pbk_jump(ctx_, index); }
  int set_repeat(int mode) noexcept { return pbk_set_repeat(ctx_, mode); }
  int cycle_repeat() noexcept { return pbk_cycle_repeat(ctx_); }

  int set_shuffle(bool enabled, std::uint64_t seed) noexcept {
    return pbk_set_shuffle(ctx_, enabled ? 1 : 0, seed);
  }

  /* The typed load (extension): tracks may be nullptr when count is 0. */
  int set_tracks(const pbk_track_in* tracks, std::size_t count, std::int32_t start_index,
                 std::uint64_t seed) noexcept {
    return pbk_set_tracks(ctx_, tracks, count, start_index, seed);
  }

  int play_next_json(const std::string& track_json) noexcept {
    return pbk_play_next_json(ctx_, track_json.c_str());
  }
  int add_to_queue_json(const std::string& track_json) noexcept {
    return pbk_add_to_queue_json(ctx_, track_json.c_str());
  }
  /* The typed adds (extension); track may not be nullptr (the call rejects it). */
  int play_next_track(const pbk_track_in* track) noexcept {
    return pbk_play_next_track(ctx_, track);
  }
  int add_to_queue_track(const pbk_track_in* track) noexcept {
    return pbk_add_to_queue_track(ctx_, track);
  }
  int remove_up_next(int up_next_offset) noexcept {
    return pbk_remove_up_next(ctx_, up_next_offset);
  }
  int move_up_next(int from_offset, int to_offset) noexcept {
    return pbk_move_up_next(ctx_, from_offset, to_offset);
  }
  int clear_up_next() noexcept { return pbk_clear_up_next(ctx_); }

  /* The queue screen's edits (PBK_1.3). */
  int insert_tracks_json(std::int32_t at, const std::string& tracks_json) noexcept {
    return pbk_insert_tracks_json(ctx_, at, tracks_json.c_str());
  }
  int insert_tracks(std::int32_t at, const pbk_track_in* tracks, std::size_t count) noexcept {
    return pbk_insert_tracks(ctx_, at, tracks, count);
  }
  int remove_range(std::int32_t from, std::int32_t count) noexcept {
    return pbk_remove_range(ctx_, from, count);
  }
  int move_range(std::int32_t from, std::int32_t count, std::int32_t to) noexcept {
    return pbk_move_range(ctx_, from, count, to);
  }
  std::int32_t peek_ahead(std::int32_t* out_positions, std::int32_t max) const noexcept {
    return pbk_peek_ahead(ctx_, out_positions, max);
  }

  float set_rate(float rate) noexcept { return pbk_set_rate(ctx_, rate); }
  int set_sleep_timer(int mode, std::int64_t duration_sec,
                      std::int64_t now_epoch) noexcept {
    return pbk_set_sleep_timer(ctx_, mode, duration_sec, now_epoch);
  }
  std::int64_t check_sleep_timer(std::int64_t now_epoch) noexcept {
    return pbk_check_sleep_timer(ctx_, now_epoch);
  }

  std::optional<std::string> state_json() const {
    return detail::take_text(pbk_state_json(ctx_));
  }
  std::optional<std::string> export_resume_json(double current_time_sec) const {
    return detail::take_text(pbk_export_resume_json(ctx_, current_time_sec));
  }
  /* out_resume_time may be nullptr, as in the C call. */
  int restore_resume_json(const std::string& resume_json,
                          const std::string& library_tracks_json,
                          double* out_resume_time) noexcept {
    return pbk_restore_resume_json(ctx_, resume_json.c_str(),
                                   library_tracks_json.c_str(), out_resume_time);
  }
  /* The extension's form: *out_failure (may be nullptr) gets a PBK_RESTORE_FAILURE_ code. */
  int restore_resume_json_err(const std::string& resume_json,
                              const std::string& library_tracks_json, double* out_resume_time,
                              int* out_failure) noexcept {
    return pbk_restore_resume_json_err(ctx_, resume_json.c_str(), library_tracks_json.c_str(),
                                       out_resume_time, out_failure);
  }

  /* The extension's reads of the rows, the revision and the changes; the
   * views point into the context as the C calls' do. */
  std::int32_t current_index() const noexcept { return pbk_current_index(ctx_); }
  std::int32_t queue_count() const noexcept { return pbk_queue_count(ctx_); }
  std::int32_t library_count() const noexcept { return pbk_library_count(ctx_); }
  int track_at(std::int32_t index, pbk_track_view* out) const noexcept {
    return pbk_track_at(ctx_, index, out);
  }
  int library_track_at(std::int32_t index, pbk_track_view* out) const noexcept {
    return pbk_library_track_at(ctx_, index, out);
  }
  std::uint64_t revision() const noexcept { return pbk_revision(ctx_); }
  std::int32_t changes_since(std::uint64_t since, pbk_change* out,
                             std::int32_t cap) const noexcept {
    return pbk_changes_since(ctx_, since, out, cap);
  }
  std::optional<std::string> status_json() const {
    return detail::take_text(pbk_status_json(ctx_));
  }
  std::optional<std::string> queue_window_json(std::int32_t from, std::int32_t count) const {
    return detail::take_text(pbk_queue_window_json(ctx_, from, count));
  }
  std::optional<std::string> changes_since_json(std::uint64_t since) const {
    return detail::take_text(pbk_changes_since_json(ctx_, since));
  }

  /* The extension's session: export, the two restores and the report. */
  std::optional<std::string> export_session_json(double current_time_sec) const {
    return detail::take_text(pbk_export_session_json(ctx_, current_time_sec));
  }
  int restore_session_json(const std::string& session_json,
                           const std::string& library_tracks_json,
                           double* out_resume_time) noexcept {
    return pbk_restore_session_json(ctx_, session_json.c_str(), library_tracks_json.c_str(),
                                    out_resume_time);
  }
  int restore_session(const std::string& session_json, const pbk_track_in* tracks,
                      std::size_t count, double* out_resume_time) noexcept {
    return pbk_restore_session(ctx_, session_json.c_str(), tracks, count, out_resume_time);
  }
  int last_session_report(pbk_session_report* out) const noexcept {
    return pbk_last_session_report(ctx_, out);
  }

 private:
  pbk_ctx* ctx_;
};

}  // namespace pbk

#endif /* PBK_HPP */
