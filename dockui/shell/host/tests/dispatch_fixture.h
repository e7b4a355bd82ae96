// The agents around the two dispatchers, all in one isolate on a virtual
// clock: the host connection's delegate (a fake), a logging service (a fake
// that answers, never answers or fails), the client-operation dispatcher, the
// applet dispatcher and a feature agent that registers handlers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/fake_delegate_service.h"
#include "dockui/shell/host/testing/fake_feature_handler.h"
#include "dockui/shell/host/applet_invoke_dispatcher_service.h"
#include "dockui/shell/host/client_op_dispatcher_service.h"
#include "dockui/shell/services/testing/fake_logging.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::shell::testing {

using ferrane::Ref;
using orrindale::api::ClientOpResult;
using orrindale::api::ResponseCode;

// Wires both real dispatchers to fakes on one root broker. A test acts as the feature agent: its
// clients sit on feature_, so each call crosses the broker to dispatcher_ or applets_, while
// delegate_ and logging_ stay directly reachable for scripting and inspection. SetUp starts
// everything with logging.
class DispatchTest : public ::testing::Test {
 protected:
  static constexpr char kDispatcherAgent[] =
      "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.client_op_dispatcher";
  static constexpr char kAppletAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.applet_invoke";

  void SetUp() override { start(true); }
  void TearDown() override { stop(); }

  // Starts the agents; without `withLogging` the dispatcher gets no logging client.
  void start(bool withLogging) {
    // Installed before any agent exists, so an error that escapes during start-up is collected
    // too; stop() fails the test if one was.
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    // Both fakes are registered and exported before the dispatcher is built, so they are in place
    // by the time its init runs.
    provide("agent:vorel_connection", liborrindale::OrrindaleDelegateServiceDescriptor::instance(), delegate_, true);
    provide("agent:logging", logging::LoggingServiceDescriptor::instance(), logging_, true);
    auto dispatcherBroker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kDispatcherAgent));
    std::optional<logging::LoggingServiceClient> loggingClient;
    // The fake logging service is provided in either case; the only difference is whether the
    // factory receives a client for it.
    if (withLogging) loggingClient.emplace(dispatcherBroker);
    dispatcher_ = ClientOpDispatcherServiceModule::createClientOpDispatcherService(
        dispatcherBroker, liborrindale::OrrindaleDelegateServiceClient(dispatcherBroker), loggingClient);
    // One object is registered under two interfaces of the same agent. As a ClientOpHandler it is
    // not exported from the agent's broker; as the dispatcher service it is, which the applet
    // dispatcher and the feature rely on.
    provide(kDispatcherAgent, liborrindale::ClientOpHandlerDescriptor::instance(), dispatcher_, false);
    provide(kDispatcherAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), dispatcher_, true);
    auto appletBroker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kAppletAgent));
    // The applet dispatcher reaches the client-operation dispatcher through a client on its own
    // broker, not through the object, so the service must already be exported.
    applets_ = AppletInvokeDispatcherAgentModule::provideAppletInvokeDispatcherServiceImpl(
        appletBroker, liborrindale::ClientOpDispatcherServiceClient(appletBroker));
    provide(kAppletAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_, true);
    feature_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:feature"));
    ferrane::CalleeContext context;
    // The client-operation dispatcher is initialised first because the applet dispatcher holds a
    // client of it.
    toolkit::RunUntilComplete(dispatcher_->init(context));
    toolkit::RunUntilComplete(applets_->init(context));
  }

  // The order matters: held logging calls are completed, then the delegate's channels are disposed
  // of, and the isolate runs until idle so that late errors surface before uncaught_ is checked.
  // Only then is the broker unset.
  void stop() {
    for (auto& pending : logging_->pending) pending.complete();
    for (const auto& disposal : delegate_->disposeAll()) toolkit::RunUntilComplete(disposal);
    isolate_.runUntilIdle();
    // The streamed text is evaluated only when the expectation fails, so the first element is not
    // read from an empty list.
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    // The welcome-tutorial gate is process-wide: every test starts with it open.
    ferrane::CalleeContext context;
    // A default BoolValue holds false, which means "do not disable", so this opens the gate.
    google::protobuf::BoolValue open;
    // Called on the implementation itself, so it needs no broker, which has just been unset. The
    // result is not waited for.
    dispatcher_->disableDispatchForWelcomeTutorial(context, Ref(open)).detach();
  }

  // Registers `implementation` under `agent`, and with `exported` also publishes a handle for it
  // on the root broker. The broker for the agent must come from root_, as the exported handle
  // names the same provider.
  void provide(const std::string& agent, const ferrane::InterfaceDescriptor& descriptor,
               std::shared_ptr<ferrane::Interface> implementation, bool exported) {
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
    // The factory captures the shared pointer by value: each request gets the same object, and the
    // registration keeps it alive.
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, exported});
    if (!exported) return;
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
    root_->exportInterface(handle);
  }

  // Built anew on each call from the feature's broker, so feature_ must be set, which start()
  // does.
  liborrindale::ClientOpDispatcherServiceClient dispatcherClient() {
    return liborrindale::ClientOpDispatcherServiceClient(feature_);
  }
  liborrindale::AppletInvokeDispatcherServiceClient appletClient() {
    return liborrindale::AppletInvokeDispatcherServiceClient(feature_);
  }

  // Registers `handler` on the feature's broker as a ClientOpHandler instance.
  Ref<liborrindale::ClientOpHandlerHandle> handleOf(const std::shared_ptr<liborrindale::ClientOpHandler>& handler) {
    return feature_->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(), handler)
        .as<liborrindale::ClientOpHandlerHandle>();
  }
  Ref<liborrindale::AppletInvokeHandlerHandle> appletHandleOf(
      const std::shared_ptr<liborrindale::AppletInvokeHandler>& handler) {
    return feature_->registerInstance(liborrindale::AppletInvokeHandlerDescriptor::instance(), handler)
        .as<liborrindale::AppletInvokeHandlerHandle>();
  }

  // The registration call of `name`; an unset handle when `handle` is null.
  toolkit::Future<Ref<google::protobuf::Empty>> registerOp(const std::string& name,
                                                            const Ref<liborrindale::ClientOpHandlerHandle>& handle,
                                                            std::optional<int> version = std::nullopt) {
    // The future is returned without being waited for, so a test can inspect a refused
    // registration with failureOf.
    liborrindale::RegisterClientOpHandlerRequest request;
    request.mutable_supportedclientop()->set_clientopname(name);
    // Without a version the field is left untouched, so a test can register an operation that
    // names none.
    if (version.has_value()) request.mutable_supportedclientop()->set_version(*version);
    if (!handle.isNull()) *request.mutable_handle() = *handle;
    return dispatcherClient().registerClientOpHandler(Ref(request));
  }

  // One operation through "DispatchClientOpRequest".
  Ref<ClientOpResult> dispatch(const liborrindale::ClientOpRequest& request) {
    // Runs the isolate until the answer is there. A test that wants to look at an unfinished
    // operation has to call the client itself.
    return toolkit::RunUntilComplete(dispatcherClient().dispatchClientOpRequest(Ref(request)));
  }
  // Both identifiers are derived from the name, so a test can tell whose context arrived:
  // Op("ui.A") carries "event-ui.A" and "kelth-ui.A".
  static liborrindale::ClientOpRequest Op(const std::string& name) {
    liborrindale::ClientOpRequest request;
    request.mutable_clientop()->set_clientopname(name);
    request.mutable_clientopcontext()->set_requestloggingeventid("event-" + name);
    request.mutable_clientopcontext()->set_kelthrequestid("kelth-" + name);
    return request;
  }

  // True closes the gate, as the service call is phrased as disabling. Unlike the reset in stop(),
  // this goes through the broker.
  void setGate(bool closed) {
    google::protobuf::BoolValue value;
    value.set_value(closed);
    toolkit::RunUntilComplete(dispatcherClient().disableDispatchForWelcomeTutorial(Ref(value)));
  }

  // The status and message of a failed call (code -1 when it did not fail).
  template <class T>
  static std::pair<int, std::string> failureOf(const toolkit::Future<T>& call) {
    if (!call.hasError()) return {-1, ""};
    const auto* status = toolkit::ErrorAs<ferrane::StatusException>(call.error().error);
    // An error that is not a StatusException gives -2 with its text, so it cannot be mistaken for
    // a status or for success.
    if (status == nullptr) return {-2, call.error().text()};
    return {status->code(), status->message()};
  }

  // Declared first, so it is constructed before the agents and fakes below and destroyed after
  // them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<FakeDelegateService> delegate_ = std::make_shared<FakeDelegateService>();
  std::shared_ptr<FakeLogging> logging_ = std::make_shared<FakeLogging>();
  std::shared_ptr<ClientOpDispatcherServiceImpl> dispatcher_;
  std::shared_ptr<AppletInvokeDispatcherServiceImpl> applets_;
  std::shared_ptr<ferrane::BrokerImpl> feature_;
};

}  // namespace dockui::shell::testing
