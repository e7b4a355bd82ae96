// The host connection's handler of "RILK_FEATURES_CHANNEL" under arbitrary
// input. The first byte chooses how the rest reaches it and how the stub
// dispatcher answers:
//   mode 0  the bytes are the envelope
//   mode 1  the bytes are a client operation inside a client-operation request
//   mode 2  the bytes are a conversation-state event
// Every message must be answered, with bytes that parse as a VorelMessage, and
// no error may escape to the isolate.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/toolkit/runtime/isolate.h"

namespace {

using dockui::shell::liborrindale::ClientOpHandler;
using ferrane::Ref;
using orrindale::api::ClientOpResult;
using orrindale::api::ResponseCode;

constexpr char kAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.vorel_connection";

// Answers each operation as the current mode says.
class StubDispatcher final : public ClientOpHandler {
 public:
  int answer = 0;
  toolkit::Future<Ref<ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext&, Ref<dockui::shell::liborrindale::ClientOpRequest> request) override {
    ClientOpResult result;
    switch (answer) {
      case 0:
        result.mutable_responsecode()->set_statuscode(ResponseCode::OK);
        break;
      case 1:
        return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::StateError("stub fails"));
      case 2:
        return toolkit::MakeFuture(Ref<ClientOpResult>());
      default:
        result.mutable_responsecode()->set_errormessage(request->clientop().clientopname());
        result.mutable_responsecode()->mutable_unknown_fields()->AddVarint(1, 19);
        break;
    }
    return toolkit::MakeFuture(Ref(result));
  }
};

// The app stays in the foreground.
class Resumed final : public dockui::shell::AppLifecycleLink {
 public:
  std::optional<dockui::shell::AppState> follow(Listener) override { return dockui::shell::AppState::kResumed; }
  void stop() override {}
};

struct World {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<ferrane::IsolateInternalBroker> root;
  std::shared_ptr<dockui::shell::VorelConnectionHandler> handler;
  std::shared_ptr<StubDispatcher> dispatcher = std::make_shared<StubDispatcher>();

  World() {
    isolate.setUncaughtErrorHandler([](const toolkit::AsyncError&) { std::abort(); });
    root = ferrane::IsolateInternalBroker::Create(nullptr);
    auto broker = root->getOrCreateBroker(ferrane::MakeAgentProvider(kAgent));
    handler = std::make_shared<dockui::shell::VorelConnectionHandler>(broker, std::make_shared<Resumed>());
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(handler->start());
    auto feature = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:dispatcher"));
    auto handle = feature->registerInstance(dockui::shell::liborrindale::ClientOpHandlerDescriptor::instance(), dispatcher)
                      .as<dockui::shell::liborrindale::ClientOpHandlerHandle>();
    toolkit::RunUntilComplete(handler->setClientOpHandler(context, handle));
    // No host is attached: "deploymentFinished" fails, but the gate is open.
    ferrane::deployment::DeploymentLifecycleEvent running;
    running.set_state(ferrane::deployment::RUNNING);
    auto told = handler->onDeploymentLifecycleChange(context, Ref(running));
    isolate.runUntilIdle();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  world->dispatcher->answer = (data[0] / 3) % 4;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string envelope = rest;
  if (mode != 0) {
    vorel::host::VorelMessage message;
    auto* corvane = message.mutable_corvanemessage();
    // A part that does not parse is kept as far as it went.
    if (mode == 1) {
      (void)corvane->mutable_clientoprequest()->mutable_clientop()->MergeFromString(rest);
    } else {
      (void)corvane->mutable_onconversationstateeventrequest()->mutable_event()->MergeFromString(rest);
    }
    envelope = message.SerializeAsString();
  }
  bool answered = false;
  toolkit::PlatformMessenger::ForCurrentIsolate().deliverFromHost(
      dockui::shell::kFeaturesChannel, toolkit::Bytes(envelope.begin(), envelope.end()),
      [&answered](std::optional<toolkit::Bytes> reply) {
        vorel::host::VorelMessage parsed;
        if (!reply.has_value() || !parsed.ParseFromArray(reply->data(), static_cast<int>(reply->size()))) std::abort();
        answered = true;
      });
  world->isolate.runUntilIdle();
  if (!answered) std::abort();
  return 0;
}
