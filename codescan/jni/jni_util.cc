/*
 * Moves values between C++ and Java objects through JNI. Field setters and getters go through
 * JniObject::Field, which yields null once an exception is pending, so a chain of calls needs no
 * checks in between. Text going to Java becomes a byte array and then a String built with a named
 * charset; FromJstring takes the reverse path through getBytes. JniEncodingConverter joins the two
 * to re-encode bytes as UTF-8.
 */
#include "codescan/jni/jni_util.h"

#include <cstring>

namespace linnwader {
namespace {

constexpr char kStringClass[] = "java/lang/String";
constexpr char kUtf8[] = "UTF-8";

// A String of the bytes in a charset, or null (with an exception pending or
// not) on failure.
jstring NewStringInCharset(JNIEnv* env, std::string_view bytes, const char* charset) {
  if (env->ExceptionCheck()) return nullptr;
  jclass stringClass = env->FindClass(kStringClass);
  if (stringClass == nullptr) return nullptr;
  // This constructor takes the charset by name, so a name the runtime does not support raises an
  // exception from NewObject and ends as null here.
  jmethodID constructor = env->GetMethodID(stringClass, "<init>", "([BLjava/lang/String;)V");
  jstring result = nullptr;
  if (constructor != nullptr) {
    jbyteArray array = ToJbyteArray(env, bytes);
    jstring charsetName = array != nullptr ? env->NewStringUTF(charset) : nullptr;
    if (charsetName != nullptr) {
      result = static_cast<jstring>(env->NewObject(stringClass, constructor, array, charsetName));
      if (env->ExceptionCheck()) result = nullptr;
      env->DeleteLocalRef(charsetName);
    }
    // Reached on failure too: DeleteLocalRef is one of the few JNI calls allowed while an
    // exception is pending.
    if (array != nullptr) env->DeleteLocalRef(array);
  }
  env->DeleteLocalRef(stringClass);
  return result;
}

}  // namespace

JniObject::JniObject(JNIEnv* env, const char* className) : env_(env) {
  if (env_->ExceptionCheck()) return;
  class_ = env_->FindClass(className);
  if (class_ == nullptr) return;
  jmethodID constructor = env_->GetMethodID(class_, "<init>", "()V");
  if (constructor == nullptr) return;
  // If the constructor throws, the exception stays pending and ok() is false.
  object_ = env_->NewObject(class_, constructor);
}

// The object is stored before the check, so object() returns it even when class_ stays null and
// field access is disabled.
JniObject::JniObject(JNIEnv* env, jobject object) : env_(env), object_(object) {
  if (env_->ExceptionCheck() || object_ == nullptr) return;
  class_ = env_->GetObjectClass(object_);
}

// Only the class reference is freed. object_ stays valid after the wrapper is gone, so callers can
// return it or store it and must free it themselves.
JniObject::~JniObject() {
  if (class_ != nullptr) env_->DeleteLocalRef(class_);
}

// A missing field leaves NoSuchFieldError pending, which makes the next call return null at the
// first check.
jfieldID JniObject::Field(const char* name, const char* type) {
  if (env_->ExceptionCheck() || class_ == nullptr || object_ == nullptr) return nullptr;
  return env_->GetFieldID(class_, name, type);
}

void JniObject::SetIntField(const char* name, int32_t value) {
  if (jfieldID f = Field(name, "I")) env_->SetIntField(object_, f, value);
}

// 0 can be a stored value or a failed read; only the pending exception tells them apart.
int32_t JniObject::GetIntField(const char* name) {
  jfieldID f = Field(name, "I");
  return f != nullptr ? env_->GetIntField(object_, f) : 0;
}

void JniObject::SetDoubleField(const char* name, double value) {
  if (jfieldID f = Field(name, "D")) env_->SetDoubleField(object_, f, value);
}

bool JniObject::GetBooleanField(const char* name) {
  jfieldID f = Field(name, "Z");
  return f != nullptr && env_->GetBooleanField(object_, f) == JNI_TRUE;
}

void JniObject::SetBooleanField(const char* name, bool value) {
  if (jfieldID f = Field(name, "Z")) env_->SetBooleanField(object_, f, value ? JNI_TRUE : JNI_FALSE);
}

// The field is looked up first so that no String is built for a missing one. If the conversion
// fails, the field keeps its old value.
void JniObject::SetStringField(const char* name, std::string_view value) {
  jfieldID f = Field(name, "Ljava/lang/String;");
  if (f == nullptr) return;
  jstring s = ToJstring(env_, value);
  if (s == nullptr) return;
  env_->SetObjectField(object_, f, s);
  env_->DeleteLocalRef(s);
}

void JniObject::SetByteArrayField(const char* name, std::string_view value) {
  jfieldID f = Field(name, "[B");
  if (f == nullptr) return;
  jbyteArray a = ToJbyteArray(env_, value);
  if (a == nullptr) return;
  env_->SetObjectField(object_, f, a);
  env_->DeleteLocalRef(a);
}

jobject JniObject::GetObjectField(const char* name, const char* type) {
  jfieldID f = Field(name, type);
  return f != nullptr ? env_->GetObjectField(object_, f) : nullptr;
}

void JniObject::SetObjectField(const char* name, const char* type, jobject value) {
  if (jfieldID f = Field(name, type)) env_->SetObjectField(object_, f, value);
}

// The reference is freed even when the set was skipped, so value must not be used after this call.
void JniObject::SetOwnedObjectField(const char* name, const char* type, jobject value) {
  SetObjectField(name, type, value);
  if (value != nullptr) env_->DeleteLocalRef(value);
}

JniObjectArray::JniObjectArray(JNIEnv* env, int32_t count, const char* elementClassName)
    : env_(env) {
  if (env_->ExceptionCheck()) return;
  class_ = env_->FindClass(elementClassName);
  if (class_ == nullptr) return;
  // Elements start as null, and an index that is never set stays null.
  array_ = env_->NewObjectArray(count, class_, nullptr);
}

JniObjectArray::~JniObjectArray() {
  if (class_ != nullptr) env_->DeleteLocalRef(class_);
}

void JniObjectArray::SetElement(int32_t index, jobject object) {
  if (env_->ExceptionCheck() || array_ == nullptr) return;
  env_->SetObjectArrayElement(array_, index, object);
}

// As with owned fields, the reference is gone afterwards whether or not the element was stored.
void JniObjectArray::SetOwnedElement(int32_t index, jobject object) {
  SetElement(index, object);
  if (object != nullptr) env_->DeleteLocalRef(object);
}

void JniObjectArray::SetElement(int32_t index, std::string_view text) {
  // Checked here as well as in the calls below, so that no String is built when there is no array
  // to hold it.
  if (env_->ExceptionCheck() || array_ == nullptr) return;
  SetOwnedElement(index, ToJstring(env_, text));
}

jstring ToJstring(JNIEnv* env, std::string_view text) {
  return NewStringInCharset(env, text, kUtf8);
}

jbyteArray ToJbyteArray(JNIEnv* env, std::string_view bytes) {
  if (env->ExceptionCheck()) return nullptr;
  jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
  if (array == nullptr) return nullptr;
  // An empty view may have a null data pointer, so the copy is skipped and a zero-length array is
  // returned.
  if (!bytes.empty()) {
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                            reinterpret_cast<const jbyte*>(bytes.data()));
  }
  if (env->ExceptionCheck()) {
    env->DeleteLocalRef(array);
    return nullptr;
  }
  return array;
}

bool FromJstring(JNIEnv* env, jstring text, std::string* out) {
  if (env->ExceptionCheck() || text == nullptr) return false;
  jclass stringClass = env->FindClass(kStringClass);
  if (stringClass == nullptr) return false;
  jmethodID getBytes = env->GetMethodID(stringClass, "getBytes", "(Ljava/lang/String;)[B");
  // The method ID is not a reference and stays valid while the class is loaded, so the class
  // reference can go before the call.
  env->DeleteLocalRef(stringClass);
  if (getBytes == nullptr) return false;
  jstring charsetName = env->NewStringUTF(kUtf8);
  if (charsetName == nullptr) return false;
  auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(text, getBytes, charsetName));
  env->DeleteLocalRef(charsetName);
  if (env->ExceptionCheck() || bytes == nullptr) return false;
  const jsize length = env->GetArrayLength(bytes);
  // Sized up front because GetByteArrayRegion copies straight into the string's storage.
  std::string result(static_cast<size_t>(length), '\0');
  if (length > 0) env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(result.data()));
  env->DeleteLocalRef(bytes);
  // Checked before out is assigned, so a failed copy leaves the caller's string as it was.
  if (env->ExceptionCheck()) return false;
  *out = std::move(result);
  return true;
}

std::string JniEncodingConverter::Convert(std::string_view bytes, int32_t encoding) {
  // UTF-8 input skips the round trip through Java, so malformed sequences also come back byte for
  // byte.
  if (encoding == kEncodingUtf8) return std::string(bytes);
  const char* charset = JavaCharsetName(encoding);
  if (charset == nullptr) return "Unknown encoding";
  // Decodes to a String, then encodes that as UTF-8: with ISO-8859-1, the byte E9 becomes U+00E9
  // and returns as C3 A9.
  jstring text = NewStringInCharset(env_, bytes, charset);
  if (text == nullptr) return std::string();
  std::string out;
  const bool ok = FromJstring(env_, text, &out);
  env_->DeleteLocalRef(text);
  // Any exception is left pending here, so the caller can tell a failure from an empty text.
  if (!ok || env_->ExceptionCheck()) return std::string();
  return out;
}

}  // namespace linnwader
