// JNI entry points of dynacoef, called by
// com.veltra.corvane.accessibility.auralift.audio.DynamicsProcessorCoefficients.
// The library keeps no state; every call builds its message, serializes it into
// a new Java byte array and frees everything before it returns.
#include <jni.h>

#include <string>

#include "dynacoef/coefficients/coefficients.h"

namespace {

// Serializes `message` into a new Java byte array. Returns null (with the JVM's
// OutOfMemoryError pending) when the array cannot be created.
jbyteArray ToByteArray(JNIEnv* env, const google::protobuf::MessageLite& message) {
  const size_t size = message.ByteSizeLong();
  std::string buffer(size, '\0');
  message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(buffer.data()));
  jbyteArray array = env->NewByteArray(static_cast<jsize>(size));
  if (array == nullptr) return nullptr;
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(size),
                          reinterpret_cast<const jbyte*>(buffer.data()));
  return array;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL
Java_com_veltra_corvane_accessibility_auralift_audio_DynamicsProcessorCoefficients_nativeGetChannelCount(
    JNIEnv*, jclass) {
  return auralift::kChannelCount;
}

JNIEXPORT jbyteArray JNICALL
Java_com_veltra_corvane_accessibility_auralift_audio_DynamicsProcessorCoefficients_nativeGetCoefficients(
    JNIEnv* env, jclass, jboolean full_range, jfloat a, jfloat b) {
  return ToByteArray(env, auralift::MakeChannelInfo(full_range == JNI_TRUE, a, b));
}

JNIEXPORT jbyteArray JNICALL
Java_com_veltra_corvane_accessibility_auralift_audio_DynamicsProcessorCoefficients_nativeGetLimiterInfo(
    JNIEnv* env, jclass) {
  return ToByteArray(env, auralift::MakeLimiterInfo());
}

}  // extern "C"
