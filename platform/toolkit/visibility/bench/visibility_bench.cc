// Visibility detectors against the same screens without them:
// - BM_VisibilityDetectors*: the first frame of a screen of that many
//   detectors and the delivery of their reports, 2,048 and 16,384, the larger
//   at most 1.5 times eight times as long as the smaller (linear growth); the
//   screens are made and let go of outside the timing;
// - BM_NestedVisibilityDetectors*: a frame of a screen of that many clips
//   nested in one another, each in a detector, every one of which measures
//   what of it is visible after the frame: 200 and 1,600 levels, the larger at
//   most 1.5 times eight times as long as the smaller (linear growth).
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

// `depth` clips nested in one another around a box, each in a detector when
// `detected`.
ComponentRef NestedClips(int depth, bool detected, int& reports) {
  ComponentRef nest = Make<SizedBox>(4.0, 4.0);
  for (int i = 0; i < depth; ++i) {
    nest = Make<ClipRect>(std::move(nest));
    if (detected) {
      nest = Make<VisibilityDetector>(MakeValueKey(i), [&reports](const VisibilityInfo&) { ++reports; },
                                      std::move(nest));
    }
  }
  return Make<Directionality>(TextDirection::kLtr, std::move(nest));
}

void FramesOfNestedClips(benchmark::State& state, int depth, bool detected) {
  int reports = 0;
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({400, 800}, 1.0));
  Binding::InstanceScope scope(binding);
  binding.attachRoot(NestedClips(depth, detected, reports));
  binding.pump();
  for (auto _ : state) {
    binding.renderView().markNeedsPaint();
    binding.frameClock().runFrame();
  }
  benchmark::DoNotOptimize(reports);
}

void BM_NestedVisibilityDetectors200_Baseline(benchmark::State& state) { FramesOfNestedClips(state, 200, false); }
BENCHMARK(BM_NestedVisibilityDetectors200_Baseline)->Unit(benchmark::kMicrosecond);

void BM_NestedVisibilityDetectors200(benchmark::State& state) { FramesOfNestedClips(state, 200, true); }
BENCHMARK(BM_NestedVisibilityDetectors200)->Unit(benchmark::kMicrosecond);

void BM_NestedVisibilityDetectors1600_Baseline(benchmark::State& state) { FramesOfNestedClips(state, 1600, false); }
BENCHMARK(BM_NestedVisibilityDetectors1600_Baseline)->Unit(benchmark::kMicrosecond);

void BM_NestedVisibilityDetectors1600(benchmark::State& state) { FramesOfNestedClips(state, 1600, true); }
BENCHMARK(BM_NestedVisibilityDetectors1600)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_NestedVisibilityDetectors1600,
                   sysbench::RatioAtMost(1.5 * 8, "BM_NestedVisibilityDetectors200"));

}  // namespace
}  // namespace toolkit
