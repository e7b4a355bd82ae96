// JNI exports of com.veltra.speech.fendle.EchoCancellingInputStream.

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "speechfront/data/speech_arena.h"
#include "speechfront/echo_canceller/echo_canceller.h"
#include "speechfront/jni/jni_util.h"

namespace speech_fendle {
namespace {

// Runs an echo canceller for a Java stream over two 16-bit inputs, a mixed signal and a reference
// signal. Creation copies the Java config into an arena block, parses it, and builds the canceller
// data and then the state with the same arena; the structure's address becomes the handle for the
// other calls. Process takes what it can from both inputs, moves each unread rest to the front of
// its array, and mirrors the write positions, the latched flag and the alignment index into Java
// fields. Flush asks the canceller for output without new input. Close ends the life of the
// handle.
struct NativeEchoCanceller {
  // The four field IDs are looked up once in nativeNew and written through in nativeProcess.
  jfieldID reference_write_pos = nullptr;
  jfieldID mixed_write_pos = nullptr;
  jfieldID latched = nullptr;
  jfieldID alignment_index = nullptr;
  // Native copy of the config bytes. It is allocated from the arena and goes away with it, so it
  // must not be freed separately.
  uint8_t* blob = nullptr;
  size_t blob_size = 0;
  EchoCancellerData* data = nullptr;
  EchoCancellerState* state = nullptr;
  SpeechArena arena;
};

constexpr char kClosed[] = "EchoCancellingInputStream has been closed";

NativeEchoCanceller* FromHandle(jlong handle) {
  return reinterpret_cast<NativeEchoCanceller*>(static_cast<intptr_t>(handle));
}

// Also serves for a partly built canceller, provided its arena has been created: blob, data and
// state are not released one by one, so it does not matter which of them are still null.
void Destroy(NativeEchoCanceller* canceller) {
  canceller->arena.Destroy();
  delete canceller;
}

// The output checks that process and flush share; false with an exception
// pending.
bool CheckOutput(JNIEnv* env, jbyteArray output, jint offset, jint size) {
  if (IsNullReference(env, output)) {
    ThrowJavaException(env, kIllegalArgumentException, "output cannot be null");
    return false;
  }
  // Offsets and sizes count bytes while the audio is made of 16-bit samples, so an odd value would
  // split a sample: offset 6 is the start of the fourth sample, offset 7 lies inside it.
  if (offset % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "outputByteOffset is not a multiple of 2");
    return false;
  }
  if (size % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "outputSizeBytes is not a multiple of 2");
    return false;
  }
  return true;
}

// Reads the array length and therefore needs a non-null output; callers run CheckOutput first.
bool CheckOutputRange(JNIEnv* env, jbyteArray output, jint offset, jint size) {
  if (!ByteRangeFits(offset, size, env->GetArrayLength(output))) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException,
                       "outputByteOffset + outputSizeBytes is outside the output");
    return false;
  }
  return true;
}

}  // namespace
}  // namespace speech_fendle

using namespace speech_fendle;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_veltra_speech_fendle_EchoCancellingInputStream_nativeNew(
    JNIEnv* env, jclass clazz, jbyteArray config, jint sample_rate) {
  if (IsNullReference(env, config)) {
    ThrowJavaException(env, kIllegalArgumentException, "echoCancellerConfig cannot be null");
    return 0;
  }
  auto* c = new (std::nothrow) NativeEchoCanceller;
  if (c == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate echo canceller");
    return 0;
  }
  // The chain stops at the first lookup that gives null. No arena exists at this point, so the
  // structure is deleted directly and not through Destroy.
  if ((c->reference_write_pos = LookUpField(
           env, clazz, "referenceInputBufferWritePos", "I",
           "EchoCancellingInputStream.referenceInputBufferWritePos with type I")) == nullptr ||
      (c->mixed_write_pos =
           LookUpField(env, clazz, "mixedInputBufferWritePos", "I",
                       "EchoCancellingInputStream.mixedInputBufferWritePos with type I")) ==
          nullptr ||
      (c->latched = LookUpField(env, clazz, "latched", "Z",
                                "EchoCancellingInputStream.latched with type Z")) == nullptr ||
      (c->alignment_index = LookUpField(env, clazz, "alignmentIndex", "I",
                                        "EchoCancellingInputStream.alignmentIndex with type I")) ==
          nullptr) {
    delete c;
    return 0;
  }
  c->arena = SpeechArena::Create();
  const jsize length = env->GetArrayLength(config);
  // An empty config still asks for one byte, so that a null result can be read as a failed
  // allocation. The real length, 0 in that case, is what blob_size keeps and the parser receives.
  c->blob = static_cast<uint8_t*>(c->arena.Allocate(16, length == 0 ? 1 : length, true));
  if (c->blob == nullptr) {
    Destroy(c);
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate echo canceller data");
    return 0;
  }
  c->blob_size = static_cast<size_t>(length);
  // The bytes are copied out, so the canceller does not depend on the Java array once this call is
  // done.
  env->GetByteArrayRegion(config, 0, length, reinterpret_cast<jbyte*>(c->blob));
  EchoCancellerConfig* parsed = ParseEchoCancellerConfig(c->blob, c->blob_size, c->arena);
  if (parsed == nullptr) {
    Destroy(c);
    ThrowJavaException(env, kIllegalArgumentException, "Failed to parse echo canceller config");
    return 0;
  }
  const EchoCancellerStatus status = CreateEchoCancellerData(sample_rate, *parsed, c->arena, &c->data);
  if (status.code != EchoCancellerStatus::kOk) {
    Destroy(c);
    // A configuration the canceller cannot run is the caller's error; only a
    // failed allocation is reported as one.
    if (status.code == EchoCancellerStatus::kRefused) {
      const std::string message = std::string("Invalid echo canceller config: ") + status.message;
      ThrowJavaException(env, kIllegalArgumentException, message.c_str());
    } else {
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate EchoCancellerData");
    }
    return 0;
  }
  // Built from the finished data and therefore last. Java gets a handle only after this step has
  // succeeded.
  c->state = CreateEchoCancellerState(*c->data, c->arena);
  if (c->state == nullptr) {
    Destroy(c);
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate EchoCancellerState");
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(c));
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_EchoCancellingInputStream_nativeClose(
    JNIEnv*, jobject, jlong handle) {
  // Closing a zero handle does nothing. After a nonzero one is closed, the caller has to replace
  // its value with 0 so that later calls are recognised as made on a closed stream.
  if (handle != 0) Destroy(FromHandle(handle));
}

JNIEXPORT jint JNICALL
Java_com_veltra_speech_fendle_EchoCancellingInputStream_nativeGetIdealOutputSize(JNIEnv* env,
                                                                                 jobject,
                                                                                 jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return 0;
  }
  // The hop is counted in samples and the result in bytes: a hop of 160 gives 320.
  return 2 * FromHandle(handle)->data->eraser.hop;
}

JNIEXPORT jint JNICALL Java_com_veltra_speech_fendle_EchoCancellingInputStream_nativeProcess(
    JNIEnv* env, jobject thiz, jlong handle, jbyteArray mixed_input, jint mixed_bytes,
    jbyteArray reference_input, jint reference_bytes, jbyteArray output, jint output_offset,
    jint output_size) {
  NativeEchoCanceller* c = FromHandle(handle);
  if (c == nullptr) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return 0;
  }
  if (IsNullReference(env, mixed_input)) {
    ThrowJavaException(env, kIllegalArgumentException, "mixedInput can not be null");
    return 0;
  }
  if (IsNullReference(env, reference_input)) {
    ThrowJavaException(env, kIllegalArgumentException, "referenceInput cannot be null");
    return 0;
  }
  if (mixed_bytes % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException, "mixedBytesRead is not a multiple of 2");
    return 0;
  }
  if (reference_bytes % 2 != 0) {
    ThrowJavaException(env, kIllegalArgumentException,
                       "referenceBytesRead is not a multiple of 2");
    return 0;
  }
  if (!CheckOutput(env, output, output_offset, output_size)) return 0;
  // Counts and offsets must lie inside their arrays before any array is touched.
  if (!ByteRangeFits(0, mixed_bytes, env->GetArrayLength(mixed_input))) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException,
                       "mixedBytesRead is outside the mixedInput");
    return 0;
  }
  if (!ByteRangeFits(0, reference_bytes, env->GetArrayLength(reference_input))) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException,
                       "referenceBytesRead is outside the referenceInput");
    return 0;
  }
  // The range test comes after the parity tests, so an uneven argument is reported as
  // IllegalArgumentException even if it is out of range too, such as offset 7 in an output of 4
  // bytes.
  if (!CheckOutputRange(env, output, output_offset, output_size)) return 0;

  jbyte* mixed_bytes_ptr = env->GetByteArrayElements(mixed_input, nullptr);
  if (mixed_bytes_ptr == nullptr) return 0;
  jbyte* reference_bytes_ptr = env->GetByteArrayElements(reference_input, nullptr);
  if (reference_bytes_ptr == nullptr) {
    // Arrays obtained so far have to be given back on each failing path. JNI_ABORT skips the copy
    // back, as their contents are unchanged.
    env->ReleaseByteArrayElements(mixed_input, mixed_bytes_ptr, JNI_ABORT);
    return 0;
  }
  jbyte* output_bytes = env->GetByteArrayElements(output, nullptr);
  if (output_bytes == nullptr) {
    env->ReleaseByteArrayElements(mixed_input, mixed_bytes_ptr, JNI_ABORT);
    env->ReleaseByteArrayElements(reference_input, reference_bytes_ptr, JNI_ABORT);
    return 0;
  }
  // Has to be read before the canceller runs, because the test at the end compares the flag from
  // before the call with the one after it.
  const bool was_latched = c->state->latched != 0;
  auto* mixed = reinterpret_cast<int16_t*>(mixed_bytes_ptr);
  auto* reference = reinterpret_cast<int16_t*>(reference_bytes_ptr);
  const int64_t mixed_count = mixed_bytes / 2;
  const int64_t reference_count = reference_bytes / 2;
  // The reference pair comes first here, although the Java call passes the mixed input first. Both
  // pairs have the same types, so the compiler would accept them swapped. Counts and capacity are
  // in samples, hence the halving.
  const EchoCancellerResult r = ProcessEchoCanceller(
      reference, reference_count, mixed, mixed_count, *c->data, *c->state,
      reinterpret_cast<int16_t*>(output_bytes + output_offset), output_size / 2);
  // The two inputs can be consumed by different amounts, so each has its own rest. With 480 mixed
  // samples and 160 taken, 320 are left and the mixed write position becomes 640 bytes.
  const int64_t mixed_left = mixed_count - r.mixed_taken;
  const int64_t reference_left = reference_count - r.reference_taken;
  // The rest can overlap its new place at the front, as it does when less than half was taken, so
  // memmove is needed and memcpy would not do.
  std::memmove(mixed, mixed + r.mixed_taken, static_cast<size_t>(mixed_left) * sizeof(int16_t));
  std::memmove(reference, reference + r.reference_taken,
               static_cast<size_t>(reference_left) * sizeof(int16_t));
  env->SetIntField(thiz, c->mixed_write_pos, static_cast<jint>(mixed_left * 2));
  env->SetIntField(thiz, c->reference_write_pos, static_cast<jint>(reference_left * 2));
  // Mode 0 is needed for the two inputs as well as for the output: it carries the moved samples
  // back when the JVM handed out copies.
  env->ReleaseByteArrayElements(mixed_input, mixed_bytes_ptr, 0);
  env->ReleaseByteArrayElements(output, output_bytes, 0);
  env->ReleaseByteArrayElements(reference_input, reference_bytes_ptr, 0);
  const bool latched = c->state->latched != 0;
  env->SetBooleanField(thiz, c->latched, latched ? JNI_TRUE : JNI_FALSE);
  env->SetIntField(thiz, c->alignment_index, AlignmentIndex(*c->state));
  // -1 means that the call got nowhere: no output, no input taken and the latched flag unchanged.
  // A return of 0 is different and still stands for progress, for example when 160 mixed samples
  // were taken without output or when only the flag changed.
  if (latched == was_latched && r.written == 0 && r.mixed_taken == 0 && r.reference_taken == 0) {
    return -1;
  }
  return static_cast<jint>(2 * r.written);
}

// Takes no input and does not write the Java fields, which keep the values from the last
// nativeProcess call.
JNIEXPORT jint JNICALL Java_com_veltra_speech_fendle_EchoCancellingInputStream_nativeFlush(
    JNIEnv* env, jobject, jlong handle, jbyteArray output, jint output_offset, jint output_size) {
  NativeEchoCanceller* c = FromHandle(handle);
  if (c == nullptr) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return 0;
  }
  if (!CheckOutput(env, output, output_offset, output_size)) return 0;
  if (!CheckOutputRange(env, output, output_offset, output_size)) return 0;
  jbyte* output_bytes = env->GetByteArrayElements(output, nullptr);
  if (output_bytes == nullptr) return 0;
  // The offset is added to the byte pointer before the cast, while the capacity is passed in
  // samples: offset 320 and size 640 mean writing from sample 160 with room for 320.
  const int64_t written =
      FlushEchoCanceller(*c->data, *c->state,
                         reinterpret_cast<int16_t*>(output_bytes + output_offset), output_size / 2);
  env->ReleaseByteArrayElements(output, output_bytes, 0);
  return static_cast<jint>(2 * written);
}

}  // extern "C"
