// Tracks that cross from Java packed by PackedTracks.java: every text NUL-terminated
// UTF-8 in one byte array, the offset of each (four a track: stream URL, title, artist,
// artwork URL) in an int array, and the durations in a double array.
//
// While the library reads them, the three arrays are held in critical sections, so the
// texts reach it without a copy. The contract that comes with that: between making a
// packed_tracks and its end (leave the scope that holds it), no JNI call is made, and
// none that blocks either. A call that does file I/O meanwhile (a store's open reads,
// writes and syncs its file) takes the copied hold instead: a critical section held
// across a sync would hold off the collector, on every thread, for as long.
#ifndef PBK_JNI_PACKED_TRACKS_H
#define PBK_JNI_PACKED_TRACKS_H

#include <jni.h>
#include <stddef.h>

#include "pbk.h"

namespace pbk_jni {

// How the arrays reach the library: pinned in critical sections (the contract above), or
// copied into one block of native memory, which lets the call do anything meanwhile.
enum class packed_hold { pinned, copied };

class packed_tracks {
 public:
  packed_tracks(JNIEnv* env, jbyteArray texts, jintArray offsets, jdoubleArray durations,
                packed_hold hold = packed_hold::pinned);
  ~packed_tracks();
  packed_tracks(const packed_tracks&) = delete;
  packed_tracks& operator=(const packed_tracks&) = delete;

  // False when the tracks could not be set up: out of memory here (no exception
  // pending), or an array the JVM could not pin or copy (then with its exception pending).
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
  const char* t_ = nullptr;         // the texts, pinned or in copy_
  jint* o_ = nullptr;               // the offsets, pinned or in copy_
  jdouble* d_ = nullptr;            // the durations, pinned or in copy_
  void* copy_ = nullptr;            // the copied hold's block: durations, offsets, texts
  bool ok_ = false;

  bool pin();
  bool copy();
};

}  // namespace pbk_jni

#endif  // PBK_JNI_PACKED_TRACKS_H
