// One publish to 100 subscribers across the broker, against calling 100
// callbacks with the same value in a loop (the baseline in the same run).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "dockui/framework/messaging.h"
#include "ferrane_test/channels.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"
#include "testing/sysbench/goals.h"

namespace ferrane {
namespace {

constexpr int kSubscribers = 100;

void BM_PublishToHundredSubscribers_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  int64_t total = 0;
  // The fill constructor copies one lambda 100 times; the copies add to the same `total` through
  // the captured reference.
  std::vector<std::function<void(const Ref<ferrane_test::Counter>&)>> callbacks(
      kSubscribers, [&total](const Ref<ferrane_test::Counter>& c) { total += c->count(); });
  ferrane_test::Counter counter;
  counter.set_count(1);
  for (auto _ : state) {
    // Freezing happens once per round and the 100 callbacks read that one value, so the loop pays
    // for a single copy of `counter`.
    auto value = Ref<ferrane_test::Counter>::Frozen(counter);
    for (const auto& callback : callbacks) callback(value);
    isolate.runUntilIdle();
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PublishToHundredSubscribers_Baseline);

void BM_PublishToHundredSubscribers(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = IsolateInternalBroker::Create(nullptr);
  auto publisherBroker = root->getOrCreateBroker(MakeAgentProvider("agent:publisher"));
  auto subscriberBroker = root->getOrCreateBroker(MakeAgentProvider("agent:subscriber"));
  auto publisher = ManualPublisher<ferrane_test::Counter>::Create();
  auto host = LifecycleHost::manualLifecycle();
  int64_t total = 0;
  for (int i = 0; i < kSubscribers; ++i) {
    auto opened = publisher->subscribe(
        subscriberBroker,
        [&total](const Ref<ferrane_test::Counter>& c) {
          total += c->count();
          return toolkit::Future<void>();
        },
        Ref<ferrane_test::Counter>(), host);
    // Waits for each subscription to open, so that all 100 are in place before the first timed
    // publish.
    toolkit::RunUntilComplete(opened);
  }
  ferrane_test::Counter counter;
  counter.set_count(1);
  for (auto _ : state) {
    auto published = publisher->publish(Ref<ferrane_test::Counter>(counter));
    // The round ends when the publish future completes, so the time includes the turns of the
    // isolate needed to get there.
    toolkit::RunUntilComplete(published);
  }
  benchmark::DoNotOptimize(total);
  // Subscriptions go first, then the publisher, and the broker last, so it is still registered
  // while the other two shut down.
  toolkit::RunUntilComplete(host->dispose());
  toolkit::RunUntilComplete(publisher->dispose());
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_PublishToHundredSubscribers);
// Spread over 100 subscribers, 50 microseconds leave 0.5 microseconds for each delivery.
SYS_BENCHMARK_GOAL(BM_PublishToHundredSubscribers, sysbench::TimeAtMost(std::chrono::microseconds(50)));

}  // namespace
}  // namespace ferrane
