// speechfront/echo_canceller/real_fft_float.h
//
// The single-precision real FFT and its inverse of the echo canceller's float
// eraser, over the float KISS FFT build, field for field like RealFft16. Both
// transforms are unscaled. All buffers and configurations live in the arena.
//
// Example:
//   RealFftFloat* fft = CreateRealFftFloat(*size, arena);
//   std::copy(frame, frame + n, fft->input);
//   ComputeRealFftFloat(*fft);  // fft->output[0 .. n/2]
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/math/real_fft16.h"

namespace speech_fendle {

struct RealFftFloat {
  int32_t input_size;   // N
  float* input;
  int32_t output_size;  // N / 2 + 1
  std::complex<float>* output;
  void* config;
  size_t scratch_size;  // 0
  uint8_t* scratch;
};

struct InverseRealFftFloat {
  int32_t input_size;   // N / 2 + 1
  std::complex<float>* input;
  int32_t output_size;  // N
  float* output;
  void* config;
  size_t scratch_size;
  uint8_t* scratch;
};

// None for an N that is not even and positive ("Real FFT optimization must be
// even.\n" goes to standard error for odd N) or when the arena is exhausted.
RealFftFloat* CreateRealFftFloat(const FftSize& size, SpeechArena& arena);
InverseRealFftFloat* CreateInverseRealFftFloat(const FftSize& size, SpeechArena& arena);

void ComputeRealFftFloat(RealFftFloat& fft);
void ComputeInverseRealFftFloat(InverseRealFftFloat& fft);

void ClearRealFftFloat(RealFftFloat& fft);
void ClearInverseRealFftFloat(InverseRealFftFloat& fft);

}  // namespace speech_fendle
