// speechfront/hotword/hotword_recognizer.h
//
// The streaming side of hotword detection over a HotwordModel: the per-recognizer
// state (front ends per channel, network runtimes and score states of the main,
// coarse and reference stages, coarse gating with its pad countdown, speaker
// verification with its slots, enrollment mode), and the processing of 16-bit
// audio into decision steps. A call stops right after a detection; the caller
// passes the rest of its audio in the next call.
//
// Example:
//   HotwordRecognizerState* state = CreateHotwordRecognizerState(*model, 1, 0, 1);
//   int64_t used = ProcessInterleaved(*state, samples, frames);
//   if (state->detected) { /* state->main.scores->results[0].end_time_ms */ }
//   DestroyHotwordRecognizerState(state);
//
// Processing allocates nothing: every buffer is taken at creation.
#pragma once

#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/frontend/frontend_process.h"
#include "speechfront/hotword/hotword_data.h"
#include "speechfront/hotword/hotword_detector.h"
#include "speechfront/nn/nn_model.h"
#include "speechfront/nn/verifier_params.h"

namespace speech_fendle {

struct StageState {
  HotwordScoreState* scores;
  NnRuntime* runtime;
  bool fired;  // the last evaluated step fired (since the last reset)
};

// Room for a call's output while processing goes on past it: the main stage's
// per-hotword results and what speaker verification reported.
struct HotwordOutputCopy {
  HotwordStepResult* results;  // [main hotwords]
  int32_t best_speaker;
  int32_t speaker_detected;
  int32_t should_adapt;
  int32_t authenticated;
  float threshold;
  float adaptation_threshold;
  float authentication_threshold;
  float* scores;                       // [slot_count]
  VerifierIntervalResult* intervals;  // [verifier intervals]
};

struct HotwordRecognizerState {
  SpeechArena arena;
  const HotwordModel* model;
  int32_t num_channels;    // interleaved in the caller's audio
  int32_t channel_to_use;  // for single-channel main networks
  int32_t channels;        // front ends run
  FrontendState** frontends;
  // The network input: a buffer the stacked features are copied into, or, when
  // the input is exactly channel 0's one-frame feature window, that window's
  // storage, which the networks read in place.
  int16_t* input;
  int32_t input_size;
  bool input_in_place;
  int32_t channel_stride;
  int16_t* deinterleave;  // [deinterleave_capacity] samples, or none
  int64_t deinterleave_capacity;
  const int16_t** channel_pointers;  // [num_channels], or none
  StageState main;
  StageState coarse;
  StageState reference;
  int64_t main_detection_frame;  // -1: none
  int64_t coarse_detection_frame;
  int64_t reference_detection_frame;
  int64_t coarse_frame_marker;
  bool coarse_active;
  int32_t pad_countdown;
  VerifierState* verifier;
  NnRuntime* speaker_runtime;
  VerifierModelSlot** slots;
  int32_t slot_count;
  int64_t* detection_lengths;  // per main hotword, frames
  bool enrollment;
  // The output of the last call.
  bool detected;
  bool has_results;         // the main stage scored a step in the call
  bool has_speaker_result;  // verification scored the slots in the call
  HotwordOutputCopy output_copy;
};

// The buffers interleaved audio is split into: the samples of the channels the
// main network reads, one network step's worth per channel at a time, and for a
// main network over several channels one pointer per channel into them. A size
// of 0 means the buffer is not needed.
struct HotwordAudioBufferSizes {
  int64_t deinterleave;      // samples: num_channels x network step, when the
                             // audio or the main network has several channels
  int64_t channel_pointers;  // num_channels, when the main network has several
};
HotwordAudioBufferSizes AudioBufferSizes(const HotwordModel& model, int32_t num_channels);

// Buffers of AudioBufferSizes() that the creator owns and frees after the state.
struct HotwordAudioBuffers {
  int16_t* deinterleave;
  const int16_t** channel_pointers;  // may be stored in the state after creation
};

// CreateHotwordRecognizerState()
//
// `slot_count` speaker slots (0 without speaker verification). The audio buffers
// are the creator's when `buffers` is given, else they come from the state's
// arena. None when a runtime cannot be set up or the arena is exhausted.
HotwordRecognizerState* CreateHotwordRecognizerState(const HotwordModel& model,
                                                     int32_t num_channels,
                                                     int32_t channel_to_use, int32_t slot_count,
                                                     const HotwordAudioBuffers* buffers = nullptr);
void DestroyHotwordRecognizerState(HotwordRecognizerState* state);
void ResetHotwordRecognizerState(HotwordRecognizerState& state);

// ProcessInterleaved()
//
// Processes `frames` frames of num_channels interleaved samples and returns the
// frames consumed (fewer after a detection).
int64_t ProcessInterleaved(HotwordRecognizerState& state, const int16_t* samples, int64_t frames);

// The front-end frame counter that detections and verification refer to.
int64_t CurrentFrame(const HotwordRecognizerState& state);

// VerifySpeaker()
//
// Speaker verification over the audio of the last main-stage detection, rewound
// further by `extra_rewind` frames.
void VerifySpeaker(HotwordRecognizerState& state, int64_t extra_rewind);

// Slot operations; codes as in speaker_model.h.
int AdaptSpeakerModelSlot(HotwordRecognizerState& state, int32_t index, float* model_score);
int ClearSpeakerModelSlot(HotwordRecognizerState& state, int32_t index);
int LoadSpeakerModelSlot(HotwordRecognizerState& state, int32_t index, const uint8_t* bytes,
                         size_t size);
int SerializeSpeakerModelSlot(const HotwordRecognizerState& state, int32_t index, uint8_t* buffer,
                              size_t size);

}  // namespace speech_fendle
