// speechfront/math/real_fft16.h
//
// The 16-bit fixed-point real FFT of the front end and its inverse, over the
// fixed-point KISS FFT build. The library's own scaling applies unchanged: the
// forward transform of N samples comes out divided by N, and callers compensate.
// All buffers and the transform configuration live in the caller's arena.
//
// Example:
//   FftSize* size = CreateFftSize(512, arena);
//   RealFft16* fft = CreateRealFft16(*size, arena);
//   std::copy(frame, frame + 512, fft->input);
//   ComputeRealFft16(*fft);   // fft->output[0 .. 256]
#pragma once

#include <cstddef>
#include <cstdint>

#include "speechfront/data/speech_arena.h"

namespace speech_fendle {

struct Complex16 {
  int16_t real;
  int16_t imag;
};

struct FftSize {
  int32_t n;
};

struct RealFft16 {
  int32_t input_size;   // N
  int16_t* input;       // N samples
  int32_t output_size;  // N / 2 + 1
  Complex16* output;    // N / 2 + 1 values
  void* config;         // the library's forward configuration, in the arena
  size_t scratch_size;  // 0
  uint8_t* scratch;
};

struct InverseRealFft16 {
  int32_t input_size;   // N / 2 + 1
  Complex16* input;
  int32_t output_size;  // N
  int16_t* output;
  void* config;         // the library's inverse configuration
  size_t scratch_size;
  uint8_t* scratch;
};

// CreateFftSize()
//
// Records N; owns no buffers. None when the arena is exhausted.
FftSize* CreateFftSize(int32_t n, SpeechArena& arena);

// CreateRealFft16() / CreateInverseRealFft16()
//
// None for an N that is not even and positive ("Real FFT optimization must be
// even.\n" goes to standard error for odd N) or when the arena is exhausted.
RealFft16* CreateRealFft16(const FftSize& size, SpeechArena& arena);
InverseRealFft16* CreateInverseRealFft16(const FftSize& size, SpeechArena& arena);

// Runs the transform from `input` to `output`.
void ComputeRealFft16(RealFft16& fft);
void ComputeInverseRealFft16(InverseRealFft16& fft);

// Zeroes input and output.
void ClearRealFft16(RealFft16& fft);
void ClearInverseRealFft16(InverseRealFft16& fft);

}  // namespace speech_fendle
