// JNI exports of com.veltra.speech.fendle.VeltraHotwordData.

#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "speechfront/data/fendle_log.h"
#include "speechfront/hotword/hotword_data.h"
#include "speechfront/hotword/speaker_model.h"
#include "speechfront/jni/hotword_native.h"
#include "speechfront/jni/jni_util.h"

namespace speech_fendle {
namespace {

// Keeps parsed hotword data alive behind a Java long: a byte array is copied into aligned memory,
// parsed, and the address of the resulting record is returned as the handle. nativeNew builds the
// record, the query exports read the loaded model through the handle, and nativeClose frees
// everything. Handle 0 means there is no data: the queries throw NullPointerException for it,
// while nativeClose accepts it silently. The value returned next to a throw is only a placeholder,
// since Java sees the exception instead.
constexpr char kNotValid[] = "VeltraHotwordData is not valid";
constexpr char kNoVerification[] = "VeltraHotwordData does not contain speaker verification";

// Takes the record apart in reverse order of building: the loaded data goes first, while the
// buffer it was parsed from still exists. It also runs after a failed parse, when loaded is null.
void FreeData(HotwordDataNative* data) {
  DestroyLoadedHotwordData(data->loaded);
  std::free(data->buffer);
  std::free(data);
}

}  // namespace
}  // namespace speech_fendle

using namespace speech_fendle;

extern "C" {

// All argument checks come before the first allocation, so their early returns have nothing to
// free. Later failures release what exists so far, and each failure returns 0 with an exception
// pending.
JNIEXPORT jlong JNICALL Java_com_veltra_speech_fendle_VeltraHotwordData_nativeNew(
    JNIEnv* env, jclass, jbyteArray bytes, jint sample_rate, jint num_channels,
    jint channel_to_use, jboolean drop_coarse_stage) {
  if (IsNullReference(env, bytes)) {
    ThrowJavaException(env, kIllegalArgumentException, "hotwordDataBytes must not be null");
    return 0;
  }
  if (num_channels <= 0) {
    ThrowJavaException(env, kIllegalArgumentException, "numChannels must be positive");
    return 0;
  }
  // With 2 channels, 0 and 1 pass and 2 is refused. The recognizers made from this data take both
  // numbers from the record.
  if (channel_to_use >= num_channels) {
    ThrowJavaException(env, kIllegalArgumentException,
                       "channelToUse must be less than numChannels");
    return 0;
  }
  // A negative channel would read before the interleaved audio.
  if (channel_to_use < 0) {
    ThrowJavaException(env, kIllegalArgumentException, "channelToUse must not be negative");
    return 0;
  }
  auto* data = static_cast<HotwordDataNative*>(std::calloc(1, sizeof(HotwordDataNative)));
  if (data == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native hotword data");
    return 0;
  }
  data->num_channels = num_channels;
  data->channel_to_use = channel_to_use;
  const jsize length = env->GetArrayLength(bytes);
  const size_t rounded = (static_cast<size_t>(length) + 15) / 16 * 16;
  // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded up:
  // 20 bytes give 35 / 16 * 16 = 32. An empty array rounds to 0 and gets 16 bytes, so that a null
  // result can only mean a failed allocation. buffer_size keeps the unrounded length.
  data->buffer = static_cast<uint8_t*>(std::aligned_alloc(16, rounded == 0 ? 16 : rounded));
  if (data->buffer == nullptr) {
    std::free(data);
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate internal data buffer");
    return 0;
  }
  data->buffer_size = length;
  env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(data->buffer));
  data->loaded = LoadHotwordData(data->buffer, static_cast<size_t>(length), sample_rate,
                                 num_channels);
  if (data->loaded == nullptr) {
    FreeData(data);
    LogError("Failed to parse hotword.data. Current fendle version: %d", kFendleVersion);
    ThrowJavaException(env, kIllegalArgumentException, "Error parsing hotword data buffer");
    return 0;
  }
  // Done before the handle is handed out, so a recognizer made from it sizes its buffers and state
  // from the model as it is after this call.
  if (drop_coarse_stage) DropCoarseStage(*data->loaded->model);
  return static_cast<jlong>(reinterpret_cast<intptr_t>(data));
}

// Frees the record for good, so a non-zero handle may be passed here once and not used afterwards
// by any export.
JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_VeltraHotwordData_nativeClose(JNIEnv*, jclass,
                                                                                   jlong handle) {
  if (handle == 0) return;
  FreeData(HotwordDataFromHandle(handle));
}

JNIEXPORT jstring JNICALL Java_com_veltra_speech_fendle_VeltraHotwordData_nativeGetHotwordModelId(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kNullPointerException, kNotValid);
    return nullptr;
  }
  const LoadedHotwordData& loaded = *HotwordDataFromHandle(handle)->loaded;
  // Data without an id is not an error: Java gets null and no exception.
  if (loaded.model_id == nullptr || loaded.model_id_length == 0) return nullptr;
  // The id ends at its NUL, which the load has checked to be among its last bytes.
  return env->NewStringUTF(reinterpret_cast<const char*>(loaded.model_id));
}

JNIEXPORT jboolean JNICALL
Java_com_veltra_speech_fendle_VeltraHotwordData_nativeIsSpeakerVerificationEnabled(JNIEnv* env,
                                                                                   jclass,
                                                                                   jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kNullPointerException, kNotValid);
    return JNI_FALSE;
  }
  // Looks at the speaker network alone, whereas the compatibility check below also needs the
  // verifier settings.
  return HotwordDataFromHandle(handle)->loaded->model->speaker_network != nullptr;
}

JNIEXPORT jboolean JNICALL
Java_com_veltra_speech_fendle_VeltraHotwordData_nativeIsSpeakerModelCompatible(
    JNIEnv* env, jclass, jlong handle, jbyteArray speaker_model) {
  if (handle == 0) {
    ThrowJavaException(env, kNullPointerException, kNotValid);
    return JNI_FALSE;
  }
  const HotwordModel& model = *HotwordDataFromHandle(handle)->loaded->model;
  if (model.speaker_network == nullptr || model.verifier == nullptr) {
    ThrowJavaException(env, kUnsupportedOperationException, kNoVerification);
    return JNI_FALSE;
  }
  if (IsNullReference(env, speaker_model)) {
    ThrowJavaException(env, kIllegalArgumentException, "speakerModel must not be null");
    return JNI_FALSE;
  }
  const jsize length = env->GetArrayLength(speaker_model);
  // On failure the JVM has already raised OutOfMemoryError, so false is returned without another
  // throw.
  jbyte* bytes = env->GetByteArrayElements(speaker_model, nullptr);
  if (bytes == nullptr) return JNI_FALSE;
  DeepVerifierSpeakerModel record;
  // The match runs only if the bytes could be read as a speaker model, so unreadable bytes count
  // as incompatible rather than raising an exception. Both steps finish before the array is
  // released.
  const bool compatible =
      ReadSpeakerModel(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(length),
                       &record) &&
      SpeakerModelMatches(record, *model.verifier, NnOutputCount(*model.speaker_network));
  // JNI_ABORT skips copying back, as the bytes were only read.
  env->ReleaseByteArrayElements(speaker_model, bytes, JNI_ABORT);
  return compatible;
}

JNIEXPORT jint JNICALL
Java_com_veltra_speech_fendle_VeltraHotwordData_nativeMaxNumImpostorAttemptsForVoiceUnlock(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kNullPointerException, kNotValid);
    return 0;
  }
  const HotwordModel& model = *HotwordDataFromHandle(handle)->loaded->model;
  // The limit is stored with the verifier settings, so this needs no speaker network.
  if (model.verifier == nullptr) {
    ThrowJavaException(env, kUnsupportedOperationException, kNoVerification);
    return 0;
  }
  return model.verifier->max_voice_unlock_impostor_attempts;
}

JNIEXPORT jint JNICALL Java_com_veltra_speech_fendle_VeltraHotwordData_nativeIdealBufferBytes(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kNullPointerException, kNotValid);
    return 0;
  }
  return IdealBufferBytes(*HotwordDataFromHandle(handle)->loaded->model);
}

}  // extern "C"
