// codescan/jni/jni_util.h
//
// Small wrappers over the Java runtime's native interface for building result
// objects, and the text conversion through Java charsets:
//  - JniObject, JniObjectArray: an object or object array and its class;
//  - ToJstring, ToJbyteArray, FromJstring;
//  - JniEncodingConverter: the EncodingsConverter of a JNI call.
//
// Every call first checks for a pending Java exception and does nothing when
// there is one; a failed field look-up leaves its exception pending. So after
// the first failure the rest of a conversion is skipped, and the JNI entry
// point reports the exception once.
//
// Local references are freed as soon as they are stored, so that the number
// alive at once does not grow with the number of results or entries (the
// runtime's local-reference table is bounded): a wrapper frees its class
// reference when it goes out of scope, a string or byte array set on a field
// or element is freed after the set, and an object or array handed back by a
// wrapper belongs to the caller, who frees it once stored (SetOwned...).
//
// Text crosses as standard UTF-8 bytes through String(byte[], "UTF-8") and
// String.getBytes("UTF-8"), never as the runtime's modified UTF-8, so NUL and
// characters outside the Basic Multilingual Plane survive both ways.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codescan/common/encodings.h"

namespace linnwader {

inline constexpr char kBarcodeClass[] = "com/veltra/corvane/libraries/linnwader/Barcode";

class JniObject {
 public:
  // Creates a new object of the class with its no-argument constructor.
  JniObject(JNIEnv* env, const char* className);
  // Wraps an existing object (which stays the caller's).
  JniObject(JNIEnv* env, jobject object);
  ~JniObject();
  JniObject(const JniObject&) = delete;
  JniObject& operator=(const JniObject&) = delete;

  jobject object() const { return object_; }
  bool ok() const { return object_ != nullptr && !env_->ExceptionCheck(); }

  void SetIntField(const char* name, int32_t value);
  int32_t GetIntField(const char* name);
  void SetDoubleField(const char* name, double value);
  bool GetBooleanField(const char* name);
  void SetBooleanField(const char* name, bool value);
  void SetStringField(const char* name, std::string_view value);
  void SetByteArrayField(const char* name, std::string_view value);
  jobject GetObjectField(const char* name, const char* type);
  void SetObjectField(const char* name, const char* type, jobject value);
  // Sets the field and frees the local reference `value`.
  void SetOwnedObjectField(const char* name, const char* type, jobject value);

 private:
  jfieldID Field(const char* name, const char* type);

  JNIEnv* env_;
  jclass class_ = nullptr;
  jobject object_ = nullptr;
};

class JniObjectArray {
 public:
  JniObjectArray(JNIEnv* env, int32_t count, const char* elementClassName);
  ~JniObjectArray();
  JniObjectArray(const JniObjectArray&) = delete;
  JniObjectArray& operator=(const JniObjectArray&) = delete;

  jobjectArray array() const { return array_; }
  void SetElement(int32_t index, jobject object);
  // Sets the element and frees the local reference `object`.
  void SetOwnedElement(int32_t index, jobject object);
  void SetElement(int32_t index, std::string_view text);

 private:
  JNIEnv* env_;
  jclass class_ = nullptr;
  jobjectArray array_ = nullptr;
};

// A Java String of the UTF-8 bytes, or null on any failure.
jstring ToJstring(JNIEnv* env, std::string_view text);
// A Java byte array of the bytes, or null on failure.
jbyteArray ToJbyteArray(JNIEnv* env, std::string_view bytes);
// The UTF-8 bytes of a Java String; false (out untouched) on failure.
bool FromJstring(JNIEnv* env, jstring text, std::string* out);

// JniEncodingConverter
//
// Converts through the Java charset of the encoding id: id 14 (UTF-8) returns
// the bytes unchanged, ids without a Java charset give "Unknown encoding", and
// a failed conversion gives the empty string.
class JniEncodingConverter : public EncodingsConverter {
 public:
  explicit JniEncodingConverter(JNIEnv* env) : env_(env) {}
  std::string Convert(std::string_view bytes, int32_t encoding) override;

 private:
  JNIEnv* env_;
};

// Copies a result into an existing Java Barcode object (only the base fields
// and corner points in the QR-only build).
struct Barcode;
void ToJBarcode(const Barcode& barcode, JNIEnv* env, jobject object);

// Fills the options from the caller's options object, field by field (null:
// every symbology but the token code, the other fields at their defaults). A
// field that cannot be read leaves its exception pending and reads, with
// every later one, 0 or false.
struct RecognitionOptions;
void ConvertOptions(jobject options, JNIEnv* env, RecognitionOptions* out);

}  // namespace linnwader

namespace linnwader {

// The luminance of an RGBA platform bitmap (0.2989 R + 0.587 G + 0.114 B,
// rounded half away from zero), copied with the pixels locked and unlocked
// again before returning; false for another format or a failed description
// or lock.
bool BitmapToLuminance(JNIEnv* env, jobject bitmap, std::vector<uint8_t>* luminance,
                       int32_t* width, int32_t* height);

}  // namespace linnwader
