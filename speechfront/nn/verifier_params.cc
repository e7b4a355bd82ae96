/*
 * Turns a verifier's floating-point configuration into runtime objects placed in an arena.
 * CreateVerifierParams stores thresholds and interval boundaries as 16-bit multiples of 1/256, and
 * CreateVerifierState converts those back to float, so the state holds the quantized numbers, not
 * the configured ones. The params must exist first, then the state, then a slot, which takes its
 * size from the state. Nothing is freed here: a creation that fails part way returns null without
 * giving back what it took from the arena.
 */
#include "speechfront/nn/verifier_params.h"

#include <algorithm>
#include <cstring>

#include "speechfront/data/fendle_log.h"
#include "speechfront/nn/nn_geometry.h"

namespace speech_fendle {
namespace {

constexpr FieldSpec kIntervalFields[] = {
    SF_FIELD(ConfidenceIntervalConfig, 1, label, kEnum32, Default(0)),
    SF_FIELD(ConfidenceIntervalConfig, 2, left_boundary_inclusive, kFloat, Default(0.0f)),
    SF_FIELD(ConfidenceIntervalConfig, 3, right_boundary_exclusive, kFloat, Default(0.0f)),
};

}  // namespace

constexpr StructSpec kConfidenceIntervalConfigSpec =
    SF_STRUCT(ConfidenceIntervalConfig, "ConfidenceIntervalConfig", kIntervalFields);

namespace {

// Only threshold is marked required. The other two thresholds default to 1.0, which is stored as
// 256, and the default of -1 in the last entry is the lowest value CreateVerifierParams accepts.
// CreateVerifierParams does not read the two OBSOLETE fields.
constexpr FieldSpec kVerifierFields[] = {
    SF_FIELD(DeepVerifierConfig, 1, id, kInt64, Default(0)),
    SF_FIELD(DeepVerifierConfig, 2, threshold, kFloat, kRequired),
    SF_FIELD(DeepVerifierConfig, 3, dvector_type, kEnum8, Default(0)),
    SF_FIELD(DeepVerifierConfig, 4, OBSOLETE_rewind_frames, kInt32, Default(-1)),
    SF_FIELD(DeepVerifierConfig, 7, OBSOLETE_unstacked_rewind_frames, kInt32, Default(-1)),
    SF_FIELD(DeepVerifierConfig, 5, adaptation_threshold, kFloat, Default(1.0f)),
    SF_FIELD(DeepVerifierConfig, 6, authentication_threshold, kFloat, Default(1.0f)),
    SF_FIELD(DeepVerifierConfig, 8, max_voice_unlock_impostor_attempts, kUint8, Default(0)),
    SF_FIELD(DeepVerifierConfig, 9, num_intervals, kInt32, Default(0)),
    SF_STRUCT_ARRAY(DeepVerifierConfig, 10, intervals, kConfidenceIntervalConfigSpec, 9,
                    kNoDefault),
    SF_FIELD(DeepVerifierConfig, 11, offset_from_last_hotword_target_for_rewind, kInt32,
             Default(-1)),
};

// value x 256 toward zero, saturated to 16 bits.
int16_t ToQ8(float value) {
  // 0.999 gives 255.744 and is stored as 255, while 200.0 gives 51200 and is stored as 32767.
  // Clamping in 64 bits before the narrowing cast is what makes large values saturate instead of
  // wrapping.
  return static_cast<int16_t>(std::clamp<int64_t>(TruncToInt64(value * 256.0f), INT16_MIN,
                                                  INT16_MAX));
}

// Exact, since a float holds every 16-bit integer and 256 is a power of two: 255 gives 0.99609375,
// so a configured 0.999 comes back slightly lower.
float FromQ8(int16_t value) { return static_cast<float>(value) / 256.0f; }

template <typename T>
bool AllocateTable(SpeechArena& arena, int64_t count, size_t alignment, T** out) {
  *out = nullptr;
  // An empty table counts as success with a null pointer, so code that uses a table must test its
  // pointer or its count first.
  if (count <= 0) return true;
  *out = static_cast<T*>(arena.Allocate(alignment, static_cast<size_t>(count) * sizeof(T), true));
  return *out != nullptr;
}

}  // namespace

constexpr StructSpec kDeepVerifierConfigSpec =
    SF_STRUCT(DeepVerifierConfig, "DeepVerifierConfig", kVerifierFields);

VerifierParams* CreateVerifierParams(const DeepVerifierConfig& config, SpeechArena& arena) {
  // Both checks come before the first allocation, so a rejected config takes nothing from the
  // arena.
  if (config.offset_from_last_hotword_target_for_rewind < -1) {
    LogError("offset_from_last_hotword_target_for_rewind %d must be -1 or more.\n",
             config.offset_from_last_hotword_target_for_rewind);
    return nullptr;
  }
  if (config.num_intervals < 0 || (config.num_intervals > 0 && config.intervals == nullptr)) {
    LogError("DeepVerifierConfig has %d intervals it does not hold.\n", config.num_intervals);
    return nullptr;
  }
  auto* params = static_cast<VerifierParams*>(arena.Allocate(16, sizeof(VerifierParams), true));
  if (params == nullptr) return nullptr;
  *params = VerifierParams{};
  params->id = config.id;
  params->threshold = ToQ8(config.threshold);
  params->adaptation_threshold = ToQ8(config.adaptation_threshold);
  params->authentication_threshold = ToQ8(config.authentication_threshold);
  params->dvector_type = static_cast<uint32_t>(config.dvector_type);
  params->max_voice_unlock_impostor_attempts = config.max_voice_unlock_impostor_attempts;
  params->num_intervals = config.num_intervals;
  params->offset_from_last_hotword_target_for_rewind =
      config.offset_from_last_hotword_target_for_rewind;
  if (!AllocateTable(arena, config.num_intervals, 16, &params->intervals)) return nullptr;
  for (int32_t i = 0; i < config.num_intervals; ++i) {
    params->intervals[i].label = static_cast<uint32_t>(config.intervals[i].label);
    params->intervals[i].left_boundary_inclusive = ToQ8(config.intervals[i].left_boundary_inclusive);
    params->intervals[i].right_boundary_exclusive =
        ToQ8(config.intervals[i].right_boundary_exclusive);
  }
  return params;
}

VerifierState* CreateVerifierState(const VerifierParams& params, int32_t dimension,
                                   int32_t speaker_count, SpeechArena& arena) {
  // The upper limit on dimension leaves room to round it up to a multiple of 8 within 32 bits.
  if (dimension < 0 || speaker_count < 0 || dimension > INT32_MAX - 8) return nullptr;
  auto* state = static_cast<VerifierState*>(arena.Allocate(16, sizeof(VerifierState), true));
  if (state == nullptr) return nullptr;
  *state = VerifierState{};
  state->dimension = dimension;
  state->speaker_count = speaker_count;
  state->num_intervals = params.num_intervals;
  // A dimension of 20 gets 24 entries. ResetVerifierState must round in the same way, or the
  // padding would keep old values.
  const int64_t padded = RoundUpTo(dimension, 8);
  if (!AllocateTable(arena, padded, 16, &state->accumulator) ||
      !AllocateTable(arena, padded, 16, &state->dvector) ||
      !AllocateTable(arena, speaker_count, 16, &state->scores) ||
      !AllocateTable(arena, params.num_intervals, 16, &state->intervals)) {
    return nullptr;
  }
  for (int32_t i = 0; i < params.num_intervals; ++i) {
    state->intervals[i].label = params.intervals[i].label;
    state->intervals[i].left = FromQ8(params.intervals[i].left_boundary_inclusive);
    state->intervals[i].right = FromQ8(params.intervals[i].right_boundary_exclusive);
  }
  state->threshold = FromQ8(params.threshold);
  state->adaptation_threshold = FromQ8(params.adaptation_threshold);
  state->authentication_threshold = FromQ8(params.authentication_threshold);
  // Comes last because it relies on the sizes and table pointers set above.
  ResetVerifierState(*state);
  return state;
}

// Clears what changes while verifying but keeps thresholds, labels and interval boundaries, so a
// state can be reused without its params.
void ResetVerifierState(VerifierState& state) {
  const size_t padded = static_cast<size_t>(RoundUpTo(state.dimension, 8));
  if (state.accumulator != nullptr) std::memset(state.accumulator, 0, padded * sizeof(int16_t));
  if (state.dvector != nullptr) std::memset(state.dvector, 0, padded);
  state.frames_accumulated = 0;
  // 0 would be a valid index into scores, so -1 stands for no speaker.
  state.best_speaker = -1;
  state.speaker_detected = 0;
  state.should_adapt = 0;
  state.authenticated = 0;
  if (state.scores != nullptr) {
    std::fill(state.scores, state.scores + state.speaker_count, 0.0f);
  }
  // With no intervals the table pointer is null, and the zero count keeps the loop from touching
  // it.
  for (int32_t i = 0; i < state.num_intervals; ++i) state.intervals[i].fired = 0;
}

VerifierModelSlot* CreateVerifierModelSlot(const VerifierParams& params,
                                           const VerifierState& state, SpeechArena& arena) {
  auto* slot =
      static_cast<VerifierModelSlot*>(arena.Allocate(16, sizeof(VerifierModelSlot), true));
  if (slot == nullptr) return nullptr;
  *slot = VerifierModelSlot{};
  slot->verifier_id = params.id;
  slot->dvector_type = params.dvector_type;
  // Keeps the unpadded dimension; the allocation and ClearVerifierModelSlot each round it up to 8
  // themselves.
  slot->activations_size = state.dimension;
  if (!AllocateTable(arena, RoundUpTo(state.dimension, 8), 8, &slot->activations)) {
    return nullptr;
  }
  ClearVerifierModelSlot(*slot);
  return slot;
}

void ClearVerifierModelSlot(VerifierModelSlot& slot) {
  // The magnitude restarts at 1, so clearing a slot is not the same as zeroing it. The verifier
  // id, type and size are kept.
  slot.magnitude = 1;
  slot.train_count = 0;
  if (slot.activations != nullptr) {
    std::memset(slot.activations, 0, static_cast<size_t>(RoundUpTo(slot.activations_size, 8)));
  }
}

}  // namespace speech_fendle
