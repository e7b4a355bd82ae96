// One 10 ms frame of a hotword-sized detector (about 160,000 multiply-adds per
// frame) as a fraction of real time ("realtime": seconds of processing per second
// of audio, printed by the library with a seconds suffix): the front end with an
// embedded model or a quantized network, the embedded model's interpreter kernels
// alone, and as baseline a plain float loop of the same number of multiply-adds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/tflite/testing/sample_models.h"
#include "speechfront/frontend/frontend_process.h"
#include "speechfront/nn/nn_evaluate.h"
#include "speechfront/nn/testing/network_builder.h"
#include "testing/sysbench/goals.h"

namespace speech_fendle {
namespace {

using testing::FullyConnectedLayer;
using testing::LayerSpec;
using testing::LoadedNetwork;
using testing::NetworkBuilder;

constexpr int kChannels = 40;
constexpr int kLeft = 23;                        // 24 stacked frames
constexpr int kInputs = kChannels * (kLeft + 1);  // 960
constexpr int kHidden = 128;
// 122,880 + 32,768 + 256 = 155,904. The sum follows the layers of QuantizedNetwork and sets the
// length of the baseline loop, so a change to the layer sizes there must be made here too.
constexpr int kMultiplyAdds = kInputs * kHidden + 2 * kHidden * kHidden + kHidden * 2;

// Each iteration stands for 0.010 s of audio. The rate flag yields audio seconds per elapsed
// second, and the inversion turns that into elapsed time per second of audio: 0.1 ms per frame
// prints as 0.01.
benchmark::Counter RealTime() {
  return benchmark::Counter(0.010, benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

std::vector<int8_t> Weights(size_t n) {
  std::vector<int8_t> w(n);
  // The remainder 0..254 less 127 keeps weights within -127..127. As 37 and 255 share no factor,
  // 255 consecutive weights take each of those values once.
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<int8_t>((i * 37 + 11) % 255 - 127);
  return w;
}


// Neither layer is given weights or biases; they carry the 960-value input width and the 2 outputs
// around the embedded model.
std::vector<uint8_t> EmbeddedNetwork() {
  NetworkBuilder b;
  b.Add(FullyConnectedLayer(kInputs, 1, {}, {}, 256))
      .Add(FullyConnectedLayer(1, 2, {}, {}, 256))
      .Embedded(tflite::testing::HotwordSizedModel(), 0)
      .ModelOutputScale(256.0f)
      .OutputFunction(1);
  return b.Encode();
}

std::vector<uint8_t> QuantizedNetwork() {
  LayerSpec first = FullyConnectedLayer(kInputs, kHidden, Weights(kInputs * kHidden),
                                        std::vector<int32_t>(kHidden, 0), 4096);
  first.activation_type = 0;
  LayerSpec second = FullyConnectedLayer(kHidden, kHidden, Weights(kHidden * kHidden),
                                         std::vector<int32_t>(kHidden, 0), 256);
  second.activation_type = 0;
  // Copied after activation_type is set, so the third layer shares that setting as well as the
  // weights.
  LayerSpec third = second;
  NetworkBuilder b;
  b.Add(first).Add(second).Add(third)
      .Add(FullyConnectedLayer(kHidden, 2, Weights(kHidden * 2), {0, 0}, 256))
      .OutputFunction(1);
  return b.Encode();
}

FrontendConfig HotwordFrontend() {
  FrontendConfig c{};
  c.frame_step_ms = 10;
  c.frame_size_ms = 25;
  c.window_preemp = 0.97f;
  // 23 frames of left context plus the current one, at kChannels each, give the 960 inputs both
  // networks are built for.
  c.stacker_left_context = kLeft;
  c.OBSOLETE_stacker_step = 1;
  c.filterbank_config = {12, kChannels, 7500.0f, 125.0f, 64, 1};
  c.spectral_subtraction_config = {0.04f, 0.05f, 1, 10, 0.0f};
  c.auto_gain_control_config = {1, 30.0f, 10.0f, 10, 100.0f, 10};
  c.auto_scale_fft_input = 1;
  c.pcan_auto_gain_control_config = {2, 0.95f, 0.001f, 21};
  c.apply_log_to_filterbank_output = 1;
  return c;
}

// The front end feeding one network, a frame per iteration.
void RunFrames(benchmark::State& bench, const std::vector<uint8_t>& network, bool with_frontend) {
  LoadedNetwork net(network);
  SpeechArena arena = SpeechArena::Create();
  FrontendConfig config = HotwordFrontend();
  FrontendParams* params = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena);
  // The parameters are dereferenced here, so a failed creation has to be caught first; the null
  // state then leads to the common error exit.
  FrontendState* state = params == nullptr ? nullptr : CreateFrontendState(1, *params, nullptr, arena);
  NnInputView* view = CreateNnInputView(nullptr, config, {0, 0, 0, 0}, arena);
  if (!net.ok() || state == nullptr || view == nullptr) {
    bench.SkipWithError("set-up failed");
    arena.Destroy();
    return;
  }
  std::vector<int16_t> audio(16000);
  for (size_t i = 0; i < audio.size(); ++i) {
    // The amplitudes add up to at most 10000, well inside the 16-bit range.
    audio[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 700.0 * i / 16000.0) +
                                    2000 * std::sin(2 * M_PI * 2300.0 * i / 16000.0));
  }
  // Sized by the model's padded input, not by kInputs. With with_frontend false nothing in the
  // loop fills it, and the network runs on zeros.
  std::vector<int16_t> input(static_cast<size_t>(NnInputPadded(*net.model)), 0);
  // One 25 ms window at 16 kHz is 400 samples. Pushing it before the timed loop gives the
  // following 10 ms steps of 160 samples earlier audio to build on.
  PushSamples(audio.data(), 400, *params, *state);
  size_t at = 400;
  for (auto _ : bench) {
    if (with_frontend) {
      // Starts over once fewer than 160 samples remain, so the push never reads past the end of
      // the audio.
      if (at + 160 > audio.size()) at = 0;
      // Moves on by the returned count and not by a fixed 160.
      at += static_cast<size_t>(PushSamples(audio.data() + at, 160, *params, *state));
      if (RunUntilWindow(*params, *state)) {
        StackerView stacker;
        InitStackerView(&stacker, *view, *params, *state, 0);
        // The stacked input is copied out before AdvanceWindow moves the state on from this
        // window.
        CopyStackedInput(stacker, 0, input.data());
        AdvanceWindow(*params, *state);
      }
    }
    // Runs in every iteration, whether or not a new window was ready, so the network's cost is
    // part of each measured frame.
    benchmark::DoNotOptimize(EvaluateNetwork(input.data(), *net.model, *net.runtime));
  }
  bench.counters["realtime"] = RealTime();
  arena.Destroy();
}

void BM_FrameWithEmbeddedModel(benchmark::State& state) { RunFrames(state, EmbeddedNetwork(), true); }
BENCHMARK(BM_FrameWithEmbeddedModel);
// At most 0.02 of real time for a 10 ms frame is 0.2 ms of processing.
SYS_BENCHMARK_GOAL(BM_FrameWithEmbeddedModel, sysbench::RealTimeAtMost(0.02, std::chrono::milliseconds(10)));

// Set against BM_FrameWithEmbeddedModel, the difference is the cost of the front end.
void BM_InterpreterKernelsAlone(benchmark::State& state) { RunFrames(state, EmbeddedNetwork(), false); }
BENCHMARK(BM_InterpreterKernelsAlone);

void BM_FrameWithQuantizedNetwork(benchmark::State& state) {
  RunFrames(state, QuantizedNetwork(), true);
}
BENCHMARK(BM_FrameWithQuantizedNetwork);
SYS_BENCHMARK_GOAL(BM_FrameWithQuantizedNetwork, sysbench::RealTimeAtMost(0.02, std::chrono::milliseconds(10)));

// Baseline: the same number of float multiply-adds in one plain loop.
void BM_Baseline(benchmark::State& state) {
  std::vector<float> w(kMultiplyAdds, 0.5f), x(kMultiplyAdds, 0.25f);
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < kMultiplyAdds; ++i) sum += w[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
    // Without this the compiler could drop the loop, since nothing else uses the sum.
    benchmark::DoNotOptimize(sum);
  }
  state.counters["realtime"] = RealTime();
}
BENCHMARK(BM_Baseline);

}  // namespace
}  // namespace speech_fendle
