// Ten minutes of generated audio through the synthetic endpointer on one core,
// one 10 ms call at a time as a Java host feeds it: "x_realtime" is audio
// seconds per second of processing and "per_10ms" the time per call, against
// the audio front end alone over the same audio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/tflite/testing/model_builder.h"
#include "speechfront/endpointer/endpointer.h"
#include "speechfront/endpointer/testing/synthetic_endpointer.h"
#include "speechfront/frontend/frontend_process.h"

namespace {

using namespace speech_fendle;

constexpr int64_t kRate = 16000;
constexpr int64_t kSeconds = 600;
constexpr int64_t kCall = 160;  // 10 ms

// Two seconds of a speech-band chord every five seconds, silence between (the
// front end scales each frame to its peak, so any noise floor would sound loud).
const std::vector<int16_t>& Audio() {
  static const std::vector<int16_t> audio = [] {
    std::vector<int16_t> a(static_cast<size_t>(kRate * kSeconds));
    for (size_t i = 0; i < a.size(); ++i) {
      const double t = static_cast<double>(i % (5 * kRate)) / kRate;
      double v = 0;
      if (t >= 2.0 && t < 4.0) {
        for (double f : {440.0, 1200.0, 2300.0}) v += 4000.0 * std::sin(2.0 * M_PI * f * t);
      }
      a[i] = static_cast<int16_t>(v);
    }
    return a;
  }();
  return audio;
}

struct Model {
  Model()
      : bytes(speech_fendle::testing::SyntheticEndpointerFile({})),
        loaded(LoadEndpointerData(bytes.data(), bytes.size(), kRate)) {}
  ~Model() { DestroyEndpointerData(loaded); }
  tflite::testing::AlignedBytes bytes;
  EndpointerData* loaded;
};

void Counters(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["per_10ms"] =
      benchmark::Counter(static_cast<double>(kSeconds * 100),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Endpointer(benchmark::State& state) {
  Model model;
  EndpointerState* endpointer = CreateEndpointerState(*model.loaded->model);
  const std::vector<int16_t>& audio = Audio();
  const int64_t total = static_cast<int64_t>(audio.size());
  int64_t onsets = 0;
  for (auto _ : state) {
    ResetEndpointerState(*endpointer);
    int32_t last = 0;
    for (int64_t at = 0; at < total;) {
      const EndpointerStepResult r = ProcessEndpointer(
          *endpointer, audio.data() + at, static_cast<int32_t>(std::min(kCall, total - at)));
      at += r.samples_consumed;
      if (r.samples_consumed == 0) break;
      if (r.frame_done && r.event == 1 && last == 0) ++onsets;
      if (r.frame_done) last = r.event;
    }
  }
  Counters(state);
  state.counters["onsets"] = static_cast<double>(onsets) / static_cast<double>(state.iterations());
  DestroyEndpointerState(endpointer);
}
BENCHMARK(BM_Endpointer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Baseline: the audio front end alone over the same audio, in the same calls.
void BM_Endpointer_Baseline(benchmark::State& state) {
  Model model;
  const FrontendParams& params = *model.loaded->model->frontend;
  SpeechArena arena = SpeechArena::Create();
  FrontendState* frontend = CreateFrontendState(1, params, nullptr, arena);
  const std::vector<int16_t>& audio = Audio();
  const int64_t total = static_cast<int64_t>(audio.size());
  for (auto _ : state) {
    ResetFrontendState(*frontend);
    for (int64_t at = 0; at < total;) {
      at += PushSamples(audio.data() + at, static_cast<int32_t>(std::min(kCall, total - at)), params,
                        *frontend);
      while (RunUntilWindow(params, *frontend)) AdvanceWindow(params, *frontend);
    }
    benchmark::DoNotOptimize(frontend->frames_consumed);
  }
  Counters(state);
  arena.Destroy();
}
BENCHMARK(BM_Endpointer_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
