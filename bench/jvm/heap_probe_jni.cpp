/*
 * heap_probe_jni.cpp - the natives of HeapProbe.java: heap_count.h's
 * counting, for a JVM that runs with this object preloaded (LD_PRELOAD), so
 * that its allocator wrappers are every object's malloc, the library's and
 * the JNI glue's included. Loaded without the preload they would count
 * only this object's own calls, and the bench says so.
 */
#include <jni.h>

#include "../heap_count.h"

extern "C" {

JNIEXPORT void JNICALL Java_HeapProbe_start(JNIEnv*, jclass) { heap_count::start(); }

JNIEXPORT void JNICALL Java_HeapProbe_stop(JNIEnv*, jclass) { heap_count::stop(); }

JNIEXPORT jlong JNICALL Java_HeapProbe_peak(JNIEnv*, jclass) { return heap_count::peak(); }

JNIEXPORT jlong JNICALL Java_HeapProbe_inUse(JNIEnv*, jclass) { return heap_count::in_use(); }

}  // extern "C"
