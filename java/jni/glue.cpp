// The glue's shared helpers (glue.h): the exception classes it throws, and the texts
// that cross between Java byte arrays and C strings.
#include "glue.h"

#include <stdlib.h>
#include <string.h>

namespace pbk_jni {

namespace {

// Global references, made by keep_exception_classes in JNI_OnLoad and kept for the life
// of the process; null before, and after a load that failed.
jclass g_illegal_argument;
jclass g_illegal_state;
jclass g_null_pointer;
jclass g_out_of_memory;

// A global reference to a class; false with an exception pending when it fails.
bool keep_class(JNIEnv* env, const char* name, jclass* out) {
  jclass local = env->FindClass(name);
  if (!local) return false;
  *out = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return *out != nullptr;
}

}  // namespace

bool keep_exception_classes(JNIEnv* env) {
  if (keep_class(env, "java/lang/IllegalArgumentException", &g_illegal_argument) &&
      keep_class(env, "java/lang/IllegalStateException", &g_illegal_state) &&
      keep_class(env, "java/lang/NullPointerException", &g_null_pointer) &&
      keep_class(env, "java/lang/OutOfMemoryError", &g_out_of_memory)) {
    return true;
  }
  forget_exception_classes(env);
  return false;
}

void forget_exception_classes(JNIEnv* env) {
  jclass* const kept[] = {&g_illegal_argument, &g_illegal_state, &g_null_pointer, &g_out_of_memory};
  for (jclass* c : kept) {
    if (*c) env->DeleteGlobalRef(*c);
    *c = nullptr;
  }
}

void throw_oom(JNIEnv* env) { env->ThrowNew(g_out_of_memory, "out of memory"); }

void throw_illegal_argument(JNIEnv* env, const char* message) {
  env->ThrowNew(g_illegal_argument, message);
}

void throw_illegal_state(JNIEnv* env, const char* message) {
  env->ThrowNew(g_illegal_state, message);
}

void throw_rejected(JNIEnv* env, const char* message) {
  if (strcmp(message, "out of memory") == 0) {
    throw_oom(env);
  } else {
    throw_illegal_argument(env, message);
  }
}

utf8_arg::utf8_arg(JNIEnv* env, jbyteArray bytes) {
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

utf8_arg::~utf8_arg() { free(text_); }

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

jbyteArray take_text(JNIEnv* env, char* text) {
  if (!text) {
    throw_oom(env);
    return nullptr;
  }
  jbyteArray bytes = new_bytes(env, text);
  pbk_free(text);
  return bytes;
}

}  // namespace pbk_jni
