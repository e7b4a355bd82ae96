// A benchmark executable on the shared main whose two benchmarks ask for
// interleaved repetitions, run by bench_main_test.py. Each repetition reports
// as its "order" counter the number of repetitions of either that began before
// it, so the test can tell interleaved repetitions from consecutive ones.
#include <benchmark/benchmark.h>

#include "testing/sysbench/goals.h"

namespace {

int gRepetitionsBegun = 0;

void Repetition(benchmark::State& state) {
  const int order = gRepetitionsBegun++;
  for (auto _ : state) benchmark::ClobberMemory();
  state.counters["order"] = order;
}

void BM_Close(benchmark::State& state) { Repetition(state); }
void BM_Close_Baseline(benchmark::State& state) { Repetition(state); }

}  // namespace

BENCHMARK(BM_Close_Baseline)->Apply(sysbench::Interleaved);
BENCHMARK(BM_Close)->Apply(sysbench::Interleaved);
SYS_BENCHMARK_GOAL(BM_Close, sysbench::RatioAtMost(1.1));
