// Local tone mapping: the whole register image, and the grid packing alone
// through the fast gather and the general path, beside a plain copy of the
// 3840-entry table.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/bilateral_grid.h"
#include "ispture/translators/half_float.h"
#include "ispture/translators/ltm_online_translator.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"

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

void BM_TranslateLtm(benchmark::State& state) {
  kestcam::brindlecove::LtmTuning t;
  t.mutable_static_param();
  t.set_enable(true);
  const cadmo::IspTuningBlock<kestcam::brindlecove::LtmTuning> block(std::move(t));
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

BENCHMARK(BM_TranslateLtm);
BENCHMARK(BM_GatherBilateralGridFast);
BENCHMARK(BM_PackBilateralGridGeneric);
BENCHMARK(BM_PackBilateralGrid_Baseline);

}  // namespace
