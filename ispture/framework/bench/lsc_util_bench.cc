// The two per-frame table operations against a plain copy of the same tables in
// the same run: crop-and-resize of a 17 x 13 factory grid to the tuning's 33 x 25
// nodes, and the factorisation of a 33 x 25 table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ispture/framework/lsc_util.h"

namespace {

using kestcam::LscTables;

// Synthetic shading in row-major order: the gain is 1 at the centre node and grows with the
// squared distance from it, at a different rate for each channel. For 17 x 13 the centre is (8,
// 6), so the corner (0, 0) has d = 10, a red gain of 2.0 and a blue gain of 2.2.
LscTables Shading(int w, int h) {
  LscTables t;
  t.set_width(w);
  t.set_height(h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const float d = std::hypot(static_cast<float>(c - w / 2), static_cast<float>(r - h / 2));
      t.add_lsc_grid_gain_r(1.0f + 0.01f * d * d);
      t.add_lsc_grid_gain_gr(1.0f + 0.009f * d * d);
      t.add_lsc_grid_gain_gb(1.0f + 0.0095f * d * d);
      t.add_lsc_grid_gain_b(1.0f + 0.012f * d * d);
    }
  }
  return t;
}

void BM_LscCropAndResize17x13To33x25_Baseline(benchmark::State& state) {
  const LscTables in = Shading(17, 13);
  // Kept outside the loop so that later copies can reuse its storage.
  LscTables out;
  for (auto _ : state) {
    out = in;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_LscCropAndResize17x13To33x25_Baseline);

void BM_LscCropAndResize17x13To33x25(benchmark::State& state) {
  const LscTables in = Shading(17, 13);
  // Cuts 5% from each side of a 4000 x 3000 image, leaving 3600 x 2700.
  const cadmo::GenericRoi<int> roi({4000, 3000}, cadmo::GenericRect<int>::FromLtrb(200, 150, 3800, 2850));
  LscTables out;
  for (auto _ : state) {
    // The target size goes in as 25 rows, then 33 columns, the reverse of the width-first order of
    // Shading.
    cadmo::LscCropAndResize(roi, 25, 33, in, &out).IgnoreError();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_LscCropAndResize17x13To33x25);

void BM_FactorizeLsc33x25_Baseline(benchmark::State& state) {
  const LscTables in = Shading(33, 25);
  LscTables out;
  for (auto _ : state) {
    out = in;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FactorizeLsc33x25_Baseline);

void BM_FactorizeLsc33x25(benchmark::State& state) {
  const LscTables in = Shading(33, 25);
  // Both outputs persist across iterations, and both are passed to DoNotOptimize so that neither
  // result can be discarded.
  LscTables residual;
  std::vector<float> gains;
  for (auto _ : state) {
    cadmo::FactorizeLsc(in, residual, gains).IgnoreError();
    benchmark::DoNotOptimize(residual);
    benchmark::DoNotOptimize(gains.data());
  }
}
BENCHMARK(BM_FactorizeLsc33x25);

}  // namespace
