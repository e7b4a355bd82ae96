// One 512-point fixed-point real FFT against the float KISS FFT of the same size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "speechfront/math/tests/float_fft_reference.h"
#include "speechfront/math/real_fft16.h"

namespace speech_fendle {
namespace {

constexpr int kSize = 512;

void BM_RealFft16(benchmark::State& state) {
  SpeechArena arena = SpeechArena::Create();
  FftSize* size = CreateFftSize(kSize, arena);
  RealFft16* fft = CreateRealFft16(*size, arena);
  for (int i = 0; i < kSize; ++i) fft->input[i] = static_cast<int16_t>(8000 * std::sin(0.1 * i));
  for (auto _ : state) {
    ComputeRealFft16(*fft);
    benchmark::DoNotOptimize(fft->output);
  }
  arena.Destroy();
}
BENCHMARK(BM_RealFft16);

// Baseline: Debian's float build on the same frame.
void BM_RealFft16_Baseline(benchmark::State& state) {
  testing::FloatRealFft fft(kSize, false);
  std::vector<float> input(kSize);
  std::vector<std::complex<float>> output(kSize / 2 + 1);
  for (int i = 0; i < kSize; ++i) input[i] = 8000.0f * std::sin(0.1f * i);
  for (auto _ : state) {
    fft.Forward(input.data(), output.data());
    benchmark::DoNotOptimize(output.data());
  }
}
BENCHMARK(BM_RealFft16_Baseline);

}  // namespace
}  // namespace speech_fendle
