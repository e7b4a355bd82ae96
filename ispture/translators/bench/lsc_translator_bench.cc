// Both lens-shading translations of one 33 x 25 table, each beside a plain copy
// of the same output record.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/lsc_online_translator.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"

namespace {

cadmo::IspTuningBlock<kestcam::brindlecove::LscTuning> MakeBlock() {
  kestcam::brindlecove::LscTuning t;
  t.set_enable(true);
  auto* tables = t.mutable_dynamic_param()->mutable_lsc_tables();
  tables->set_width(33);
  tables->set_height(25);
  // Walks over pointers to the four repeated fields, so each channel gets an identical list.
  for (auto* list : {tables->mutable_lsc_grid_gain_r(), tables->mutable_lsc_grid_gain_gr(),
                     tables->mutable_lsc_grid_gain_gb(), tables->mutable_lsc_grid_gain_b()}) {
    // 825 is 33 x 25 and has to match the width and height set above. Gains run from 1.0 to 2.92
    // (i = 96) and start again at i = 97; since 97 is not a multiple of 33, neighbouring rows
    // differ.
    for (int i = 0; i < 825; ++i) list->Add(1.0f + static_cast<float>(i % 97) / 50.0f);
  }
  return cadmo::IspTuningBlock<kestcam::brindlecove::LscTuning>(std::move(t));
}

constexpr cadmo::LscInput kInput{kestcam::RGGB, 4032, 3024, 2};

// Times the copy of one record's `words`, which must be an array inside the record for sizeof to
// give its full size. Each Record type gets its own static source and target.
template <typename Record>
void CopyRecord(benchmark::State& state) {
  static Record source;
  static Record target;
  for (auto _ : state) {
    std::memcpy(target.words.data(), source.words.data(), sizeof(target.words));
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
}

void BM_TranslateLscPipeline(benchmark::State& state) {
  // Built once, ahead of the loop, so that filling the message is not timed.
  const auto block = MakeBlock();
  static cadmo::LscIppOutput out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::TranslateLsc(block, kInput, out));
    benchmark::ClobberMemory();
  }
}
void BM_TranslateLscPipeline_Baseline(benchmark::State& state) { CopyRecord<cadmo::LscIppOutput>(state); }

void BM_TranslateLscRegisters(benchmark::State& state) {
  const auto block = MakeBlock();
  static cadmo::LscConfigValue config;
  static cadmo::LscLutValue lut;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::TranslateLsc(block, kInput, config, lut));
    benchmark::ClobberMemory();
  }
}
// Copies the table record alone; the config value that the translation also writes is not part of
// this baseline.
void BM_TranslateLscRegisters_Baseline(benchmark::State& state) { CopyRecord<cadmo::LscLutValue>(state); }

BENCHMARK(BM_TranslateLscPipeline);
BENCHMARK(BM_TranslateLscPipeline_Baseline);
BENCHMARK(BM_TranslateLscRegisters);
BENCHMARK(BM_TranslateLscRegisters_Baseline);

}  // namespace
