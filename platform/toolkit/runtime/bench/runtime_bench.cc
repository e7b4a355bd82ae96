// Event-loop throughput: zero-delay tasks and coroutine awaits against a plain
// loop of std::function calls (the baseline in the same run).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "platform/toolkit/runtime/future.h"

namespace toolkit {
namespace {

constexpr int kCount = 100'000;

void BM_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    // Building and destroying the functions falls inside the timed loop, so the baseline pays for
    // storing 100,000 callables as well as for calling them.
    std::vector<std::function<void()>> calls;
    calls.reserve(kCount);
    int sum = 0;
    for (int i = 0; i < kCount; ++i) calls.emplace_back([&sum] { ++sum; });
    for (auto& call : calls) call();
    benchmark::DoNotOptimize(sum);
  }
  // Counts single calls rather than whole rounds, so the rates of the three benchmarks compare
  // directly.
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Baseline);

void BM_ZeroDelayTasks(benchmark::State& state) {
  Isolate isolate(std::make_shared<VirtualClock>());
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < kCount; ++i) Timer::Run(Duration::zero(), [&sum] { ++sum; });
    // The tasks hold a reference to sum, so the queue has to be drained before the round ends and
    // sum goes out of scope.
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ZeroDelayTasks);

Future<int> AwaitMany(int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += co_await MakeFuture(1);
  co_return sum;
}

void BM_CoroutineAwaits(benchmark::State& state) {
  Isolate isolate(std::make_shared<VirtualClock>());
  for (auto _ : state) {
    Future<int> done = AwaitMany(kCount);
    // The loop runs until idle before value() is read, since the coroutine can still be suspended
    // at an await until then.
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(done.value());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CoroutineAwaits);

}  // namespace
}  // namespace toolkit
