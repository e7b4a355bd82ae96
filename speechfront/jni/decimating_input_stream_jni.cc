// JNI exports of com.veltra.speech.fendle.DecimatingInputStream.

#include <jni.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "speechfront/data/speech_arena.h"
#include "speechfront/decimation/decimator.h"
#include "speechfront/jni/jni_util.h"

namespace speech_fendle {
namespace {

// Lowers the sample rate of 16-bit audio for a Java stream through a native decimator. Creation
// checks the rates, looks up the Java field to be written, then builds the decimation data and,
// from it, the state, both with one arena; the address of the structure goes back to Java as a
// jlong handle. A process call resolves the handle, runs the decimator over the caller's arrays,
// moves unread input to the front and records its size in the Java stream. Close frees the
// structure, so the same handle value must not be used after it.
struct NativeDecimator {
  DecimatorData* data = nullptr;
  DecimatorState* state = nullptr;
  // ID of the Java int field that nativeProcess sets to the number of unread bytes now at the
  // front of the input array.
  jfieldID input_buffer_write_pos = nullptr;
  SpeechArena arena;
};

NativeDecimator* FromHandle(jlong handle) {
  return reinterpret_cast<NativeDecimator*>(static_cast<intptr_t>(handle));
}

// The arena is a member of the structure, so it has to be destroyed before the delete. Data and
// state get no release of their own here, as both were created with this arena.
void DestroyDecimator(NativeDecimator* decimator) {
  decimator->arena.Destroy();
  delete decimator;
}

constexpr char kClosed[] = "DecimatingInputStream has been closed";

}  // namespace
}  // namespace speech_fendle

using namespace speech_fendle;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_veltra_speech_fendle_DecimatingInputStream_nativeNew(
    JNIEnv* env, jclass clazz, jint input_sample_rate, jint output_sample_rate,
    jint ideal_buffer_size) {
  if (input_sample_rate <= 0) {
    ThrowJavaException(env, kIllegalArgumentException, "inputSampleRate must be positive");
    return 0;
  }
  // A rate of 0 or less cannot be decimated to (and would never end the search
  // for the number of halvings).
  if (output_sample_rate <= 0) {
    ThrowJavaException(env, kIllegalArgumentException, "outputSampleRate must be positive");
    return 0;
  }
  // Equal rates are refused as well: 16000 to 16000 stops here, while 16000 to 8000 goes on.
  if (output_sample_rate >= input_sample_rate) {
    ThrowJavaException(env, kIllegalArgumentException,
                       "outputSampleRate must be less than inputSampleRate");
    return 0;
  }
  if (ideal_buffer_size <= 0) {
    ThrowJavaException(env, kIllegalArgumentException, "idealBufferSize must be greater than 0");
    return 0;
  }
  auto* decimator = new (std::nothrow) NativeDecimator;
  if (decimator == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native decimator");
    return 0;
  }
  decimator->input_buffer_write_pos =
      LookUpField(env, clazz, "inputBufferWritePos", "I",
                  "DecimatingInputStream.inputBufferWritePos with type I");
  // The arena has not been created yet, so a plain delete is enough. Failures further down must go
  // through DestroyDecimator instead.
  if (decimator->input_buffer_write_pos == nullptr) {
    delete decimator;
    return 0;
  }
  decimator->arena = SpeechArena::Create();
  DecimationParams params = ChooseDecimationParams(input_sample_rate, output_sample_rate);
  decimator->data = CreateDecimatorData(params, decimator->arena);
  if (decimator->data == nullptr) {
    DestroyDecimator(decimator);
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native decimator data.");
    return 0;
  }
  // The state is built from the finished data, which fixes the order of these two steps. A handle
  // is returned only when both exist.
  decimator->state = CreateDecimatorState(*decimator->data, ideal_buffer_size, decimator->arena);
  if (decimator->state == nullptr) {
    DestroyDecimator(decimator);
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native decimator state.");
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(decimator));
}

JNIEXPORT jint JNICALL
Java_com_veltra_speech_fendle_DecimatingInputStream_nativeGetExtraSamplesNeededInInput(
    JNIEnv* env, jobject, jlong handle) {
  NativeDecimator* decimator = FromHandle(handle);
  if (decimator == nullptr) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return 0;
  }
  return ExtraSamplesNeeded(decimator->data->mode);
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_DecimatingInputStream_nativeClose(
    JNIEnv*, jobject, jlong handle) {
  NativeDecimator* decimator = FromHandle(handle);
  // A zero handle is ignored here, whereas the calls that need the decimator raise
  // IllegalStateException for it.
  if (decimator != nullptr) DestroyDecimator(decimator);
}

JNIEXPORT jint JNICALL Java_com_veltra_speech_fendle_DecimatingInputStream_nativeProcess(
    JNIEnv* env, jobject thiz, jlong handle, jbyteArray input, jint input_length,
    jbyteArray output, jint output_offset, jint output_length) {
  NativeDecimator* decimator = FromHandle(handle);
  if (decimator == nullptr) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return 0;
  }
  if (IsNullReference(env, input)) {
    ThrowJavaException(env, kIllegalArgumentException, "input buffer can not be null");
    return 0;
  }
  // Parity is tested before the sign, so -3 is reported as uneven (-3 % 2 is -1, not 0), while -4
  // passes this test and is caught by the next one.
  if (input_length % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "inputLength is not a multiple of 2");
    return 0;
  }
  if (input_length < 0) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException, "inputLength is negative");
    return 0;
  }
  if (!ByteRangeFits(0, input_length, env->GetArrayLength(input))) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException,
                       "inputLength is greater than the length of the input");
    return 0;
  }
  if (IsNullReference(env, output)) {
    ThrowJavaException(env, kIllegalArgumentException, "output buffer can not be null");
    return 0;
  }
  if (output_offset % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "outputOffset is not a multiple of 2");
    return 0;
  }
  if (output_length % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "outputLength is not a multiple of 2");
    return 0;
  }
  if (output_offset < 0) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException, "outputOffset is negative");
    return 0;
  }
  if (output_length < 0) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException, "outputLength is negative");
    return 0;
  }
  // Offset and length are both in bytes: in an output of 100 bytes, offset 40 with length 60 fits,
  // and length 62 does not.
  if (!ByteRangeFits(output_offset, output_length, env->GetArrayLength(output))) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException,
                       "outputLength + outputOffset is greater than the length of the output");
    return 0;
  }

  jbyte* input_bytes = env->GetByteArrayElements(input, nullptr);
  if (input_bytes == nullptr) return 0;  // OutOfMemoryError is pending
  jbyte* output_bytes = env->GetByteArrayElements(output, nullptr);
  if (output_bytes == nullptr) {
    // JNI_ABORT hands the input back without copying, since nothing has been changed in it yet.
    env->ReleaseByteArrayElements(input, input_bytes, JNI_ABORT);
    return 0;
  }
  // The elements of a byte array start at least 8-byte aligned and both offsets
  // are even, so the samples are read and written as 16-bit values in place.
  auto* samples = reinterpret_cast<int16_t*>(input_bytes);
  auto* out = reinterpret_cast<int16_t*>(output_bytes + output_offset);
  size_t count = static_cast<size_t>(input_length) / 2;
  size_t capacity = static_cast<size_t>(output_length) / 2;
  size_t consumed = 0;
  size_t produced = 0;
  // A step may take input without writing output, or write without taking, so one zero count is no
  // reason to stop. The loop ends when a step does neither.
  while (true) {
    size_t taken = 0;
    size_t written = 0;
    DecimateStep(samples + consumed, count - consumed, *decimator->data, *decimator->state,
                 out + produced, capacity - produced, &taken, &written);
    consumed += taken;
    produced += written;
    if (taken == 0 && written == 0) break;
  }
  size_t left = count - consumed;
  // The next call reads from the start of the array again, so unread samples have to move there.
  // Source and target can overlap, hence memmove: with 100 samples and 30 consumed, 70 move down
  // and the write position becomes 140 bytes.
  std::memmove(samples, samples + consumed, left * sizeof(int16_t));
  env->SetIntField(thiz, decimator->input_buffer_write_pos, static_cast<jint>(left * 2));
  // Mode 0 copies back and releases. The input needs the copy too, because the JVM may have handed
  // out a copy of the array, and the samples moved to its front would otherwise be lost.
  env->ReleaseByteArrayElements(input, input_bytes, 0);
  env->ReleaseByteArrayElements(output, output_bytes, 0);
  return static_cast<jint>(produced * 2);
}

}  // extern "C"
