/*
 * Runs KISS FFT's real transforms on plans and buffers taken from the caller's arena. Creation
 * asks KISS FFT for the plan's size and builds the plan in arena memory, then allocates the struct
 * that ties it to an input and an output buffer. The caller fills the input, calls the matching
 * compute function and reads the output; the clear functions zero both buffers and leave the plan
 * usable.
 */
#include "speechfront/echo_canceller/real_fft_float.h"

#include <kiss_fftr.h>

#include <cstdio>
#include <cstring>

namespace speech_fendle {
namespace {

// KISS FFT's scalar type is chosen at build time; a 16-bit fixed-point build has a 2-byte scalar
// and stops here.
static_assert(sizeof(kiss_fft_scalar) == sizeof(float), "the float build is required");
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>), "complex layouts must agree");

void* CreateConfig(int32_t n, bool inverse, SpeechArena& arena) {
  if (n % 2 != 0) {
    // In C++ -3 % 2 is -1, so negative odd sizes are reported too, while 0 and -4 get past this
    // test and fail silently below.
    std::fputs("Real FFT optimization must be even.\n", stderr);
    return nullptr;
  }
  if (n <= 0) return nullptr;
  size_t needed = 0;
  // Given null memory, KISS FFT builds nothing and only stores the byte count in needed.
  kiss_fftr_alloc(n, inverse ? 1 : 0, nullptr, &needed);
  if (needed == 0) return nullptr;
  void* memory = arena.Allocate(16, needed, true);
  if (memory == nullptr) return nullptr;
  size_t length = needed;
  return kiss_fftr_alloc(n, inverse ? 1 : 0, memory, &length);
}

template <typename T>
T* Buffer(int32_t count, SpeechArena& arena) {
  return static_cast<T*>(arena.Allocate(16, static_cast<size_t>(count) * sizeof(T), true));
}

}  // namespace

RealFftFloat* CreateRealFftFloat(const FftSize& size, SpeechArena& arena) {
  const int32_t n = size.n;
  void* config = CreateConfig(n, /*inverse=*/false, arena);
  if (config == nullptr) return nullptr;
  auto* fft = static_cast<RealFftFloat*>(arena.Allocate(16, sizeof(RealFftFloat), true));
  if (fft == nullptr) return nullptr;
  *fft = RealFftFloat{n, Buffer<float>(n, arena), n / 2 + 1,
                      Buffer<std::complex<float>>(n / 2 + 1, arena), config, 0, nullptr};
  // Both buffers are requested before either is checked; on failure the arena keeps what it
  // already handed out.
  return fft->input == nullptr || fft->output == nullptr ? nullptr : fft;
}

InverseRealFftFloat* CreateInverseRealFftFloat(const FftSize& size, SpeechArena& arena) {
  const int32_t n = size.n;
  void* config = CreateConfig(n, /*inverse=*/true, arena);
  if (config == nullptr) return nullptr;
  auto* fft =
      static_cast<InverseRealFftFloat*>(arena.Allocate(16, sizeof(InverseRealFftFloat), true));
  if (fft == nullptr) return nullptr;
  *fft = InverseRealFftFloat{n / 2 + 1, Buffer<std::complex<float>>(n / 2 + 1, arena), n,
                             Buffer<float>(n, arena), config, 0, nullptr};
  return fft->input == nullptr || fft->output == nullptr ? nullptr : fft;
}

void ComputeRealFftFloat(RealFftFloat& fft) {
  kiss_fftr(static_cast<kiss_fftr_cfg>(fft.config), fft.input,
            reinterpret_cast<kiss_fft_cpx*>(fft.output));
}

void ComputeInverseRealFftFloat(InverseRealFftFloat& fft) {
  // For N = 512 this reads 257 bins and writes 512 samples, each 512 times its value before a
  // forward transform.
  kiss_fftri(static_cast<kiss_fftr_cfg>(fft.config),
             reinterpret_cast<const kiss_fft_cpx*>(fft.input), fft.output);
}

void ClearRealFftFloat(RealFftFloat& fft) {
  std::memset(fft.input, 0, static_cast<size_t>(fft.input_size) * sizeof(float));
  std::memset(static_cast<void*>(fft.output), 0,
              static_cast<size_t>(fft.output_size) * sizeof(std::complex<float>));
}

void ClearInverseRealFftFloat(InverseRealFftFloat& fft) {
  std::memset(static_cast<void*>(fft.input), 0,
              static_cast<size_t>(fft.input_size) * sizeof(std::complex<float>));
  std::memset(fft.output, 0, static_cast<size_t>(fft.output_size) * sizeof(float));
}

}  // namespace speech_fendle
