// The natives of the typed read-out: the status as numbers and the current track's texts
// (pbk_status), and the update of a list, which adds the revision's edits to it. Each
// reads the queue in one call while the Java side holds the queue's lock, so what it
// hands over is of one moment. Neither changes the queue.
#include <stdint.h>
#include <string.h>

#include "glue.h"

namespace pbk_jni {

namespace {

// The status's slots in the long array that PackedStatus.java reads, in its order: the
// numbers of pbk_status_view, the rate's and the current track's duration's bits, and the
// byte lengths of the current track's four texts (-1: no artwork, or no current track).
enum status_slot : jsize {
  k_revision,
  k_entry_id,
  k_current_index,
  k_queue_count,
  k_up_next_count,
  k_library_count,
  k_repeat_mode,
  k_sleep_mode,
  k_is_shuffled,
  k_has_next,
  k_has_previous,
  k_rate_bits,
  k_duration_bits,
  k_text_lengths,  // four slots
  k_status_slots = k_text_lengths + 4
};

// Writes the status into fields (k_status_slots longs) and returns the current track's
// texts in one UTF-8 array, null when no track is current. Null with an exception pending
// when the array cannot be made.
jbyteArray put_status(JNIEnv* env, const pbk_ctx* ctx, jlongArray fields, bool* failed) {
  pbk_status_view s;
  pbk_status(ctx, &s);  // a live context: cannot be refused
  const pbk_track_view& t = s.current_track;
  jlong out[k_status_slots] = {};
  out[k_revision] = static_cast<jlong>(s.revision);
  out[k_entry_id] = static_cast<jlong>(s.entry_id);
  out[k_current_index] = s.current_index;
  out[k_queue_count] = s.queue_count;
  out[k_up_next_count] = s.up_next_count;
  out[k_library_count] = s.library_count;
  out[k_repeat_mode] = s.repeat_mode;
  out[k_sleep_mode] = s.sleep_mode;
  out[k_is_shuffled] = s.is_shuffled;
  out[k_has_next] = s.has_next;
  out[k_has_previous] = s.has_previous;
  static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE 754 single and double");
  uint32_t rate_bits;
  memcpy(&rate_bits, &s.playback_rate, 4);
  out[k_rate_bits] = rate_bits;
  uint64_t duration_bits;
  memcpy(&duration_bits, &t.duration, 8);
  out[k_duration_bits] = static_cast<jlong>(duration_bits);
  const char* parts[4] = {t.stream_url, t.title, t.artist, t.artwork_url};
  const size_t sizes[4] = {t.stream_url_len, t.title_len, t.artist_len, t.artwork_url_len};
  uint64_t bytes = 0;
  for (int f = 0; f < 4; f++) {
    out[k_text_lengths + f] = parts[f] != nullptr ? static_cast<jlong>(sizes[f]) : -1;
    bytes += sizes[f];
  }
  env->SetLongArrayRegion(fields, 0, k_status_slots, out);
  *failed = false;
  if (s.entry_id == 0) return nullptr;
  if (bytes > static_cast<uint64_t>(INT32_MAX)) {
    throw_oom(env);
    *failed = true;
    return nullptr;
  }
  jbyteArray texts = env->NewByteArray(static_cast<jsize>(bytes));
  if (!texts) {
    *failed = true;  // OutOfMemoryError pending
    return nullptr;
  }
  jsize at = 0;
  for (int f = 0; f < 4; f++) {
    if (sizes[f] == 0) continue;
    env->SetByteArrayRegion(texts, at, static_cast<jsize>(sizes[f]),
                            reinterpret_cast<const jbyte*>(parts[f]));
    at += static_cast<jsize>(sizes[f]);
  }
  return texts;
}

// A failure has its exception pending, and the null it returns is then unused.
jbyteArray n_status(JNIEnv* env, jobject, jlong ctx, jlongArray fields) {
  bool failed;
  return put_status(env, as_ctx(ctx), fields, &failed);
}

// The edits since `since`, four ints each (op, at, count, to), in one new array; null
// when there are none, and null with an exception pending when it cannot be made.
jintArray edits_since(JNIEnv* env, const pbk_ctx* ctx, uint64_t since, bool* failed) {
  *failed = false;
  const int32_t n = pbk_changes_since(ctx, since, nullptr, 0);
  if (n <= 0) return nullptr;
  static_assert(sizeof(pbk_change) == 4 * sizeof(jint), "an edit is four ints");
  jintArray out = env->NewIntArray(4 * n);  // the journal holds 512 edits: no overflow
  if (!out) {
    *failed = true;
    return nullptr;
  }
  // Written in place; no JNI call is made while the array is held.
  void* edits = env->GetPrimitiveArrayCritical(out, nullptr);
  if (!edits) {
    throw_oom(env);
    *failed = true;
    return nullptr;
  }
  pbk_changes_since(ctx, since, static_cast<pbk_change*>(edits), n);
  env->ReleasePrimitiveArrayCritical(out, edits, 0);
  return out;
}

// The update from `since`: false, with nothing written, when if_moved is set and the
// queue is still at `since`; else the status into fields, and into out (two slots) the
// edits (null: none) and the current track's texts (null: no current track).
jboolean n_update(JNIEnv* env, jobject, jlong handle, jlong since, jboolean if_moved,
                  jlongArray fields, jobjectArray out) {
  const pbk_ctx* ctx = as_ctx(handle);
  const uint64_t from = static_cast<uint64_t>(since);
  if (if_moved && pbk_revision(ctx) == from) return JNI_FALSE;
  bool failed;
  jintArray edits = edits_since(env, ctx, from, &failed);
  if (failed) return JNI_FALSE;
  jbyteArray texts = put_status(env, ctx, fields, &failed);
  if (failed) return JNI_FALSE;
  env->SetObjectArrayElement(out, 0, edits);
  env->SetObjectArrayElement(out, 1, texts);
  return JNI_TRUE;
}

const JNINativeMethod k_methods[] = {
    PBK_NATIVE("nStatus", "(J[J)[B", n_status),
    PBK_NATIVE("nUpdate", "(JJZ[J[Ljava/lang/Object;)Z", n_update),
};

}  // namespace

native_table updates_natives() { return table_of(k_methods); }

}  // namespace pbk_jni
