// Test-only JNI entry points of JniProbe, in the test build of the JNI layer
// (speechfront_testing_jni_probe): the field rows of the endpointer's result,
// and C allocations of the layer made to fail one at a time.
//
// The build links the layer with the linker's --wrap for malloc, calloc and
// aligned_alloc, so every such call the layer and its components make comes
// here first; the JVM's own allocations do not.
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "speechfront/jni/endpointer_result_fields.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_aligned_alloc(size_t alignment, size_t size);

namespace {

// Allocations on this thread to let through before one fails; -1: none fails.
thread_local int64_t let_through = -1;
thread_local bool failed = false;

bool FailsNow() {
  if (let_through < 0) return false;
  if (let_through > 0) {
    --let_through;
    return false;
  }
  let_through = -1;
  failed = true;
  return true;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t size) { return FailsNow() ? nullptr : __real_malloc(size); }

extern "C" void* __wrap_calloc(size_t count, size_t size) {
  return FailsNow() ? nullptr : __real_calloc(count, size);
}

extern "C" void* __wrap_aligned_alloc(size_t alignment, size_t size) {
  return FailsNow() ? nullptr : __real_aligned_alloc(alignment, size);
}

extern "C" {

JNIEXPORT jobjectArray JNICALL
Java_com_veltra_speech_fendle_JniProbe_endpointerResultRows(JNIEnv* env, jclass) {
  using speech_fendle::kEndpointerResultRows;
  jclass string_class = env->FindClass("java/lang/String");
  if (string_class == nullptr) return nullptr;
  const auto count = static_cast<jsize>(std::size(kEndpointerResultRows));
  jobjectArray rows = env->NewObjectArray(count, string_class, nullptr);
  env->DeleteLocalRef(string_class);
  if (rows == nullptr) return nullptr;
  for (jsize i = 0; i < count; ++i) {
    const auto& row = kEndpointerResultRows[i];
    const std::string text = std::string(row.name) + " " + static_cast<char>(row.type);
    jstring element = env->NewStringUTF(text.c_str());
    if (element == nullptr) return nullptr;
    env->SetObjectArrayElement(rows, i, element);
    env->DeleteLocalRef(element);
  }
  return rows;
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_JniProbe_failAllocationAfter(JNIEnv*, jclass,
                                                                                jint after) {
  let_through = after;
  failed = false;
}

JNIEXPORT jboolean JNICALL Java_com_veltra_speech_fendle_JniProbe_allocationFailed(JNIEnv*,
                                                                                 jclass) {
  const bool result = failed;
  let_through = -1;
  failed = false;
  return result ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
