// platform/bitmap/bitmap.h
//
// The operating system's bitmap access for native code, over real JNI: the
// description of a platform bitmap object and locking of its pixel memory.
// On this machine the bitmap object is corvane.graphics.Bitmap, a Java class
// that keeps its pixels in a direct byte buffer and has switches that make
// the description or the lock fail, for tests.
//
// Example:
//   CorvaneBitmapInfo info;
//   void* pixels;
//   if (CorvaneBitmap_getInfo(env, bitmap, &info) == CORVANE_BITMAP_RESULT_SUCCESS &&
//       CorvaneBitmap_lockPixels(env, bitmap, &pixels) == CORVANE_BITMAP_RESULT_SUCCESS) {
//     ... read info.height rows of info.stride bytes ...
//     CorvaneBitmap_unlockPixels(env, bitmap);
//   }
#pragma once

#include <jni.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CORVANE_BITMAP_RESULT_SUCCESS = 0,
  CORVANE_BITMAP_RESULT_BAD_PARAMETER = -1,
  CORVANE_BITMAP_RESULT_JNI_EXCEPTION = -2,
  CORVANE_BITMAP_RESULT_ALLOCATION_FAILED = -3,
};

// Pixel formats. Only RGBA_8888 (one byte each of red, green, blue, alpha in
// memory order) has code 1; the others are listed so that a bitmap can claim them.
enum {
  CORVANE_BITMAP_FORMAT_NONE = 0,
  CORVANE_BITMAP_FORMAT_RGBA_8888 = 1,
  CORVANE_BITMAP_FORMAT_RGB_565 = 4,
  CORVANE_BITMAP_FORMAT_A_8 = 8,
};

typedef struct {
  uint32_t width;
  uint32_t height;
  uint32_t stride;  // bytes from one row to the next
  int32_t format;
  uint32_t flags;
} CorvaneBitmapInfo;

// Fills the description; a negative result on failure (info untouched).
int CorvaneBitmap_getInfo(JNIEnv* env, jobject bitmap, CorvaneBitmapInfo* info);
// Locks the pixel memory and gives its address, valid until the unlock.
int CorvaneBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** addressOut);
int CorvaneBitmap_unlockPixels(JNIEnv* env, jobject bitmap);

#ifdef __cplusplus
}
#endif
