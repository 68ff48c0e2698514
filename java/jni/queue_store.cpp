// The natives of the session store (pbk_store.h), for SessionStore.java, which holds the
// queue's lock around each of them and passes only stores that are open on live
// contexts. A store crosses to Java as a long, like a context.
//
// The store's failures are thrown by throw_store_failure below, and only there: the
// file's own failures as java.io.IOException, the rest as the queue's calls throw them.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "glue.h"
#include "packed_tracks.h"
#include "pbk_store.h"

namespace pbk_jni {

namespace {

pbk_store* as_store(jlong handle) {
  return reinterpret_cast<pbk_store*>(static_cast<intptr_t>(handle));
}

jlong as_handle(pbk_store* store) { return static_cast<jlong>(reinterpret_cast<intptr_t>(store)); }

bool starts_with(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The exception of a store call that failed with `message`: what the file says or the
// system answered is an IOException, "store locked" and "store unreadable" the binding's
// subclasses of it (StoreLockedException, StoreUnreadableException), "io error: ..." the
// class itself, looked up here so that this file alone knows them; a lookup that fails
// leaves its own error pending, which the call throws instead. Every other message is
// the queue's (throw_rejected: "out of memory", or a track the library refused).
void throw_store_failure(JNIEnv* env, const char* message) {
  if (strcmp(message, "store locked") != 0 && strcmp(message, "store unreadable") != 0 &&
      !starts_with(message, "io error: ")) {
    throw_rejected(env, message);
    return;
  }
  const char* name = strcmp(message, "store locked") == 0 ? "halvern/tenvale/queue/StoreLockedException"
                     : strcmp(message, "store unreadable") == 0
                         ? "halvern/tenvale/queue/StoreUnreadableException"
                         : "java/io/IOException";
  jclass io = env->FindClass(name);
  if (!io) return;
  env->ThrowNew(io, message);
  env->DeleteLocalRef(io);
}

// The failure of a store call that writes no message: the system's text of the store's
// latest failed I/O call.
void throw_io_failure(JNIEnv* env, pbk_store* store) {
  pbk_store_figures f{};
  pbk_store_stats(store, &f);
  char message[128];
  snprintf(message, sizeof message, "io error: %s",
           f.last_errno != 0 ? strerror(f.last_errno) : "the store has failed");
  throw_store_failure(env, message);
}

// The library as tracks packed by PackedTracks.java, copied rather than pinned: the open
// reads, writes and syncs the file while it reads them. options holds pbk_store_options'
// members in their order (StoreOptions.codes); on success report receives the
// StoreReport's slots and resume_time[0] the resume position.
jlong n_store_open(JNIEnv* env, jobject, jlong ctx, jbyteArray path_bytes, jbyteArray texts,
                   jintArray offsets, jdoubleArray durations, jintArray options, jlongArray report,
                   jdoubleArray resume_time) {
  utf8_arg path(env, path_bytes);
  if (!path.get()) return 0;
  jint o[4];
  env->GetIntArrayRegion(options, 0, 4, o);
  if (env->ExceptionCheck()) return 0;
  const pbk_store_options opt{o[0], static_cast<uint32_t>(o[1]), o[2], static_cast<uint32_t>(o[3])};
  pbk_store_report r{};
  double at = 0;
  pbk_store* store = nullptr;
  bool packed;
  {
    packed_tracks p(env, texts, offsets, durations, packed_hold::copied);
    packed = p.ok();
    if (packed)
      store = pbk_store_open(as_ctx(ctx), path.get(), p.tracks(), p.count(), &opt, &r, &at);
  }
  if (!packed) {
    packed_tracks::throw_failure(env);
    return 0;
  }
  if (!store) {
    throw_store_failure(env, pbk_last_error());
    return 0;
  }
  const jlong slots[] = {r.result,
                         r.session.dropped,
                         r.session.added,
                         r.session.current_kept,
                         static_cast<jlong>(r.records_applied),
                         static_cast<jlong>(r.torn_bytes),
                         r.corruption};
  env->SetLongArrayRegion(report, 0, sizeof slots / sizeof slots[0], slots);
  env->SetDoubleArrayRegion(resume_time, 0, 1, &at);
  return as_handle(store);
}

jboolean n_store_note_position(JNIEnv*, jobject, jlong store, jdouble current_time_sec) {
  return pbk_store_note_position(as_store(store), current_time_sec) == PBK_OK ? JNI_TRUE
                                                                              : JNI_FALSE;
}

void n_store_sync(JNIEnv* env, jobject, jlong store) {
  if (pbk_store_sync(as_store(store)) != PBK_OK) throw_io_failure(env, as_store(store));
}

void n_store_checkpoint(JNIEnv* env, jobject, jlong store, jdouble current_time_sec) {
  if (pbk_store_checkpoint(as_store(store), current_time_sec) != PBK_OK) {
    throw_io_failure(env, as_store(store));
  }
}

// figures receives pbk_store_figures' members, then pbk_store_health's, in their order
// (StoreStats.java).
void n_store_stats(JNIEnv* env, jobject, jlong store, jlongArray figures) {
  pbk_store_figures f{};
  pbk_store_health h{};
  pbk_store_stats(as_store(store), &f);
  pbk_store_health_of(as_store(store), &h);
  const jlong slots[] = {static_cast<jlong>(f.file_bytes),
                         static_cast<jlong>(f.log_bytes),
                         static_cast<jlong>(f.log_records),
                         static_cast<jlong>(f.records_written),
                         static_cast<jlong>(f.syncs),
                         f.last_errno,
                         f.failed,
                         static_cast<jlong>(h.checkpoints),
                         static_cast<jlong>(h.checkpoints_failed),
                         static_cast<jlong>(h.rewrites),
                         h.checkpoint_overdue,
                         h.failure};
  env->SetLongArrayRegion(figures, 0, sizeof slots / sizeof slots[0], slots);
}

// The store is closed also when it could not be made whole, which throws with the
// system's text of the call that failed (errno, as pbk_store_close leaves it): the handle
// is gone.
void n_store_close(JNIEnv* env, jobject, jlong store) {
  errno = 0;
  if (pbk_store_close(as_store(store)) != PBK_OK) {
    const int err = errno;
    char message[128];
    snprintf(message, sizeof message, "io error: %s",
             err != 0 ? strerror(err) : "the store could not be made whole");
    throw_store_failure(env, message);
  }
}

const JNINativeMethod k_methods[] = {
    PBK_NATIVE("nStoreOpen", "(J[B[B[I[D[I[J[D)J", n_store_open),
    PBK_NATIVE("nStoreNotePosition", "(JD)Z", n_store_note_position),
    PBK_NATIVE("nStoreSync", "(J)V", n_store_sync),
    PBK_NATIVE("nStoreCheckpoint", "(JD)V", n_store_checkpoint),
    PBK_NATIVE("nStoreStats", "(J[J)V", n_store_stats),
    PBK_NATIVE("nStoreClose", "(J)V", n_store_close),
};

}  // namespace

native_table store_natives() { return table_of(k_methods); }

}  // namespace pbk_jni
