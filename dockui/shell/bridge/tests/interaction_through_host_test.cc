// The interaction state as the native host reports it: conversation-state
// events sent by the host, through the real host connection, to the channels
// of the user-interaction service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/bridge/user_interaction_service.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::shell::testing {
namespace {

using DeviceStateEvent = orrindale::liborrindale::display::OrrindaleEvent_DeviceStateEvent;
using ConvState = orrindale::api::events::ConversationStateEvent_OnConvStateEvent;

constexpr char kHostAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.vorel_connection";
constexpr char kAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.user_interaction";

// Joins the real connection handler to the real interaction service, with only the native host
// faked. The handler is provided as the delegate service that the interaction service's client
// calls.
class InteractionThroughHostTest : public AgentsTest {
 protected:
  void SetUp() override {
    handler_ = VorelConnectionModule::provideVorelConnectionHandler(agent(kHostAgent));
    provide(kHostAgent, liborrindale::OrrindaleDelegateServiceDescriptor::instance(), handler_);
    // The canned answer is in place before start() and the RUNNING event, so a deploymentFinished
    // call made by either of them finds a reply.
    host_.answerMethod(kDeploymentMethodChannel, "deploymentFinished", toolkit::testing::HostReply::Success());
    toolkit::RunUntilComplete(handler_->start());
    ferrane::deployment::DeploymentLifecycleEvent running;
    running.set_state(ferrane::deployment::RUNNING);
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(handler_->onDeploymentLifecycleChange(context, Ref(running)));

    // Built only after the handler has started and seen RUNNING, since the service's delegate
    // client depends on it.
    service_ = toolkit::RunUntilComplete(UserInteractionModule::userInteractionService(
        liborrindale::OrrindaleDelegateServiceClient(agent(kAgent))));
    provide(kAgent, liborrindale::UserInteractionServiceDescriptor::instance(), service_);
    toolkit::RunUntilComplete(service_->init(context));
  }
  // Takes things down in reverse order: the service goes while the handler it talks to still
  // exists, and the agents end last.
  void TearDown() override {
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(service_->dispose(context));
    toolkit::RunUntilComplete(handler_->disposeHandler());
    endAgents();
  }

  // Sends the state as serialized bytes over the features channel, so the handler's own decoding
  // is part of the path under test.
  void hostReports(ConvState::State state) {
    vorel::host::VorelMessage message;
    message.mutable_corvanemessage()->mutable_onconversationstateeventrequest()->mutable_event()->mutable_onconvstate()
        ->set_state(state);
    const std::string bytes = message.SerializeAsString();
    auto reply = host_.sendMessage(kFeaturesChannel, toolkit::Bytes(bytes.begin(), bytes.end()));
    isolate_.runUntilIdle();
    // The host must have its reply once the isolate is idle. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    ASSERT_TRUE(reply.isCompleted());
  }

  // Members are initialized in this order and destroyed in reverse. The scope needs the binding to
  // exist already, and the host and services declared below are gone before either of them.
  toolkit::Binding binding_;
  toolkit::Binding::InstanceScope bindingScope_{binding_};
  toolkit::testing::FakeNativeHost host_;
  std::shared_ptr<VorelConnectionHandler> handler_;
  std::shared_ptr<UserInteractionServiceImpl> service_;
};

TEST_F(InteractionThroughHostTest, ConversationStatesFromTheHostReachTheFastAndSettledChannels) {
  liborrindale::UserInteractionServiceClient client(agent("agent:feature"));
  Received<liborrindale::UserInteractionState> fast, settled;
  open(client.subscribeToFastUserInteractionStateChannel(fast.record(), subscriptions_));
  open(client.subscribeToUserInteractionStateChannel(settled.record(), subscriptions_));

  // LISTENING lasts 100 ms before THINKING replaces it. The fast channel shows both, while the
  // settled channel is still empty at that point.
  hostReports(ConvState::LISTENING);
  isolate_.advance(toolkit::Milliseconds(100));
  hostReports(ConvState::THINKING);
  ASSERT_EQ(fast.values.size(), 2u);
  EXPECT_EQ(fast.values[0]->devicestate(), DeviceStateEvent::LISTENING);
  EXPECT_EQ(fast.values[1]->devicestate(), DeviceStateEvent::THINKING);
  EXPECT_TRUE(settled.values.empty());
  // After 300 ms without a change the settled channel publishes THINKING alone; the short
  // LISTENING is never delivered there.
  isolate_.advance(toolkit::Milliseconds(300));
  ASSERT_EQ(settled.values.size(), 1u);
  EXPECT_EQ(settled.values[0]->devicestate(), DeviceStateEvent::THINKING);
}

}  // namespace
}  // namespace dockui::shell::testing
