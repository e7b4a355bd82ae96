// The motion-vector filter on a 4032 x 3024 frame's field (63 x 48 vectors), with
// each kernel, beside a plain copy of the same field.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ispture/translators/filter_motion_vectors.h"

namespace {

constexpr cadmo::GenericSize<int> kImage{4032, 3024};
// Each of the 48 rows takes 64 words although it holds 63 vectors, so a buffer has 3072 words, not
// 3024.
constexpr size_t kWords = 48 * 64;

std::vector<uint32_t> RandomField() {
  // The fixed seed gives the copy and both kernel sizes the same field on every run, so their
  // times can be compared.
  std::mt19937 rng(3);
  std::vector<uint32_t> field(kWords);
  for (auto& w : field) w = rng() & 0x0F80F8FFu;  // small components
  return field;
}

void BM_CopyField(benchmark::State& state) {
  const std::vector<uint32_t> in = RandomField();
  std::vector<uint32_t> out(kWords);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), kWords * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyField);

void BM_FilterMotionVectors(benchmark::State& state) {
  const std::vector<uint32_t> in = RandomField();
  std::vector<uint32_t> out(kWords);
  cadmo::MvFilterOptions options;
  // The kernel size comes from the registered arguments, 3 and then 5.
  options.filter_size = static_cast<int32_t>(state.range(0));
  options.lowpass_thresholds = {4, 8, 16};
  options.enable_inpainting = true;
  for (auto _ : state) {
    // The output goes to a separate buffer, so each iteration filters the same random field and
    // not an already smoothed one.
    cadmo::FilterMotionVectors(options, kImage, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FilterMotionVectors)->Arg(3)->Arg(5);

}  // namespace
