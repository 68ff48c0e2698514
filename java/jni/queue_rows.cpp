// The natives of the read-out, as a list UI reads the queue: the counts and the revision,
// entry ids, pages of rows packed into three arrays (four with their ids), the edits since a revision, the
// status snapshot and a window of the queue as JSON. None of them changes the queue.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "glue.h"

namespace pbk_jni {

namespace {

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
// ends, packed for PackedRows.java: packed[0] the texts as one UTF-8 array, packed[1]
// four lengths a row (stream URL, title, artist, artwork; -1 for no artwork), packed[2]
// the durations and, when packed has a fourth slot, packed[3] the entry ids (0 in the
// library order). Returns the number of rows; from and count are not negative.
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
  jlongArray ids = nullptr;
  if (env->GetArrayLength(packed) > 3) {
    ids = env->NewLongArray(n);
    if (!ids) return 0;
  }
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
  jlong* e = ids ? static_cast<jlong*>(env->GetPrimitiveArrayCritical(ids, nullptr)) : nullptr;
  if (ids && !e) {
    env->ReleasePrimitiveArrayCritical(durations, d, JNI_ABORT);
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
    if (e) e[i] = static_cast<jlong>(v.entry_id);
  }
  if (e) env->ReleasePrimitiveArrayCritical(ids, e, 0);
  env->ReleasePrimitiveArrayCritical(durations, d, 0);
  env->ReleasePrimitiveArrayCritical(lens, l, 0);
  env->ReleasePrimitiveArrayCritical(texts, t, 0);
  env->SetObjectArrayElement(packed, 0, texts);
  env->SetObjectArrayElement(packed, 1, lens);
  env->SetObjectArrayElement(packed, 2, durations);
  if (ids) env->SetObjectArrayElement(packed, 3, ids);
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

const JNINativeMethod k_methods[] = {
    PBK_NATIVE("nCurrentIndex", "(J)I", n_current_index),
    PBK_NATIVE("nQueueCount", "(J)I", n_queue_count),
    PBK_NATIVE("nLibraryCount", "(J)I", n_library_count),
    PBK_NATIVE("nRevision", "(J)J", n_revision),
    PBK_NATIVE("nEntryIdAt", "(JI)J", n_entry_id_at),
    PBK_NATIVE("nRows", "(JZII[Ljava/lang/Object;)I", n_rows),
    PBK_NATIVE("nChangesSince", "(JJ)[I", n_changes_since),
    PBK_NATIVE("nStatusJson", "(J)[B", n_status_json),
    PBK_NATIVE("nQueueWindowJson", "(JII)[B", n_queue_window_json),
};

}  // namespace

native_table rows_natives() { return table_of(k_methods); }

}  // namespace pbk_jni
