// Decimation 48 kHz -> 16 kHz as a multiple of real time ("audio_s" is seconds of
// audio per second of processing), against a plain copy of the same audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "speechfront/decimation/decimator.h"

namespace speech_fendle {
namespace {

constexpr int kInputRate = 48000;
constexpr int kOutputRate = 16000;
constexpr size_t kBlock = 480;  // 10 ms per call, as an audio stream delivers it

std::vector<int16_t> OneSecondOfTone() {
  std::vector<int16_t> input(kInputRate);
  for (size_t i = 0; i < input.size(); ++i) {
    input[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / kInputRate));
  }
  return input;
}

void BM_Decimate48kTo16k(benchmark::State& state) {
  std::vector<int16_t> input = OneSecondOfTone();
  std::vector<int16_t> output(kBlock);
  SpeechArena arena = SpeechArena::Create();
  DecimatorData* data =
      CreateDecimatorData(ChooseDecimationParams(kInputRate, kOutputRate), arena);
  DecimatorState* decimator = CreateDecimatorState(*data, 4096, arena);
  for (auto _ : state) {
    for (size_t at = 0; at < input.size(); at += kBlock) {
      size_t taken = 0, written = 0;
      DecimateStep(input.data() + at, kBlock, *data, *decimator, output.data(), output.size(),
                   &taken, &written);
      benchmark::DoNotOptimize(output.data());
    }
  }
  state.counters["audio_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  arena.Destroy();
}
BENCHMARK(BM_Decimate48kTo16k);

// Baseline: copying the same second of audio in the same blocks.
void BM_Decimate48kTo16k_Baseline(benchmark::State& state) {
  std::vector<int16_t> input = OneSecondOfTone();
  std::vector<int16_t> output(kBlock);
  for (auto _ : state) {
    for (size_t at = 0; at < input.size(); at += kBlock) {
      std::memcpy(output.data(), input.data() + at, kBlock * sizeof(int16_t));
      benchmark::DoNotOptimize(output.data());
    }
  }
  state.counters["audio_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Decimate48kTo16k_Baseline);

}  // namespace
}  // namespace speech_fendle
