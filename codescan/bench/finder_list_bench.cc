// The QR finder-pattern list's reduction to the best 9 grows with the list: a
// list of 200,000 patterns, almost all size outliers, against one of 25,000,
// at most 1.5 times the 8 times longer list's share.
#include <benchmark/benchmark.h>

#include <vector>

#include "codescan/qrcode/detector.h"
#include "testing/sysbench/goals.h"

namespace {

using linnwader::qrcode::FinderPattern;

// A much-sighted pattern of module size 10 every 2000, outliers of size 100
// between them.
std::vector<FinderPattern> OutlierList(int outliers) {
  std::vector<FinderPattern> list;
  for (int i = 0; i < outliers; ++i) {
    if (i % 2000 == 0) list.push_back(FinderPattern{static_cast<float>(i), 0, 10, 1000});
    list.push_back(FinderPattern{static_cast<float>(i), 1, 100, 1});
  }
  return list;
}

void ReduceList(benchmark::State& state, int outliers) {
  const std::vector<FinderPattern> patterns = OutlierList(outliers);
  for (auto _ : state) {
    std::vector<FinderPattern> list = patterns;
    linnwader::qrcode::FinderPatternDetector::SelectBestCandidates(&list);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * patterns.size()));
}

void BM_FinderListReduction_25k(benchmark::State& state) { ReduceList(state, 25'000); }
void BM_FinderListReduction_200k(benchmark::State& state) { ReduceList(state, 200'000); }

}  // namespace

BENCHMARK(BM_FinderListReduction_25k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FinderListReduction_200k)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_FinderListReduction_200k,
                   sysbench::RatioAtMost(1.5 * 8, "BM_FinderListReduction_25k"));
