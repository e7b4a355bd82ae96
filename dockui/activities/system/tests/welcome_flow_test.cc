/*
 * Pins the welcome flow's messages down to their bytes and then sends one step through a real
 * handle. The first tests compare the helpers' results with fixed numbers, bytes and the text
 * protoc prints from the schema. The last registers a handler on the app's broker, passes its
 * handle through a registration, and calls it from the provider's broker.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/system/welcome_utils.h"
#include "dockui/framework/broker.h"
#include "orrindale/ferrane/tidelantern/system/warm_welcome/warm_welcome.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::activities::system {
namespace {

using ::ferrane::Ref;

constexpr char kSchema[] = "orrindale/ferrane/tidelantern/system/warm_welcome/warm_welcome.proto";

TEST(WelcomeUtilsTest, TheRegistrationListsTheSixActivityStepsInOrderWithTheHandle) {
  warm_welcome::TutorialOpHandlerHandle handle;
  handle.mutable_internalhandledontinspect()->mutable_interfaceid()->set_id("handler");
  const auto request = registerTutorialOpHandlerRequest(handle);

  std::vector<int> types;
  for (const auto& op : request.tutorialops()) {
    types.push_back(op.type());
    // One tag byte and one value byte make two; a further field set on the op would make it
    // longer.
    EXPECT_EQ(op.ByteSizeLong(), 2u) << "only the type is set";
  }
  // Compared as plain numbers, so that a renumbered enum fails here as well as a reordered list.
  // The second entry, 11, is ACTIVITY_SETUP_ADD, the step sent in the handler test below.
  EXPECT_EQ(types, (std::vector<int>{18, 11, 10, 20, 21, 31}));
  EXPECT_EQ(request.handle().SerializeAsString(), handle.SerializeAsString());
}

TEST(WelcomeUtilsTest, AnswersWriteEveryFieldEvenWhenItsTypeIsNone) {
  struct Case {
    warm_welcome::TutorialOpResult result;
    std::string bytes;
    std::string text;
  };
  // In the first case 08 01 is success, 12 02 08 03 is the gesture submessage of two bytes with
  // type 3, and 1A 02 08 00 is the animation with type 0. That last zero is written although it is
  // the default value. The length 10 is passed explicitly because a string built from the bare
  // literal would stop at the zero byte.
  const Case cases[] = {
      {defaultTtsResult(), std::string("\x08\x01\x12\x02\x08\x03\x1A\x02\x08\x00", 10),
       "success: true\nexpectedGesture {\n  type: BLOCK_ALL\n}\ngestureAnimation {\n  type: NONE\n}\n"},
      {opResult(warm_welcome::ExpectedGesture::SWIPE_FROM_LEFT_EDGE,
                warm_welcome::GestureAnimation::SWIPE_FROM_LEFT_EDGE),
       std::string("\x08\x01\x12\x02\x08\x04\x1A\x02\x08\x06", 10),
       "success: true\nexpectedGesture {\n  type: SWIPE_FROM_LEFT_EDGE\n}\ngestureAnimation {\n"
       "  type: SWIPE_FROM_LEFT_EDGE\n}\n"},
  };
  dockui::protocol::testing::ProtocTool protoc;
  for (const Case& c : cases) {
    const std::string bytes = c.result.SerializeAsString();
    EXPECT_EQ(bytes, c.bytes);
    // Decoding with the schema ties the numbers to their names, which the byte comparison alone
    // cannot do.
    EXPECT_EQ(protoc.decode("orrindale.ferrane.tidelantern.system.warm_welcome.TutorialOpResult", bytes, {kSchema}),
              c.text);
  }
}

TEST(WelcomeFlowSchemaTest, EventsAndStatesDecodeByTheProvidersNames) {
  dockui::protocol::testing::ProtocTool protoc;
  struct Case {
    warm_welcome::EventType event;
    const char* text;
  };
  for (const Case& c : {Case{warm_welcome::ACTIVITY_DISMISS_COMPLETE, "type: ACTIVITY_DISMISS_COMPLETE\n"},
                        Case{warm_welcome::ACTIVITY_ADD_COMPLETE, "type: ACTIVITY_ADD_COMPLETE\n"},
                        Case{warm_welcome::ACTIVITY_INTERRUPT, "type: ACTIVITY_INTERRUPT\n"}}) {
    warm_welcome::ReportEventRequest request;
    request.set_type(c.event);
    EXPECT_EQ(protoc.decode("orrindale.ferrane.tidelantern.system.warm_welcome.ReportEventRequest",
                            request.SerializeAsString(), {kSchema}),
              c.text);
  }
  // Here the direction is reversed: protoc encodes the name, and the result must be field 1 with
  // value 2.
  EXPECT_EQ(protoc.encode("orrindale.ferrane.tidelantern.system.warm_welcome.WarmWelcomeActiveState", "state: INACTIVE",
                          {kSchema}),
            std::string("\x08\x02", 2));
  // A message without a state reads as UNKNOWN, so a missing value cannot be mistaken for
  // INACTIVE.
  EXPECT_EQ(warm_welcome::WarmWelcomeActiveState().state(), warm_welcome::WarmWelcomeActiveState::UNKNOWN);
}

// Records the type of each op it is given and answers with the default result, so a test can check
// both directions of a call.
class EchoingHandler : public warm_welcome::TutorialOpHandler {
 public:
  toolkit::Future<Ref<warm_welcome::TutorialOpResult>> onTutorialOpReceived(
      ::ferrane::CalleeContext&, Ref<warm_welcome::TutorialOpRequest> request) override {
    received.push_back(request->tutorialop().type());
    return toolkit::MakeFuture(Ref<warm_welcome::TutorialOpResult>(defaultTtsResult()));
  }
  std::vector<int> received;
};

TEST(WelcomeFlowSchemaTest, TheHandlerIsReachedByItsHandleAndRefusesOtherMethods) {
  toolkit::Isolate isolate;
  auto root = ::ferrane::IsolateInternalBroker::Create(nullptr);
  auto app = root->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:activity"));
  auto provider = root->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:welcome"));
  EXPECT_EQ(warm_welcome::WarmWelcomeServiceClient::unqualifiedInterfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.warm_welcome.WarmWelcomeService");

  auto handler = std::make_shared<EchoingHandler>();
  const auto& descriptor = warm_welcome::TutorialOpHandlerDescriptor::instance();
  EXPECT_EQ(descriptor.interfaceId()->id(), "orrindale.ferrane.tidelantern.system.warm_welcome.TutorialOpHandler");
  // Registering the instance yields a type-erased handle, which is cast to the handler's own
  // handle type before it can go into a registration.
  auto handle = app->registerInstance(descriptor, handler).as<warm_welcome::TutorialOpHandlerHandle>();

  // The provider calls back through the handle it was given in the registration.
  const auto registration = registerTutorialOpHandlerRequest(*handle);
  // The client is built on the provider's broker, not the app's, so the call has to cross from one
  // agent to the other. It uses the handle read back from the registration, which shows that the
  // copy still leads to the handler.
  auto client = warm_welcome::TutorialOpHandlerClient::fromHandle(
      provider, Ref<warm_welcome::TutorialOpHandlerHandle>(registration.handle()));
  warm_welcome::TutorialOpRequest request;
  request.mutable_tutorialop()->set_type(warm_welcome::TutorialOp::ACTIVITY_SETUP_ADD);
  auto answer = toolkit::RunUntilComplete(client.onTutorialOpReceived(Ref(request)));
  EXPECT_EQ(answer->SerializeAsString(), defaultTtsResult().SerializeAsString());
  // The single 11 is ACTIVITY_SETUP_ADD, as set on the request above.
  EXPECT_EQ(handler->received, (std::vector<int>{11}));

  ::ferrane::CalleeContext context;
  try {
    descriptor.handleCall(*app, handler, "OnTutorialOpDone", context, ::ferrane::AnyRef(Ref(request))).detach();
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: OnTutorialOpDone of " + context.toString());
  }
  // The refused name must not reach the handler, so its record still holds just the earlier call.
  EXPECT_EQ(handler->received.size(), 1u);
  ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

}  // namespace
}  // namespace dockui::activities::system
