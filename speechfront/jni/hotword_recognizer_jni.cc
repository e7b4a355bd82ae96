// JNI exports of com.veltra.speech.fendle.VeltraHotwordRecognizer and its
// reusable result objects.

#include <jni.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "speechfront/hotword/hotword_recognizer.h"
#include "speechfront/hotword/speaker_model.h"
#include "speechfront/jni/hotword_native.h"
#include "speechfront/jni/jni_util.h"

namespace speech_fendle {
namespace {

// Runs hotword recognition for Java and reports through result objects that are created once and
// refilled on each call. Creation reads the hotword data handle, builds the recognizer state,
// looks up the Java fields, makes the result objects and last loads any speaker models. Processing
// passes interleaved 16-bit audio to the state, then copies the state's output into those objects.
// The speaker exports adapt a model slot of the same state and return it serialized. The handle is
// the address of one record that owns all of this but borrows the hotword data, and closing it
// releases the lot.
constexpr char kClosed[] = "VeltraHotwordRecognizer has been closed";

// A field id stays valid while its class is loaded. The global references to the classes or to
// their instances in the recognizer record see to that.
struct HotwordResultFields {
  jfieldID fired, low_confidence, score, start_time, end_time, end_hint, power, background, phrase;
};
// Filled in only when the model has a verifier. Otherwise the ids stay zero, and WriteOutput stays
// away from them by testing speaker_result.
struct SpeakerResultFields {
  jfieldID best, detected, adapt, authenticated, scores, intervals, threshold, adaptation,
      authentication;
};
struct IntervalFields {
  jfieldID label, fired, left, right;
};

// Allocated with calloc, so every pointer is null and every count 0 until set. Destroy relies on
// this to clean up a record whose creation stopped halfway.
struct HotwordRecognizerNative {
  // Borrowed from the VeltraHotwordData record. Destroy leaves it alone, and it is valid only
  // until that data object is closed.
  const LoadedHotwordData* data;
  HotwordRecognizerState* state;
  // Global references.
  jobject result;
  // The Java array and the native list below hold the same objects in the same order. The list
  // saves fetching an element, and a local reference, for each write.
  jobjectArray hotword_array;
  jobject* hotword_results;  // [hotword_count]
  jobject* phrases;          // [hotword_count], always empty: a new string per call
  // Null when the model has no verifier, which is how WriteOutput tells that there is nothing to
  // fill in for speakers.
  jobject speaker_result;
  jfloatArray speaker_scores;
  jobjectArray interval_array;
  jobject* intervals;  // [interval_count]
  jclass hotword_result_class;
  // Kept for the life of the recognizer because each adaptation creates a new result object from
  // it.
  jclass adapt_result_class;
  // Field and constructor ids.
  jfieldID bytes_consumed, speech_detected, hotword_detected, hotword_results_field,
      speaker_result_field;
  HotwordResultFields hotword;
  SpeakerResultFields speaker;
  IntervalFields interval;
  jfieldID adapt_model, adapt_score;
  jmethodID adapt_constructor;
  // Set only once the matching native list is allocated, so a count above 0 implies a list to
  // walk.
  int32_t hotword_count;
  int32_t interval_count;
  // Speaker models given at creation: the length of speakerScores. The state
  // keeps at least one slot when the data verifies speakers, so its slot count
  // does not say whether any model was given.
  int32_t speaker_model_count;
  int32_t num_channels;
  int32_t channel_to_use;
  // The audio buffers the state splits interleaved channels into.
  int16_t* deinterleave;
  const int16_t** channel_pointers;
};

// Does not test for 0, so each export checks the handle before calling this.
HotwordRecognizerNative* FromHandle(jlong handle) {
  return reinterpret_cast<HotwordRecognizerNative*>(static_cast<intptr_t>(handle));
}

// Takes the reference by address and nulls it, so a second pass over the same slot does nothing.
void DeleteGlobal(JNIEnv* env, jobject& ref) {
  if (ref != nullptr) env->DeleteGlobalRef(ref);
  ref = nullptr;
}

// Releases a finished or a partly built record. The lists are walked before they are freed, and
// null entries are skipped, so a failure after 2 of 5 objects deletes just those 2. Apart from
// env's reference deletion it makes no JNI calls itself, which lets it run while an exception is
// pending.
void Destroy(JNIEnv* env, HotwordRecognizerNative* r) {
  for (int32_t i = 0; r->hotword_results != nullptr && i < r->hotword_count; ++i) {
    DeleteGlobal(env, r->hotword_results[i]);
  }
  for (int32_t i = 0; r->phrases != nullptr && i < r->hotword_count; ++i) {
    DeleteGlobal(env, r->phrases[i]);
  }
  for (int32_t i = 0; r->intervals != nullptr && i < r->interval_count; ++i) {
    DeleteGlobal(env, r->intervals[i]);
  }
  std::free(r->hotword_results);
  std::free(r->phrases);
  std::free(r->intervals);
  // The members have different reference types, so each is viewed as a plain jobject to share one
  // loop and be nulled in place.
  for (jobject* ref : {&r->result, reinterpret_cast<jobject*>(&r->hotword_array),
                       &r->speaker_result, reinterpret_cast<jobject*>(&r->speaker_scores),
                       reinterpret_cast<jobject*>(&r->interval_array),
                       reinterpret_cast<jobject*>(&r->hotword_result_class),
                       reinterpret_cast<jobject*>(&r->adapt_result_class)}) {
    DeleteGlobal(env, *ref);
  }
  // The state goes before the audio buffers, because it was given pointers to them.
  DestroyHotwordRecognizerState(r->state);
  std::free(r->deinterleave);
  std::free(r->channel_pointers);
  std::free(r);
}

// Returns null with an exception pending when the field is missing. The message names class, field
// and type, as in "VeltraHotwordResult.bytesConsumed with type I", and snprintf cuts it off rather
// than overrun the array.
jfieldID Field(JNIEnv* env, jclass clazz, const char* owner, const char* name,
               const char* signature) {
  // Formatted in place: nothing here may throw into the Java frame.
  char message[256];
  std::snprintf(message, sizeof(message), "%s.%s with type %s", owner, name, signature);
  return LookUpField(env, clazz, name, signature, message);
}

// Finds the constructor without arguments. A failed look-up leaves the JVM's own exception
// pending, and it has to be cleared first, since few JNI calls are allowed in that condition. The
// replacement carries the given message.
jmethodID Constructor(JNIEnv* env, jclass clazz, const char* message) {
  jmethodID id = env->GetMethodID(clazz, "<init>", "()V");
  if (id == nullptr) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    ThrowJavaException(env, kNoSuchMethodError, message);
  }
  return id;
}

// A leading bracket marks an array, so hotwords and intervals are arrays while the speaker result
// is a single object. The look-up compares these strings exactly with the Java field types, so a
// renamed or moved class needs a change here too.
constexpr char kHotwordSig[] =
    "[Lcom/veltra/speech/fendle/VeltraHotwordRecognizer$VeltraHotwordResult$HotwordResult;";
constexpr char kSpeakerSig[] =
    "Lcom/veltra/speech/fendle/VeltraHotwordRecognizer$VeltraHotwordResult$SpeakerResult;";
constexpr char kIntervalSig[] =
    "[Lcom/veltra/speech/fendle/VeltraHotwordRecognizer$VeltraHotwordResult$ConfidenceInterval;";

// Looks up every class, field and constructor and creates the result objects.
// False with an exception pending.
bool CreateResultObjects(JNIEnv* env, HotwordRecognizerNative* r, const HotwordModel& model) {
  // Needed only while the ids are looked up and the object is made. It is not stored in the
  // record, so Destroy would not release it.
  jclass result_class = GlobalPackageClass(env, "VeltraHotwordRecognizer$VeltraHotwordResult");
  if (result_class == nullptr) return false;
  // Drops the global class reference on each way out of the scope, including the many early
  // returns below.
  struct ClassRef {
    JNIEnv* env;
    jclass clazz;
    ~ClassRef() {
      if (clazz != nullptr) env->DeleteGlobalRef(clazz);
    }
  } result_ref{env, result_class};
  const char* kResult = "VeltraHotwordResult";
  // The chain stops at the first missing field, so no further look-up runs with that exception
  // pending.
  if ((r->bytes_consumed = Field(env, result_class, kResult, "bytesConsumed", "I")) == nullptr ||
      (r->speech_detected = Field(env, result_class, kResult, "speechDetected", "Z")) == nullptr ||
      (r->hotword_detected = Field(env, result_class, kResult, "hotwordDetected", "Z")) == nullptr ||
      (r->hotword_results_field = Field(env, result_class, kResult, "hotwordResults", kHotwordSig)) ==
          nullptr ||
      (r->speaker_result_field = Field(env, result_class, kResult, "speakerResult", kSpeakerSig)) ==
          nullptr) {
    return false;
  }
  jmethodID result_constructor = Constructor(env, result_class, "void constructor for VeltraHotwordResult");
  if (result_constructor == nullptr) return false;

  // Stored in the record at once, so that the caller's Destroy releases it if a later step fails.
  r->hotword_result_class = GlobalPackageClass(env, "VeltraHotwordRecognizer$VeltraHotwordResult$HotwordResult");
  if (r->hotword_result_class == nullptr) return false;
  jclass hc = r->hotword_result_class;
  const char* kHotword = "HotwordResult";
  HotwordResultFields& h = r->hotword;
  if ((h.fired = Field(env, hc, kHotword, "hotwordFired", "Z")) == nullptr ||
      (h.low_confidence = Field(env, hc, kHotword, "hotwordLowConfidence", "Z")) == nullptr ||
      (h.score = Field(env, hc, kHotword, "hotwordScore", "F")) == nullptr ||
      (h.start_time = Field(env, hc, kHotword, "hotwordStartTime", "J")) == nullptr ||
      (h.end_time = Field(env, hc, kHotword, "hotwordEndTime", "J")) == nullptr ||
      (h.end_hint = Field(env, hc, kHotword, "hotwordEndHint", "Z")) == nullptr ||
      (h.power = Field(env, hc, kHotword, "hotwordPower", "F")) == nullptr ||
      (h.background = Field(env, hc, kHotword, "backgroundPower", "F")) == nullptr ||
      (h.phrase = Field(env, hc, kHotword, "phrase", "Ljava/lang/String;")) == nullptr) {
    return false;
  }
  jmethodID hotword_constructor =
      Constructor(env, hc, "void constructor for VeltraHotwordResult.HotwordResult");
  if (hotword_constructor == nullptr) return false;

  r->adapt_result_class = GlobalPackageClass(env, "VeltraHotwordRecognizer$AdaptSpeakerModelResult");
  if (r->adapt_result_class == nullptr) return false;
  const char* kAdapt = "AdaptSpeakerModelResult";
  if ((r->adapt_model = Field(env, r->adapt_result_class, kAdapt, "speakerModel", "[B")) == nullptr ||
      (r->adapt_score = Field(env, r->adapt_result_class, kAdapt, "modelScore", "F")) == nullptr) {
    return false;
  }
  r->adapt_constructor =
      Constructor(env, r->adapt_result_class, "void constructor for AdaptSpeakerModelResult");
  if (r->adapt_constructor == nullptr) return false;

  // Made before the parts, because the hotword array is attached to it further down.
  r->result = NewGlobalObject(env, result_class, result_constructor,
                              "Failed to allocate native VeltraHotwordResult");
  if (r->result == nullptr) return false;

  // The speaker result, with one score per slot and one object per interval.
  if (model.verifier != nullptr) {
    // Without a verifier this block is skipped, speaker_result stays null and the Java field keeps
    // the value its constructor gave it.
    jclass sc = GlobalPackageClass(env, "VeltraHotwordRecognizer$VeltraHotwordResult$SpeakerResult");
    if (sc == nullptr) return false;
    ClassRef speaker_ref{env, sc};
    const char* kSpeaker = "SpeakerResult";
    SpeakerResultFields& s = r->speaker;
    if ((s.best = Field(env, sc, kSpeaker, "bestSpeaker", "I")) == nullptr ||
        (s.detected = Field(env, sc, kSpeaker, "speakerDetected", "Z")) == nullptr ||
        (s.adapt = Field(env, sc, kSpeaker, "shouldAdapt", "Z")) == nullptr ||
        (s.authenticated = Field(env, sc, kSpeaker, "authenticated", "Z")) == nullptr ||
        (s.scores = Field(env, sc, kSpeaker, "speakerScores", "[F")) == nullptr ||
        (s.intervals = Field(env, sc, kSpeaker, "confidenceIntervals", kIntervalSig)) == nullptr ||
        (s.threshold = Field(env, sc, kSpeaker, "threshold", "F")) == nullptr ||
        (s.adaptation = Field(env, sc, kSpeaker, "adaptationThreshold", "F")) == nullptr ||
        (s.authentication = Field(env, sc, kSpeaker, "authenticationThreshold", "F")) == nullptr) {
      return false;
    }
    jmethodID speaker_constructor = Constructor(env, sc, "void constructor for SpeakerResult");
    if (speaker_constructor == nullptr) return false;
    r->speaker_result = NewGlobalObject(env, sc, speaker_constructor,
                                        "Failed to allocate native SpeakerResult");
    if (r->speaker_result == nullptr) return false;
    // A recognizer created without models gets an array of length 0, even though its state has a
    // slot.
    jfloatArray scores = env->NewFloatArray(r->speaker_model_count);
    if (scores == nullptr) {
      // A failed array allocation normally leaves OutOfMemoryError pending. The message here is
      // thrown only if nothing is, so the first exception is kept.
      if (!env->ExceptionCheck()) {
        ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate speaker scores buffer");
      }
      return false;
    }
    // The global reference and the Java field point to the same array, so later writes through the
    // reference show up in the result without setting the field again.
    r->speaker_scores = static_cast<jfloatArray>(env->NewGlobalRef(scores));
    env->SetObjectField(r->speaker_result, s.scores, scores);
    env->DeleteLocalRef(scores);

    // Checked before the number is used as an array length or converted to an unsigned size. Zero
    // is accepted and gives an empty array.
    if (model.verifier->num_intervals < 0) {
      ThrowJavaException(env, kIllegalArgumentException,
                         "Error getting number of confidence intervals");
      return false;
    }
    jclass ic = GlobalPackageClass(env, "VeltraHotwordRecognizer$VeltraHotwordResult$ConfidenceInterval");
    if (ic == nullptr) return false;
    ClassRef interval_ref{env, ic};
    const char* kInterval = "ConfidenceInterval";
    IntervalFields& i = r->interval;
    if ((i.label = Field(env, ic, kInterval, "label", "I")) == nullptr ||
        (i.fired = Field(env, ic, kInterval, "fired", "Z")) == nullptr ||
        (i.left = Field(env, ic, kInterval, "left", "F")) == nullptr ||
        (i.right = Field(env, ic, kInterval, "right", "F")) == nullptr) {
      return false;
    }
    jmethodID interval_constructor =
        Constructor(env, ic, "void constructor for VeltraHotwordResult.ConfidenceInterval");
    if (interval_constructor == nullptr) return false;
    const int32_t n = model.verifier->num_intervals;
    jobjectArray intervals = env->NewObjectArray(n, ic, nullptr);
    if (intervals == nullptr) {
      if (!env->ExceptionCheck()) {
        ThrowJavaException(env, kOutOfMemoryError,
                           "Failed to allocate array for confidence interval results");
      }
      return false;
    }
    r->interval_array = static_cast<jobjectArray>(env->NewGlobalRef(intervals));
    env->SetObjectField(r->speaker_result, s.intervals, intervals);
    env->DeleteLocalRef(intervals);
    // One extra entry keeps the request above zero bytes: with n = 0, calloc may return null for
    // an empty request, and that would be taken for a lack of memory.
    r->intervals = static_cast<jobject*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(jobject)));
    if (r->intervals == nullptr) {
      ThrowJavaException(env, kOutOfMemoryError,
                         "Failed to allocate internal array for confidence interval results");
      return false;
    }
    // Set before the loop, so that if creating object k fails, Destroy still visits the entries
    // already made. The rest are null from calloc.
    r->interval_count = n;
    for (int32_t k = 0; k < n; ++k) {
      r->intervals[k] =
          NewGlobalObject(env, ic, interval_constructor, "Failed to allocate ConfidenceInterval");
      if (r->intervals[k] == nullptr) return false;
      env->SetObjectArrayElement(r->interval_array, k, r->intervals[k]);
    }
    // -1 stands for no speaker, as 0 is a valid index. WriteOutput puts the same value back when
    // it has no speaker result.
    env->SetIntField(r->speaker_result, s.best, -1);
  }

  // One HotwordResult per hotword of the main stage.
  const int32_t count = model.main.detector->num_hotwords;
  // Created with null elements; the loop at the end fills them in.
  jobjectArray hotwords = env->NewObjectArray(count, hc, nullptr);
  if (hotwords == nullptr) {
    if (!env->ExceptionCheck()) {
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate array for hotword results");
    }
    return false;
  }
  r->hotword_array = static_cast<jobjectArray>(env->NewGlobalRef(hotwords));
  env->SetObjectField(r->result, r->hotword_results_field, hotwords);
  env->DeleteLocalRef(hotwords);
  r->hotword_results =
      static_cast<jobject*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(jobject)));
  if (r->hotword_results == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate internal array for hotword results");
    return false;
  }
  // Set before the phrase list is allocated, which is fine because Destroy tests each list for
  // null separately.
  r->hotword_count = count;
  r->phrases = static_cast<jobject*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(jobject)));
  if (r->phrases == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate internal array for hotword phrases");
    return false;
  }
  // These objects live as long as the recognizer. WriteOutput changes their fields and does not
  // replace them.
  for (int32_t k = 0; k < count; ++k) {
    r->hotword_results[k] =
        NewGlobalObject(env, hc, hotword_constructor, "Failed to allocate HotwordResult");
    if (r->hotword_results[k] == nullptr) return false;
    env->SetObjectArrayElement(r->hotword_array, k, r->hotword_results[k]);
  }
  return true;
}

// Writes the output of the last call into the Java objects; false with an
// exception pending.
bool WriteOutput(JNIEnv* env, HotwordRecognizerNative* r, int64_t bytes_consumed) {
  const HotwordRecognizerState& s = *r->state;
  env->SetIntField(r->result, r->bytes_consumed, static_cast<jint>(bytes_consumed));
  // This flag does not depend on the state: it is written as true on every call.
  env->SetBooleanField(r->result, r->speech_detected, JNI_TRUE);
  env->SetBooleanField(r->result, r->hotword_detected, s.detected);
  for (int32_t i = 0; i < r->hotword_count; ++i) {
    jobject o = r->hotword_results[i];
    const HotwordResultFields& f = r->hotword;
    // The objects are reused, so the flags and numbers have to be set back to zero, or those of an
    // earlier call would still show.
    if (!s.has_results) {
      env->SetBooleanField(o, f.fired, JNI_FALSE);
      env->SetBooleanField(o, f.low_confidence, JNI_FALSE);
      env->SetFloatField(o, f.score, 0.0f);
      env->SetLongField(o, f.start_time, 0);
      env->SetLongField(o, f.end_time, 0);
      env->SetBooleanField(o, f.end_hint, JNI_FALSE);
      env->SetFloatField(o, f.power, 0.0f);
      env->SetFloatField(o, f.background, 0.0f);
      continue;
    }
    // hotword_count comes from the main stage's detector, so the same index fits the result list
    // and the Java objects.
    const HotwordStepResult& h = s.main.scores->results[i];
    env->SetBooleanField(o, f.fired, h.fired);
    env->SetBooleanField(o, f.low_confidence, h.low_confidence);
    // Turns a fixed-point score with 32768 as one into a float: 16384 becomes 0.5.
    env->SetFloatField(o, f.score, static_cast<float>(h.score) / 32768.0f);
    env->SetLongField(o, f.start_time, h.start_time_ms);
    env->SetLongField(o, f.end_time, h.end_time_ms);
    env->SetBooleanField(o, f.end_hint, h.end_hint);
    env->SetFloatField(o, f.power, h.hotword_power);
    env->SetFloatField(o, f.background, h.background_power);
    if (h.phrase != nullptr && h.phrase_size > 0) {
      // The string ends at the phrase's first NUL; a phrase without a final NUL
      // is copied into a buffer that has one.
      const auto size = static_cast<size_t>(h.phrase_size);
      const char* bytes = reinterpret_cast<const char*>(h.phrase);
      // Starts empty and owns memory only if a copy is made. It is released with free at the end
      // of the block, after the Java string has been created, and on the error returns as well.
      std::unique_ptr<char, decltype(&std::free)> copy(nullptr, &std::free);
      // NewStringUTF reads up to a NUL, so without one it would run past the phrase. A 5-byte
      // phrase with no NUL is copied into 6 bytes, with the NUL at index 5.
      if (bytes[size - 1] != '\0') {
        copy.reset(static_cast<char*>(std::malloc(size + 1)));
        if (copy == nullptr) {
          ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate buffer for phrase.");
          return false;
        }
        std::memcpy(copy.get(), bytes, size);
        copy.get()[size] = '\0';
        bytes = copy.get();
      }
      jstring phrase = env->NewStringUTF(bytes);
      if (phrase == nullptr) {
        if (!env->ExceptionCheck()) {
          ThrowJavaException(env, kOutOfMemoryError, "Failed to create string for phrase");
        }
        return false;
      }
      env->SetObjectField(o, f.phrase, phrase);
      // Released in each round, as local references would otherwise pile up until the export
      // returns, one per hotword.
      env->DeleteLocalRef(phrase);
    }
  }
  if (r->speaker_result != nullptr) {
    const SpeakerResultFields& f = r->speaker;
    jobject o = r->speaker_result;
    // Both conditions matter. A recognizer created without models still has one slot in its state,
    // and a result from that slot is not shown to Java.
    if (s.has_speaker_result && r->speaker_model_count > 0) {
      const VerifierState& v = *s.verifier;
      env->SetIntField(o, f.best, v.best_speaker);
      env->SetBooleanField(o, f.detected, v.speaker_detected != 0);
      env->SetBooleanField(o, f.adapt, v.should_adapt != 0);
      env->SetBooleanField(o, f.authenticated, v.authenticated != 0);
      // Bounded by both counts, so neither the Java objects nor the state's list is read past its
      // end.
      for (int32_t k = 0; k < r->interval_count && k < v.num_intervals; ++k) {
        env->SetIntField(r->intervals[k], r->interval.label, static_cast<jint>(v.intervals[k].label));
        env->SetBooleanField(r->intervals[k], r->interval.fired, v.intervals[k].fired != 0);
        env->SetFloatField(r->intervals[k], r->interval.left, v.intervals[k].left);
        env->SetFloatField(r->intervals[k], r->interval.right, v.intervals[k].right);
      }
      env->SetFloatField(o, f.threshold, v.threshold);
      env->SetFloatField(o, f.adaptation, v.adaptation_threshold);
      env->SetFloatField(o, f.authentication, v.authentication_threshold);
      // In this branch at least one model was given, so the slot count equals speaker_model_count:
      // 3 models mean 3 slots and an array of 3 scores.
      env->SetFloatArrayRegion(r->speaker_scores, 0, r->speaker_model_count, v.scores);
      // Attaches the object again, as a call without a speaker result sets this field to null.
      env->SetObjectField(r->result, r->speaker_result_field, o);
    } else {
      env->SetIntField(o, f.best, -1);
      env->SetBooleanField(o, f.detected, JNI_FALSE);
      env->SetBooleanField(o, f.adapt, JNI_FALSE);
      env->SetBooleanField(o, f.authenticated, JNI_FALSE);
      env->SetFloatField(o, f.threshold, 0.0f);
      env->SetFloatField(o, f.adaptation, 0.0f);
      env->SetFloatField(o, f.authentication, 0.0f);
      // Java sees null when there is no speaker result. The object itself survives through its
      // global reference and is attached again when needed.
      env->SetObjectField(r->result, r->speaker_result_field, nullptr);
    }
  }
  // The setters above are not checked one by one; this single test catches an exception raised by
  // any of them.
  return !env->ExceptionCheck();
}

// Shared by both nativeNew overloads. Once the record exists, every failure goes through Destroy
// and returns 0. with_models is separate from the number of models, so that an empty array can be
// told from no array.
jlong CreateRecognizer(JNIEnv* env, jobject hotword_data, jobjectArray models, bool with_models) {
  const jlong data_handle =
      DataHandleOf(env, hotword_data, "VeltraHotwordData", "nativeHotwordData", "hotwordData");
  if (data_handle == 0) return 0;
  const HotwordDataNative& data = *HotwordDataFromHandle(data_handle);
  const HotwordModel& model = *data.loaded->model;
  // models is null when with_models is false, so its length must not be asked for then.
  const jsize model_count = with_models ? env->GetArrayLength(models) : 0;
  // Passing an array at all asks for speaker verification, so even an empty one is refused if the
  // model has no verifier.
  if (with_models && model.verifier == nullptr) {
    ThrowJavaException(env, kUnsupportedOperationException,
                       "Provided hotwordData does not support speaker verification");
    return 0;
  }
  auto* r = static_cast<HotwordRecognizerNative*>(std::calloc(1, sizeof(HotwordRecognizerNative)));
  if (r == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native hotword recognizer");
    return 0;
  }
  r->data = data.loaded;
  r->num_channels = data.num_channels;
  r->channel_to_use = data.channel_to_use;
  r->speaker_model_count = static_cast<int32_t>(model_count);
  // No verifier gives 0 slots; with one, 0 models give 1 slot and 3 models give 3. The spare slot
  // lets nativeNewSpeakerFromProcessedAudio, which works in slot 0, run on a recognizer created
  // without models.
  const int32_t slots = model.verifier == nullptr ? 0 : std::max<int32_t>(1, model_count);
  const HotwordAudioBufferSizes sizes = AudioBufferSizes(model, data.num_channels);
  // A size of 0 means no buffer is wanted, and the pointer stays null from calloc. The buffer has
  // to exist before the state, which receives it on creation.
  if (sizes.deinterleave > 0) {
    r->deinterleave = static_cast<int16_t*>(
        std::malloc(static_cast<size_t>(sizes.deinterleave) * sizeof(int16_t)));
    if (r->deinterleave == nullptr) {
      Destroy(env, r);
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate multi-channel buffer");
      return 0;
    }
  }
  // The channel pointers are passed as null here and set directly on the state below, once it
  // exists.
  const HotwordAudioBuffers buffers{r->deinterleave, nullptr};
  r->state = CreateHotwordRecognizerState(model, data.num_channels, data.channel_to_use, slots,
                                          &buffers);
  if (r->state == nullptr) {
    Destroy(env, r);
    ThrowJavaException(env, kIllegalArgumentException, "Error creating hotword state");
    return 0;
  }
  if (sizes.channel_pointers > 0) {
    r->channel_pointers = static_cast<const int16_t**>(
        std::calloc(static_cast<size_t>(sizes.channel_pointers), sizeof(int16_t*)));
    if (r->channel_pointers == nullptr) {
      Destroy(env, r);
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate multi-channel buffer.");
      return 0;
    }
    r->state->channel_pointers = r->channel_pointers;
  }
  // The exception is already pending at this point, so only the clean-up is left to do.
  if (!CreateResultObjects(env, r, model)) {
    Destroy(env, r);
    return 0;
  }
  for (jsize i = 0; i < model_count; ++i) {
    auto element = static_cast<jbyteArray>(env->GetObjectArrayElement(models, i));
    // A null entry leaves its slot unloaded without shifting the others: with {A, null, C}, A goes
    // to slot 0 and C to slot 2, so Java indices and slots agree.
    if (IsNullReference(env, element)) {
      if (element != nullptr) env->DeleteLocalRef(element);
      continue;
    }
    const jsize length = env->GetArrayLength(element);
    jbyte* bytes = env->GetByteArrayElements(element, nullptr);
    // If the bytes cannot be had, an error code stands in for the load result, so that both cases
    // share the failure path below.
    const int code = bytes == nullptr ? kSlotIncompatible
                                      : LoadSpeakerModelSlot(*r->state, i,
                                                             reinterpret_cast<uint8_t*>(bytes),
                                                             static_cast<size_t>(length));
    // Released before the code is examined, so success and failure both give the array back. The
    // local reference goes too, since the loop makes one per model.
    if (bytes != nullptr) env->ReleaseByteArrayElements(element, bytes, JNI_ABORT);
    env->DeleteLocalRef(element);
    if (code != kSlotOk) {
      Destroy(env, r);
      // An exception from fetching the bytes says more than the general message and is left in
      // place.
      if (env->ExceptionCheck()) return 0;
      ThrowJavaException(env, kIllegalArgumentException, "Invalid speaker model provided");
      return 0;
    }
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(r));
}

}  // namespace
}  // namespace speech_fendle

using namespace speech_fendle;

extern "C" {

// nativeNew is overloaded in Java, so the exported name must carry the argument types after a
// double underscore. Changing the Java parameters changes the name the JVM looks for.
JNIEXPORT jlong JNICALL
Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeNew__Lcom_veltra_speech_fendle_VeltraHotwordData_2(
    JNIEnv* env, jclass, jobject hotword_data) {
  return CreateRecognizer(env, hotword_data, nullptr, false);
}

// In the mangled name _3 stands for an opening bracket, so _3_3B is byte[][]. The array itself
// must not be null, though its elements may be.
JNIEXPORT jlong JNICALL
Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeNew__Lcom_veltra_speech_fendle_VeltraHotwordData_2_3_3B(
    JNIEnv* env, jclass, jobject hotword_data, jobjectArray speaker_models) {
  if (IsNullReference(env, speaker_models)) {
    ThrowJavaException(env, kNullPointerException, "speakerModelBytes must not be null");
    return 0;
  }
  return CreateRecognizer(env, hotword_data, speaker_models, true);
}

// The handle must not be used again after this. A result object still held by Java stays usable,
// as only the native references to it are deleted.
JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeClose(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) return;
  Destroy(env, FromHandle(handle));
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeSetEnrollmentMode(
    JNIEnv* env, jclass, jlong handle, jboolean enabled) {
  if (handle == 0) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return;
  }
  // Only sets the flag; the state is not reset here.
  FromHandle(handle)->state->enrollment = enabled;
}

JNIEXPORT jobject JNICALL Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeProcess(
    JNIEnv* env, jclass, jlong handle, jbyteArray audio, jint start_byte, jint length_bytes) {
  if (handle == 0) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return nullptr;
  }
  // Must pass before start_byte is added to the raw array pointer below.
  if (!CheckSampleRange(env, audio, start_byte, length_bytes)) return nullptr;
  HotwordRecognizerNative* r = FromHandle(handle);
  const int64_t samples = length_bytes / 2;
  // Each frame needs a sample for every channel: 640 bytes are 320 samples, or 160 frames with 2
  // channels, while 321 samples would be refused.
  if (samples % r->num_channels != 0) {
    ThrowJavaException(env, kIllegalArgumentException,
                       "Audio does not contain the correct number of samples given the number of "
                       "channels");
    return nullptr;
  }
  int64_t frames = 0;
  if (samples > 0) {
    // No JNI call may be made until the array is released, so the state only processes here and
    // the Java objects are written afterwards. A critical section also tends to avoid copying the
    // audio.
    auto* bytes = static_cast<uint8_t*>(env->GetPrimitiveArrayCritical(audio, nullptr));
    if (bytes == nullptr) return nullptr;
    frames = ProcessInterleaved(*r->state, reinterpret_cast<const int16_t*>(bytes + start_byte),
                                samples / r->num_channels);
    env->ReleasePrimitiveArrayCritical(audio, bytes, JNI_ABORT);
  } else {
    // A call without audio still goes through the state, and the output is then written as usual.
    ProcessInterleaved(*r->state, nullptr, 0);
  }
  // Converts frames back into bytes for bytesConsumed: 160 frames of 2 channels are 160 * 2 * 2 =
  // 640.
  if (!WriteOutput(env, r, frames * r->num_channels * 2)) {
    if (!env->ExceptionCheck()) {
      ThrowJavaException(env, kRuntimeException, "Failed to copy C struct to Java object");
    }
    return nullptr;
  }
  // Hands out a new reference to the same object each time, so the next call overwrites what the
  // caller sees. Anything to be kept must be copied first.
  return env->NewLocalRef(r->result);
}

JNIEXPORT jobject JNICALL
Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeAdaptSpeakerModel(JNIEnv* env, jclass,
                                                                              jlong handle,
                                                                              jint index) {
  if (handle == 0) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return nullptr;
  }
  HotwordRecognizerNative* r = FromHandle(handle);
  float score = 0.0f;
  // The index is not checked here: the slot function reports a bad one, which becomes its own Java
  // exception.
  const int code = AdaptSpeakerModelSlot(*r->state, index, &score);
  if (code == kSlotBadIndex) {
    ThrowJavaException(env, kArrayIndexOutOfBoundsException, "Invalid speaker model index");
    return nullptr;
  }
  if (code != kSlotOk) {
    ThrowJavaException(env, kRuntimeException, "Unexpected return code from adaptation");
    return nullptr;
  }
  // The size follows from the verifier's dimension, so it is the same for every slot of this
  // recognizer.
  const int64_t size = SpeakerModelSerializedSize(r->state->verifier->dimension);
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(size));
  if (bytes == nullptr) {
    if (!env->ExceptionCheck()) {
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate buffer for speaker model");
    }
    return nullptr;
  }
  // Serialized straight into the array: no native buffer to allocate.
  auto* pinned = static_cast<uint8_t*>(env->GetPrimitiveArrayCritical(bytes, nullptr));
  if (pinned == nullptr) {
    env->DeleteLocalRef(bytes);
    if (!env->ExceptionCheck()) {
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate buffer for speaker model");
    }
    return nullptr;
  }
  const int serialized =
      SerializeSpeakerModelSlot(*r->state, index, pinned, static_cast<size_t>(size));
  // Mode 0 copies the bytes back if the JVM gave out a copy; JNI_ABORT would lose them. The result
  // code is tested only after the release, because throwing is not allowed inside the critical
  // section.
  env->ReleasePrimitiveArrayCritical(bytes, pinned, 0);
  if (serialized != kSlotOk) {
    env->DeleteLocalRef(bytes);
    ThrowJavaException(env, kRuntimeException, "Failed to extract adapted speaker model");
    return nullptr;
  }
  // Unlike the processing result, this object is new on each call, so the caller may keep it.
  jobject result = env->NewObject(r->adapt_result_class, r->adapt_constructor);
  if (result == nullptr) {
    env->DeleteLocalRef(bytes);
    if (!env->ExceptionCheck()) {
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate adapt speaker result");
    }
    return nullptr;
  }
  env->SetFloatField(result, r->adapt_score, score);
  env->SetObjectField(result, r->adapt_model, bytes);
  env->DeleteLocalRef(bytes);
  return result;
}

// Makes a new speaker model by borrowing slot 0: its content is saved, the slot is cleared and
// adapted, the outcome is serialized, and the saved content is loaded back. When it succeeds, the
// caller has the new model and slot 0 holds what it held before.
JNIEXPORT jbyteArray JNICALL
Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeNewSpeakerFromProcessedAudio(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kIllegalStateException, "VeltraHotwordDataState has been closed");
    return nullptr;
  }
  HotwordRecognizerState& s = *FromHandle(handle)->state;
  // The slot count is 0 exactly when the model has no verifier, so this test has to come before
  // the verifier is read for its dimension.
  if (s.slot_count == 0) {
    ThrowJavaException(env, kUnsupportedOperationException,
                       "Speaker verification is not supported with the given data");
    return nullptr;
  }
  const size_t size = static_cast<size_t>(SpeakerModelSerializedSize(s.verifier->dimension));
  // The nothrow form gives null instead of a C++ exception, which must not cross into the Java
  // frame.
  std::unique_ptr<uint8_t[]> backup(new (std::nothrow) uint8_t[size]);
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[size]);
  if (backup == nullptr || fresh == nullptr) {
    ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate native buffers for speaker data");
    return nullptr;
  }
  const auto fail = [env](const char* message) -> jbyteArray {
    ThrowJavaException(env, kRuntimeException, message);
    return nullptr;
  };
  if (SerializeSpeakerModelSlot(s, 0, backup.get(), size) != kSlotOk) {
    return fail("Failed to backup original speaker model");
  }
  // Cleared so that the adaptation starts from an empty slot and the earlier speaker has no part
  // in the new model.
  ClearSpeakerModelSlot(s, 0);
  float score = 0.0f;
  if (AdaptSpeakerModelSlot(s, 0, &score) != kSlotOk) return fail("Failed to adapt new speaker model");
  if (SerializeSpeakerModelSlot(s, 0, fresh.get(), size) != kSlotOk) {
    return fail("Failed to generate new speaker model");
  }
  // Restored before the Java array is allocated, so running out of memory there does not disturb
  // the slot.
  if (LoadSpeakerModelSlot(s, 0, backup.get(), size) != kSlotOk) {
    return fail("Failed to restore original speaker model");
  }
  jbyteArray out = env->NewByteArray(static_cast<jsize>(size));
  if (out == nullptr) {
    if (!env->ExceptionCheck()) {
      ThrowJavaException(env, kOutOfMemoryError, "Failed to allocate return array");
    }
    return nullptr;
  }
  env->SetByteArrayRegion(out, 0, static_cast<jsize>(size), reinterpret_cast<const jbyte*>(fresh.get()));
  return out;
}

JNIEXPORT void JNICALL Java_com_veltra_speech_fendle_VeltraHotwordRecognizer_nativeReset(
    JNIEnv* env, jclass, jlong handle) {
  if (handle == 0) {
    ThrowJavaException(env, kIllegalStateException, kClosed);
    return;
  }
  // Only the state is reset. The Java result objects keep their last values until the next
  // nativeProcess writes them.
  ResetHotwordRecognizerState(*FromHandle(handle)->state);
}

}  // extern "C"
