#include "dockui/presenter/utils/register.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"

namespace dockui::presenter {
namespace {

using ferrane::Ref;

// Dispatchers that record what features send; `hold` keeps the answer back.
class FakeDispatchers final : public liborrindale::ClientOpDispatcherService,
                              public liborrindale::AppletInvokeDispatcherService {
 public:
  std::vector<Ref<liborrindale::RegisterClientOpHandlerRequest>> ops;
  std::vector<Ref<liborrindale::RegisterAppletInvokeHandlerRequest>> applets;
  bool hold = false;
  bool fail = false;
  std::vector<toolkit::Completer<void>> held;

  toolkit::Future<void> registerClientOpHandler(ferrane::CalleeContext&,
                                                Ref<liborrindale::RegisterClientOpHandlerRequest> request) override {
    ops.push_back(request);
    return answer();
  }
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> dispatchClientOpRequest(
      ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest>) override {
    return toolkit::MakeFuture(Ref<orrindale::api::ClientOpResult>(orrindale::api::ClientOpResult()));
  }
  toolkit::Future<void> disableDispatchForWelcomeTutorial(ferrane::CalleeContext&,
                                                          Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> registerAppletInvokeHandler(
      ferrane::CalleeContext&, Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request) override {
    applets.push_back(request);
    return answer();
  }

 private:
  toolkit::Future<void> answer() {
    if (fail) return toolkit::Future<void>::Failed(toolkit::StateError("dispatcher refused"));
    if (!hold) return toolkit::MakeFuture();
    held.emplace_back();
    return held.back().future();
  }
};

class CountingHandler final : public liborrindale::ClientOpHandler, public liborrindale::AppletInvokeHandler {
 public:
  int clientOps = 0;
  toolkit::Future<Ref<orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest>) override {
    ++clientOps;
    return toolkit::MakeFuture(Ref<orrindale::api::ClientOpResult>(orrindale::api::ClientOpResult()));
  }
  toolkit::Future<Ref<orrindale::api::ClientOpResult>> onAppletInvokeReceived(
      ferrane::CalleeContext&, Ref<liborrindale::AppletInvokeRequest>) override {
    return toolkit::MakeFuture(Ref<orrindale::api::ClientOpResult>(orrindale::api::ClientOpResult()));
  }
};

class RegisterTest : public ::testing::Test {
 protected:
  static constexpr char kShellAgent[] = "agent:shell";

  void SetUp() override {
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    provide(liborrindale::ClientOpDispatcherServiceDescriptor::instance());
    provide(liborrindale::AppletInvokeDispatcherServiceDescriptor::instance());
    feature_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:feature"));
  }
  void TearDown() override {
    for (auto& held : dispatchers_->held) {
      if (!held.future().isCompleted()) held.complete();
    }
    isolate_.runUntilIdle();
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  void provide(const ferrane::InterfaceDescriptor& descriptor) {
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kShellAgent));
    std::shared_ptr<ferrane::Interface> implementation = dispatchers_;
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(kShellAgent);
    root_->exportInterface(handle);
  }

  toolkit::Future<ferrane::Ref<google::protobuf::Empty>> registerOp(const std::string& name, int version) {
    return registerClientOpHandler(feature_, name, liborrindale::ClientOpDispatcherServiceClient(feature_), version,
                                   handler_);
  }
  toolkit::Future<void> registerApplet(const std::string& name) {
    return registerAppletHandler(liborrindale::AppletInvokeDispatcherServiceClient(feature_), name, feature_,
                                 handler_);
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::Broker> feature_;
  std::shared_ptr<FakeDispatchers> dispatchers_ = std::make_shared<FakeDispatchers>();
  std::shared_ptr<CountingHandler> handler_ = std::make_shared<CountingHandler>();
};

TEST_F(RegisterTest, AClientOperationIsSentWithItsNameVersionAndAHandleThatReachesTheHandler) {
  toolkit::RunUntilComplete(registerOp("ui.SHOW_LIST", 12));
  ASSERT_EQ(dispatchers_->ops.size(), 1u);
  const auto& request = *dispatchers_->ops[0];
  EXPECT_EQ(request.supportedclientop().clientopname(), "ui.SHOW_LIST");
  EXPECT_EQ(request.supportedclientop().version(), 12);
  ASSERT_TRUE(request.has_handle());
  // The handle names a live ClientOpHandler instance of the feature.
  auto client = liborrindale::ClientOpHandlerClient::fromHandle(
      root_->getOrCreateBroker(ferrane::MakeAgentProvider(kShellAgent)),
      Ref<liborrindale::ClientOpHandlerHandle>(request.handle()));
  toolkit::RunUntilComplete(client.onClientOpReceived(Ref(liborrindale::ClientOpRequest())));
  EXPECT_EQ(handler_->clientOps, 1);
}

TEST_F(RegisterTest, EachRegistrationOfOneHandlerMakesItsOwnInstance) {
  toolkit::RunUntilComplete(registerOp("notes.SHOW", 1));
  toolkit::RunUntilComplete(registerOp("notes.HIDE", 1));
  toolkit::RunUntilComplete(registerApplet("notes"));
  ASSERT_EQ(dispatchers_->ops.size(), 2u);
  ASSERT_EQ(dispatchers_->applets.size(), 1u);
  std::set<std::string> handles = {dispatchers_->ops[0]->handle().SerializeAsString(),
                                   dispatchers_->ops[1]->handle().SerializeAsString(),
                                   dispatchers_->applets[0]->handle().SerializeAsString()};
  EXPECT_EQ(handles.size(), 3u);
}

TEST_F(RegisterTest, AnAppletIsSentWithoutVersionAndCompletesOnlyWhenTheDispatcherAnswers) {
  dispatchers_->hold = true;
  auto registration = registerApplet("reminders");
  isolate_.runUntilIdle();
  ASSERT_EQ(dispatchers_->applets.size(), 1u);
  EXPECT_EQ(dispatchers_->applets[0]->appletname(), "reminders");
  EXPECT_FALSE(dispatchers_->applets[0]->has_appletversion());
  EXPECT_TRUE(dispatchers_->applets[0]->has_handle());
  EXPECT_FALSE(registration.isCompleted());
  dispatchers_->held[0].complete();
  isolate_.runUntilIdle();
  EXPECT_TRUE(registration.isCompleted());
  EXPECT_FALSE(registration.hasError());
}

TEST_F(RegisterTest, ARefusedRegistrationFailsTheReturnedFuture) {
  dispatchers_->fail = true;
  auto op = registerOp("ui.SHOW_LIST", 12);
  auto applet = registerApplet("notes");
  isolate_.runUntilIdle();
  EXPECT_TRUE(op.hasError());
  EXPECT_TRUE(applet.hasError());
  EXPECT_NE(applet.error().text().find("dispatcher refused"), std::string::npos) << applet.error().text();
}

}  // namespace
}  // namespace dockui::presenter
