// Time from ferraneMain() to RUNNING for a deployment of 40 trivial agents (one
// lifecycle callback each, no listeners), against the 40 INIT calls alone: once
// through generated clients and both broker levels, once as direct virtual calls.
#include <benchmark/benchmark.h>

#include "dockui/framework/deployment.h"
#include "dockui/framework/lifecycle.h"

namespace ferrane {
namespace {

// The manifest and InitDirectly() both use this count, which keeps the brokered and direct
// variants at the same number of INIT calls.
constexpr int kAgents = 40;

// The digits after the last underscore matter: getRegisteredInterfaceFactories() cuts them off
// again to rebuild the agent's qualifier.
std::string AgentName(int i) { return "agent:trivial_" + std::to_string(i); }

class TrivialDeployment final : public SkeinDeployment {
 public:
  TrivialDeployment() {
    const std::string lifecycle = LifecycleCallbackClient::unqualifiedInterfaceId()->id();
    DeploymentManifest manifest;
    manifest.set_id("deployment:bench/trivial");
    AgentGroup* group = manifest.mutable_isolateallocation()->add_agentgroup();
    group->set_id("default-isolate");
    for (int i = 0; i < kAgents; ++i) {
      AgentManifest* agent = manifest.add_agentmanifest();
      agent->mutable_id()->set_id(AgentName(i));
      *group->add_agentid() = agent->id();
      RegisteredInterface* callback = agent->add_registeredinterfaces();
      *callback->mutable_id() = *MakeInterfaceId(lifecycle, "<generated-qualifier-" + std::to_string(i) + ">");
      // The 40 callbacks share one collection id, the unqualified interface id, while their own
      // ids differ by qualifier and so do not collide.
      callback->set_isexported(true);
      callback->mutable_collectionid()->set_id(lifecycle);
    }
    // Serialized once here, so that a start-up reads the manifest from bytes and building it stays
    // out of the timed loop.
    bytes_ = manifest.SerializeAsString();
  }

  DeploymentManifest readEmbeddedManifest() override { return DeploymentManifestFromBuffer(bytes_); }

  InterfaceFactories getRegisteredInterfaceFactories(const std::vector<AgentId>& agents) override {
    InterfaceFactories out;
    for (const AgentId& agent : agents) {
      // For "agent:trivial_7" the text after the last underscore is "7", which gives
      // "<generated-qualifier-7>", the qualifier the constructor wrote for that agent.
      std::string qualifier = "<generated-qualifier-" + agent.id().substr(agent.id().rfind('_') + 1) + ">";
      // The lambda keeps a plain `this` and reads `trivial` when it is called, so the deployment
      // must outlive the factories it hands out.
      out.add(agent, [this, qualifier](const std::shared_ptr<IsolateInternalBroker>&, const IsolateId&) {
        std::shared_ptr<Interface> callback = trivial;
        return std::vector<AnnotatedInterface>{AnnotatedInterface{
            &LifecycleCallbackDescriptor::instance(), [callback] { return toolkit::MakeFuture(callback); },
            qualifier, true}};
      });
    }
    return out;
  }

  // One callback object serves all the agents; the entries differ in their qualifier, not in their
  // implementation.
  std::shared_ptr<LifecycleCallback> trivial = lifecycleCallback([] { return toolkit::MakeFuture(); });

 private:
  std::string bytes_;
};

void BM_TimeToRunningWith40TrivialAgents(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  TrivialDeployment deployment;
  for (auto _ : state) {
    // Each start-up tears down the previous one's brokers first.
    auto root = toolkit::RunUntilComplete(deployment.ferraneMain());
    benchmark::DoNotOptimize(root.get());
  }
  // The loop leaves the last start-up's root broker registered, so it is removed here while the
  // isolate still exists.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  ClearManifestAccessor();
}
BENCHMARK(BM_TimeToRunningWith40TrivialAgents);

void BM_TimeToRunningWith40TrivialAgents_BrokerCallsOnly(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  TrivialDeployment deployment;
  FerraneMainOptions options;
  options.testOnlySkipInit = true;
  // Start-up happens once, outside the timed loop and with INIT skipped, so that the loop measures
  // the INIT round trips and not the building of brokers.
  auto root = toolkit::RunUntilComplete(deployment.ferraneMain(options));
  DeploymentManifest manifest = deployment.manifest();
  LifecycleEvent init;
  init.set_event(LifecycleEvent::INIT);
  for (auto _ : state) {
    toolkit::RunUntilComplete(callLifecycleHandlers(
        root->broker(), manifest, [](const LifecycleCallbackClient& client) { return client.init(); }, init));
  }
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  ClearManifestAccessor();
}
BENCHMARK(BM_TimeToRunningWith40TrivialAgents_BrokerCallsOnly);

// Awaits each init before starting the next, and borrows the pointer across suspensions: the
// caller must keep the callback alive until the future completes.
toolkit::Future<void> InitDirectly(LifecycleCallback* callback) {
  CalleeContext context;
  for (int i = 0; i < kAgents; ++i) co_await callback->init(context);
}

void BM_TimeToRunningWith40TrivialAgents_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  std::shared_ptr<LifecycleCallback> callback = lifecycleCallback([] { return toolkit::MakeFuture(); });
  for (auto _ : state) toolkit::RunUntilComplete(InitDirectly(callback.get()));
}
BENCHMARK(BM_TimeToRunningWith40TrivialAgents_Baseline);

}  // namespace
}  // namespace ferrane
