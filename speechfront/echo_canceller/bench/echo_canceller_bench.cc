// The echo canceller on one core at 16 kHz with the default configuration:
// one eraser hop of 1024 samples once latched (single-precision and 16-bit
// eraser), against the three 2048-point float transforms of a frame; and one
// alignment attempt (three 65536-point 16-bit transforms and the peak search),
// against those three transforms alone, and one over windows and a step 8 times
// as long, against the default's. "x_realtime" is audio seconds per second of
// processing: 64 ms per hop, and the signal step (100 ms, 800 ms) per attempt.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "speechfront/echo_canceller/echo_canceller.h"
#include "speechfront/echo_canceller/echo_canceller_state.h"
#include "testing/sysbench/goals.h"

namespace {

using namespace speech_fendle;

constexpr int32_t kRate = 16000;
constexpr int64_t kHop = 1024;

std::vector<int16_t> Noise(size_t n, uint32_t seed, int32_t divisor) {
  std::vector<int16_t> v(n);
  for (int16_t& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<int16_t>((static_cast<int32_t>(seed >> 16) - 32768) / divisor);
  }
  return v;
}

// A canceller over the default configuration, changed by `change`.
struct Canceller {
  template <typename Change>
  explicit Canceller(Change change) {
    const uint8_t empty[] = {0};
    EchoCancellerConfig config = *ParseEchoCancellerConfig(empty, sizeof(empty), arena);
    change(config);
    CreateEchoCancellerData(kRate, config, arena, &data);
    state = CreateEchoCancellerState(*data, arena);
  }
  ~Canceller() { arena.Destroy(); }
  SpeechArena arena = SpeechArena::Create();
  EchoCancellerData* data = nullptr;
  EchoCancellerState* state = nullptr;
};

void RealTime(benchmark::State& state, double seconds_per_iteration) {
  state.counters["x_realtime"] =
      benchmark::Counter(seconds_per_iteration, benchmark::Counter::kIsIterationInvariantRate);
}

// Latched at once (a precomputed alignment of 0), then one hop of reference
// and of its half-level echo with a little near-end noise per iteration.
void RunHop(benchmark::State& state, int32_t data_type) {
  Canceller c([&](EchoCancellerConfig& config) {
    config.precomputed_alignment = 0;
    config.eraser_config.eraser_data_type = data_type;
  });
  const size_t length = static_cast<size_t>(kRate) * 10;
  const std::vector<int16_t> reference = Noise(length, 99, 4);
  std::vector<int16_t> mixed = Noise(length, 7, 64);
  for (size_t i = 0; i < length; ++i) mixed[i] = static_cast<int16_t>(mixed[i] + reference[i] / 2);
  std::vector<int16_t> out(2 * kHop);
  ProcessEchoCanceller(nullptr, 0, nullptr, 0, *c.data, *c.state, out.data(), 0);
  size_t at = 0;
  for (auto _ : state) {
    if (at + kHop > length) at = 0;
    int64_t r = 0, m = 0;
    while (r < kHop || m < kHop) {
      const EchoCancellerResult got =
          ProcessEchoCanceller(reference.data() + at + r, kHop - r, mixed.data() + at + m, kHop - m,
                               *c.data, *c.state, out.data(), static_cast<int64_t>(out.size()));
      r += got.reference_taken;
      m += got.mixed_taken;
      benchmark::DoNotOptimize(out.data());
    }
    at += kHop;
  }
  RealTime(state, static_cast<double>(kHop) / kRate);
}

void BM_CancellerHop(benchmark::State& state) { RunHop(state, kFloatEraserData); }
BENCHMARK(BM_CancellerHop);

void BM_CancellerHop_Fixed(benchmark::State& state) { RunHop(state, kFixedEraserData); }
BENCHMARK(BM_CancellerHop_Fixed);

// Baseline: the frame's three float transforms alone.
void BM_CancellerHop_Baseline(benchmark::State& state) {
  Canceller c([](EchoCancellerConfig&) {});
  const EraserState& e = c.state->eraser;
  const std::vector<int16_t> noise = Noise(static_cast<size_t>(c.data->eraser.fft_size), 3, 4);
  for (int32_t i = 0; i < c.data->eraser.fft_size; ++i) {
    e.reference_fft->input[i] = e.mixed_fft->input[i] = noise[static_cast<size_t>(i)] / 32767.0f;
  }
  for (auto _ : state) {
    ComputeRealFftFloat(*e.reference_fft);
    ComputeRealFftFloat(*e.mixed_fft);
    for (int32_t k = 0; k < e.bins; ++k) e.clean_ifft->input[k] = e.mixed_fft->output[k];
    ComputeInverseRealFftFloat(*e.clean_ifft);
    benchmark::DoNotOptimize(e.clean_ifft->output);
  }
  RealTime(state, static_cast<double>(kHop) / kRate);
}
BENCHMARK(BM_CancellerHop_Baseline);

// Unrelated noise in both signals, with a threshold no attempt reaches: after
// the first attempt each iteration feeds one step of mixed samples, which runs
// one attempt over the full rings. `scale` multiplies the windows and the step
// of the default configuration alike, so the windows hold as many steps.
void RunAttempts(benchmark::State& state, int32_t scale) {
  Canceller c([&](EchoCancellerConfig& config) {
    AlignerConfig& a = config.aligner_config;
    a.latch_threshold = 1e6f;
    for (int32_t* ms : {&a.min_reference_signal_ms, &a.max_reference_signal_ms,
                        &a.min_mixed_signal_ms, &a.max_mixed_signal_ms, &a.signal_step_ms}) {
      *ms *= scale;
    }
  });
  const AlignerData& a = c.data->aligner;
  const std::vector<int16_t> reference = Noise(static_cast<size_t>(a.min_reference), 5, 2);
  const std::vector<int16_t> mixed = Noise(static_cast<size_t>(kRate) * 20, 11, 2);
  AlignerStep(reference.data(), a.min_reference, mixed.data(), a.min_mixed, *c.data, *c.state);
  size_t at = static_cast<size_t>(a.min_mixed);
  for (auto _ : state) {
    if (at + static_cast<size_t>(a.step) > mixed.size()) at = 0;
    AlignerStep(nullptr, 0, mixed.data() + at, a.step, *c.data, *c.state);
    at += static_cast<size_t>(a.step);
  }
  state.counters["latched"] = c.state->latched;
  state.counters["fft_points"] = a.max_fft_size;
  RealTime(state, static_cast<double>(a.step) / kRate);
}

// The default windows (1.2 s and 0.9 s, 65536-point transforms) and step.
void BM_AlignmentAttempt(benchmark::State& state) { RunAttempts(state, 1); }
BENCHMARK(BM_AlignmentAttempt)->Unit(benchmark::kMillisecond);

// Windows and step 8 times as long (9.6 s and 7.2 s, 524288-point transforms):
// the windows hold as many steps, so an attempt costing at most 1.5 x 8 times
// the default's keeps the aligner's work per second of audio within 1.5 times
// the default's however long the windows are.
void BM_AlignmentAttempt_Long(benchmark::State& state) { RunAttempts(state, 8); }
BENCHMARK(BM_AlignmentAttempt_Long)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_AlignmentAttempt_Long, sysbench::RatioAtMost(1.5 * 8, "BM_AlignmentAttempt"));

// Baseline: the attempt's two forward and one inverse 65536-point transforms.
void BM_AlignmentAttempt_Baseline(benchmark::State& state) {
  Canceller c([](EchoCancellerConfig&) {});
  const AlignerState& a = c.state->aligner;
  RealFft16& reference = *a.reference_fft_state[0];
  RealFft16& mixed = *a.mixed_fft_state[0];
  InverseRealFft16& inverse = *a.inverse_fft_state[0];
  const std::vector<int16_t> noise = Noise(static_cast<size_t>(reference.input_size), 13, 2);
  for (int32_t i = 0; i < reference.input_size; ++i) {
    reference.input[i] = mixed.input[i] = noise[static_cast<size_t>(i)];
  }
  for (auto _ : state) {
    ComputeRealFft16(reference);
    ComputeRealFft16(mixed);
    for (int32_t k = 0; k < inverse.input_size; ++k) inverse.input[k] = mixed.output[k];
    ComputeInverseRealFft16(inverse);
    benchmark::DoNotOptimize(inverse.output);
  }
  RealTime(state, static_cast<double>(c.data->aligner.step) / kRate);
}
BENCHMARK(BM_AlignmentAttempt_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
