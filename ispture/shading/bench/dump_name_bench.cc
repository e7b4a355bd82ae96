// One processed frame with its statistics dump, under a context name of 1 MiB
// and of 8 MiB of dots (the name's part in the dump's file name is worked out
// every dump): the larger at most 1.5 times its 8 times longer name's share of
// the smaller. The baseline dumps under a short name.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ispture/shading/bvq_dimlo_controller_impl.h"
#include "ispture/shading/tests/shading_test_support.h"
#include "platform/device/testing/scoped_device_root.h"
#include "platform/properties/properties.h"
#include "testing/sysbench/goals.h"

namespace {

void DumpFrames(benchmark::State& state, const std::string& name) {
  platform::device::testing::ScopedDeviceRoot root;
  root.WriteFile(cadmo::kDimloDebugConfigPath,
                 "debug_parameters { tint_visualization_gain: 2 }\nduration_frames: 1\ndump_counter: 1\n");
  platform::properties::Set(cadmo::kDimloDebugEnableProperty, "true");
  auto controller = cadmo::CreateBvqDimloController(
      std::make_shared<cadmo::testing::FakeTuningController>(cadmo::testing::FixtureTuning()));
  auto context = *controller->AcquireContext(name);
  auto stats = cadmo::testing::FlatStats();
  const std::filesystem::path dumps = root.Path(cadmo::kDimloDebugDumpDir);
  int64_t frame = 0;
  for (auto _ : state) {
    // A latch of its own per frame: the dumps of one latch value are bounded.
    platform::properties::Set(cadmo::kDimloDebugLatchProperty, std::to_string(frame + 1));
    cadmo::DimloContext::OutputData out;
    // 40 ms apart: every frame passes the pacing.
    auto status = context->Process(cadmo::testing::Frame(frame, frame * 40, stats.get()), out);
    benchmark::DoNotOptimize(status);
    ++frame;
    state.PauseTiming();
    std::filesystem::remove_all(dumps);
    state.ResumeTiming();
  }
  platform::properties::Reset();
}

void BM_DumpFrame_Baseline(benchmark::State& state) { DumpFrames(state, "rear"); }
void BM_DumpFrame_1MiBName(benchmark::State& state) { DumpFrames(state, std::string(1 << 20, '.') + "rear"); }
void BM_DumpFrame_8MiBName(benchmark::State& state) { DumpFrames(state, std::string(8 << 20, '.') + "rear"); }

}  // namespace

BENCHMARK(BM_DumpFrame_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpFrame_1MiBName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpFrame_8MiBName)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_DumpFrame_8MiBName, sysbench::RatioAtMost(1.5 * 8, "BM_DumpFrame_1MiBName"));
