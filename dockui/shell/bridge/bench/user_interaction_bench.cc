// One interaction-state update through the user-interaction service, fanned
// out to ten subscribers of its fast channel, against publishing the same
// value on a bare value publisher with ten subscribers (the baseline in the
// same run).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "dockui/shell/bridge/testing/fake_delegate_service.h"
#include "dockui/shell/bridge/user_interaction_service.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::shell {
namespace {

using DeviceStateEvent = orrindale::liborrindale::display::OrrindaleEvent_DeviceStateEvent;
using ferrane::Ref;
using liborrindale::UserInteractionState;

constexpr int kSubscribers = 10;

// Two states to alternate between, so that every update is a change.
Ref<UserInteractionState> StateOf(DeviceStateEvent::State device) {
  UserInteractionState state;
  state.set_devicestate(device);
  return Ref<UserInteractionState>::Frozen(state);
}

struct Agents {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<ferrane::IsolateInternalBroker> root = ferrane::IsolateInternalBroker::Create(nullptr);
  std::shared_ptr<ferrane::DefaultLifecycleHost> subscriptions = std::make_shared<ferrane::DefaultLifecycleHost>();
  int received = 0;

  std::shared_ptr<ferrane::BrokerImpl> agent(const char* id) {
    return root->getOrCreateBroker(ferrane::MakeAgentProvider(id));
  }
  ferrane::OnMessage<UserInteractionState> count() {
    return [this](const Ref<UserInteractionState>&) {
      ++received;
      return toolkit::MakeFuture();
    };
  }
  ~Agents() {
    toolkit::RunUntilComplete(subscriptions->dispose());
    isolate.runUntilIdle();
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }
};

// Ten subscribers of `publisher`; then `update` of alternating states, each
// run until every subscriber has it.
void RunFanOut(benchmark::State& state, Agents& agents,
               const std::shared_ptr<ferrane::BasePublisher<UserInteractionState>>& publisher,
               const std::function<toolkit::Future<void>(const Ref<UserInteractionState>&)>& update) {
  auto feature = agents.agent("agent:feature");
  for (int i = 0; i < kSubscribers; ++i) {
    toolkit::RunUntilComplete(publisher->subscribe(feature, agents.count(), Ref<UserInteractionState>(),
                                                   agents.subscriptions));
  }
  const Ref<UserInteractionState> states[] = {StateOf(DeviceStateEvent::LISTENING), StateOf(DeviceStateEvent::IDLE)};
  int64_t n = 0;
  for (auto _ : state) {
    toolkit::RunUntilComplete(update(states[n++ % 2]));
    agents.isolate.runUntilIdle();
  }
  benchmark::DoNotOptimize(agents.received);
}

void BM_InteractionStateFanOut_Baseline(benchmark::State& state) {
  Agents agents;
  auto publisher = ferrane::ValuePublisher<UserInteractionState>::Create();
  RunFanOut(state, agents, publisher, [&](const Ref<UserInteractionState>& value) { return publisher->setValue(value); });
  toolkit::RunUntilComplete(publisher->dispose());
}
BENCHMARK(BM_InteractionStateFanOut_Baseline);

void BM_InteractionStateFanOut(benchmark::State& state) {
  Agents agents;
  auto service = std::make_shared<UserInteractionServiceImpl>(liborrindale::OrrindaleDelegateServiceClient(
      agents.agent("agent:user_interaction"), ferrane::Handle()));
  RunFanOut(state, agents, service->getFastUserInteractionStateChannelPublisher(),
            [&](const Ref<UserInteractionState>& value) { return service->onUserInteractionState(value); });
  toolkit::RunUntilComplete(service->dispose());
}
BENCHMARK(BM_InteractionStateFanOut);

}  // namespace
}  // namespace dockui::shell
