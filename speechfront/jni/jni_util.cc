/*
 * Guards the boundary between Java calls and native code with argument checks, field look-ups,
 * writes into result objects and creation of long-lived references. Checks and look-ups report
 * failure through a pending Java exception plus a false, 0 or null result, so a caller must stop
 * on that result before making ordinary JNI calls. Field ids come from LookUpFieldRow first, and
 * WriteFieldRow then needs the same type for the same id.
 */
#include "speechfront/jni/jni_util.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace speech_fendle {

void ThrowJavaException(JNIEnv* env, const char* class_name, const char* message) {
  jclass clazz = env->FindClass(class_name);
  if (clazz == nullptr) return;
  env->ThrowNew(clazz, message);
  // DeleteLocalRef is among the few JNI calls permitted while an exception is pending.
  env->DeleteLocalRef(clazz);
}

bool IsNullReference(JNIEnv* env, jobject object) {
  // A weak global reference whose object was collected is a non-null handle, yet IsSameObject
  // reports it equal to null.
  return object == nullptr || env->IsSameObject(object, nullptr);
}

jfieldID LookUpField(JNIEnv* env, jclass clazz, const char* name, const char* signature,
                     const char* message) {
  jfieldID field = env->GetFieldID(clazz, name, signature);
  if (field == nullptr) {
    // GetFieldID leaves its own error pending, and the FindClass inside ThrowJavaException must
    // not run until that is cleared.
    if (env->ExceptionCheck()) env->ExceptionClear();
    ThrowJavaException(env, kNoSuchFieldError, message);
  }
  return field;
}

jfieldID LookUpFieldRow(JNIEnv* env, jclass clazz, const char* owner, const char* name,
                        JavaFieldType type) {
  // The enum value is itself the JNI signature letter, so kLong yields "J".
  const char signature[] = {static_cast<char>(type), '\0'};
  // Formatted in place: nothing here may throw into the Java frame.
  char message[256];
  std::snprintf(message, sizeof(message), "%s.%s with type %s", owner, name, signature);
  return LookUpField(env, clazz, name, signature, message);
}

void WriteFieldRow(JNIEnv* env, jobject object, jfieldID id, JavaFieldType type, int64_t value) {
  switch (type) {
    case JavaFieldType::kInt:
      // Clamping stores 3000000000 as 2147483647 instead of letting it wrap to a negative int.
      env->SetIntField(object, id, static_cast<jint>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)));
      return;
    case JavaFieldType::kLong:
      env->SetLongField(object, id, value);
      return;
  }
}

bool ByteRangeFits(jint offset, jint length, jsize array_length) {
  if (offset < 0 || length < 0 || array_length < 0) return false;
  // In 64 bits 2147483647 + 1 is 2147483648 and is refused, where a jint sum would overflow. An
  // empty range at offset == array_length fits.
  return static_cast<int64_t>(offset) + static_cast<int64_t>(length) <=
         static_cast<int64_t>(array_length);
}

bool CheckSampleRange(JNIEnv* env, jbyteArray audio, jint start_byte, jint length_bytes) {
  if (IsNullReference(env, audio)) {
    ThrowJavaException(env, kIllegalArgumentException, "audio buffer must not be null");
    return false;
  }
  // A negative odd start gives remainder -1 and stops here; a negative even one is left to
  // ByteRangeFits.
  if (start_byte % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "startByte is not 2 byte aligned to sample size");
    return false;
  }
  if (length_bytes % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "lengthBytes is not a multiple of 2");
    return false;
  }
  if (!ByteRangeFits(start_byte, length_bytes, env->GetArrayLength(audio))) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException,
                       "startByte + lengthBytes is over the end of the audioBuffer");
    return false;
  }
  return true;
}

jlong DataHandleOf(JNIEnv* env, jobject data, const char* class_name, const char* field,
                   const char* argument) {
  // The names are the callers' short literals: every message fits.
  char message[160];
  if (IsNullReference(env, data)) {
    std::snprintf(message, sizeof(message), "%s is null.", argument);
    ThrowJavaException(env, kNullPointerException, message);
    return 0;
  }
  jclass clazz = env->GetObjectClass(data);
  std::snprintf(message, sizeof(message), "%s.%s with type J", class_name, field);
  jfieldID handle_field = LookUpField(env, clazz, field, "J", message);
  // The field id does not depend on this local reference: the class stays loaded while `data` is
  // alive.
  env->DeleteLocalRef(clazz);
  if (handle_field == nullptr) return 0;
  const jlong handle = env->GetLongField(data, handle_field);
  if (handle == 0) {
    std::snprintf(message, sizeof(message), "Provided %s appears to have been deleted", argument);
    ThrowJavaException(env, kNullPointerException, message);
  }
  return handle;
}

jclass GlobalPackageClass(JNIEnv* env, const char* name) {
  const std::string full = std::string("com/veltra/speech/fendle/") + name;
  jclass local = env->FindClass(full.c_str());
  if (local == nullptr) return nullptr;
  // The local reference ends with the native call; the global one lasts until its owner deletes
  // it.
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

jobject NewGlobalObject(JNIEnv* env, jclass clazz, jmethodID constructor, const char* message) {
  jobject local = env->NewObject(clazz, constructor);
  if (local == nullptr) {
    // An exception thrown by the constructor is kept, so Java sees the real cause.
    if (!env->ExceptionCheck()) ThrowJavaException(env, kOutOfMemoryError, message);
    return nullptr;
  }
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  if (global == nullptr) ThrowJavaException(env, kOutOfMemoryError, message);
  return global;
}

}  // namespace speech_fendle
