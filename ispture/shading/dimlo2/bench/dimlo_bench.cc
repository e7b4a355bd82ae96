// One frame of each algorithm version at the controller's grid (25 x 33 tables,
// 48 x 64 statistics), beside one element-wise exponential over the same grids.
#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <cmath>

#include "ispture/shading/dimlo2/dimlo.h"

namespace {

// Times both algorithm versions on one synthetic frame, next to a baseline that gives a
// machine-independent sense of their cost. Field fills smooth grids, Frame bundles them into base
// tables, statistics and a tint profile, and RunFrames drives one instance through the same frame
// repeatedly. The statistics sizes follow from the table sizes, 2 x 25 - 2 = 48 and 2 x 33 - 2 =
// 64, and have to change with them.
constexpr int kH = 25, kW = 33, kh = 48, kw = 64;

Eigen::ArrayXXf Field(int rows, int columns, float a, float b) {
  Eigen::ArrayXXf g(rows, columns);
  for (int c = 0; c < columns; ++c) {
    // The amplitudes used below stay at or under 0.4, so values stay at or above 0.6. The product
    // with 0.2f comes first, which keeps the division by rows in floating point.
    for (int r = 0; r < rows; ++r) g(r, c) = 1.0f + a * std::sin(0.1f * r + b * c) + 0.2f * r / rows;
  }
  return g;
}

struct Frame {
  dimlo::LscTables base{Field(kH, kW, 0.3f, 0.2f), Field(kH, kW, 0.25f, 0.1f), Field(kH, kW, 0.25f, 0.12f),
                        Field(kH, kW, 0.35f, 0.3f)};
  dimlo::LscStats stats{Field(kh, kw, 0.1f, 0.05f), Field(kh, kw, 0.12f, 0.07f), Eigen::ArrayXXf::Ones(kh, kw)};
  dimlo::DimloTables tint{Field(13, 17, 0.05f, 0.4f), Field(13, 17, 0.04f, 0.3f)};
};

void RunFrames(benchmark::State& state, dimlo::Version version) {
  const Frame frame;
  // Creation and profile setup stay outside the timed loop. The instance lives across iterations,
  // so its state carries over from frame to frame.
  auto d = dimlo::Create(version, kH, kW);
  d->SetDimloTablesAndCrop(frame.tint, dimlo::SensorCrop{4000, 3000, 0, 0, 0, 0});
  for (auto _ : state) {
    // Both arguments are taken by value, so the time includes copying the seven input grids.
    const dimlo::LscTables& out = d->ComputeCorrectedTables(frame.base, frame.stats);
    benchmark::DoNotOptimize(out.gain_r.data());
  }
}

void BM_Dimlo_Bvq(benchmark::State& state) { RunFrames(state, dimlo::Version::kBvq); }
void BM_Dimlo_BvqPro(benchmark::State& state) { RunFrames(state, dimlo::Version::kBvqPro); }

// The baseline: one exponential over every grid of the frame.
void BM_Dimlo_Baseline(benchmark::State& state) {
  const Frame frame;
  // Sized ahead of the loop so that the assignments in it need no allocation. One iteration
  // evaluates 4 x 825 + 3 x 3072 = 12516 exponentials.
  Eigen::ArrayXXf table(kH, kW), stats(kh, kw);
  for (auto _ : state) {
    for (const Eigen::ArrayXXf* g : {&frame.base.gain_r, &frame.base.gain_gr, &frame.base.gain_gb, &frame.base.gain_b}) {
      table = g->exp();
      benchmark::DoNotOptimize(table.data());
    }
    for (const Eigen::ArrayXXf* g : {&frame.stats.ratio_rg, &frame.stats.ratio_bg, &frame.stats.confidence}) {
      stats = g->exp();
      benchmark::DoNotOptimize(stats.data());
    }
  }
}

BENCHMARK(BM_Dimlo_Baseline);
BENCHMARK(BM_Dimlo_Bvq);
BENCHMARK(BM_Dimlo_BvqPro);

}  // namespace
