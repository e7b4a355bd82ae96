// One frame through a context's Process (statistics already signalled) beside the
// algorithm's ComputeCorrectedTables alone on the same tables and statistics (the
// baseline).
#include <benchmark/benchmark.h>

#include "ispture/shading/tests/shading_test_support.h"
#include "ispture/shading/bvq_dimlo_controller_impl.h"

namespace {

const dimlo::LscTables& Base() {
  static const dimlo::LscTables base = dimlo::testing::VignettedTables(25, 33);
  return base;
}

const dimlo::LscStats& Tint() {
  static const dimlo::LscStats tint = dimlo::testing::TintedStats(Base(), 1.0f, -0.5f);
  return tint;
}

void BM_Process(benchmark::State& state) {
  auto controller = cadmo::CreateBvqDimloController(
      std::make_shared<cadmo::testing::FakeTuningController>(cadmo::testing::FixtureTuning()));
  auto context = *controller->AcquireContext("rear");
  auto stats = cadmo::testing::StatsBuffer(Tint());
  int64_t frame = 0;
  for (auto _ : state) {
    cadmo::DimloContext::OutputData out;
    // 40 ms apart: every frame passes the pacing.
    auto status = context->Process(cadmo::testing::Frame(frame, frame * 40, stats.get()), out);
    benchmark::DoNotOptimize(status);
    ++frame;
  }
}
BENCHMARK(BM_Process);

void BM_Process_Baseline(benchmark::State& state) {
  auto d = dimlo::Create(dimlo::Version::kBvq, 25, 33);
  d->SetDimloTablesAndCrop(dimlo::testing::LinearTintTables(), dimlo::testing::FullCrop());
  for (auto _ : state) benchmark::DoNotOptimize(d->ComputeCorrectedTables(Base(), Tint()));
}
BENCHMARK(BM_Process_Baseline);

}  // namespace
