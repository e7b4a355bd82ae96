/*
 * Tests the service that takes show-shelves operations from a dispatcher and publishes their
 * arguments to the subscribers of a channel. Setting up the fixture makes the service register a
 * handler with a fake dispatcher; dispatch() then calls that handler, and subscribe() opens the
 * channel from a third agent. Both helpers run the isolate until it is idle, so a test can look at
 * the outcome straight after the call.
 */
#include "dockui/features/answers/answer_shelves/answer_shelves_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/status.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"

namespace dockui::features::answers::answer_shelves {
namespace {

using ::dockui::shell::testing::FailureOf;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::Received;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::client_op::ui::ShowShelvesArgs;

// The service, the dispatcher and the subscriber each have an agent of their own, so the calls in
// these tests go from one agent to another.
constexpr char kShelvesAgent[] = "agent:orrindale.ferrane.tidelantern.features.answer_shelves.answer_shelves";
constexpr char kDispatcherAgent[] = "agent:dispatcher";
constexpr char kAnswerAgent[] = "agent:answers";

// Shelves told apart by their count.
ShowShelvesArgs ShelvesOf(int count) {
  // The mutable calls only mark the nested messages as present. The shelves are otherwise empty,
  // and a test recognises the arguments by shelves_size().
  ShowShelvesArgs args;
  for (int i = 0; i < count; ++i) args.add_shelves()->mutable_zembla()->mutable_elementsoutput();
  return args;
}

// A "ui.SHOW_SHELVES" request whose argument entries carry `payloads` in order.
liborrindale::ClientOpRequest RequestOf(const std::vector<std::string>& payloads) {
  liborrindale::ClientOpRequest request;
  request.mutable_clientop()->set_clientopname(kShowShelvesOp);
  // An empty list never reaches mutable_args(), so the request then names the operation but has no
  // arguments set at all.
  for (const auto& payload : payloads) {
    // Each entry gets the same key and type, which leaves position and payload as the only
    // differences.
    auto* arg = request.mutable_clientop()->mutable_args()->add_arg();
    arg->set_key("args");
    arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.ShowShelvesArgs");
    arg->mutable_value()->set_protobufdata(payload);
  }
  return request;
}

class AnswerShelvesServiceTest : public shell::testing::AgentsTest {
 protected:
  void SetUp() override {
    // The dispatcher has to be in place before init() runs, because that is when the service
    // registers with it.
    provide(kDispatcherAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), dispatcher_);
    service_ = AnswerShelvesModule::createAnswerShelvesService(
        agent(kShelvesAgent), liborrindale::ClientOpDispatcherServiceClient(agent(kShelvesAgent)));
    provide(kShelvesAgent, service::AnswerShelvesServiceDescriptor::instance(), service_);
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(service_->init(context));
    // A fatal check, since dispatch() and the registration test read registrations[0] without
    // looking at the size.
    ASSERT_EQ(dispatcher_->registrations.size(), 1u);
  }
  void TearDown() override { endAgents(); }

  // Sends the request to the handler the dispatcher was given, as the dispatcher would.
  toolkit::Future<Ref<ClientOpResult>> dispatch(const liborrindale::ClientOpRequest& request) {
    // The client is built from the registered handle, so the test goes through what the service
    // handed over and does not call service_ directly.
    auto handler = liborrindale::ClientOpHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
        agent(kDispatcherAgent), dispatcher_->registrations[0].handle().internalhandledontinspect());
    auto call = handler.onClientOpReceived(Ref(request));
    // Carries out the work the call has started, so callers can check the returned future at once.
    isolate_.runUntilIdle();
    return call;
  }
  void subscribe(Received<ShowShelvesArgs>& into) {
    service::AnswerShelvesServiceClient client(agent(kAnswerAgent));
    open(client.subscribeToShelvesChannel(into.record(), subscriptions_));
    // Lets the subscription take effect before the test goes on; an operation dispatched earlier
    // could miss this subscriber.
    isolate_.runUntilIdle();
  }

  // The test keeps its own share of the fake, to read what the service registered.
  std::shared_ptr<FakeClientOpDispatcher> dispatcher_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<AnswerShelvesServiceImpl> service_;
};

TEST_F(AnswerShelvesServiceTest, RegistersTheOperationWithItsThreeComposableReferencesInOrder) {
  const auto& registration = dispatcher_->registrations[0];
  EXPECT_EQ(registration.supportedclientop().clientopname(), "ui.SHOW_SHELVES");
  EXPECT_EQ(registration.supportedclientop().version(), 1);
  EXPECT_TRUE(registration.has_handle());
  const auto& packed = registration.supportedclientop().clientopproperties();
  EXPECT_EQ(packed.protobuftype(), "orrindale.api.client_op.ShowShelvesProperties");
  // The properties travel as packed bytes. Decoding them to text and comparing the whole text pins
  // the order of the three entries as well as their content.
  dockui::protocol::testing::ProtocTool protoc;
  EXPECT_EQ(protoc.decode("orrindale.api.client_op.ShowShelvesProperties", packed.protobufdata(), {"orrindale/api/client_op.proto"}),
            "composableWith {\n  clientOpName: \"ui.SHOW_KNOWLEDGE_ENTITY\"\n}\n"
            "composableWith {\n  clientOpName: \"ui.SHOW_PROPERTY_ANSWER\"\n}\n"
            "composableWith {\n  clientOpName: \"ui.SHOW_RENDERED_CARD\"\n  renderedCardTechnology: ELEMENTS\n}\n");
}

// One subscriber joins before the first operation and the other between the two, so they end with
// two values and one. The shelf counts 1, 2 and 3 show which arguments arrived.
TEST_F(AnswerShelvesServiceTest, AnOperationReachesTheSubscribersOfThatMomentOnly) {
  Received<ShowShelvesArgs> early;
  subscribe(early);
  auto first = dispatch(RequestOf({ShelvesOf(1).SerializeAsString()}));
  // Completion is asserted first because the result is read from the future right below.
  ASSERT_TRUE(first.isCompleted());
  ASSERT_FALSE(first.hasError()) << first.error().text();
  EXPECT_EQ(first.value()->ByteSizeLong(), 0u) << "an empty result";

  Received<ShowShelvesArgs> late;
  subscribe(late);
  // Only the first argument entry counts.
  auto second = dispatch(RequestOf({ShelvesOf(2).SerializeAsString(), ShelvesOf(3).SerializeAsString()}));
  ASSERT_FALSE(second.hasError());
  ASSERT_EQ(early.values.size(), 2u);
  EXPECT_EQ(early.values[0]->shelves_size(), 1);
  // The count is 2, from the first entry; a 3 would mean that the second entry was used.
  EXPECT_EQ(early.values[1]->shelves_size(), 2);
  ASSERT_EQ(late.values.size(), 1u) << "a later subscriber sees only later operations";
  EXPECT_EQ(late.values[0]->shelves_size(), 2);
}

TEST_F(AnswerShelvesServiceTest, OperationsWithoutUsableArgumentsFailAndPublishNothing) {
  Received<ShowShelvesArgs> shown;
  subscribe(shown);
  const struct {
    const char* name;
    liborrindale::ClientOpRequest request;
  } rows[] = {
      {"no argument entry", RequestOf({})},
      {"bytes that are no ShowShelvesArgs", RequestOf({std::string("\x0a\x05\x0a", 3)})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The failure has to come through the future and not as an exception from dispatch(), which
    // would end the test here.
    auto call = dispatch(row.request);
    ASSERT_TRUE(call.isCompleted());
    EXPECT_TRUE(call.hasError());
    // The second part of the failure is searched as its message, which has to name the operation.
    EXPECT_NE(FailureOf(call).second.find("ui.SHOW_SHELVES"), std::string::npos) << FailureOf(call).second;
  }
  // The same subscriber was open for both rows, so a value published by either would show up here.
  EXPECT_TRUE(shown.values.empty());
}

TEST_F(AnswerShelvesServiceTest, TheDescriptorKnowsOnlyTheShelvesChannel) {
  const auto& descriptor = service::AnswerShelvesServiceDescriptor::instance();
  EXPECT_EQ(descriptor.interfaceId()->id(), "orrindale.ferrane.tidelantern.features.answer_shelves.AnswerShelvesService");
  EXPECT_TRUE(descriptor.createRequest("ShelvesChannel").is<ferrane::SubscriberChannelHandle>());
  try {
    descriptor.createRequest("ShowShelves");
    // Reached only if nothing was thrown, so that a missing exception fails the test as well.
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: ShowShelves");
  }
  ferrane::CalleeContext context;
  try {
    // The name differs from the accepted one only in its first letter, so this also pins that case
    // matters. The null handle plays no part in the expected error, which is about the name.
    auto call = descriptor.handleCall(*agent(kAnswerAgent), service_, "shelvesChannel", context,
                                      ferrane::AnyRef(Ref<ferrane::SubscriberChannelHandle>()));
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: shelvesChannel of " + context.toString());
  }
}

}  // namespace
}  // namespace dockui::features::answers::answer_shelves
