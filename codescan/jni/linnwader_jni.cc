// The JNI entry points of com.veltra.corvane.libraries.linnwader.Linnwader.
//
// Sizes from Java are checked before any pixel is read: a negative size, a
// stride below the width, a picture beyond the reader's bound
// (PictureWithinBounds: 2^28 pixels, 65536 a side; a bitmap as well; the run
// lists of the largest cost at most kMaxRunBytesPerPixel, 8 bytes a pixel), or a
// buffer or array shorter than (height - 1) x stride + width bytes throws
// IllegalArgumentException and reads nothing; so does a raw value longer than
// kMaxRawValueChars. Any other failure (a Java exception raised while reading options or
// building results, an allocation failure) is described, cleared and answered
// with null; no C++ exception leaves these functions.
#include <jni.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/common/java_fields.h"
#include "codescan/driver/linnwader.h"
#include "codescan/jni/jni_util.h"
#include "platform/bitmap/bitmap.h"
#ifndef LINNWADER_QR_ONLY
#include "codescan/driver/value_parser.h"
#endif

namespace linnwader {
namespace {

// The field of the object's class, or null when an exception is pending or
// the look-up raises one (which stays pending, so the call returns null).
jfieldID FieldOf(JNIEnv* env, jobject object, const char* name, const char* type) {
  if (env->ExceptionCheck()) return nullptr;
  jclass cls = env->GetObjectClass(object);
  jfieldID field = env->GetFieldID(cls, name, type);
  env->DeleteLocalRef(cls);
  return field;
}

// Fills the record from the object's fields, row by row, in order. A field
// that cannot be read (an exception is pending, or its look-up raises one)
// reads 0 or false, so after one missing field every later one does. A
// record field whose object is null keeps its defaults; one whose look-up
// failed reads as zeros like every field after it.
template <typename Record>
void ReadJavaFields(JNIEnv* env, jobject object, Record* record) {
  ForEachJavaField<Record>([env, object, record](const auto& row) {
    using Member = typename std::decay_t<decltype(row)>::MemberType;
    Member& member = row.Of(*record);
    jfieldID field = FieldOf(env, object, row.name, JavaSignature(row));
    if constexpr (std::is_same_v<Member, int32_t>) {
      member = field != nullptr ? env->GetIntField(object, field) : 0;
    } else if constexpr (std::is_same_v<Member, bool>) {
      member = field != nullptr && env->GetBooleanField(object, field) == JNI_TRUE;
    } else {
      static_assert(HasJavaRecord<Member>, "options hold numbers, flags and records");
      jobject nested = field != nullptr ? env->GetObjectField(object, field) : nullptr;
      if (nested == nullptr) {
        if (env->ExceptionCheck()) ReadJavaFields(env, nullptr, &member);
        return;
      }
      ReadJavaFields(env, nested, &member);
      env->DeleteLocalRef(nested);
    }
  });
}

constexpr char kTooLarge[] =
    "picture too large: at most 268435456 pixels and 65536 pixels a side";
constexpr char kRawValueTooLong[] = "raw value too long: at most 1048576 characters";
static_assert(kMaxRawValueChars == 1048576, "the message states the bound");

void ThrowIllegalArgument(JNIEnv* env, const char* message) {
  if (env->ExceptionCheck()) return;
  jclass cls = env->FindClass("java/lang/IllegalArgumentException");
  if (cls != nullptr) env->ThrowNew(cls, message);
}

// Whether width, height and stride describe an image inside `available` bytes
// (available < 0: unknown). Throws IllegalArgumentException when not.
bool CheckImage(JNIEnv* env, jint width, jint height, jint stride, int64_t available) {
  if (width < 0 || height < 0) {
    ThrowIllegalArgument(env, "width and height must not be negative");
    return false;
  }
  if (stride < width) {
    ThrowIllegalArgument(env, "stride must be at least the width");
    return false;
  }
  if (!PictureWithinBounds(width, height)) {
    ThrowIllegalArgument(env, kTooLarge);
    return false;
  }
  const int64_t needed =
      width == 0 || height == 0 ? 0 : (static_cast<int64_t>(height) - 1) * stride + width;
  if (available < needed) {
    ThrowIllegalArgument(env, "luminance buffer is shorter than (height - 1) * stride + width");
    return false;
  }
  return true;
}

// Describes and clears a pending exception; true when there was one.
bool ReportPending(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

uint8_t RgbToLuminance(uint8_t r, uint8_t g, uint8_t b) {
  const float value = static_cast<float>(0.2989 * r + 0.587 * g + 0.114 * b);
  return static_cast<uint8_t>(std::lround(value));
}

}  // namespace

void ConvertOptions(jobject object, JNIEnv* env, RecognitionOptions* options) {
  if (object == nullptr) {
    options->barcodeFormats = 0;
    return;
  }
  ReadJavaFields(env, object, options);
}

jobjectArray RecognizeLuminances(JNIEnv* env, const Luminance& luminance, jobject options) {
  jobjectArray result = nullptr;
  try {
    RecognitionOptions recognitionOptions;
    ConvertOptions(options, env, &recognitionOptions);
    JniEncodingConverter converter(env);
    recognitionOptions.encodingsConverter = &converter;
    std::vector<Barcode> barcodes;
    if (!env->ExceptionCheck()) Linnwader::Recognize(luminance, recognitionOptions, &barcodes);
    JniObjectArray array(env, static_cast<int32_t>(barcodes.size()), kBarcodeClass);
    for (size_t i = 0; i < barcodes.size() && !env->ExceptionCheck(); ++i) {
      JniObject object(env, kBarcodeClass);
      ToJBarcode(barcodes[i], env, object.object());
      array.SetOwnedElement(static_cast<int32_t>(i), object.object());
    }
    result = array.array();
  } catch (...) {
    // Only allocation failures can get here; the caller gets null.
    result = nullptr;
    if (!env->ExceptionCheck()) return nullptr;
  }
  if (ReportPending(env)) return nullptr;
  return result;
}

}  // namespace linnwader

using linnwader::CheckImage;
using linnwader::Luminance;

namespace linnwader {

bool BitmapToLuminance(JNIEnv* env, jobject bitmap, std::vector<uint8_t>* luminance,
                       int32_t* width, int32_t* height) {
  if (bitmap == nullptr) return false;
  CorvaneBitmapInfo info;
  if (CorvaneBitmap_getInfo(env, bitmap, &info) != CORVANE_BITMAP_RESULT_SUCCESS) return false;
  if (info.format != CORVANE_BITMAP_FORMAT_RGBA_8888) return false;
  // A description whose rows do not hold their pixels is not usable.
  if (info.width > INT32_MAX / 4 || info.height > INT32_MAX ||
      static_cast<uint64_t>(info.stride) < static_cast<uint64_t>(info.width) * 4) {
    return false;
  }
  // Refused before the luminance copy is sized from it.
  if (!PictureWithinBounds(info.width, info.height)) {
    ThrowIllegalArgument(env, kTooLarge);
    return false;
  }
  try {
    luminance->assign(static_cast<size_t>(info.width) * info.height, 0);
  } catch (...) {
    return false;
  }
  *width = static_cast<int32_t>(info.width);
  *height = static_cast<int32_t>(info.height);
  if (luminance->empty()) return true;  // no pixels to lock
  void* pixels = nullptr;
  if (CorvaneBitmap_lockPixels(env, bitmap, &pixels) != CORVANE_BITMAP_RESULT_SUCCESS) {
    return false;
  }
  if (pixels == nullptr) {
    CorvaneBitmap_unlockPixels(env, bitmap);
    return false;
  }
  const auto* base = static_cast<const uint8_t*>(pixels);
  for (uint32_t r = 0; r < info.height; ++r) {
    const uint8_t* row = base + ((static_cast<size_t>(r) * info.stride) & ~static_cast<size_t>(3));
    uint8_t* out = &(*luminance)[static_cast<size_t>(r) * info.width];
    for (uint32_t c = 0; c < info.width; ++c) {
      out[c] = RgbToLuminance(row[4 * c], row[4 * c + 1], row[4 * c + 2]);
    }
  }
  // Unlocked before recognition: only the copy is read from here on.
  CorvaneBitmap_unlockPixels(env, bitmap);
  return true;
}

}  // namespace linnwader

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_Linnwader_recognizeBitmapNative(JNIEnv* env, jobject,
                                                                            jobject bitmap,
                                                                            jobject options) {
  std::vector<uint8_t> luminance;
  int32_t width = 0, height = 0;
  if (!linnwader::BitmapToLuminance(env, bitmap, &luminance, &width, &height)) return nullptr;
  const Luminance image{luminance.data(), width, height, width};
  return linnwader::RecognizeLuminances(env, image, options);
}

namespace {

jobjectArray RecognizeBuffer(JNIEnv* env, jint width, jint height, jint stride, jobject buffer,
                             jobject options) {
  void* address = buffer != nullptr ? env->GetDirectBufferAddress(buffer) : nullptr;
  if (address == nullptr) {
    linnwader::ThrowIllegalArgument(env, "luminance must be a direct byte buffer");
    return nullptr;
  }
  if (!CheckImage(env, width, height, stride, env->GetDirectBufferCapacity(buffer))) return nullptr;
  const Luminance image{static_cast<const uint8_t*>(address), width, height, stride};
  return linnwader::RecognizeLuminances(env, image, options);
}

jobjectArray RecognizeArray(JNIEnv* env, jint width, jint height, jint stride, jbyteArray array,
                            jobject options) {
  if (array == nullptr) {
    linnwader::ThrowIllegalArgument(env, "luminance must not be null");
    return nullptr;
  }
  if (!CheckImage(env, width, height, stride, env->GetArrayLength(array))) return nullptr;
  jbyte* elements = env->GetByteArrayElements(array, nullptr);
  if (elements == nullptr) {
    linnwader::ReportPending(env);
    return nullptr;
  }
  const Luminance image{reinterpret_cast<const uint8_t*>(elements), width, height, stride};
  jobjectArray result = linnwader::RecognizeLuminances(env, image, options);
  env->ReleaseByteArrayElements(array, elements, JNI_ABORT);
  return result;
}

}  // namespace

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_Linnwader_recognizeBufferNative(
    JNIEnv* env, jobject, jint width, jint height, jobject buffer, jobject options) {
  return RecognizeBuffer(env, width, height, width, buffer, options);
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_Linnwader_recognizeStridedBufferNative(
    JNIEnv* env, jobject, jint width, jint height, jint stride, jobject buffer, jobject options) {
  return RecognizeBuffer(env, width, height, stride, buffer, options);
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_Linnwader_recognizeNative(JNIEnv* env, jobject,
                                                                      jint width, jint height,
                                                                      jbyteArray array,
                                                                      jobject options) {
  return RecognizeArray(env, width, height, width, array, options);
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_Linnwader_recognizeStridedNative(
    JNIEnv* env, jobject, jint width, jint height, jint stride, jbyteArray array, jobject options) {
  return RecognizeArray(env, width, height, stride, array, options);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_veltra_corvane_libraries_linnwader_Linnwader_parseRawValue(JNIEnv* env, jobject,
                                                                    jstring rawValue,
                                                                    jint format) {
  if (rawValue == nullptr) return nullptr;
  if (env->GetStringLength(rawValue) > linnwader::kMaxRawValueChars) {
    linnwader::ThrowIllegalArgument(env, linnwader::kRawValueTooLong);
    return nullptr;
  }
  jobject result = nullptr;
  try {
    linnwader::Barcode barcode;
    barcode.format = format;
    if (linnwader::FromJstring(env, rawValue, &barcode.rawValue)) {
#ifndef LINNWADER_QR_ONLY
      linnwader::ValueParser::Parse(&barcode);
#endif
      linnwader::JniObject object(env, linnwader::kBarcodeClass);
      linnwader::ToJBarcode(barcode, env, object.object());
      result = object.object();
    }
  } catch (...) {
    result = nullptr;
  }
  if (linnwader::ReportPending(env)) return nullptr;
  return result;
}
