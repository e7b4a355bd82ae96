// JNI exports of com.veltra.speech.fendle.VeltraEndpointerData and
// com.veltra.speech.fendle.VeltraEndpointer.

#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "speechfront/endpointer/endpointer.h"
#include "speechfront/jni/endpointer_result_fields.h"
#include "speechfront/jni/jni_util.h"

namespace speech_fendle {
namespace {

// Exposes an endpointer model and its running state to Java through two kinds of handle. A data
// handle owns an aligned copy of the model bytes and what was loaded from it; an endpointer handle
// owns the processing state and one Java result object, and borrows the data. Audio passed to
// process advances the state, and when a frame is done the outcome is written into that result
// object, which process then returns. Reset clears the state, the byte count and the shown result.
// The data handle is created first and should be closed after the endpointers made from it.
struct NativeEndpointerData {
  EndpointerData* data;
  uint8_t* buffer;  // 16-byte aligned copy of the Java bytes
  int64_t buffer_size;
};

// Allocated zeroed, so result is null until CreateResult sets it; Destroy relies on this when
// creation fails halfway.
struct NativeEndpointer {
  const EndpointerData* data;
  EndpointerState* state;
  int64_t total_bytes;  // audio bytes consumed since creation or reset
  // A global reference, because the object is used again in later native calls and a local
  // reference would end with the call that made it.
  jobject result;
  // Sized from the row table, so a row added there gets its slot without a change here.
  jfieldID result_fields[std::size(kEndpointerResultRows)];
};

constexpr char kDataNotValid[] = "VeltraEndpointerData is not valid";
constexpr char kClosed[] = "VeltraEndpointer has been closed";

NativeEndpointerData* DataFromHandle(jlong handle) {
  return reinterpret_cast<NativeEndpointerData*>(static_cast<intptr_t>(handle));
}

NativeEndpointer* FromHandle(jlong handle) {
  return reinterpret_cast<NativeEndpointer*>(static_cast<intptr_t>(handle));
}

void FreeData(NativeEndpointerData* data) {
  // The loaded data is destroyed while the buffer it was loaded from still exists; keep this
  // order.
  DestroyEndpointerData(data->data);
  std::free(data->buffer);
  std::free(data);
}

// Needs env because a global reference can only be dropped through JNI. The borrowed data is left
// alone, as it belongs to the data handle.
void Destroy(JNIEnv* env, NativeEndpointer* e) {
  if (e->result != nullptr) env->DeleteGlobalRef(e->result);
  DestroyEndpointerState(e->state);
  std::free(e);
}

// Shows `shown` in the result object.
void WriteResult(JNIEnv* env, const NativeEndpointer& e, const EndpointerShown& shown) {
  WriteFieldRows(env, e.result, kEndpointerResultRows, e.result_fields, shown);
}

// Looks up the result class and fields and creates the one result object.
// False with an exception pending.
bool CreateResult(JNIEnv* env, NativeEndpointer* e) {
  jclass clazz = GlobalPackageClass(env, kEndpointerResultClass);
  if (clazz == nullptr) return false;
  bool ok = false;
  if (LookUpFieldRows(env, clazz, kEndpointerResultOwner, kEndpointerResultRows,
                      e->result_fields)) {
    jmethodID constructor = env->GetMethodID(clazz, "<init>", "()V");
    if (constructor == nullptr) {
      // A failed GetMethodID leaves its own exception pending, which has to be cleared before
      // another one is thrown.
      env->ExceptionClear();
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native VeltraEndpointerResult");
    } else {
      e->result = NewGlobalObject(env, clazz, constructor,
                                  "Failed to allocate native VeltraEndpointerResult");
      ok = e->result != nullptr;
    }
  }
  // The class reference is needed only for the lookups. From here on the global result object
  // keeps its class loaded, and with it the field IDs valid.
  env->DeleteGlobalRef(clazz);
  return ok;
}

}  // namespace
}  // namespace speech_fendle

using namespace speech_fendle;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_veltra_speech_fendle_VeltraEndpointerData_nativeNew(
    JNIEnv* env, jclass, jbyteArray bytes, jint sample_rate) {
  if (IsNullReference(env, bytes)) {
    ThrowJavaException(env, kIllegalArgumentException, "endpointerDataBytes must not be null");
    return 0;
  }
  auto* data = static_cast<NativeEndpointerData*>(std::calloc(1, sizeof(NativeEndpointerData)));
  if (data == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native endpointer data");
    return 0;
  }
  const jsize length = env->GetArrayLength(bytes);
  // aligned_alloc is given a size that is a multiple of the alignment: 20 bytes become 32, 32 stay
  // 32, and an empty array gets 16. The loader still receives the unrounded length.
  const size_t rounded = (static_cast<size_t>(length) + 15) / 16 * 16;
  data->buffer = static_cast<uint8_t*>(std::aligned_alloc(16, rounded == 0 ? 16 : rounded));
  if (data->buffer == nullptr) {
    std::free(data);
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate internal data buffer");
    return 0;
  }
  data->buffer_size = length;
  env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(data->buffer));
  // The front end refuses a sample rate of 0 or less, and one whose frame step
  // comes to less than a sample.
  data->data = LoadEndpointerData(data->buffer, static_cast<size_t>(length), sample_rate);
  if (data->data == nullptr) {
    FreeData(data);
    ThrowJavaException(env, kIllegalArgumentException, "Error parsing endpointer data buffer");
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(data));
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_VeltraEndpointerData_nativeClose(
    JNIEnv*, jclass, jlong handle) {
  if (handle != 0) FreeData(DataFromHandle(handle));
}

JNIEXPORT jint JNICALL Java_com_veltra_speech_fendle_VeltraEndpointerData_nativeIdealBufferBytes(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kNullPointerException, kDataNotValid);
    return 0;
  }
  return EndpointerIdealBufferBytes(*DataFromHandle(handle)->data->model);
}

JNIEXPORT jstring JNICALL
Java_com_veltra_speech_fendle_VeltraEndpointerData_nativeGetEndpointerModelId(JNIEnv* env, jclass,
                                                                              jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kNullPointerException, kDataNotValid);
    return nullptr;
  }
  const EndpointerData& data = *DataFromHandle(handle)->data;
  // A model without an id is not an error: Java gets null and no exception is raised here.
  if (data.model_id == nullptr || data.model_id_length == 0) return nullptr;
  // Up to the first zero byte, and never past the id (short ids need none).
  const auto* id = reinterpret_cast<const char*>(data.model_id);
  // NewStringUTF needs a terminating zero, which the id may lack, so a string is built first. An
  // 8-byte id with a zero at index 3 gives 3 characters; one without a zero gives all 8.
  const std::string text(id, strnlen(id, data.model_id_length));
  return env->NewStringUTF(text.c_str());
}

JNIEXPORT jlong JNICALL Java_com_veltra_speech_fendle_VeltraEndpointer_nativeNew(
    JNIEnv* env, jclass, jobject endpointer_data) {
  const jlong data_handle = DataHandleOf(env, endpointer_data, "VeltraEndpointerData",
                                         "nativeEndpointerData", "endpointerData");
  if (data_handle == 0) return 0;
  auto* e = static_cast<NativeEndpointer*>(std::calloc(1, sizeof(NativeEndpointer)));
  if (e == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native endpointer recognizer");
    return 0;
  }
  // Borrowed pointer: FreeData on the data handle releases what it points to, so that handle has
  // to stay open while the endpointer is in use.
  e->data = DataFromHandle(data_handle)->data;
  e->state = CreateEndpointerState(*e->data->model);
  if (e->state == nullptr) {
    std::free(e);
    ThrowJavaException(env, kIllegalArgumentException, "Error creating endpointer state");
    return 0;
  }
  if (!CreateResult(env, e)) {
    // The state exists by now, so freeing the structure alone, as in the failure before, would
    // leak it.
    Destroy(env, e);
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(e));
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_VeltraEndpointer_nativeClose(JNIEnv* env,
                                                                                jclass,
                                                                                jlong handle) {
  if (handle != 0) Destroy(env, FromHandle(handle));
}

JNIEXPORT jobject JNICALL Java_com_veltra_speech_fendle_VeltraEndpointer_nativeProcess(
    JNIEnv* env, jclass, jlong handle, jbyteArray audio, jint start_byte, jint length_bytes) {
  NativeEndpointer* e = FromHandle(handle);
  if (e == nullptr) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return nullptr;
  }
  if (!CheckSampleRange(env, audio, start_byte, length_bytes)) return nullptr;
  jbyte* bytes = env->GetByteArrayElements(audio, nullptr);
  if (bytes == nullptr) return nullptr;  // OutOfMemoryError is pending
  const auto* samples = reinterpret_cast<const int16_t*>(bytes + start_byte);
  const EndpointerStepResult r = ProcessEndpointer(*e->state, samples, length_bytes / 2);
  // The audio is only read, so JNI_ABORT releases it without a copy back.
  env->ReleaseByteArrayElements(audio, bytes, JNI_ABORT);
  // Counts what the step consumed, not what was passed in: 160 samples add 320 bytes. The 64-bit
  // sum keeps long sessions from wrapping; at 32000 bytes a second, 32 bits would run out after
  // about 18 hours. It is updated before the result is written, so the result includes this step.
  e->total_bytes += 2 * int64_t{r.samples_consumed};
  // Without a finished frame the result object keeps the values of the last one.
  if (r.frame_done) WriteResult(env, *e, EndpointerShown{e->total_bytes, r});
  // The same object is returned from call to call, so a caller that wants to keep values has to
  // copy them before the next process or reset.
  return e->result;
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_VeltraEndpointer_nativeReset(JNIEnv* env,
                                                                                jclass,
                                                                                jlong handle) {
  NativeEndpointer* e = FromHandle(handle);
  if (e == nullptr) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return;
  }
  ResetEndpointerState(*e->state);
  e->total_bytes = 0;
  // Java may still hold the result object, so it is overwritten with default values; otherwise it
  // would go on showing the outcome from before the reset.
  WriteResult(env, *e, EndpointerShown{});
}

}  // extern "C"
