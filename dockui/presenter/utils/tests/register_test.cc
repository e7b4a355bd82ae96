/*
 * Checks how client operations and applets are registered with their dispatchers, using a real
 * broker tree and fake services. The fixture exports both fake dispatchers from a shell agent and
 * gives a separate feature agent its own broker; registrations start from the feature, reach the
 * fakes through generated clients and are recorded there. The tests then read the recorded
 * requests, or hold or fail the fakes' answers to see what happens to the returned future.
 */
#include "dockui/presenter/utils/register.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "dockui/shell/host/testing/fake_feature_handler.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::presenter {
namespace {

using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeFeatureHandler;
using ferrane::Ref;

// Holds one broker tree per test. The fakes are shared pointers, so the broker's factories and the
// test body work on the same objects.
class RegisterTest : public ::testing::Test {
 protected:
  static constexpr char kShellAgent[] = "agent:shell";

  void SetUp() override {
    // Collects errors that no future handler took; TearDown fails the test if there are any.
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    provide(liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps_);
    provide(liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    feature_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:feature"));
  }
  // The order matters: answers still held are completed first, the isolate then runs what was
  // waiting for them, and only after that is the list of uncaught errors final. The root broker is
  // unset last, so the next test can create its own.
  void TearDown() override {
    for (auto* held : {&clientOps_->held, &applets_->held}) {
      for (auto& answer : *held) {
        // Skips answers a test has completed itself, as the applet test does with held[0].
        if (!answer.future().isCompleted()) answer.complete();
      }
    }
    isolate_.runUntilIdle();
    // The streamed uncaught_[0] is evaluated only when the check fails, so an empty list is not
    // indexed.
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Registers an implementation under the shell agent, then exports it from the root by a handle
  // made of the same interface and provider ids. The factory captures the shared pointer and
  // returns that one object on each call, which is how a test can read what the service received.
  void provide(const ferrane::InterfaceDescriptor& descriptor, std::shared_ptr<ferrane::Interface> implementation) {
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kShellAgent));
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(kShellAgent);
    root_->exportInterface(handle);
  }

  // Both helpers use the same feature broker and the same handler, so differences between
  // registrations come from the arguments or from the functions under test.
  toolkit::Future<ferrane::Ref<google::protobuf::Empty>> registerOp(const std::string& name, int version) {
    return registerClientOpHandler(feature_, name, liborrindale::ClientOpDispatcherServiceClient(feature_), version,
                                   handler_);
  }
  toolkit::Future<void> registerApplet(const std::string& name) {
    return registerAppletHandler(liborrindale::AppletInvokeDispatcherServiceClient(feature_), name, feature_,
                                 handler_);
  }

  // Declared first so that it outlives the brokers, fakes and handler below.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::Broker> feature_;
  std::shared_ptr<FakeClientOpDispatcher> clientOps_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<FakeAppletDispatcher> applets_ = std::make_shared<FakeAppletDispatcher>();
  std::shared_ptr<FakeFeatureHandler> handler_ = std::make_shared<FakeFeatureHandler>();
};

TEST_F(RegisterTest, AClientOperationIsSentWithItsNameVersionAndAHandleThatReachesTheHandler) {
  toolkit::RunUntilComplete(registerOp("ui.SHOW_LIST", 12));
  ASSERT_EQ(clientOps_->registrations.size(), 1u);
  const auto& request = clientOps_->registrations[0];
  EXPECT_EQ(request.supportedclientop().clientopname(), "ui.SHOW_LIST");
  EXPECT_EQ(request.supportedclientop().version(), 12);
  ASSERT_TRUE(request.has_handle());
  // The handle names a live ClientOpHandler instance of the feature.
  auto client = liborrindale::ClientOpHandlerClient::fromHandle(
      root_->getOrCreateBroker(ferrane::MakeAgentProvider(kShellAgent)),
      Ref<liborrindale::ClientOpHandlerHandle>(request.handle()));
  // The client is built on the shell's broker, not the feature's, so the call has to cross from
  // one agent to the other by the handle alone. The handler's count then proves that it arrived.
  toolkit::RunUntilComplete(client.onClientOpReceived(Ref(liborrindale::ClientOpRequest())));
  EXPECT_EQ(handler_->clientOps.size(), 1u);
}

TEST_F(RegisterTest, EachRegistrationOfOneHandlerMakesItsOwnInstance) {
  toolkit::RunUntilComplete(registerOp("notes.SHOW", 1));
  toolkit::RunUntilComplete(registerOp("notes.HIDE", 1));
  toolkit::RunUntilComplete(registerApplet("notes"));
  ASSERT_EQ(clientOps_->registrations.size(), 2u);
  ASSERT_EQ(applets_->registrations.size(), 1u);
  // Handles are compared in serialized form. A set drops duplicates, so a size of 3 means that the
  // two operations and the applet share no handle.
  std::set<std::string> handles = {clientOps_->registrations[0].handle().SerializeAsString(),
                                   clientOps_->registrations[1].handle().SerializeAsString(),
                                   applets_->registrations[0].handle().SerializeAsString()};
  EXPECT_EQ(handles.size(), 3u);
}

TEST_F(RegisterTest, AnAppletIsSentWithoutVersionAndCompletesOnlyWhenTheDispatcherAnswers) {
  // Set before registering, so that the answer is held. The request is then recorded while the
  // caller's future stays pending.
  applets_->hold = true;
  auto registration = registerApplet("reminders");
  isolate_.runUntilIdle();
  ASSERT_EQ(applets_->registrations.size(), 1u);
  EXPECT_EQ(applets_->registrations[0].appletname(), "reminders");
  EXPECT_FALSE(applets_->registrations[0].has_appletversion());
  EXPECT_TRUE(applets_->registrations[0].has_handle());
  EXPECT_FALSE(registration.isCompleted());
  applets_->held[0].complete();
  isolate_.runUntilIdle();
  EXPECT_TRUE(registration.isCompleted());
  EXPECT_FALSE(registration.hasError());
}

TEST_F(RegisterTest, ARefusedRegistrationFailsTheReturnedFuture) {
  // One error is given to both fakes, so a single run covers the client operation path and the
  // applet path.
  clientOps_->failure = applets_->failure = toolkit::AsyncError::Of(toolkit::StateError("dispatcher refused"));
  auto op = registerOp("ui.SHOW_LIST", 12);
  auto applet = registerApplet("notes");
  isolate_.runUntilIdle();
  EXPECT_TRUE(op.hasError());
  EXPECT_TRUE(applet.hasError());
  EXPECT_NE(applet.error().text().find("dispatcher refused"), std::string::npos) << applet.error().text();
}

}  // namespace
}  // namespace dockui::presenter
