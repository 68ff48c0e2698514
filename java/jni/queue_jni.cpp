// The JNI glue's entry: JNI_OnLoad registers the natives of halvern.tenvale.queue.
// PlaybackQueue, which forward each call to the C function it is named after and turn
// failures into Java exceptions (glue.h states the contracts they keep). Each part of the
// glue lists its own natives (queue_calls.cpp, queue_rows.cpp, queue_session.cpp,
// queue_store.cpp).
//
// Natives are registered here rather than found by their exported names, so the only
// export is JNI_OnLoad (see queue_jni.map) and the Java class name is written once, below.
#include <jni.h>

#include "glue.h"

namespace {

constexpr const char k_queue_class[] = "halvern/tenvale/queue/PlaybackQueue";

// Registers every part's natives on queue; false with the JVM's error pending (the
// NoSuchMethodError of a native the class lacks) at the first part that fails. The parts
// before it stay registered: the caller unregisters them.
bool register_all(JNIEnv* env, jclass queue) {
  const pbk_jni::native_table parts[] = {pbk_jni::queue_natives(), pbk_jni::rows_natives(),
                                         pbk_jni::session_natives(), pbk_jni::store_natives()};
  for (const pbk_jni::native_table& part : parts) {
    if (env->RegisterNatives(queue, part.methods, part.count) != JNI_OK) return false;
  }
  return true;
}

}  // namespace

// Called when this library is loaded: by PlaybackQueue at its first use, or by the app
// itself. Any failure makes the load fail, so no native is ever called half set up, and
// the registration is all or nothing: a class that lacks one of the natives (a shrinker
// removed it) gets none, and the load fails with the NoSuchMethodError that names it.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  if (!pbk_jni::keep_exception_classes(env)) return JNI_ERR;
  jclass queue = env->FindClass(k_queue_class);
  if (!queue) {
    pbk_jni::forget_exception_classes(env);
    return JNI_ERR;
  }
  const bool registered = register_all(env, queue);
  if (!registered) {
    // RegisterNatives stops at the first method it does not find and keeps those before
    // it, as the parts before keep theirs, and all of them would point into this library
    // once the failed load unloads it. They are unregistered with the error set aside,
    // then the error is raised again.
    jthrowable missing = env->ExceptionOccurred();
    env->ExceptionClear();
    env->UnregisterNatives(queue);
    if (missing) {
      env->Throw(missing);
      env->DeleteLocalRef(missing);
    }
    pbk_jni::forget_exception_classes(env);
  }
  env->DeleteLocalRef(queue);
  return registered ? JNI_VERSION_1_6 : JNI_ERR;
}
