/*
 * Wraps KISS FFT's 16-bit real transforms in objects whose buffers and configuration come from an
 * arena. A caller records a size, creates a forward or inverse object from it, fills `input`, runs
 * the matching compute function and reads `output`. The object can be reused for further frames,
 * but it must not outlive the arena's memory.
 */
#include "speechfront/math/real_fft16.h"

#include <kissfft16/kiss_fftr.h>

#include <cstdio>
#include <cstring>

namespace speech_fendle {
namespace {

// These checks back the casts below: sample and complex buffers are handed to the library without
// conversion.
static_assert(sizeof(kiss_fft_scalar) == sizeof(int16_t), "the 16-bit build is required");
static_assert(sizeof(kiss_fft_cpx) == sizeof(Complex16), "complex layouts must agree");

// The library's real-transform configuration for N, laid out in arena memory.
void* CreateConfig(int32_t n, bool inverse, SpeechArena& arena) {
  // Odd sizes are tested first, so -1 prints the message while 0 and negative even sizes fail
  // silently.
  if (n % 2 != 0) {
    std::fputs("Real FFT optimization must be even.\n", stderr);
    return nullptr;
  }
  if (n <= 0) return nullptr;
  size_t needed = 0;
  // With null memory the library only reports the bytes it needs; `needed` stays 0 if it refuses
  // the size.
  kiss_fftr_alloc(n, inverse ? 1 : 0, nullptr, &needed);
  if (needed == 0) return nullptr;
  void* memory = arena.Allocate(16, needed, true);
  if (memory == nullptr) return nullptr;
  size_t length = needed;
  // The second call builds the configuration inside the arena block, so it needs no separate free.
  return kiss_fftr_alloc(n, inverse ? 1 : 0, memory, &length);
}

}  // namespace

// N is stored unchecked; an unusable value is refused later, when a transform is created from it.
FftSize* CreateFftSize(int32_t n, SpeechArena& arena) {
  auto* size = static_cast<FftSize*>(arena.Allocate(16, sizeof(FftSize), true));
  if (size != nullptr) size->n = n;
  return size;
}

RealFft16* CreateRealFft16(const FftSize& size, SpeechArena& arena) {
  const int32_t n = size.n;
  void* config = CreateConfig(n, /*inverse=*/false, arena);
  if (config == nullptr) return nullptr;
  auto* fft = static_cast<RealFft16*>(arena.Allocate(16, sizeof(RealFft16), true));
  if (fft == nullptr) return nullptr;
  fft->input_size = n;
  // Real input has a conjugate-symmetric spectrum, so bins 0 to N / 2 are enough: 512 samples give
  // 257 values.
  fft->output_size = n / 2 + 1;
  fft->config = config;
  fft->input = static_cast<int16_t*>(arena.Allocate(16, sizeof(int16_t) * n, true));
  fft->output =
      static_cast<Complex16*>(arena.Allocate(16, sizeof(Complex16) * fft->output_size, true));
  // Blocks obtained before a failure are not handed back here; they remain with the arena.
  if (fft->input == nullptr || fft->output == nullptr) return nullptr;
  return fft;
}

InverseRealFft16* CreateInverseRealFft16(const FftSize& size, SpeechArena& arena) {
  const int32_t n = size.n;
  void* config = CreateConfig(n, /*inverse=*/true, arena);
  if (config == nullptr) return nullptr;
  auto* fft = static_cast<InverseRealFft16*>(arena.Allocate(16, sizeof(InverseRealFft16), true));
  if (fft == nullptr) return nullptr;
  // The sizes swap roles from the forward object: for N = 512, 257 complex values go in and 512
  // samples come out.
  fft->input_size = n / 2 + 1;
  fft->output_size = n;
  fft->config = config;
  fft->input =
      static_cast<Complex16*>(arena.Allocate(16, sizeof(Complex16) * fft->input_size, true));
  fft->output = static_cast<int16_t*>(arena.Allocate(16, sizeof(int16_t) * n, true));
  if (fft->input == nullptr || fft->output == nullptr) return nullptr;
  return fft;
}

// The configuration must be a forward one. A constant input of 1000 comes out near 1000 in bin 0,
// not near 1000 * N.
void ComputeRealFft16(RealFft16& fft) {
  kiss_fftr(static_cast<kiss_fftr_cfg>(fft.config), fft.input,
            reinterpret_cast<kiss_fft_cpx*>(fft.output));
}

void ComputeInverseRealFft16(InverseRealFft16& fft) {
  kiss_fftri(static_cast<kiss_fftr_cfg>(fft.config), reinterpret_cast<kiss_fft_cpx*>(fft.input),
             fft.output);
}

// Only the sample buffers are cleared; the configuration stays intact, so the object can transform
// again at once.
void ClearRealFft16(RealFft16& fft) {
  std::memset(fft.input, 0, sizeof(int16_t) * fft.input_size);
  std::memset(fft.output, 0, sizeof(Complex16) * fft.output_size);
}

void ClearInverseRealFft16(InverseRealFft16& fft) {
  std::memset(fft.input, 0, sizeof(Complex16) * fft.input_size);
  std::memset(fft.output, 0, sizeof(int16_t) * fft.output_size);
}

}  // namespace speech_fendle
