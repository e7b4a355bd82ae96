// One hour of generated audio through the hotword recognizer on one core, as a
// multiple of real time ("x_realtime": audio seconds per second of processing),
// against the audio front end alone over the same hour.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/tflite/testing/model_builder.h"
#include "speechfront/frontend/frontend_process.h"
#include "speechfront/hotword/hotword_recognizer.h"
#include "speechfront/hotword/testing/synthetic_hotword.h"

namespace {

using namespace speech_fendle;

constexpr int64_t kRate = 16000;
constexpr int64_t kSeconds = 3600;
constexpr int64_t kCall = 1600;  // 100 ms per call, as a Java host feeds it

// An hour of a quiet noise floor with the tone hotword (1 kHz then 2 kHz, 0.3 s
// each) every 10 seconds.
const std::vector<int16_t>& Hour() {
  // Built once, on the first call, and shared by every benchmark in the process: 57,600,000
  // samples, about 115 MB. Callers fetch it before their timing loop, so generating it is not
  // measured.
  static const std::vector<int16_t> audio = [] {
    std::vector<int16_t> a(static_cast<size_t>(kRate * kSeconds));
    uint32_t noise = 12345;
    for (size_t i = 0; i < a.size(); ++i) {
      // The fixed seed and the defined wraparound of unsigned arithmetic make the audio identical
      // in every run, so detection counts can be compared between runs.
      noise = noise * 1664525u + 1013904223u;
      // The top 16 bits, centred on zero and divided by 64, give noise within ±512. With the
      // tone's peak of 16000 the sum stays near 16512 at most, so the cast to 16 bits below cannot
      // overflow.
      double v = static_cast<double>(static_cast<int32_t>(noise >> 16) - 32768) / 64.0;
      const int64_t t = static_cast<int64_t>(i % (10 * kRate));
      // Within each 10 s period the tones cover samples 80000 to 89599, switching at 84800. Both
      // frequencies complete whole cycles by then (5300 and 10600), so the phase has no jump.
      if (t >= 5 * kRate && t < 5 * kRate + 9600) {
        const double f = t < 5 * kRate + 4800 ? 1000.0 : 2000.0;
        v += 16000.0 * std::sin(2.0 * M_PI * f * static_cast<double>(t) / kRate);
      }
      a[i] = static_cast<int16_t>(v);
    }
    return a;
  }();
  return audio;
}

// The member order matters: `bytes` is initialized before `loaded`, which points into it, and is
// destroyed only after the destructor body has released the loaded data.
struct Model {
  explicit Model(const speech_fendle::testing::SyntheticHotwordOptions& o)
      : bytes(speech_fendle::testing::SyntheticHotwordFile(o)),
        loaded(LoadHotwordData(bytes.data(), bytes.size(), kRate, 1)) {}
  ~Model() { DestroyLoadedHotwordData(loaded); }
  tflite::testing::AlignedBytes bytes;
  LoadedHotwordData* loaded;
};

// The library multiplies this value by the iteration count and divides by elapsed time, so a pass
// over the hour that takes 36 s reports 100.
benchmark::Counter RealTime() {
  return benchmark::Counter(static_cast<double>(kSeconds),
                            benchmark::Counter::kIsIterationInvariantRate);
}

void RunRecognizer(benchmark::State& state, const speech_fendle::testing::SyntheticHotwordOptions& options) {
  Model model(options);
  const int32_t slots = options.speaker ? 1 : 0;
  HotwordRecognizerState* recognizer = CreateHotwordRecognizerState(*model.loaded->model, 1, 0, slots);
  const std::vector<int16_t>& audio = Hour();
  int64_t detections = 0;
  for (auto _ : state) {
    // Each iteration starts from a reset state, so nothing heard at the end of the hour carries
    // over into the next pass.
    ResetHotwordRecognizerState(*recognizer);
    const int64_t total = static_cast<int64_t>(audio.size());
    for (int64_t at = 0; at < total;) {
      // The position moves by what the call reports as consumed, not by kCall, and `detected` is
      // read after each call, before the next one can change it.
      at += ProcessInterleaved(*recognizer, audio.data() + at, std::min(kCall, total - at));
      detections += recognizer->detected ? 1 : 0;
    }
  }
  state.counters["x_realtime"] = RealTime();
  state.counters["detections"] = static_cast<double>(detections) / static_cast<double>(state.iterations());
  DestroyHotwordRecognizerState(recognizer);
}

void BM_RecognizerHour(benchmark::State& state) { RunRecognizer(state, {}); }
BENCHMARK(BM_RecognizerHour)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_RecognizerHour_CoarseAndSpeaker(benchmark::State& state) {
  speech_fendle::testing::SyntheticHotwordOptions o;
  o.coarse = true;
  o.coarse_pad_frames = 40;
  o.speaker = true;
  RunRecognizer(state, o);
}
BENCHMARK(BM_RecognizerHour_CoarseAndSpeaker)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Baseline: the audio front end alone over the same hour, one window per step.
void BM_RecognizerHour_Baseline(benchmark::State& state) {
  Model model({});
  const FrontendParams& params = *model.loaded->model->frontend;
  SpeechArena arena = SpeechArena::Create();
  FrontendState* frontend = CreateFrontendState(1, params, nullptr, arena);
  const std::vector<int16_t>& audio = Hour();
  for (auto _ : state) {
    ResetFrontendState(*frontend);
    const int64_t total = static_cast<int64_t>(audio.size());
    for (int64_t at = 0; at < total;) {
      // Each push is followed by draining all windows that are ready, which makes room for the
      // samples that come next. No network runs here.
      at += PushSamples(audio.data() + at, static_cast<int32_t>(std::min(kCall, total - at)),
                        params, *frontend);
      while (RunUntilWindow(params, *frontend)) AdvanceWindow(params, *frontend);
    }
    benchmark::DoNotOptimize(frontend->frames_consumed);
  }
  state.counters["x_realtime"] = RealTime();
  arena.Destroy();
}
BENCHMARK(BM_RecognizerHour_Baseline)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

