#include "platform/bitmap/bitmap.h"

#include <cstring>

// The Java side (corvane.graphics.Bitmap) holds: int width, height, stride,
// format; a direct ByteBuffer pixels; the test switches failInfo, failLock and
// poisonOnUnlock; and lockCount, which the lock raises and the unlock lowers.
namespace {

constexpr int kSuccess = CORVANE_BITMAP_RESULT_SUCCESS;
constexpr int kBadParameter = CORVANE_BITMAP_RESULT_BAD_PARAMETER;
constexpr int kJniException = CORVANE_BITMAP_RESULT_JNI_EXCEPTION;

// The field of the object's class; null when it is missing (the look-up's
// exception is cleared: this layer reports through its result codes).
jfieldID FieldOf(JNIEnv* env, jobject object, const char* name, const char* type) {
  jclass cls = env->GetObjectClass(object);
  jfieldID field = env->GetFieldID(cls, name, type);
  env->DeleteLocalRef(cls);
  if (field == nullptr) env->ExceptionClear();
  return field;
}

bool ReadInt(JNIEnv* env, jobject object, const char* name, jint* out) {
  jfieldID field = FieldOf(env, object, name, "I");
  if (field != nullptr) *out = env->GetIntField(object, field);
  return field != nullptr;
}

bool ReadBool(JNIEnv* env, jobject object, const char* name) {
  jfieldID field = FieldOf(env, object, name, "Z");
  return field != nullptr && env->GetBooleanField(object, field) == JNI_TRUE;
}

bool WriteInt(JNIEnv* env, jobject object, const char* name, jint value) {
  jfieldID field = FieldOf(env, object, name, "I");
  if (field != nullptr) env->SetIntField(object, field, value);
  return field != nullptr;
}

// The pixel buffer and its size, when the bitmap has a usable one.
bool PixelBuffer(JNIEnv* env, jobject bitmap, void** address, jlong* capacity) {
  jfieldID field = FieldOf(env, bitmap, "pixels", "Ljava/nio/ByteBuffer;");
  if (field == nullptr) return false;
  jobject buffer = env->GetObjectField(bitmap, field);
  if (buffer == nullptr) return false;
  *address = env->GetDirectBufferAddress(buffer);
  *capacity = env->GetDirectBufferCapacity(buffer);
  env->DeleteLocalRef(buffer);
  return *address != nullptr && *capacity >= 0;
}

}  // namespace

extern "C" int CorvaneBitmap_getInfo(JNIEnv* env, jobject bitmap, CorvaneBitmapInfo* info) {
  if (env == nullptr || bitmap == nullptr || info == nullptr) return kBadParameter;
  if (env->ExceptionCheck()) return kJniException;
  if (ReadBool(env, bitmap, "failInfo")) return kBadParameter;
  jint width, height, stride, format;
  if (!ReadInt(env, bitmap, "width", &width) || !ReadInt(env, bitmap, "height", &height) ||
      !ReadInt(env, bitmap, "stride", &stride) || !ReadInt(env, bitmap, "format", &format)) {
    return kJniException;
  }
  if (width < 0 || height < 0 || stride < 0) return kBadParameter;
  info->width = static_cast<uint32_t>(width);
  info->height = static_cast<uint32_t>(height);
  info->stride = static_cast<uint32_t>(stride);
  info->format = format;
  info->flags = 0;
  return kSuccess;
}

extern "C" int CorvaneBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** addressOut) {
  if (env == nullptr || bitmap == nullptr) return kBadParameter;
  if (env->ExceptionCheck()) return kJniException;
  if (ReadBool(env, bitmap, "failLock")) return kBadParameter;
  jint height = 0, stride = 0, count = 0;
  void* address;
  jlong capacity;
  if (!ReadInt(env, bitmap, "height", &height) || !ReadInt(env, bitmap, "stride", &stride) ||
      !PixelBuffer(env, bitmap, &address, &capacity)) {
    return kBadParameter;
  }
  // The platform promises height rows of stride bytes behind the address.
  if (capacity < static_cast<jlong>(height) * stride) return kBadParameter;
  ReadInt(env, bitmap, "lockCount", &count);
  WriteInt(env, bitmap, "lockCount", count + 1);
  if (addressOut != nullptr) *addressOut = address;
  return kSuccess;
}

extern "C" int CorvaneBitmap_unlockPixels(JNIEnv* env, jobject bitmap) {
  if (env == nullptr || bitmap == nullptr) return kBadParameter;
  jint count = 0;
  if (!ReadInt(env, bitmap, "lockCount", &count) || count <= 0) return kBadParameter;
  WriteInt(env, bitmap, "lockCount", count - 1);
  // After the unlock the memory is no longer the caller's: with the switch on,
  // whoever still reads it sees black.
  void* address;
  jlong capacity;
  if (ReadBool(env, bitmap, "poisonOnUnlock") && PixelBuffer(env, bitmap, &address, &capacity)) {
    std::memset(address, 0, static_cast<size_t>(capacity));
  }
  return kSuccess;
}
