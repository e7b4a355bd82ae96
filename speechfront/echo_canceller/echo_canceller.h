// speechfront/echo_canceller/echo_canceller.h
//
// Processing of the echo canceller over EchoCancellerData and EchoCancellerState.
// Until a delay is latched the mixed signal comes out delayed by the history
// capacity while the aligner correlates the sign-of-slope sequences of both
// signals; a precomputed alignment instead passes that many mixed samples
// through. Once latched, the spectral eraser subtracts the per-bin echo estimate
// frame by frame with overlap-add, one frame behind the input.
//
// Example:
//   EchoCancellerResult r = ProcessEchoCanceller(ref, nr, mixed, nm, *data, *state, out, cap);
//   // r.written samples in out; r.reference_taken / r.mixed_taken consumed
//   int32_t more = FlushEchoCanceller(*data, *state, out, cap);
#pragma once

#include <cstdint>

#include "speechfront/echo_canceller/echo_canceller_state.h"

namespace speech_fendle {

struct EchoCancellerResult {
  int64_t written;
  int64_t reference_taken;
  int64_t mixed_taken;
};

EchoCancellerResult ProcessEchoCanceller(const int16_t* reference, int64_t reference_count,
                                         const int16_t* mixed, int64_t mixed_count,
                                         const EchoCancellerData& data, EchoCancellerState& state,
                                         int16_t* output, int64_t capacity);

// The rest of the eraser's output and the samples still held, unprocessed.
int64_t FlushEchoCanceller(const EchoCancellerData& data, EchoCancellerState& state,
                           int16_t* output, int64_t capacity);

// One step of the aligner: takes signs of up to the countdowns' samples and runs
// an alignment attempt when both countdowns reach 0.
struct AlignerTaken {
  int64_t reference;
  int64_t mixed;
};
AlignerTaken AlignerStep(const int16_t* reference, int64_t reference_count, const int16_t* mixed,
                         int64_t mixed_count, const EchoCancellerData& data,
                         EchoCancellerState& state);

// The index in the reference stream minus the index in the mixed stream of
// matching samples, as the Java side reads it.
int32_t AlignmentIndex(const EchoCancellerState& state);

}  // namespace speech_fendle
