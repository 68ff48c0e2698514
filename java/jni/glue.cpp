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
jclass g_index_out_of_bounds;
jclass g_null_pointer;
jclass g_out_of_memory;
jclass g_invalid_session;      // the binding's subclasses of IllegalArgumentException,
jclass g_unsupported_session;  // one for each failure that a caller acts on
jclass g_invalid_tracks;
jclass g_invalid_utf8;

// Every class kept, with its name. The binding's own classes keep their names in a
// shrunk app by the rules of java/consumer-rules.pro.
struct kept_class {
  const char* name;
  jclass* ref;
};
const kept_class k_kept[] = {
    {"java/lang/IllegalArgumentException", &g_illegal_argument},
    {"java/lang/IllegalStateException", &g_illegal_state},
    {"java/lang/IndexOutOfBoundsException", &g_index_out_of_bounds},
    {"java/lang/NullPointerException", &g_null_pointer},
    {"java/lang/OutOfMemoryError", &g_out_of_memory},
    {"halvern/tenvale/queue/InvalidSessionException", &g_invalid_session},
    {"halvern/tenvale/queue/UnsupportedSessionVersionException", &g_unsupported_session},
    {"halvern/tenvale/queue/InvalidTracksException", &g_invalid_tracks},
    {"halvern/tenvale/queue/InvalidUtf8Exception", &g_invalid_utf8},
};

// The library's messages that name a failure of its own class: the texts of pbk.h.
struct message_class {
  const char* message;
  jclass* ref;
};
const message_class k_rejections[] = {
    {"invalid session json", &g_invalid_session},
    {"unsupported session version", &g_unsupported_session},
    {"invalid tracks json", &g_invalid_tracks},
    {"tracks json must be array", &g_invalid_tracks},
    {"invalid track json", &g_invalid_tracks},
    {"missing streamURL", &g_invalid_tracks},
    {"track text too long", &g_invalid_tracks},
    {"invalid utf-8", &g_invalid_utf8},
    {"insert position out of range", &g_index_out_of_bounds},  // the range edits'
    {"position out of range", &g_index_out_of_bounds},
};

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
  for (const kept_class& k : k_kept) {
    if (!keep_class(env, k.name, k.ref)) {
      forget_exception_classes(env);
      return false;
    }
  }
  return true;
}

void forget_exception_classes(JNIEnv* env) {
  for (const kept_class& k : k_kept) {
    if (*k.ref) env->DeleteGlobalRef(*k.ref);
    *k.ref = nullptr;
  }
}

void throw_oom(JNIEnv* env) { env->ThrowNew(g_out_of_memory, "out of memory"); }

void throw_illegal_argument(JNIEnv* env, const char* message) {
  env->ThrowNew(g_illegal_argument, message);
}

void throw_illegal_state(JNIEnv* env, const char* message) {
  env->ThrowNew(g_illegal_state, message);
}

void throw_invalid_tracks(JNIEnv* env, const char* message) {
  env->ThrowNew(g_invalid_tracks, message);
}

void throw_rejected(JNIEnv* env, const char* message) {
  if (strcmp(message, "out of memory") == 0) {
    throw_oom(env);
    return;
  }
  for (const message_class& r : k_rejections) {
    if (strcmp(message, r.message) == 0) {
      env->ThrowNew(*r.ref, message);
      return;
    }
  }
  throw_illegal_argument(env, message);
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
