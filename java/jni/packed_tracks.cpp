// Tracks packed by PackedTracks.java, pinned or copied for the library (packed_tracks.h).
#include "packed_tracks.h"

#include <stdint.h>
#include <stdlib.h>

#include "glue.h"

namespace pbk_jni {

packed_tracks::packed_tracks(JNIEnv* env, jbyteArray texts, jintArray offsets,
                             jdoubleArray durations, packed_hold hold)
    : env_(env), texts_(texts), offsets_(offsets), durations_(durations) {
  n_ = env->GetArrayLength(durations);
  if (n_ > 0) {
    tracks_ = static_cast<pbk_track_in*>(malloc(static_cast<size_t>(n_) * sizeof *tracks_));
    if (!tracks_) return;
  }
  if (!(hold == packed_hold::pinned ? pin() : copy())) return;
  for (jsize i = 0; i < n_; i++) {
    tracks_[i] = pbk_track_in{t_ + o_[4 * i], t_ + o_[4 * i + 1], t_ + o_[4 * i + 2],
                              t_ + o_[4 * i + 3], d_[i]};
  }
  ok_ = true;
}

bool packed_tracks::pin() {
  t_ = static_cast<const char*>(env_->GetPrimitiveArrayCritical(texts_, nullptr));
  o_ = t_ ? static_cast<jint*>(env_->GetPrimitiveArrayCritical(offsets_, nullptr)) : nullptr;
  d_ = o_ ? static_cast<jdouble*>(env_->GetPrimitiveArrayCritical(durations_, nullptr)) : nullptr;
  return d_ != nullptr;
}

// The block holds the durations, the offsets (four a track) and the texts, in that
// order, so that each lies at its own alignment. Its size is checked against a 32-bit
// size_t, where a large library could overflow it; a block too large is out of memory.
bool packed_tracks::copy() {
  constexpr size_t per_track = sizeof(jdouble) + 4 * sizeof(jint);
  const size_t n = static_cast<size_t>(n_);
  const size_t texts = static_cast<size_t>(env_->GetArrayLength(texts_));
  if (n > (SIZE_MAX - 1) / per_track || SIZE_MAX - 1 - n * per_track < texts) return false;
  const size_t doubles = n * sizeof(jdouble);
  const size_t ints = 4 * n * sizeof(jint);
  copy_ = malloc(doubles + ints + texts + 1);  // + 1: never a zero-sized block
  if (!copy_) return false;
  d_ = static_cast<jdouble*>(copy_);
  o_ = reinterpret_cast<jint*>(static_cast<char*>(copy_) + doubles);
  char* t = static_cast<char*>(copy_) + doubles + ints;
  env_->GetDoubleArrayRegion(durations_, 0, n_, d_);
  env_->GetIntArrayRegion(offsets_, 0, static_cast<jsize>(4 * n), o_);
  env_->GetByteArrayRegion(texts_, 0, static_cast<jsize>(texts), reinterpret_cast<jbyte*>(t));
  t_ = t;
  return !env_->ExceptionCheck();
}

packed_tracks::~packed_tracks() {
  if (copy_) {
    free(copy_);
  } else {
    if (d_) env_->ReleasePrimitiveArrayCritical(durations_, d_, JNI_ABORT);
    if (o_) env_->ReleasePrimitiveArrayCritical(offsets_, o_, JNI_ABORT);
    if (t_) env_->ReleasePrimitiveArrayCritical(texts_, const_cast<char*>(t_), JNI_ABORT);
  }
  free(tracks_);
}

void packed_tracks::throw_failure(JNIEnv* env) {
  if (!env->ExceptionCheck()) throw_oom(env);
}

}  // namespace pbk_jni
