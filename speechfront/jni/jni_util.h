// speechfront/jni/jni_util.h
//
// The JNI conventions shared by every export of the speech front end: exceptions
// are thrown by class name with a fixed message (nothing happens when the class
// cannot be found), and a reference counts as null when it is null or compares
// equal to null. After throwing, an export returns 0, false or null at once.
//
// Example:
//   if (IsNullReference(env, input)) {
//     ThrowJavaException(env, kIllegalArgumentException, "input buffer can not be null");
//     return 0;
//   }
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

namespace speech_fendle {

inline constexpr char kIllegalArgumentException[] = "java/lang/IllegalArgumentException";
inline constexpr char kNullPointerException[] = "java/lang/NullPointerException";
inline constexpr char kIllegalStateException[] = "java/lang/IllegalStateException";
inline constexpr char kUnsupportedOperationException[] =
    "java/lang/UnsupportedOperationException";
inline constexpr char kArrayIndexOutOfBoundsException[] =
    "java/lang/ArrayIndexOutOfBoundsException";
inline constexpr char kOutOfMemoryError[] = "java/lang/OutOfMemoryError";
inline constexpr char kRuntimeException[] = "java/lang/RuntimeException";
inline constexpr char kNoSuchFieldError[] = "java/lang/NoSuchFieldError";
inline constexpr char kNoSuchMethodError[] = "java/lang/NoSuchMethodError";
inline constexpr char kNoClassDefFoundError[] = "java/lang/NoClassDefFoundError";

// ThrowJavaException()
//
// Throws a new instance of `class_name` with `message`. When the class cannot be
// found nothing more is done (the look-up's own error stays pending).
void ThrowJavaException(JNIEnv* env, const char* class_name, const char* message);

// IsNullReference()
//
// Whether `object` is null or compares equal to null.
bool IsNullReference(JNIEnv* env, jobject object);

// LookUpField()
//
// The id of an instance field; when it is missing, clears the look-up's own
// error and throws NoSuchFieldError with `message` (for example
// "DecimatingInputStream.inputBufferWritePos with type I"). None on failure.
jfieldID LookUpField(JNIEnv* env, jclass clazz, const char* name, const char* signature,
                     const char* message);

// JavaFieldRow
//
// One field of a Java result object that a native record fills: the field's
// name, its JNI type, and its value in the record. A table of rows, one per
// field, drives the look-up of the fields when the object is made and every
// write into it, and tests check the Java class's declared fields against it,
// so a field of the record is its row alone.
//
// Example:
//   constexpr JavaFieldRow<Counts> kCountRows[] = {
//       {"bytesConsumed", JavaFieldType::kInt, [](const Counts& c) -> int64_t { return c.bytes; }},
//   };
//   jfieldID ids[std::size(kCountRows)];
//   if (!LookUpFieldRows(env, clazz, "CountResult", kCountRows, ids)) return false;
//   WriteFieldRows(env, result, kCountRows, ids, counts);
enum class JavaFieldType : char { kInt = 'I', kLong = 'J' };

template <typename Record>
struct JavaFieldRow {
  const char* name;
  JavaFieldType type;
  // An int field shows the value held to the int range.
  int64_t (*value)(const Record&);
};

// LookUpFieldRow()
//
// LookUpField() of one row's field on `clazz`, whose NoSuchFieldError reads
// "<owner>.<name> with type <type>".
jfieldID LookUpFieldRow(JNIEnv* env, jclass clazz, const char* owner, const char* name,
                        JavaFieldType type);

// WriteFieldRow()
//
// Sets the field `id` of `object`, of type `type`, to `value`.
void WriteFieldRow(JNIEnv* env, jobject object, jfieldID id, JavaFieldType type, int64_t value);

// LookUpFieldRows()
//
// The ids of every row's field, in `ids`; false with NoSuchFieldError pending
// for the first one missing.
template <typename Record, size_t N>
bool LookUpFieldRows(JNIEnv* env, jclass clazz, const char* owner,
                     const JavaFieldRow<Record> (&rows)[N], jfieldID (&ids)[N]) {
  for (size_t i = 0; i < N; ++i) {
    ids[i] = LookUpFieldRow(env, clazz, owner, rows[i].name, rows[i].type);
    if (ids[i] == nullptr) return false;
  }
  return true;
}

// WriteFieldRows()
//
// Writes every row's value of `record` into its field of `object`.
template <typename Record, size_t N>
void WriteFieldRows(JNIEnv* env, jobject object, const JavaFieldRow<Record> (&rows)[N],
                    const jfieldID (&ids)[N], const Record& record) {
  for (size_t i = 0; i < N; ++i) {
    WriteFieldRow(env, object, ids[i], rows[i].type, rows[i].value(record));
  }
}

// ByteRangeFits()
//
// Whether [offset, offset + length) lies inside an array of `array_length` bytes,
// with negative values refused and the sum formed without overflow.
bool ByteRangeFits(jint offset, jint length, jsize array_length);

// CheckSampleRange()
//
// The checks of a stream's process call on its audio: a non-null array, a start
// and a length that are whole 16-bit samples, and a range inside the array.
// False, with the exception for the first check that fails pending:
// IllegalArgumentException "audio buffer must not be null", "startByte is not 2
// byte aligned to sample size" or "lengthBytes is not a multiple of 2", then
// ArrayIndexOutOfBoundsException "startByte + lengthBytes is over the end of the
// audioBuffer" (negative values and sums past the int range included).
bool CheckSampleRange(JNIEnv* env, jbyteArray audio, jint start_byte, jint length_bytes);

// DataHandleOf()
//
// The native handle that `data`, an argument `argument` of the data class
// `class_name` (for example "VeltraHotwordData"), keeps in its long field
// `field`: the checks of every constructor that is made from a data object.
// 0, with the exception for the first check that fails pending:
// NullPointerException "<argument> is null." for a null object, NoSuchFieldError
// "<class_name>.<field> with type J" when the class lacks the field, and
// NullPointerException "Provided <argument> appears to have been deleted" for a
// closed one.
jlong DataHandleOf(JNIEnv* env, jobject data, const char* class_name, const char* field,
                   const char* argument);

// GlobalPackageClass()
//
// A class of the package com/veltra/speech/fendle by its name inside it (for
// example "VeltraEndpointer$VeltraEndpointerResult"), as a global reference;
// none, with NoClassDefFoundError pending, when it is missing.
jclass GlobalPackageClass(JNIEnv* env, const char* name);

// NewGlobalObject()
//
// A new object as a global reference; none, with OutOfMemoryError `message`
// pending unless the constructor threw, on failure.
jobject NewGlobalObject(JNIEnv* env, jclass clazz, jmethodID constructor, const char* message);

}  // namespace speech_fendle
