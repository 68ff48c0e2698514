// Tracks that cross from Java packed by PackedTracks.java: every text NUL-terminated
// UTF-8 in one byte array, the offset of each (four a track: stream URL, title, artist,
// artwork URL) in an int array, and the durations in a double array.
//
// While the library reads them, the three arrays are held in critical sections, so the
// texts reach it without a copy. The contract that comes with that: between making a
// packed_tracks and its end (leave the scope that holds it), no JNI call is made.
#ifndef PBK_JNI_PACKED_TRACKS_H
#define PBK_JNI_PACKED_TRACKS_H

#include <jni.h>
#include <stddef.h>

#include "pbk.h"

namespace pbk_jni {

class packed_tracks {
 public:
  packed_tracks(JNIEnv* env, jbyteArray texts, jintArray offsets, jdoubleArray durations);
  ~packed_tracks();
  packed_tracks(const packed_tracks&) = delete;
  packed_tracks& operator=(const packed_tracks&) = delete;

  // False when the tracks could not be set up: out of memory here (no exception
  // pending), or an array the JVM could not pin (then with its exception pending).
  bool ok() const { return ok_; }
  // The tracks as the library takes them, pointing into the pinned texts.
  const pbk_track_in* tracks() const { return tracks_; }
  size_t count() const { return static_cast<size_t>(n_); }

  // The answer for tracks that were not ok(), given once the packed_tracks has ended:
  // OutOfMemoryError, unless the JVM's own exception is pending.
  static void throw_failure(JNIEnv* env);

 private:
  JNIEnv* env_;
  jbyteArray texts_;
  jintArray offsets_;
  jdoubleArray durations_;
  jsize n_ = 0;
  pbk_track_in* tracks_ = nullptr;  // n_ of them, malloc'd
  const char* t_ = nullptr;         // the pinned texts
  jint* o_ = nullptr;               // the pinned offsets
  jdouble* d_ = nullptr;            // the pinned durations
  bool ok_ = false;
};

}  // namespace pbk_jni

#endif  // PBK_JNI_PACKED_TRACKS_H
