// speechfront/nn/verifier_params.h
//
// The speaker verifier's configuration as the hotword data file carries it
// (DeepVerifierConfig with its confidence intervals), the fixed-point parameter
// record derived from it once per data file (thresholds and interval bounds in
// Q8, 256 = 1.0, truncated toward zero), and the per-recognizer records: the
// d-vector state and one speaker-model slot per enrolled speaker.
//
// Example:
//   VerifierParams* params = CreateVerifierParams(*config, arena);  // -0.5 -> -128
//   VerifierState* state = CreateVerifierState(*params, 64, 1, arena);
//   // state->threshold == -0.5f
#pragma once

#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/data/tagged_struct.h"

namespace speech_fendle {

struct ConfidenceIntervalConfig {
  int32_t label;
  float left_boundary_inclusive;
  float right_boundary_exclusive;
};

struct DeepVerifierConfig {
  int64_t id;
  float threshold;
  int32_t dvector_type;  // 0 average, 1 maximum, 2 last
  int32_t OBSOLETE_rewind_frames;
  int32_t OBSOLETE_unstacked_rewind_frames;
  float adaptation_threshold;
  float authentication_threshold;
  uint8_t max_voice_unlock_impostor_attempts;
  int32_t num_intervals;
  ConfidenceIntervalConfig* intervals;
  int32_t offset_from_last_hotword_target_for_rewind;
};

extern const StructSpec kConfidenceIntervalConfigSpec;
extern const StructSpec kDeepVerifierConfigSpec;

struct VerifierInterval {
  uint32_t label;
  int16_t left_boundary_inclusive;   // Q8
  int16_t right_boundary_exclusive;  // Q8
};

struct VerifierParams {
  int64_t id;
  int16_t threshold;  // Q8
  uint32_t dvector_type;
  int16_t adaptation_threshold;      // Q8
  int16_t authentication_threshold;  // Q8
  uint8_t max_voice_unlock_impostor_attempts;
  int32_t num_intervals;
  VerifierInterval* intervals;
  int32_t offset_from_last_hotword_target_for_rewind;
};

struct VerifierIntervalResult {
  uint32_t label;
  int32_t fired;
  float left;
  float right;
};

struct VerifierState {
  int32_t dimension;  // d-vector length L: the speaker network's output count
  int32_t speaker_count;
  int16_t* accumulator;  // [L rounded up to 8]
  int8_t* dvector;       // [L rounded up to 8]
  int32_t frames_accumulated;
  int32_t best_speaker;  // -1: none
  int32_t speaker_detected;
  int32_t should_adapt;
  int32_t authenticated;
  float* scores;  // [speaker_count]
  int32_t num_intervals;
  VerifierIntervalResult* intervals;
  float threshold;
  float adaptation_threshold;
  float authentication_threshold;
};

struct VerifierModelSlot {
  int64_t verifier_id;
  int16_t magnitude;
  int32_t train_count;
  int32_t activations_size;  // L
  int8_t* activations;       // [L rounded up to 8], 8-byte aligned
  uint32_t dvector_type;
};

// CreateVerifierParams()
//
// None, after logging, when offset_from_last_hotword_target_for_rewind is below
// -1, or on arena exhaustion. Q8 values outside the 16-bit range saturate.
VerifierParams* CreateVerifierParams(const DeepVerifierConfig& config, SpeechArena& arena);

// CreateVerifierState() / ResetVerifierState()
//
// A reset d-vector state for a speaker network of `dimension` outputs and
// `speaker_count` slots. None for a negative dimension or count, or on arena
// exhaustion.
VerifierState* CreateVerifierState(const VerifierParams& params, int32_t dimension,
                                   int32_t speaker_count, SpeechArena& arena);
void ResetVerifierState(VerifierState& state);

// CreateVerifierModelSlot() / ClearVerifierModelSlot()
//
// A cleared slot (magnitude 1, train_count 0, zero activations) for the state's
// dimension.
VerifierModelSlot* CreateVerifierModelSlot(const VerifierParams& params,
                                           const VerifierState& state, SpeechArena& arena);
void ClearVerifierModelSlot(VerifierModelSlot& slot);

}  // namespace speech_fendle
