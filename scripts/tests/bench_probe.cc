// A benchmark executable on the shared main, run by bench_main_test.py: one
// benchmark holds 64 MiB while it runs, the next holds almost nothing, and goals
// of each kind are declared as the benchmarks of the tree declare them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "testing/sysbench/goals.h"

namespace {

constexpr size_t kHeld = size_t{64} << 20;

// Every page written, so all of it is resident; freed before the next benchmark.
void BM_Hold64MiB(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<char[]> block(new char[kHeld]);
    std::memset(block.get(), 1, kHeld);
    benchmark::DoNotOptimize(block.get());
  }
}

void BM_Small(benchmark::State& state) {
  for (auto _ : state) {
    int value = 1;
    benchmark::DoNotOptimize(value);
  }
}

void BM_Small_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::ClobberMemory();
}

void BM_Frame(benchmark::State& state) {
  for (auto _ : state) benchmark::ClobberMemory();
}

// Registered at run time with an argument of its own, as the blur benchmarks are.
void BM_Scaled(benchmark::State& state, int scale) {
  for (auto _ : state) benchmark::DoNotOptimize(scale);
}
[[maybe_unused]] const bool kScaledRegistered = [] {
  benchmark::RegisterBenchmark("BM_Scaled/scale:3", BM_Scaled, 3);
  return true;
}();

}  // namespace

using namespace std::chrono_literals;

BENCHMARK(BM_Hold64MiB);
BENCHMARK(BM_Small);
BENCHMARK(BM_Small_Baseline);
BENCHMARK(BM_Frame)->Arg(1)->Arg(2);
SYS_BENCHMARK_GOAL(BM_Small, sysbench::RatioAtMost(1000));
SYS_BENCHMARK_GOAL(BM_Hold64MiB, sysbench::RatioAtMost(1e15, "BM_Small"));
SYS_BENCHMARK_GOAL(BM_Frame, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));
SYS_BENCHMARK_GOAL(BM_Small_Baseline, sysbench::RealTimeAtMost(0.02, 10ms));
SYS_BENCHMARK_GOAL(BM_Scaled, sysbench::TimeAtMost(1s, "a second"));
