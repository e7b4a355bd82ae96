// Local tone mapping: the whole register image, and the grid packing alone
// through the fast gather and the general path, beside a plain copy of the
// 3840-entry table; and the translation of grids beyond the table, whose cost
// grows with the bytes they hold, not with the cells they declare, beside a
// plain copy of the register image.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/bilateral_grid.h"
#include "ispture/translators/half_float.h"
#include "ispture/translators/ltm_online_translator.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "testing/sysbench/goals.h"

namespace {

using cadmo::translators::BilateralGridTable;

// The controller's usual 16 x 12 x 8 grid with varied slopes and biases.
std::unique_ptr<cadmo::LocalToneMappingDataV1> Data() {
  auto data = std::move(cadmo::GetDefaultLocalToneMappingDataV1()).value();
  auto* halves = static_cast<uint16_t*>(data->grid.GetMutableData());
  for (size_t i = 0; i < data->grid.ByteSize() / 2; ++i) {
    halves[i] = cadmo::translators::FloatToHalf(static_cast<float>(i % 97) / 48.0f - 0.5f);
  }
  return data;
}

cadmo::IspTuningBlock<kestcam::brindlecove::LtmTuning> Block() {
  kestcam::brindlecove::LtmTuning t;
  t.mutable_static_param();
  t.set_enable(true);
  return cadmo::IspTuningBlock<kestcam::brindlecove::LtmTuning>(std::move(t));
}

void BM_TranslateLtm(benchmark::State& state) {
  const auto block = Block();
  const auto data = Data();
  static cadmo::LtmItpOutput out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::TranslateLtm(block, cadmo::GetDefaultLtmRoi(), *data, out));
    benchmark::ClobberMemory();
  }
}

void BM_GatherBilateralGridFast(benchmark::State& state) {
  const auto data = Data();
  static BilateralGridTable table;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::translators::GatherBilateralGridSimd::Run(13, 14, data->grid, &table));
    benchmark::ClobberMemory();
  }
}

void BM_PackBilateralGridGeneric(benchmark::State& state) {
  const auto data = Data();
  static BilateralGridTable table;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::translators::PackBilateralGrid(13, 14, data->grid, &table));
    benchmark::ClobberMemory();
  }
}

void BM_PackBilateralGrid_Baseline(benchmark::State& state) {
  static BilateralGridTable source;
  static BilateralGridTable target;
  for (auto _ : state) {
    std::memcpy(target, source, sizeof(target));
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
}

// Tone-mapping data around `grid`, with the identity guide curve.
std::unique_ptr<cadmo::LocalToneMappingDataV1> DataAround(cadmo::LocalToneMappingDataV1::Grid grid) {
  auto data = Data();
  return std::make_unique<cadmo::LocalToneMappingDataV1>(std::move(grid), std::move(data->guide_curve));
}

// Translates `data` (a grid the translator refuses) once per iteration.
void TranslateRefused(benchmark::State& state, const cadmo::LocalToneMappingDataV1& data) {
  const auto block = Block();
  static cadmo::LtmItpOutput out;
  for (auto _ : state) {
    if (cadmo::TranslateLtm(block, cadmo::GetDefaultLtmRoi(), data, out).ok()) {
      state.SkipWithError("the grid was accepted");
      break;
    }
    benchmark::ClobberMemory();
  }
}

// A grid of 4 bytes whose zero strides put every cell on one slope and bias,
// declaring `side` cells along x and y and `side` bins.
void BM_TranslateLtm_DeclaredGrid(benchmark::State& state) {
  const auto side = static_cast<int>(state.range(0));
  using Desc = cadmo::LocalToneMappingDataV1::Desc;
  const auto data = DataAround(cadmo::LocalToneMappingDataV1::Grid(Desc(4, {side, side, side, 2}, {0, 0, 0, 1}, 2)));
  TranslateRefused(state, *data);
}

// A grid of interleaved channels that holds every cell it declares, W x H x D
// cells, beyond the table: its slopes are scanned, then it is refused.
void BM_TranslateLtm_HeldGrid(benchmark::State& state) {
  const auto w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto d = static_cast<int>(state.range(2));
  using Desc = cadmo::LocalToneMappingDataV1::Desc;
  const auto data = DataAround(cadmo::LocalToneMappingDataV1::Grid(Desc(4, {w, h, d, 2}, {2, 2 * w, 2 * w * h, 1}, 2)));
  TranslateRefused(state, *data);
}

void BM_TranslateLtm_Baseline(benchmark::State& state) {
  static cadmo::LtmItpOutput source;
  static cadmo::LtmItpOutput target;
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_TranslateLtm);
BENCHMARK(BM_GatherBilateralGridFast);
BENCHMARK(BM_PackBilateralGridGeneric);
BENCHMARK(BM_PackBilateralGrid_Baseline);
// Sides 8 apart; the work may grow at most linearly with the side, whereas a
// scan of the declared cells would grow as its cube.
BENCHMARK(BM_TranslateLtm_DeclaredGrid)->Arg(64)->Arg(512);
SYS_BENCHMARK_GOAL(BM_TranslateLtm_DeclaredGrid, sysbench::RatioAtMost(1.5 * 8, "BM_TranslateLtm_DeclaredGrid/64"));
// 8 times the cells, and the bytes, of the smaller grid: linear growth.
BENCHMARK(BM_TranslateLtm_HeldGrid)->Args({32, 24, 16})->Args({64, 48, 32});
SYS_BENCHMARK_GOAL(BM_TranslateLtm_HeldGrid, sysbench::RatioAtMost(1.5 * 8, "BM_TranslateLtm_HeldGrid/32/24/16"));
BENCHMARK(BM_TranslateLtm_Baseline);

}  // namespace
