// speechfront/decimation/decimator.h
//
// The decimator: lowers the sample rate of 16-bit PCM audio. The (input rate,
// output rate) pair picks one of five modes:
//
//   mode 0  16000 -> 8000, 32000 -> 16000  15-tap half-band FIR, /2 (stateless)
//   mode 1  24000 -> 16000                  two-phase FIR, 3 -> 2
//   mode 2  44100 -> 16000                  recursive pre-filter, 10-phase 6-tap FIR
//   mode 3  48000 -> 16000                  17-tap FIR, /3
//   mode 4  any other pair                  a rational stage (when the ratio needs
//                                           one), then halving stages
//
// All run-time arithmetic is integer; every record comes from the caller's arena
// and nothing is allocated after creation. The state carries the filter history
// from call to call; there is no reset.
//
// Example:
//   DecimationParams params = ChooseDecimationParams(48000, 16000);   // mode 3
//   DecimatorData* data = CreateDecimatorData(params, arena);
//   DecimatorState* state = CreateDecimatorState(*data, 4096, arena);
//   size_t taken, written;
//   DecimateStep(in, 480, *data, *state, out, 160, &taken, &written);  // 480, 160
#pragma once

#include <cstddef>
#include <cstdint>

#include "speechfront/data/speech_arena.h"

namespace speech_fendle {

struct DecimationParams {
  int32_t mode = 0;
  // The rational stage's ratio numerator/denominator (1 < ratio < 2); both 0 when
  // the ratio after the halvings is exactly 1.
  int32_t numerator = 0;
  int32_t denominator = 0;
  int32_t halvings = 0;
};

// ChooseDecimationParams()
//
// Picks the mode by the pair, the number of halving stages and, for mode 4, the
// rational stage: the best fraction with a denominator of at most
// 10^decimal_digits for (input rate) / (output rate x 2^halvings). Rates must be
// positive with output < input.
DecimationParams ChooseDecimationParams(int32_t input_rate, int32_t output_rate,
                                        int decimal_digits = 4);

// Input samples a mode needs beyond those it consumes before it can write: 15, 0,
// 6, 0, 7 for modes 0 to 4.
int32_t ExtraSamplesNeeded(int32_t mode);

struct RationalStageParams {
  int32_t denominator;
  int32_t increment;  // numerator - denominator
};

struct DecimatorData {
  int32_t mode;
  const RationalStageParams* rational;  // mode 4 only; none without a rational stage
  int32_t halvings;
};

struct DecimatorState;

// CreateDecimatorData()
//
// None when the arena is exhausted or when the rational ratio is not within
// (1, 2] (denominator > 0, denominator <= numerator <= 2 x denominator).
DecimatorData* CreateDecimatorData(const DecimationParams& params, SpeechArena& arena);

// CreateDecimatorState()
//
// `ideal_buffer_size` (> 0) sizes the work buffers of modes 2 and 4: mode 4 takes at
// most that many input samples per step. None when the arena is exhausted.
DecimatorState* CreateDecimatorState(const DecimatorData& data, int32_t ideal_buffer_size,
                                     SpeechArena& arena);

// DecimateStep()
//
// Decimates as much of `input` (count samples) as fits `output` (capacity samples)
// and reports how many input samples were taken and output samples written. The
// untaken input stays with the caller, who passes it again (with more) next time.
// Callers repeat the step until it takes and writes nothing.
void DecimateStep(const int16_t* input, size_t count, const DecimatorData& data,
                  DecimatorState& state, int16_t* output, size_t capacity, size_t* taken,
                  size_t* written);

}  // namespace speech_fendle
