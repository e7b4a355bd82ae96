/*
 * Turns the per-step outputs of a speaker network into an 8-bit vector and compares it with stored
 * speaker slots. Outputs are pooled into `state.accumulator` while `frames_accumulated` counts the
 * steps; scoring and adaptation both rebuild `state.dvector` from that pool, and skip the work
 * while the count is zero. A slot keeps its activations together with their norm in `magnitude`,
 * so the two must change together. Loading and writing a slot go through a
 * DeepVerifierSpeakerModel that only borrows its activation bytes.
 */
#include "speechfront/hotword/speaker_model.h"

#include <algorithm>
#include <cstring>

#include "speechfront/data/fendle_log.h"
#include "speechfront/math/fixed_point.h"
#include "speechfront/nn/nn_model.h"

namespace speech_fendle {
namespace {

constexpr FieldSpec kSpeakerModelFields[] = {
    SF_FIELD(DeepVerifierSpeakerModel, 1, verifier_id, kInt64, kRequired),
    SF_FIELD(DeepVerifierSpeakerModel, 2, magnitude, kInt16, kRequired),
    SF_FIELD(DeepVerifierSpeakerModel, 3, train_count, kInt32, kRequired),
    SF_FIELD(DeepVerifierSpeakerModel, 4, activations_size, kUint32, kRequired),
    SF_ARRAY(DeepVerifierSpeakerModel, 5, activations, 4, 0, 1, 8, true, kRequired),
    SF_FIELD(DeepVerifierSpeakerModel, 6, dvector_type, kEnum8, Default(0)),
};

// Loops over this length touch up to 7 elements past the real dimension (10 becomes 16), so
// buffers need that room and the tail counts in the result. A negative size becomes 0.
int32_t Padded(int32_t n) { return RoundUp8(std::max(n, 0)); }

// A square is at most 128 * 128 = 16384, so the unsigned sum holds for up to 262143 elements.
uint32_t SumOfSquares(const int8_t* v, int32_t n) {
  uint32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += static_cast<uint32_t>(int32_t{v[k]} * v[k]);
  return sum;
}

}  // namespace

constexpr StructSpec kDeepVerifierSpeakerModelSpec = SF_STRUCT_HEADER(
    DeepVerifierSpeakerModel, "DeepVerifierSpeakerModel", false, 0, true, 0, kSpeakerModelFields);

int64_t SpeakerModelSerializedSize(int64_t activations) {
  if (activations <= 0) return 28;
  return 34 + RoundUp8(static_cast<int32_t>(activations));
}

bool ReadSpeakerModel(const uint8_t* bytes, size_t size, DeepVerifierSpeakerModel* model) {
  // Returns before `model` is touched, so its fields mean nothing until the result has been
  // checked.
  if (bytes == nullptr) return false;
  SpeechArena none = SpeechArena::CreateFixed(nullptr, 0);
  TaggedStructReader reader{bytes, size, 0};
  bool ok = false;
  *model = DeepVerifierSpeakerModel{};
  ReadTaggedStruct(kDeepVerifierSpeakerModelSpec, reader, model, none, &ok);
  return ok;
}

bool SpeakerModelMatches(const DeepVerifierSpeakerModel& model, const VerifierParams& params,
                         int32_t dimension) {
  // The sign test must come before the cast: a dimension of -1 would otherwise compare as
  // 4294967295. Null activations pass only when there are none to read.
  return model.verifier_id == params.id &&
         static_cast<uint32_t>(model.dvector_type) == params.dvector_type &&
         dimension >= 0 && model.activations_size == static_cast<uint32_t>(dimension) &&
         (dimension == 0 || model.activations != nullptr);
}

void PoolSpeakerOutputs(const uint16_t* outputs, uint32_t dvector_type, VerifierState& state) {
  int16_t* acc = state.accumulator;
  const int32_t n = state.dimension;
  switch (dvector_type) {
    case 0:
      for (int32_t k = 0; k < n; ++k) {
        // Added as unsigned so that the sum wraps instead of overflowing: 32767 + 1 is stored as
        // -32768.
        acc[k] = static_cast<int16_t>(static_cast<uint16_t>(acc[k]) + outputs[k]);
      }
      break;
    case 1:
      for (int32_t k = 0; k < n; ++k) acc[k] = std::max(acc[k], static_cast<int16_t>(outputs[k]));
      break;
    case 2:
      for (int32_t k = 0; k < n; ++k) acc[k] = static_cast<int16_t>(outputs[k]);
      break;
    default:
      LogError("Invalid dvector type: %d\n", static_cast<int>(dvector_type));
      // Leaves before the count goes up, so an unknown type adds no frame and cannot dilute the
      // mean.
      return;
  }
  ++state.frames_accumulated;
}

void FinalizeDvector(uint32_t dvector_type, VerifierState& state) {
  const int32_t n = Padded(state.dimension);
  switch (dvector_type) {
    case 0:
      for (int32_t k = 0; k < n; ++k) {
        // Integer division drops the fraction: a sum of 250 over 3 frames gives 83.
        const int32_t mean =
            state.frames_accumulated == 0 ? 0 : state.accumulator[k] / state.frames_accumulated;
        state.dvector[k] = static_cast<int8_t>(mean);
      }
      break;
    case 1:
    case 2:
      for (int32_t k = 0; k < n; ++k) state.dvector[k] = static_cast<int8_t>(state.accumulator[k]);
      break;
    default:
      LogError("Invalid dvector type: %d\n", static_cast<int>(dvector_type));
      break;
  }
}

void ScoreSpeakers(const VerifierParams& params, VerifierModelSlot* const* slots, int32_t count,
                   VerifierState& state) {
  // Results of an earlier call stay in `state` on this path.
  if (state.frames_accumulated == 0 || count == 0) return;
  FinalizeDvector(params.dvector_type, state);
  const int32_t n = Padded(state.dimension);
  const uint32_t norm = Sqrt64(SumOfSquares(state.dvector, n));
  // Stays -1 when no slot has been trained.
  int32_t best = -1;
  int32_t best_score = 0;
  for (int32_t i = 0; i < count && i < state.speaker_count; ++i) {
    const VerifierModelSlot& slot = *slots[i];
    int32_t score = 0;
    if (slot.train_count != 0) {
      int32_t dot = 0;
      for (int32_t k = 0; k < n; ++k) dot += int32_t{slot.activations[k]} * state.dvector[k];
      // Vectors pointing away from each other score 0 rather than a negative value.
      dot = std::max(dot, 0);
      const int64_t f = int64_t{norm} * slot.magnitude;
      // An all-zero vector on either side has norm 0, which must not reach the division.
      if (f == 0) {
        score = 0;
      } else if (f < dot) {
        // Integer norms are inexact, so their product can fall below the dot product; the score is
        // then held at 1.0.
        score = 256;
      } else {
        // The dot product is widened before scaling. With dot 3000, norm 80 and magnitude 50, f is
        // 4000 and the score 192, or 0.75.
        score = static_cast<int32_t>(int64_t{dot} * 256 / f);
      }
      // On a tie the later slot wins, and a trained slot scoring 0 still replaces the initial -1.
      if (score >= best_score) {
        best_score = score;
        best = i;
      }
    }
    state.scores[i] = static_cast<float>(score) / 256.0f;
  }
  state.best_speaker = best;
  // The thresholds and interval bounds are compared on the same 0 to 256 scale as the score. An
  // interval must end above 256 to include a perfect match.
  state.speaker_detected = best_score >= params.threshold;
  state.should_adapt = best_score >= params.adaptation_threshold;
  state.authenticated = best_score >= params.authentication_threshold;
  for (int32_t i = 0; i < params.num_intervals; ++i) {
    state.intervals[i].fired = params.intervals[i].left_boundary_inclusive <= best_score &&
                               best_score < params.intervals[i].right_boundary_exclusive;
  }
}

float AdaptSpeakerSlot(uint32_t dvector_type, VerifierState& state, VerifierModelSlot& slot) {
  if (state.frames_accumulated != 0) {
    FinalizeDvector(dvector_type, state);
    // The length comes from the slot but the d-vector from the state, so both must have the same
    // dimension.
    const int32_t n = Padded(slot.activations_size);
    if (slot.train_count == 0) {
      if (n > 0) std::memcpy(slot.activations, state.dvector, static_cast<size_t>(n));
      slot.train_count = 1;
    } else {
      // 64 bits keep t + 1 and the products from overflowing when the count is already INT32_MAX.
      const int64_t t = slot.train_count;
      for (int32_t k = 0; k < n; ++k) {
        // Running mean in which the stored value weighs t times the new one: stored 40, new 80 and
        // t = 3 give (80 + 120) / 4 = 50.
        slot.activations[k] =
            static_cast<int8_t>((state.dvector[k] + t * slot.activations[k]) / (t + 1));
      }
      // The count stays at the largest a model can carry.
      slot.train_count = static_cast<int32_t>(std::min<int64_t>(t + 1, INT32_MAX));
    }
    // Scoring divides by this norm, so it has to follow every change of the activations.
    slot.magnitude = static_cast<int16_t>(Sqrt64(SumOfSquares(slot.activations, n)));
  }
  // A count of 0 gives 0, 1 gives 0.5 and 3 gives 0.75.
  return 1.0f - 1.0f / static_cast<float>(int64_t{slot.train_count} + 1);
}

int LoadSpeakerSlot(const uint8_t* bytes, size_t size, const VerifierParams& params,
                    VerifierModelSlot& slot) {
  DeepVerifierSpeakerModel model;
  // Adaptation divides by train_count + 1: a negative count cannot be adapted
  // (-1 would divide by zero).
  if (!ReadSpeakerModel(bytes, size, &model) ||
      !SpeakerModelMatches(model, params, slot.activations_size) || model.train_count < 0) {
    return kSlotIncompatible;
  }
  // Everything has been checked by now, so the slot is never left half written. Its
  // `activations_size` is set beforehand and serves as the expected dimension.
  slot.verifier_id = model.verifier_id;
  slot.magnitude = model.magnitude;
  slot.train_count = model.train_count;
  slot.dvector_type = static_cast<uint32_t>(model.dvector_type);
  if (slot.activations_size > 0) {
    // Clears the padding too, because scoring and adaptation run over the padded length.
    std::memset(slot.activations, 0, static_cast<size_t>(Padded(slot.activations_size)));
    std::memcpy(slot.activations, model.activations, static_cast<size_t>(slot.activations_size));
  }
  return kSlotOk;
}

int SerializeSpeakerSlot(const VerifierModelSlot& slot, uint8_t* buffer, size_t size) {
  DeepVerifierSpeakerModel model{};
  model.verifier_id = slot.verifier_id;
  model.magnitude = slot.magnitude;
  model.train_count = slot.train_count;
  // The real size is written, not the padded one, since loading compares it with the dimension
  // exactly.
  model.activations_size = static_cast<uint32_t>(std::max(slot.activations_size, 0));
  model.activations = slot.activations;
  model.dvector_type = static_cast<int32_t>(slot.dvector_type);
  TaggedStructWriter writer{buffer, size, 0};
  return WriteTaggedStruct(kDeepVerifierSpeakerModelSpec, &model, writer) ? kSlotOk
                                                                          : kSlotWriteFailed;
}

}  // namespace speech_fendle
