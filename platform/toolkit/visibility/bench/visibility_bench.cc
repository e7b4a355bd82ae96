// The first frame of a screen of `count` visibility detectors and the
// delivery of their reports, against the same screen of plain boxes:
// 2,048 and 16,384 detectors, the larger at most 1.5 times eight times as
// long as the smaller (linear growth). The screens are made and let go of
// outside the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/visibility/visibility_detector.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "testing/sysbench/goals.h"

namespace toolkit {
namespace {

// Rows of 64 boxes of 4 by 4, each in a detector when `detected`.
ComponentRef Boxes(int count, bool detected, int& reports) {
  std::vector<ComponentRef> rows;
  for (int r = 0; r < count / 64; ++r) {
    std::vector<ComponentRef> boxes;
    for (int i = 0; i < 64; ++i) {
      ComponentRef box = Make<SizedBox>(4.0, 4.0);
      if (detected) {
        box = Make<VisibilityDetector>(MakeValueKey(r * 64 + i), [&reports](const VisibilityInfo&) { ++reports; },
                                       std::move(box));
      }
      boxes.push_back(std::move(box));
    }
    rows.push_back(Row::Make({.children = std::move(boxes)}));
  }
  return Make<Directionality>(TextDirection::kLtr, Column::Make({.children = std::move(rows)}));
}

void FirstFrame(benchmark::State& state, int count, bool detected) {
  int reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto isolate = std::make_unique<Isolate>(std::make_shared<VirtualClock>());
    auto binding = std::make_unique<Binding>(Window({400, 800}, 1.0));
    auto scope = std::make_unique<Binding::InstanceScope>(*binding);
    state.ResumeTiming();
    binding->attachRoot(Boxes(count, detected, reports));
    binding->pump();
    if (detected) VisibilityDetectorController::instance().notifyNow();
    state.PauseTiming();
    scope.reset();
    binding.reset();
    isolate.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(reports);
}

void BM_VisibilityDetectors2048_Baseline(benchmark::State& state) { FirstFrame(state, 2048, false); }
BENCHMARK(BM_VisibilityDetectors2048_Baseline)->Unit(benchmark::kMillisecond);

void BM_VisibilityDetectors2048(benchmark::State& state) { FirstFrame(state, 2048, true); }
BENCHMARK(BM_VisibilityDetectors2048)->Unit(benchmark::kMillisecond);

void BM_VisibilityDetectors16384_Baseline(benchmark::State& state) { FirstFrame(state, 16384, false); }
BENCHMARK(BM_VisibilityDetectors16384_Baseline)->Unit(benchmark::kMillisecond);

void BM_VisibilityDetectors16384(benchmark::State& state) { FirstFrame(state, 16384, true); }
BENCHMARK(BM_VisibilityDetectors16384)->Unit(benchmark::kMillisecond);
SYS_BENCHMARK_GOAL(BM_VisibilityDetectors16384, sysbench::RatioAtMost(1.5 * 8, "BM_VisibilityDetectors2048"));

}  // namespace
}  // namespace toolkit
