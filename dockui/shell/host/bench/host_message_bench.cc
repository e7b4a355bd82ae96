// One host message through the host connection to its reply (the fake native
// host sends a client-operation request, the connection hands it to a trivial
// handler across the broker and answers) against the fake host's raw echo of
// the same bytes on a channel the app echoes (the baseline in the same run).
#include <benchmark/benchmark.h>

#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/widgets/binding.h"
#include "dockui/shell/host/bench/trivial_handler.h"

namespace dockui::shell {
namespace {

using ferrane::Ref;
using host::bench::TrivialHandler;
using orrindale::api::ClientOpResult;

// The serialized bytes are the payload of both benchmarks, so they differ in the path taken and
// not in message size. The return type is optional because a channel message may also be absent,
// as the echo handler's parameter shows.
std::optional<toolkit::Bytes> SampleMessage() {
  vorel::host::VorelMessage message;
  auto* request = message.mutable_corvanemessage()->mutable_clientoprequest();
  request->mutable_clientop()->set_clientopname("ui.SHOW_CARD");
  request->set_conversationid("conversation-1");
  request->set_language("en-US");
  const std::string bytes = message.SerializeAsString();
  return toolkit::Bytes(bytes.begin(), bytes.end());
}

// The loop shared by both benchmarks. The message is built once, outside the timed part; an
// iteration sends it on `channel`, drains the isolate and looks at the reply.
void Run(benchmark::State& state, toolkit::Isolate& isolate, toolkit::testing::FakeNativeHost& host,
         const std::string& channel) {
  const auto message = SampleMessage();
  for (auto _ : state) {
    auto reply = host.sendMessage(channel, message);
    isolate.runUntilIdle();
    // A reply that is still pending and one that completed without bytes both count as failure. A
    // present reply of zero length passes, and the content is not checked, so an answer with an
    // error status would be timed too.
    if (!reply.isCompleted() || !reply.value().has_value()) {
      state.SkipWithError("no reply");
      // SkipWithError does not leave the loop by itself, so the break is needed.
      break;
    }
    benchmark::DoNotOptimize(reply.value()->size());
  }
}

// The lower bound: the app's handler gives the bytes back in an already completed future, with no
// parsing, no broker and no client-operation handler. The isolate is created first because the
// messenger is looked up for the current isolate.
void BM_HostMessage_RawEcho_Baseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::testing::FakeNativeHost host;
  toolkit::PlatformMessenger::ForCurrentIsolate().setMessageHandler(
      "echo", [](std::optional<toolkit::Bytes> bytes) { return toolkit::MakeFuture(std::move(bytes)); });
  Run(state, isolate, host, "echo");
}
BENCHMARK(BM_HostMessage_RawEcho_Baseline);

// Sets up the connection handler in the order it is used: start it, give it the client-operation
// handler, then report the deployment as RUNNING. The trivial handler is registered on another
// agent's broker, so reaching it crosses the broker.
void BM_HostMessage_ClientOpRoundTrip(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::testing::FakeNativeHost host;
  toolkit::Binding binding;
  // Makes `binding` the current instance until the end of the function. It is declared after the
  // binding and so is destroyed before it.
  toolkit::Binding::InstanceScope scope(binding);
  auto root = ferrane::IsolateInternalBroker::Create(nullptr);
  auto handler = VorelConnectionModule::provideVorelConnectionHandler(
      root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:vorel_connection")));
  auto feature = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:feature"));
  auto handle = feature->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(),
                                          std::make_shared<TrivialHandler>())
                    .as<liborrindale::ClientOpHandlerHandle>();
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(handler->start());
  toolkit::RunUntilComplete(handler->setClientOpHandler(context, handle));
  // The fake host's answer is in place before the RUNNING event below, so a "deploymentFinished"
  // call made during that event finds its reply.
  host.answerMethod(kDeploymentMethodChannel, "deploymentFinished", toolkit::testing::HostReply::Success());
  ferrane::deployment::DeploymentLifecycleEvent running;
  running.set_state(ferrane::deployment::RUNNING);
  toolkit::RunUntilComplete(handler->onDeploymentLifecycleChange(context, Ref(running)));
  Run(state, isolate, host, kFeaturesChannel);
  // The handler is disposed while its broker still exists; the broker is unset afterwards, so a
  // repeated run of this function starts afresh.
  toolkit::RunUntilComplete(handler->disposeHandler());
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_HostMessage_ClientOpRoundTrip);

}  // namespace
}  // namespace dockui::shell
