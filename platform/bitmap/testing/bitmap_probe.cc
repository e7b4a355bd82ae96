// Native side of BitmapProbe (java/corvane/graphics/BitmapProbe.java): calls the
// bitmap functions as a library would, for the bitmap stand-in's Java test.
#include <jni.h>

#include "platform/bitmap/bitmap.h"

// Packs the result code and four fields into one array: result, width, height, stride, format.
extern "C" JNIEXPORT jintArray JNICALL Java_corvane_graphics_BitmapProbe_info(JNIEnv* env, jclass,
                                                                                jobject bitmap) {
  // Zeroed because a failing call leaves the struct untouched; the array then holds the error code
  // and four zeros.
  CorvaneBitmapInfo info{};
  const int result = CorvaneBitmap_getInfo(env, bitmap, &info);
  const jint values[5] = {result, static_cast<jint>(info.width), static_cast<jint>(info.height),
                          static_cast<jint>(info.stride), info.format};
  jintArray out = env->NewIntArray(5);
  env->SetIntArrayRegion(out, 0, 5, values);
  return out;
}

extern "C" JNIEXPORT jint JNICALL Java_corvane_graphics_BitmapProbe_lock(JNIEnv* env, jclass,
                                                                         jobject bitmap) {
  // The address is dropped, but the lock stays held until the unlock function below is called.
  void* address = nullptr;
  return CorvaneBitmap_lockPixels(env, bitmap, &address);
}

extern "C" JNIEXPORT jint JNICALL Java_corvane_graphics_BitmapProbe_unlock(JNIEnv* env, jclass,
                                                                           jobject bitmap) {
  // Gives the bad-parameter code when no lock is held.
  return CorvaneBitmap_unlockPixels(env, bitmap);
}

// Locks, reads the byte at offset through the locked address, unlocks.
extern "C" JNIEXPORT jint JNICALL Java_corvane_graphics_BitmapProbe_readLocked(JNIEnv* env, jclass,
                                                                               jobject bitmap,
                                                                               jint offset) {
  void* address = nullptr;
  const int result = CorvaneBitmap_lockPixels(env, bitmap, &address);
  if (result != CORVANE_BITMAP_RESULT_SUCCESS) return result;
  // Reading as unsigned char gives 0 to 255, so 0xFF comes back as 255 and cannot be mistaken for
  // a negative error code. The read must come before the unlock, which may zero the pixels. The
  // caller must keep `offset` inside the buffer.
  const jint value = static_cast<const unsigned char*>(address)[offset];
  CorvaneBitmap_unlockPixels(env, bitmap);
  return value;
}
