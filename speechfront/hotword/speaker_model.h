// speechfront/hotword/speaker_model.h
//
// Speaker verification on the recognizer's d-vector state: pooling the speaker
// network's outputs into the accumulator, finalizing the 8-bit d-vector, Q8
// cosine scores against the speaker slots (256 = 1.0) with the detected, adapt,
// authenticated and confidence-interval decisions, and the slot operations load,
// serialize, adapt and clear over the serialized DeepVerifierSpeakerModel.
//
// Example:
//   PoolSpeakerOutputs(runtime->scores, params->dvector_type, *state);  // per step
//   ScoreSpeakers(*params, slots, count, *state);  // state->best_speaker, scores
//   std::vector<uint8_t> bytes(SpeakerModelSerializedSize(state->dimension));
//   SerializeSpeakerSlot(*slots[0], bytes.data(), bytes.size());
#pragma once

#include <cstddef>
#include <cstdint>

#include "speechfront/data/tagged_struct.h"
#include "speechfront/nn/verifier_params.h"

namespace speech_fendle {

struct DeepVerifierSpeakerModel {
  int64_t verifier_id;
  int16_t magnitude;
  int32_t train_count;
  uint32_t activations_size;  // bytes
  const int8_t* activations;
  int32_t dvector_type;
};

// Version 0 in the header.
extern const StructSpec kDeepVerifierSpeakerModelSpec;

// Slot operation codes.
inline constexpr int kSlotOk = 0;
inline constexpr int kSlotBadIndex = 1;
inline constexpr int kSlotIncompatible = 2;
inline constexpr int kSlotWriteFailed = 3;

// Bytes of a serialized model with `activations` activation bytes: 28 for 0,
// otherwise 34 + n rounded up to a multiple of 8.
int64_t SpeakerModelSerializedSize(int64_t activations);

// ReadSpeakerModel()
//
// Reads a serialized model into `model` without allocating (a region arena of
// capacity 0); the activations point into `bytes`. False, after logging, when the
// bytes are no speaker model.
bool ReadSpeakerModel(const uint8_t* bytes, size_t size, DeepVerifierSpeakerModel* model);

// Whether a model read by ReadSpeakerModel() belongs to this verifier: same id
// and pooling type, and as many activations as the speaker network has outputs.
bool SpeakerModelMatches(const DeepVerifierSpeakerModel& model, const VerifierParams& params,
                         int32_t dimension);

// PoolSpeakerOutputs()
//
// Folds one step's outputs (signed 16-bit values, `state.dimension` of them) into
// the accumulator by the pooling type: 0 adds (16-bit wrap-around), 1 keeps the
// larger, 2 keeps the last; other types log "Invalid dvector type: %d\n".
void PoolSpeakerOutputs(const uint16_t* outputs, uint32_t dvector_type, VerifierState& state);

// FinalizeDvector()
//
// The 8-bit d-vector from the accumulator: the mean for type 0 (0 without
// frames), the low byte for types 1 and 2.
void FinalizeDvector(uint32_t dvector_type, VerifierState& state);

// ScoreSpeakers()
//
// Scores every slot against the d-vector when frames were accumulated and slots
// exist, and sets best_speaker, the three decisions and the intervals.
void ScoreSpeakers(const VerifierParams& params, VerifierModelSlot* const* slots, int32_t count,
                   VerifierState& state);

// AdaptSpeakerSlot()
//
// Folds the state's d-vector into the slot (the first training copies it) and
// returns the model score 1 - 1 / (train_count + 1). Leaves the slot unchanged
// when the state holds no accumulated frames, and returns its current score.
float AdaptSpeakerSlot(uint32_t dvector_type, VerifierState& state, VerifierModelSlot& slot);

// LoadSpeakerSlot() / SerializeSpeakerSlot()
//
// Load: kSlotOk, or kSlotIncompatible leaving the slot as it was. Serialize:
// kSlotOk, or kSlotWriteFailed when the buffer is too small.
int LoadSpeakerSlot(const uint8_t* bytes, size_t size, const VerifierParams& params,
                    VerifierModelSlot& slot);
int SerializeSpeakerSlot(const VerifierModelSlot& slot, uint8_t* buffer, size_t size);

}  // namespace speech_fendle
