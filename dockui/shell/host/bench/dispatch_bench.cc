// One client operation dispatched through the broker (client, dispatcher,
// handler client, handler) against a direct call of the same trivial handler
// (the baseline in the same run).
#include <benchmark/benchmark.h>

#include "dockui/shell/host/client_op_dispatcher_service.h"
#include "dockui/shell/bridge/testing/fake_delegate_service.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/shell/host/bench/trivial_handler.h"

namespace dockui::shell {
namespace {

using ferrane::Ref;
using host::bench::TrivialHandler;
using orrindale::api::ClientOpResult;

// Both benchmarks send this one request. Its operation name has to equal the name registered in
// BM_DispatchClientOp; with a different name the dispatcher would answer UNIMPLEMENTED and the
// loop would time a registry miss instead of a handler call.
Ref<liborrindale::ClientOpRequest> SampleRequest() {
  liborrindale::ClientOpRequest request;
  request.mutable_clientop()->set_clientopname("ui.SHOW_CARD");
  request.mutable_clientopcontext()->set_conversationid("conversation-1");
  return Ref<liborrindale::ClientOpRequest>::Frozen(request);
}

// Calls the handler object directly, with no broker or dispatcher between. The isolate is still
// drained in each iteration, so that cost is in both benchmarks and the difference between them is
// the dispatch path.
void BM_DispatchClientOp_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  TrivialHandler handler;
  ferrane::CalleeContext context;
  const auto request = SampleRequest();
  for (auto _ : state) {
    auto result = handler.onClientOpReceived(context, request);
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(result.value());
  }
}
BENCHMARK(BM_DispatchClientOp_Baseline);

// Gives the delegate, the dispatcher and the feature a broker each under one root, so calls
// between them go through clients and handles. The operation enters by dispatchClientOpRequest,
// which needs no init() and no binding to the host connection.
void BM_DispatchClientOp(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = ferrane::IsolateInternalBroker::Create(nullptr);
  auto delegate = std::make_shared<dockui::shell::testing::FakeDelegateService>();
  auto host = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:vorel_connection"));
  ferrane::Handle delegateHandle = ferrane::UnwrapHandle(
      *host->registerInstance(liborrindale::OrrindaleDelegateServiceDescriptor::instance(), delegate));
  auto dispatcherBroker = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:client_op_dispatcher"));
  // Without a logging client SendFlowEvent returns at once, so app-flow events add nothing to the
  // measured time.
  auto dispatcher = ClientOpDispatcherServiceModule::createClientOpDispatcherService(
      dispatcherBroker, liborrindale::OrrindaleDelegateServiceClient(dispatcherBroker, delegateHandle), std::nullopt);
  ferrane::Handle dispatcherHandle = ferrane::UnwrapHandle(
      *dispatcherBroker->registerInstance(liborrindale::ClientOpDispatcherServiceDescriptor::instance(), dispatcher));
  auto feature = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:feature"));
  liborrindale::ClientOpDispatcherServiceClient client(feature, dispatcherHandle);
  liborrindale::RegisterClientOpHandlerRequest registration;
  registration.mutable_supportedclientop()->set_clientopname("ui.SHOW_CARD");
  *registration.mutable_handle() =
      *feature->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(), std::make_shared<TrivialHandler>())
           .as<liborrindale::ClientOpHandlerHandle>();
  // Registration has to finish before the loop starts. It also sends the list of operations to the
  // fake delegate, which is why the delegate is registered first.
  toolkit::RunUntilComplete(client.registerClientOpHandler(Ref(registration)));
  const auto request = SampleRequest();
  for (auto _ : state) {
    auto result = client.dispatchClientOpRequest(request);
    // The dispatch is asynchronous: the result may be read only after the isolate has run its
    // pending work.
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(result.value());
  }
  // The benchmark library can call this function several times while it settles the iteration
  // count, so each call takes down what it set up, the delegate first and the isolate's broker
  // last.
  for (const auto& disposal : delegate->disposeAll()) toolkit::RunUntilComplete(disposal);
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_DispatchClientOp);

}  // namespace
}  // namespace dockui::shell
