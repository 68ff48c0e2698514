// JNI glue of halvern.tenvale.queue.PlaybackQueue: forwards each native method to
// the C function it is named after and turns failures into Java exceptions.
//
// Contracts shared with PlaybackQueue.java:
//   - the Java side passes only live contexts and non-null arrays, and has already
//     refused null strings, closed queues and strings that are not valid UTF-8 text;
//   - texts travel as byte arrays of standard UTF-8 both ways (never the modified
//     UTF-8 of GetStringUTFChars / NewStringUTF, which differs from it outside the
//     Basic Multilingual Plane); an array reaching the library gets a NUL appended;
//   - a native that throws returns at once, and its return value is then unused;
//   - the library's "out of memory" and every failed allocation here throw
//     OutOfMemoryError; a rejected input throws IllegalArgumentException with the
//     library's message, or with a message of our own where the library writes none.
//
// Natives are registered in JNI_OnLoad, so the only export is JNI_OnLoad (see
// queue_jni.map) and the Java class name is written once, below.
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pbk.h"

namespace {

constexpr const char k_queue_class[] = "halvern/tenvale/queue/PlaybackQueue";

// Global references, made in JNI_OnLoad and kept for the life of the process.
jclass g_illegal_argument;
jclass g_illegal_state;
jclass g_null_pointer;
jclass g_out_of_memory;

pbk_ctx* as_ctx(jlong handle) {
  return reinterpret_cast<pbk_ctx*>(static_cast<intptr_t>(handle));
}

// ThrowNew itself fails only when it cannot allocate the exception, and then leaves
// an OutOfMemoryError pending instead, which is as good an answer.
void throw_oom(JNIEnv* env) { env->ThrowNew(g_out_of_memory, "out of memory"); }

// A rejected call: the library's allocation failures become OutOfMemoryError, every
// other message names a bad argument.
void throw_rejected(JNIEnv* env, const char* message) {
  if (strcmp(message, "out of memory") == 0) {
    throw_oom(env);
  } else {
    env->ThrowNew(g_illegal_argument, message);
  }
}

// A NUL-terminated C copy of a Java byte array of UTF-8. get() is null when the
// copy failed, with a Java exception pending.
class utf8_arg {
 public:
  utf8_arg(JNIEnv* env, jbyteArray bytes) {
    if (!bytes) {
      env->ThrowNew(g_null_pointer, "text is null");
      return;
    }
    jsize n = env->GetArrayLength(bytes);
    text_ = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (!text_) {
      throw_oom(env);
      return;
    }
    env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(text_));
    if (env->ExceptionCheck()) {
      free(text_);
      text_ = nullptr;
      return;
    }
    text_[n] = '\0';
  }
  ~utf8_arg() { free(text_); }
  utf8_arg(const utf8_arg&) = delete;
  utf8_arg& operator=(const utf8_arg&) = delete;

  const char* get() const { return text_; }

 private:
  char* text_ = nullptr;
};

// A new Java byte array holding `text` without its NUL; null with a Java exception
// pending when it cannot be made.
jbyteArray new_bytes(JNIEnv* env, const char* text) {
  size_t n = strlen(text);
  if (n > static_cast<size_t>(INT32_MAX)) {
    throw_oom(env);
    return nullptr;
  }
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(n));
  if (!bytes) return nullptr;  // OutOfMemoryError pending
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(text));
  return bytes;
}

// A text the library handed over: copied into a Java array and released in every
// case. The library returns null only when it ran out of memory.
jbyteArray take_text(JNIEnv* env, char* text) {
  if (!text) {
    throw_oom(env);
    return nullptr;
  }
  jbyteArray bytes = new_bytes(env, text);
  pbk_free(text);
  return bytes;
}

// ---- the natives, in the order of PlaybackQueue.java ----

jlong n_create(JNIEnv* env, jclass) {
  pbk_ctx* ctx = pbk_create();
  if (!ctx) throw_oom(env);
  return static_cast<jlong>(reinterpret_cast<intptr_t>(ctx));
}

void n_destroy(JNIEnv*, jclass, jlong ctx) { pbk_destroy(as_ctx(ctx)); }

jbyteArray n_version(JNIEnv* env, jclass) { return new_bytes(env, pbk_version()); }

jint n_abi_version(JNIEnv*, jclass) { return pbk_abi_version(); }

jint n_selftest(JNIEnv*, jclass) { return pbk_selftest(); }

void n_set_tracks_json(JNIEnv* env, jobject, jlong ctx, jbyteArray json, jint start,
                       jlong seed) {
  utf8_arg text(env, json);
  if (!text.get()) return;
  // The seed's 64 bits go through unchanged: negative Java values are the high half.
  // Every rejected load writes its message.
  if (pbk_set_tracks_json(as_ctx(ctx), text.get(), start, static_cast<uint64_t>(seed)) != 0)
    throw_rejected(env, pbk_last_error());
}

jint n_next(JNIEnv*, jobject, jlong ctx) { return pbk_next(as_ctx(ctx)); }

jint n_on_track_ended(JNIEnv*, jobject, jlong ctx) { return pbk_on_track_ended(as_ctx(ctx)); }

jint n_previous(JNIEnv*, jobject, jlong ctx, jdouble current_time_sec) {
  return pbk_previous(as_ctx(ctx), current_time_sec);
}

void n_jump(JNIEnv* env, jobject, jlong ctx, jint index) {
  // Every rejected jump writes "jump index out of range".
  if (pbk_jump(as_ctx(ctx), index) != 0) throw_rejected(env, pbk_last_error());
}

// With a live context and a mode of 0..2 (all that RepeatMode can pass) neither call
// is rejected; RepeatMode.fromCode refuses any other answer.
jint n_set_repeat(JNIEnv*, jobject, jlong ctx, jint mode) {
  return pbk_set_repeat(as_ctx(ctx), mode);
}

jint n_cycle_repeat(JNIEnv*, jobject, jlong ctx) { return pbk_cycle_repeat(as_ctx(ctx)); }

void n_set_shuffle(JNIEnv* env, jobject, jlong ctx, jboolean enabled, jlong seed) {
  // On a live context (the only kind the Java side passes) the one failure is
  // running out of memory while switching off.
  if (pbk_set_shuffle(as_ctx(ctx), enabled ? 1 : 0, static_cast<uint64_t>(seed)) != 0)
    throw_oom(env);
}

// Both adds write their message on every rejection and clear it on success.
jint add_track(JNIEnv* env, jlong ctx, jbyteArray json, int (*add)(pbk_ctx*, const char*)) {
  utf8_arg text(env, json);
  if (!text.get()) return -1;
  int rc = add(as_ctx(ctx), text.get());
  if (rc < 0) throw_rejected(env, pbk_last_error());
  return rc;
}

jint n_play_next_json(JNIEnv* env, jobject, jlong ctx, jbyteArray json) {
  return add_track(env, ctx, json, pbk_play_next_json);
}

jint n_add_to_queue_json(JNIEnv* env, jobject, jlong ctx, jbyteArray json) {
  return add_track(env, ctx, json, pbk_add_to_queue_json);
}

// The edits write no message: a stale one must not be read, so the texts are ours.
void n_remove_up_next(JNIEnv* env, jobject, jlong ctx, jint offset) {
  if (pbk_remove_up_next(as_ctx(ctx), offset) != 0)
    env->ThrowNew(g_illegal_argument, "no up-next track at that offset");
}

void n_move_up_next(JNIEnv* env, jobject, jlong ctx, jint from, jint to) {
  if (pbk_move_up_next(as_ctx(ctx), from, to) != 0)
    env->ThrowNew(g_illegal_argument, "up-next offset out of range");
}

void n_clear_up_next(JNIEnv*, jobject, jlong ctx) { pbk_clear_up_next(as_ctx(ctx)); }

jfloat n_set_rate(JNIEnv*, jobject, jlong ctx, jfloat rate) {
  return pbk_set_rate(as_ctx(ctx), rate);
}

void n_set_sleep_timer(JNIEnv* env, jobject, jlong ctx, jint mode, jlong duration_sec,
                       jlong now_epoch) {
  // SleepMode passes only 0..2, so the one rejection left is a timed sleep whose
  // duration is not positive; the library writes no message for it.
  if (pbk_set_sleep_timer(as_ctx(ctx), mode, duration_sec, now_epoch) != 0)
    env->ThrowNew(g_illegal_argument, "a timed sleep needs a duration above 0");
}

jlong n_check_sleep_timer(JNIEnv*, jobject, jlong ctx, jlong now_epoch) {
  return pbk_check_sleep_timer(as_ctx(ctx), now_epoch);
}

jbyteArray n_state_json(JNIEnv* env, jobject, jlong ctx) {
  return take_text(env, pbk_state_json(as_ctx(ctx)));
}

jbyteArray n_export_resume_json(JNIEnv* env, jobject, jlong ctx, jdouble current_time_sec) {
  return take_text(env, pbk_export_resume_json(as_ctx(ctx), current_time_sec));
}

// 0 restored, with the resume time in resume_time[0]; 1 nothing to resume. The
// extension's form of the restore says why it failed, so that a restore that ran
// out of memory is never taken for a bad record (which an app may delete).
jint n_restore_resume_json(JNIEnv* env, jobject, jlong ctx, jbyteArray record_json,
                           jbyteArray library_json, jdoubleArray resume_time) {
  utf8_arg record(env, record_json);
  if (!record.get()) return -1;
  utf8_arg library(env, library_json);
  if (!library.get()) return -1;
  double at = 0;
  int failure = PBK_RESTORE_FAILURE_NONE;
  int rc = pbk_restore_resume_json_err(as_ctx(ctx), record.get(), library.get(), &at, &failure);
  if (rc < 0) {
    if (failure == PBK_RESTORE_FAILURE_OUT_OF_MEMORY) {
      throw_oom(env);
    } else {
      env->ThrowNew(g_illegal_argument, "invalid resume record or tracks json");
    }
    return rc;
  }
  if (rc == 0) env->SetDoubleArrayRegion(resume_time, 0, 1, &at);
  return rc;
}

// ---- tracks as objects ----

// Tracks packed by PackedTracks.java: every text NUL-terminated UTF-8 in texts, the offset
// of each (four a track: stream URL, title, artist, artwork URL) in offsets, and the
// durations. While the library reads them, the arrays are held in critical sections, so
// the texts reach it without a copy: no JNI call is made until they are released.
class packed_tracks {
 public:
  packed_tracks(JNIEnv* env, jbyteArray texts, jintArray offsets, jdoubleArray durations)
      : env_(env), texts_(texts), offsets_(offsets), durations_(durations) {
    n_ = env->GetArrayLength(durations);
    if (n_ > 0) {
      tracks_ = static_cast<pbk_track_in*>(malloc(static_cast<size_t>(n_) * sizeof *tracks_));
      if (!tracks_) return;
    }
    t_ = static_cast<const char*>(env->GetPrimitiveArrayCritical(texts, nullptr));
    o_ = t_ ? static_cast<jint*>(env->GetPrimitiveArrayCritical(offsets, nullptr)) : nullptr;
    d_ = o_ ? static_cast<jdouble*>(env->GetPrimitiveArrayCritical(durations, nullptr)) : nullptr;
    if (!d_) return;
    for (jsize i = 0; i < n_; i++) {
      tracks_[i] = pbk_track_in{t_ + o_[4 * i], t_ + o_[4 * i + 1], t_ + o_[4 * i + 2],
                                t_ + o_[4 * i + 3], d_[i]};
    }
    ok_ = true;
  }
  ~packed_tracks() {
    if (d_) env_->ReleasePrimitiveArrayCritical(durations_, d_, JNI_ABORT);
    if (o_) env_->ReleasePrimitiveArrayCritical(offsets_, o_, JNI_ABORT);
    if (t_) env_->ReleasePrimitiveArrayCritical(texts_, const_cast<char*>(t_), JNI_ABORT);
    free(tracks_);
  }
  packed_tracks(const packed_tracks&) = delete;
  packed_tracks& operator=(const packed_tracks&) = delete;

  // False when the tracks could not be set up: out of memory here, or an array the JVM
  // could not pin (then with its exception pending).
  bool ok() const { return ok_; }
  const pbk_track_in* tracks() const { return tracks_; }
  size_t count() const { return static_cast<size_t>(n_); }

 private:
  JNIEnv* env_;
  jbyteArray texts_;
  jintArray offsets_;
  jdoubleArray durations_;
  jsize n_ = 0;
  pbk_track_in* tracks_ = nullptr;
  const char* t_ = nullptr;
  jint* o_ = nullptr;
  jdouble* d_ = nullptr;
  bool ok_ = false;
};

// A rejected load throws with the library's message, read once the arrays are released.
void n_set_tracks(JNIEnv* env, jobject, jlong ctx, jbyteArray texts, jintArray offsets,
                  jdoubleArray durations, jint start, jlong seed) {
  int rc;
  {
    packed_tracks p(env, texts, offsets, durations);
    if (!p.ok()) {
      rc = -2;
    } else {
      // The seed's 64 bits go through unchanged, as for the JSON load.
      rc = pbk_set_tracks(as_ctx(ctx), p.tracks(), p.count(), start, static_cast<uint64_t>(seed));
    }
  }
  if (rc == -2) {
    if (!env->ExceptionCheck()) throw_oom(env);
  } else if (rc != PBK_OK) {
    throw_rejected(env, pbk_last_error());
  }
}

// 0 added, 1 added and made current; a rejection throws.
jint n_add_track(JNIEnv* env, jobject, jlong ctx, jbyteArray texts, jintArray offsets,
                 jdoubleArray durations, jboolean at_end) {
  int rc;
  {
    packed_tracks p(env, texts, offsets, durations);
    if (!p.ok() || p.count() != 1) {
      rc = -2;
    } else {
      rc = at_end ? pbk_add_to_queue_track(as_ctx(ctx), p.tracks())
                  : pbk_play_next_track(as_ctx(ctx), p.tracks());
    }
  }
  if (rc == -2) {
    if (!env->ExceptionCheck()) throw_oom(env);
  } else if (rc < 0) {
    throw_rejected(env, pbk_last_error());
  }
  return rc;
}

// ---- saving and restoring the whole session ----

jbyteArray n_export_session_json(JNIEnv* env, jobject, jlong ctx, jdouble current_time_sec) {
  return take_text(env, pbk_export_session_json(as_ctx(ctx), current_time_sec));
}

// The answer of a session restore that returned rc: a rejection throws with the library's
// message (every rejected restore writes one), success writes the restore's report into
// report (four ints, the pbk_session_report fields in their order) and the resume
// position into resume_time[0].
void session_restored(JNIEnv* env, jlong ctx, int rc, double at, jintArray report,
                      jdoubleArray resume_time) {
  if (rc < 0) {
    throw_rejected(env, pbk_last_error());
    return;
  }
  pbk_session_report r;
  if (pbk_last_session_report(as_ctx(ctx), &r) != PBK_OK) {
    // A restore that succeeded always leaves its report; the library broke its contract.
    env->ThrowNew(g_illegal_state, "no report of the session restore");
    return;
  }
  static_assert(sizeof(pbk_session_report) == 4 * sizeof(jint), "a report is four ints");
  env->SetIntArrayRegion(report, 0, 4, reinterpret_cast<const jint*>(&r));
  env->SetDoubleArrayRegion(resume_time, 0, 1, &at);
}

void n_restore_session_json(JNIEnv* env, jobject, jlong ctx, jbyteArray session_json,
                            jbyteArray library_json, jintArray report,
                            jdoubleArray resume_time) {
  utf8_arg session(env, session_json);
  if (!session.get()) return;
  utf8_arg library(env, library_json);
  if (!library.get()) return;
  double at = 0;
  int rc = pbk_restore_session_json(as_ctx(ctx), session.get(), library.get(), &at);
  session_restored(env, ctx, rc, at, report, resume_time);
}

// The library as tracks packed by PackedTracks.java, as for nSetTracks; the answer is
// made once the arrays are released.
void n_restore_session(JNIEnv* env, jobject, jlong ctx, jbyteArray session_json,
                       jbyteArray texts, jintArray offsets, jdoubleArray durations,
                       jintArray report, jdoubleArray resume_time) {
  utf8_arg session(env, session_json);
  if (!session.get()) return;
  double at = 0;
  int rc;
  {
    packed_tracks p(env, texts, offsets, durations);
    rc = p.ok() ? pbk_restore_session(as_ctx(ctx), session.get(), p.tracks(), p.count(), &at)
                : -2;
  }
  if (rc == -2) {
    if (!env->ExceptionCheck()) throw_oom(env);
    return;
  }
  session_restored(env, ctx, rc, at, report, resume_time);
}

// ---- reading the queue row by row ----

jint n_current_index(JNIEnv*, jobject, jlong ctx) { return pbk_current_index(as_ctx(ctx)); }

jint n_queue_count(JNIEnv*, jobject, jlong ctx) { return pbk_queue_count(as_ctx(ctx)); }

jint n_library_count(JNIEnv*, jobject, jlong ctx) { return pbk_library_count(as_ctx(ctx)); }

jlong n_revision(JNIEnv*, jobject, jlong ctx) {
  return static_cast<jlong>(pbk_revision(as_ctx(ctx)));
}

// 0 (never an id) for a position outside the play order.
jlong n_entry_id_at(JNIEnv*, jobject, jlong ctx, jint index) {
  pbk_track_view v;
  if (pbk_track_at(as_ctx(ctx), index, &v) != PBK_OK) return 0;
  return static_cast<jlong>(v.entry_id);
}

// The rows from..from+count-1 of the play order (or the library order), fewer where it
// ends, packed for PlaybackQueue.rows: packed[0] the texts as one UTF-8 array, packed[1]
// four lengths a row (stream URL, title, artist, artwork; -1 for no artwork), packed[2]
// the durations. Returns the number of rows; from and count are not negative.
jint n_rows(JNIEnv* env, jobject, jlong handle, jboolean library, jint from, jint count,
            jobjectArray packed) {
  const pbk_ctx* ctx = as_ctx(handle);
  int (*row_at)(const pbk_ctx*, int32_t, pbk_track_view*) =
      library ? pbk_library_track_at : pbk_track_at;
  const int32_t total = library ? pbk_library_count(ctx) : pbk_queue_count(ctx);
  const jint n = from < total ? (count < total - from ? count : total - from) : 0;
  if (n == 0) return 0;
  // The texts' size first, so that every array is made once.
  uint64_t bytes = 0;
  pbk_track_view v;
  for (jint i = 0; i < n; i++) {
    row_at(ctx, from + i, &v);
    bytes += uint64_t{v.stream_url_len} + v.title_len + v.artist_len + v.artwork_url_len;
  }
  if (bytes > static_cast<uint64_t>(INT32_MAX) || n > INT32_MAX / 4) {
    throw_oom(env);
    return 0;
  }
  jbyteArray texts = env->NewByteArray(static_cast<jsize>(bytes));
  if (!texts) return 0;  // OutOfMemoryError pending
  jintArray lens = env->NewIntArray(4 * n);
  if (!lens) return 0;
  jdoubleArray durations = env->NewDoubleArray(n);
  if (!durations) return 0;
  // Filled inside critical sections: no JNI call is made while they are held.
  jbyte* t = static_cast<jbyte*>(env->GetPrimitiveArrayCritical(texts, nullptr));
  if (!t) {
    throw_oom(env);
    return 0;
  }
  jint* l = static_cast<jint*>(env->GetPrimitiveArrayCritical(lens, nullptr));
  if (!l) {
    env->ReleasePrimitiveArrayCritical(texts, t, JNI_ABORT);
    throw_oom(env);
    return 0;
  }
  jdouble* d = static_cast<jdouble*>(env->GetPrimitiveArrayCritical(durations, nullptr));
  if (!d) {
    env->ReleasePrimitiveArrayCritical(lens, l, JNI_ABORT);
    env->ReleasePrimitiveArrayCritical(texts, t, JNI_ABORT);
    throw_oom(env);
    return 0;
  }
  size_t at = 0;
  for (jint i = 0; i < n; i++) {
    row_at(ctx, from + i, &v);
    const char* parts[4] = {v.stream_url, v.title, v.artist, v.artwork_url};
    const size_t sizes[4] = {v.stream_url_len, v.title_len, v.artist_len, v.artwork_url_len};
    for (int f = 0; f < 4; f++) {
      if (sizes[f] != 0) memcpy(t + at, parts[f], sizes[f]);
      at += sizes[f];
      l[4 * i + f] = parts[f] != nullptr ? static_cast<jint>(sizes[f]) : -1;
    }
    d[i] = v.duration;
  }
  env->ReleasePrimitiveArrayCritical(durations, d, 0);
  env->ReleasePrimitiveArrayCritical(lens, l, 0);
  env->ReleasePrimitiveArrayCritical(texts, t, 0);
  env->SetObjectArrayElement(packed, 0, texts);
  env->SetObjectArrayElement(packed, 1, lens);
  env->SetObjectArrayElement(packed, 2, durations);
  return n;
}

// The edits since revision, four ints each (op, at, count, to), in one array.
jintArray n_changes_since(JNIEnv* env, jobject, jlong ctx, jlong revision) {
  const uint64_t since = static_cast<uint64_t>(revision);
  const int32_t n = pbk_changes_since(as_ctx(ctx), since, nullptr, 0);
  pbk_change* edits = n > 0 ? static_cast<pbk_change*>(malloc(sizeof(pbk_change) * n)) : nullptr;
  if (n > 0 && !edits) {
    throw_oom(env);
    return nullptr;
  }
  const int32_t got = n > 0 ? pbk_changes_since(as_ctx(ctx), since, edits, n) : 0;
  const jsize len = 4 * (got < n ? got : n);
  jintArray out = env->NewIntArray(len);
  if (out && len > 0) {
    static_assert(sizeof(pbk_change) == 4 * sizeof(jint), "an edit is four ints");
    env->SetIntArrayRegion(out, 0, len, reinterpret_cast<const jint*>(edits));
  }
  free(edits);
  return out;  // null with OutOfMemoryError pending when it could not be made
}

jbyteArray n_status_json(JNIEnv* env, jobject, jlong ctx) {
  return take_text(env, pbk_status_json(as_ctx(ctx)));
}

jbyteArray n_queue_window_json(JNIEnv* env, jobject, jlong ctx, jint from, jint count) {
  return take_text(env, pbk_queue_window_json(as_ctx(ctx), from, count));
}

// JDK headers declare the name and signature as char*, the NDK's as const char*.
#define PBK_NATIVE(name, signature, fn) \
  { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(fn) }

const JNINativeMethod k_methods[] = {
    PBK_NATIVE("nCreate", "()J", n_create),
    PBK_NATIVE("nDestroy", "(J)V", n_destroy),
    PBK_NATIVE("nVersion", "()[B", n_version),
    PBK_NATIVE("nAbiVersion", "()I", n_abi_version),
    PBK_NATIVE("nSelftest", "()I", n_selftest),
    PBK_NATIVE("nSetTracksJson", "(J[BIJ)V", n_set_tracks_json),
    PBK_NATIVE("nNext", "(J)I", n_next),
    PBK_NATIVE("nOnTrackEnded", "(J)I", n_on_track_ended),
    PBK_NATIVE("nPrevious", "(JD)I", n_previous),
    PBK_NATIVE("nJump", "(JI)V", n_jump),
    PBK_NATIVE("nSetRepeat", "(JI)I", n_set_repeat),
    PBK_NATIVE("nCycleRepeat", "(J)I", n_cycle_repeat),
    PBK_NATIVE("nSetShuffle", "(JZJ)V", n_set_shuffle),
    PBK_NATIVE("nPlayNextJson", "(J[B)I", n_play_next_json),
    PBK_NATIVE("nAddToQueueJson", "(J[B)I", n_add_to_queue_json),
    PBK_NATIVE("nRemoveUpNext", "(JI)V", n_remove_up_next),
    PBK_NATIVE("nMoveUpNext", "(JII)V", n_move_up_next),
    PBK_NATIVE("nClearUpNext", "(J)V", n_clear_up_next),
    PBK_NATIVE("nSetRate", "(JF)F", n_set_rate),
    PBK_NATIVE("nSetSleepTimer", "(JIJJ)V", n_set_sleep_timer),
    PBK_NATIVE("nCheckSleepTimer", "(JJ)J", n_check_sleep_timer),
    PBK_NATIVE("nStateJson", "(J)[B", n_state_json),
    PBK_NATIVE("nExportResumeJson", "(JD)[B", n_export_resume_json),
    PBK_NATIVE("nRestoreResumeJson", "(J[B[B[D)I", n_restore_resume_json),
    PBK_NATIVE("nChangesSince", "(JJ)[I", n_changes_since),
    PBK_NATIVE("nStatusJson", "(J)[B", n_status_json),
    PBK_NATIVE("nQueueWindowJson", "(JII)[B", n_queue_window_json),
    PBK_NATIVE("nSetTracks", "(J[B[I[DIJ)V", n_set_tracks),
    PBK_NATIVE("nAddTrack", "(J[B[I[DZ)I", n_add_track),
    PBK_NATIVE("nCurrentIndex", "(J)I", n_current_index),
    PBK_NATIVE("nQueueCount", "(J)I", n_queue_count),
    PBK_NATIVE("nLibraryCount", "(J)I", n_library_count),
    PBK_NATIVE("nRevision", "(J)J", n_revision),
    PBK_NATIVE("nEntryIdAt", "(JI)J", n_entry_id_at),
    PBK_NATIVE("nRows", "(JZII[Ljava/lang/Object;)I", n_rows),
    PBK_NATIVE("nExportSessionJson", "(JD)[B", n_export_session_json),
    PBK_NATIVE("nRestoreSessionJson", "(J[B[B[I[D)V", n_restore_session_json),
    PBK_NATIVE("nRestoreSession", "(J[B[B[I[D[I[D)V", n_restore_session),
};

// A global reference to a class; false with an exception pending when it fails.
bool keep_class(JNIEnv* env, const char* name, jclass* out) {
  jclass local = env->FindClass(name);
  if (!local) return false;
  *out = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return *out != nullptr;
}

// Drops the global references of a load that failed, so that nothing of it stays
// behind and a later load starts afresh. Safe with an exception pending.
void forget_classes(JNIEnv* env) {
  jclass* const kept[] = {&g_illegal_argument, &g_illegal_state, &g_null_pointer,
                          &g_out_of_memory};
  for (jclass* c : kept) {
    if (*c) env->DeleteGlobalRef(*c);
    *c = nullptr;
  }
}

}  // namespace

// Called when this library is loaded: by PlaybackQueue at its first use, or by the app
// itself. Any failure makes the load fail, so no native is ever called half set up, and
// the registration is all or nothing: a class that lacks one of the natives (a shrinker
// removed it) gets none, and the load fails with the NoSuchMethodError that names it.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  if (!keep_class(env, "java/lang/IllegalArgumentException", &g_illegal_argument) ||
      !keep_class(env, "java/lang/IllegalStateException", &g_illegal_state) ||
      !keep_class(env, "java/lang/NullPointerException", &g_null_pointer) ||
      !keep_class(env, "java/lang/OutOfMemoryError", &g_out_of_memory)) {
    forget_classes(env);
    return JNI_ERR;
  }
  jclass queue = env->FindClass(k_queue_class);
  if (!queue) {
    forget_classes(env);
    return JNI_ERR;
  }
  jint rc = env->RegisterNatives(queue, k_methods,
                                 static_cast<jint>(sizeof k_methods / sizeof k_methods[0]));
  if (rc != JNI_OK) {
    // RegisterNatives stops at the first method it does not find and keeps those before
    // it, which would point into this library once the failed load unloads it. They are
    // unregistered with the error set aside, then the error is raised again.
    jthrowable missing = env->ExceptionOccurred();
    env->ExceptionClear();
    env->UnregisterNatives(queue);
    if (missing) {
      env->Throw(missing);
      env->DeleteLocalRef(missing);
    }
    forget_classes(env);
  }
  env->DeleteLocalRef(queue);
  return rc == JNI_OK ? JNI_VERSION_1_6 : JNI_ERR;
}
