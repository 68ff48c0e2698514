// The JNI glue's shared pieces: the context handle, the Java exceptions that failures
// become, the texts that cross as UTF-8 byte arrays, and the tables through which each
// part of the glue hands its natives to JNI_OnLoad (queue_jni.cpp).
//
// Contracts shared with PlaybackQueue.java, kept by every native:
//   - the Java side passes only live contexts and non-null arrays, and has already
//     refused null strings, closed queues and strings that are not valid UTF-8 text;
//   - texts travel as byte arrays of standard UTF-8 both ways (never the modified
//     UTF-8 of GetStringUTFChars / NewStringUTF, which differs from it outside the
//     Basic Multilingual Plane); an array reaching the library gets a NUL appended;
//   - a native that throws returns at once, and its return value is then unused;
//   - the library's "out of memory" and every failed allocation here throw
//     OutOfMemoryError; a rejected input throws IllegalArgumentException (or the
//     binding's subclass of it for that failure, see throw_rejected) with the
//     library's message, or with a message of our own where the library writes none;
//     a session store's file failures throw IOException (queue_store.cpp).
//
// Everything here has hidden visibility; the glue's one export is JNI_OnLoad.
#ifndef PBK_JNI_GLUE_H
#define PBK_JNI_GLUE_H

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include "pbk.h"

namespace pbk_jni {

// ---- the context handle ----

// The Java side keeps a context as a long; 0 is never passed to a native.
inline pbk_ctx* as_ctx(jlong handle) {
  return reinterpret_cast<pbk_ctx*>(static_cast<intptr_t>(handle));
}

inline jlong as_handle(pbk_ctx* ctx) { return static_cast<jlong>(reinterpret_cast<intptr_t>(ctx)); }

// ---- failures as Java exceptions ----

// Keeps global references to the exception classes the natives throw, for the life of
// the process. False, with an exception pending and nothing kept, when one is missing.
bool keep_exception_classes(JNIEnv* env);

// Drops what keep_exception_classes kept, so that a load that failed leaves nothing
// behind and a later load starts afresh. Safe with an exception pending.
void forget_exception_classes(JNIEnv* env);

// Each leaves its exception pending. ThrowNew fails only when it cannot allocate the
// exception, and then leaves an OutOfMemoryError pending instead, as good an answer.
void throw_oom(JNIEnv* env);
void throw_illegal_argument(JNIEnv* env, const char* message);
void throw_illegal_state(JNIEnv* env, const char* message);
void throw_invalid_tracks(JNIEnv* env, const char* message);  // InvalidTracksException

// A call the library rejected with `message` (its last error): "out of memory" becomes
// OutOfMemoryError, every other message names a bad argument: the binding's subclass of
// IllegalArgumentException for the session's, the tracks' and the UTF-8 messages
// (InvalidSessionException, UnsupportedSessionVersionException, InvalidTracksException,
// InvalidUtf8Exception), IndexOutOfBoundsException for the range edits' positions,
// IllegalArgumentException itself for the rest.
void throw_rejected(JNIEnv* env, const char* message);

// ---- texts ----

// A NUL-terminated C copy of a Java byte array of UTF-8. get() is null when the copy
// failed (a null array, no memory, an array the JVM could not read), with a Java
// exception pending.
class utf8_arg {
 public:
  utf8_arg(JNIEnv* env, jbyteArray bytes);
  ~utf8_arg();
  utf8_arg(const utf8_arg&) = delete;
  utf8_arg& operator=(const utf8_arg&) = delete;

  const char* get() const { return text_; }

 private:
  char* text_ = nullptr;
};

// A new Java byte array holding `text` without its NUL; null with a Java exception
// pending when it cannot be made.
jbyteArray new_bytes(JNIEnv* env, const char* text);

// A text the library handed over: copied into a Java array and released in every case.
// The library returns null only when it ran out of memory, which throws.
jbyteArray take_text(JNIEnv* env, char* text);

// ---- the natives' tables ----

// One part's natives, all registered on PlaybackQueue by JNI_OnLoad.
struct native_table {
  const JNINativeMethod* methods;
  jint count;
};

template <size_t N>
native_table table_of(const JNINativeMethod (&methods)[N]) {
  static_assert(N <= INT32_MAX, "a table's size is a jint");
  return native_table{methods, static_cast<jint>(N)};
}

// JDK headers declare the name and signature as char*, the NDK's as const char*.
#define PBK_NATIVE(name, signature, fn) \
  { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(fn) }

// The parts of the glue, one file each.
native_table queue_natives();    // the queue's calls (queue_calls.cpp)
native_table rows_natives();     // reading the queue row by row (queue_rows.cpp)
native_table session_natives();  // saving and restoring it (queue_session.cpp)
native_table store_natives();    // keeping it in a session store (queue_store.cpp)
native_table updates_natives();  // the status and a list's update (queue_updates.cpp)

}  // namespace pbk_jni

#endif  // PBK_JNI_GLUE_H
