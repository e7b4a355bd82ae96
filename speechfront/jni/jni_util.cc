#include "speechfront/jni/jni_util.h"

#include <cstdint>
#include <string>

namespace speech_fendle {

void ThrowJavaException(JNIEnv* env, const char* class_name, const char* message) {
  jclass clazz = env->FindClass(class_name);
  if (clazz == nullptr) return;
  env->ThrowNew(clazz, message);
  env->DeleteLocalRef(clazz);
}

bool IsNullReference(JNIEnv* env, jobject object) {
  return object == nullptr || env->IsSameObject(object, nullptr);
}

jfieldID LookUpField(JNIEnv* env, jclass clazz, const char* name, const char* signature,
                     const char* message) {
  jfieldID field = env->GetFieldID(clazz, name, signature);
  if (field == nullptr) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    ThrowJavaException(env, kNoSuchFieldError, message);
  }
  return field;
}

bool ByteRangeFits(jint offset, jint length, jsize array_length) {
  if (offset < 0 || length < 0 || array_length < 0) return false;
  return static_cast<int64_t>(offset) + static_cast<int64_t>(length) <=
         static_cast<int64_t>(array_length);
}

jclass GlobalPackageClass(JNIEnv* env, const char* name) {
  const std::string full = std::string("com/veltra/speech/fendle/") + name;
  jclass local = env->FindClass(full.c_str());
  if (local == nullptr) return nullptr;
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

jobject NewGlobalObject(JNIEnv* env, jclass clazz, jmethodID constructor, const char* message) {
  jobject local = env->NewObject(clazz, constructor);
  if (local == nullptr) {
    if (!env->ExceptionCheck()) ThrowJavaException(env, kOutOfMemoryError, message);
    return nullptr;
  }
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  if (global == nullptr) ThrowJavaException(env, kOutOfMemoryError, message);
  return global;
}

}  // namespace speech_fendle
