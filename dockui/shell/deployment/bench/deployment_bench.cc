// The deployment's two costs that recur:
// - reading the embedded manifest (on every lifecycle step and state
//   notification) against a plain parse of the same bytes;
// - ferraneMain() to RUNNING with the deployment's forty agents, each made by
//   its own generated injection (the module test names any still standing
//   in), on the fake native host, against the test deployment's forty trivial
//   agents (one lifecycle callback each) on the same host.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/localization.h"
#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/shell/deployment/deployment.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace dockui::shell {
namespace {

void BM_ReadEmbeddedManifest(benchmark::State& state) {
  EmbeddedManifestData().bytes();  // decoded once, before the loop
  for (auto _ : state) benchmark::DoNotOptimize(ReadEmbeddedManifest());
}
BENCHMARK(BM_ReadEmbeddedManifest);

void BM_ReadEmbeddedManifest_Baseline(benchmark::State& state) {
  const std::string bytes(EmbeddedManifestData().bytes());
  for (auto _ : state) {
    ferrane::DeploymentManifest manifest;
    benchmark::DoNotOptimize(manifest.ParseFromString(bytes));
  }
}
BENCHMARK(BM_ReadEmbeddedManifest_Baseline);

// Starts `deployment` to RUNNING once per iteration; the teardown is not timed.
void StartAndStop(benchmark::State& state, ferrane::Deployment& deployment) {
  for (auto _ : state) {
    auto root = toolkit::RunUntilComplete(deployment.ferraneMain());
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    toolkit::RunUntilComplete(root->dispose());
    state.ResumeTiming();
  }
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  ferrane::ClearManifestAccessor();
}

struct Host {
  Host() {
    host.answerMethod(kDeploymentMethodChannel, "deploymentFinished", toolkit::testing::HostReply::Success());
    toolkit::RunUntilComplete(
        ferrane::I18n::initializeMessages([](const std::string&) { return toolkit::MakeFuture(true); }));
    previous = toolkit::Logger::setLevel(toolkit::Level::kWarning);
  }
  ~Host() {
    toolkit::Logger::setLevel(previous);
    ferrane::I18n::resetForTesting();
  }
  toolkit::testing::FakeNativeHost host;
  toolkit::Level previous = toolkit::Level::kInfo;
};

void BM_TimeToRunningWithTheFortyAgents(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  Host host;
  internal::Deployment deployment;
  StartAndStop(state, deployment);
}
BENCHMARK(BM_TimeToRunningWithTheFortyAgents);

void BM_TimeToRunningWithTheFortyAgents_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  Host host;
  std::vector<ferrane::testing::TestAgent> agents;
  for (int i = 0; i < 40; ++i) {
    agents.push_back(ferrane::testing::TestAgent{.id = "agent:trivial_" + std::to_string(i),
                                                 .callbacks = {{"<generated-qualifier-" + std::to_string(i) + ">"}}});
  }
  ferrane::testing::TestDeployment deployment(agents);
  StartAndStop(state, deployment);
}
BENCHMARK(BM_TimeToRunningWithTheFortyAgents_Baseline);

}  // namespace
}  // namespace dockui::shell
