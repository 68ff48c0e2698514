// Tracks packed by PackedTracks.java, pinned for the library (packed_tracks.h).
#include "packed_tracks.h"

#include <stdlib.h>

#include "glue.h"

namespace pbk_jni {

packed_tracks::packed_tracks(JNIEnv* env, jbyteArray texts, jintArray offsets,
                             jdoubleArray durations)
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

packed_tracks::~packed_tracks() {
  if (d_) env_->ReleasePrimitiveArrayCritical(durations_, d_, JNI_ABORT);
  if (o_) env_->ReleasePrimitiveArrayCritical(offsets_, o_, JNI_ABORT);
  if (t_) env_->ReleasePrimitiveArrayCritical(texts_, const_cast<char*>(t_), JNI_ABORT);
  free(tracks_);
}

void packed_tracks::throw_failure(JNIEnv* env) {
  if (!env->ExceptionCheck()) throw_oom(env);
}

}  // namespace pbk_jni
