// The colour lookup table: 9826 UV conversions into 3276 packed words per call,
// beside a plain copy of the same record.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/colour_translators.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"

namespace {

kestcam::brindlecove::ClutTuning Message() {
  kestcam::brindlecove::ClutTuning t;
  t.set_enable(true);
  auto* y = t.mutable_static_param()->mutable_yuv2rgb();
  y->set_enable(true);
  // Each row of the matrix becomes -0.5, 0.5, 1.5, because i % 3 is the column.
  for (int i = 0; i < 9; ++i) y->add_matrix(static_cast<float>(i % 3) - 0.5f);
  auto* d = t.mutable_dynamic_param();
  // 4913 is 17 cubed; one U and one V per entry make up the 9826 conversions.
  for (int k = 0; k < 4913; ++k) {
    // The periods 101 and 89 share no factor, so a (U, V) pair would first repeat after 8989
    // entries, beyond the 4913 used. The values stay from -0.5 to just under 0.5.
    d->add_lut_u(static_cast<float>(k % 101) / 101.0f - 0.5f);
    d->add_lut_v(static_cast<float>(k % 89) / 89.0f - 0.5f);
  }
  return t;
}

void BM_TranslateClut(benchmark::State& state) {
  const cadmo::IspTuningBlock<kestcam::brindlecove::ClutTuning> block(Message());
  static cadmo::ClutDnsOutput out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::TranslateClut(block, out, static_cast<cadmo::TonemapMode>(2)));
    benchmark::ClobberMemory();
  }
}

void BM_TranslateClut_Baseline(benchmark::State& state) {
  static cadmo::ClutDnsOutput source;
  static cadmo::ClutDnsOutput out;
  for (auto _ : state) {
    // The size comes from sizeof, so `words` has to be an array held inside the record, not a
    // vector.
    std::memcpy(out.words.data(), source.words.data(), sizeof(out.words));
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_TranslateClut);
BENCHMARK(BM_TranslateClut_Baseline);

}  // namespace
