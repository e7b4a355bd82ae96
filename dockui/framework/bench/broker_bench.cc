// Local round trips through a generated client and both broker levels, against a
// direct virtual call of the same implementation (the baseline in the same run).
#include <benchmark/benchmark.h>

#include "dockui/framework/testing/echo_fixture.h"
#include "testing/sysbench/goals.h"

namespace ferrane::testing {
namespace {

// Sets the reference cost: the call goes straight to the implementation, with no client, handle or
// broker in between, yet keeps the isolate run and the log clearing of the brokered loop.
void BM_LocalRoundTripThroughGeneratedClient_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto impl = std::make_shared<EchoImpl>();
  ferrane_test::Echo& echo = *impl;
  CalleeContext context;
  Ref<ferrane_test::EchoRequest> request = Ref<ferrane_test::EchoRequest>::Frozen(ferrane_test::EchoRequest());
  for (auto _ : state) {
    auto response = echo.echo(context, request);
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(response.value());
    impl->log.clear();
  }
}
BENCHMARK(BM_LocalRoundTripThroughGeneratedClient_Baseline);

void BM_LocalRoundTripThroughGeneratedClient(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = IsolateInternalBroker::Create(nullptr);
  auto impl = std::make_shared<EchoImpl>();
  // Provider and caller are different agents, so the call starts in the caller's broker and is
  // served from an entry in the other one.
  auto provider = root->getOrCreateBroker(MakeAgentProvider("agent:echo"));
  Handle handle = UnwrapHandle(*provider->registerInstance(ferrane_test::EchoDescriptor::instance(), impl));
  ferrane_test::EchoClient client(root->getOrCreateBroker(MakeAgentProvider("agent:caller")), handle);
  ferrane_test::EchoRequest request;
  request.set_text("ping");
  for (auto _ : state) {
    auto response = client.echo(request);
    // A local call is delivered by a zero-delay timer task, so the response has no value until the
    // isolate has run.
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(response.value());
    impl->log.clear();
  }
  // The registry belongs to the current isolate, so this has to come before `isolate` goes out of
  // scope.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_LocalRoundTripThroughGeneratedClient);
SYS_BENCHMARK_GOAL(BM_LocalRoundTripThroughGeneratedClient, sysbench::RatioAtMost(25));

}  // namespace
}  // namespace ferrane::testing
