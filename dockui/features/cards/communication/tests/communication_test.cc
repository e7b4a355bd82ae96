// The confirmation agent over the real activity agent: the applet's road with
// messages made by protoc, what the card's controller sends to the execution,
// speech and browser window services, bad payloads and the agent's start.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/bridge/testing/fake_tts.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/features/cards/communication/communication_module.h"
#include "dockui/features/cards/communication/vossiter_confirmation_views.view_types.ferrane.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::communication {
namespace {

namespace activity = ::dockui::activities::activity;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeTts;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;

constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kCardAgent[] = "agent:orrindale.ferrane.tidelantern.features.communication.communication";
constexpr char kHostAgent[] = "agent:host";
// Names the message type both for protoc when a test payload is encoded and for the payload's type
// field in invoke.
constexpr char kArgsType[] = "orrindale.api.client_op.ui.vertical.communication.CommunicationArgs";

// A card with a transcription, two recipients and both buttons.
constexpr char kCard[] = R"pb(
  showVossiterConfirmationCard {
    title: "Send a message to the family?"
    sender { name: "Ada" }
    transcription { title: "Message" text: "Dinner is ready" ttsMarkup { sentence { say { text: "Dinner is ready" } } } }
    recipients { name: "Kitchen" type: HOME }
    recipients { name: "Bo" type: MOBILE }
    confirmButton { text: "Send" buttonAction { interactiveElement { clientInput { clientInputName: "confirm" } } } }
    declineButton { text: "Cancel" buttonAction { interactiveElement { clientInput { clientInputName: "decline" } } } }
  })pb";

// Runs the handler against the activity manager from the base fixture, with fakes for the
// dispatcher, execution, speech and browser window services. The fakes are provided under the host
// agent's name, while the handler calls them through clients on the card agent's broker, so a call
// crosses from one agent to the other.
class CommunicationTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    startActivityManager(kActivityAgent);
    // The registration's answer never comes: the agent's start must not wait for it.
    applets_->hold = true;
    provide(kHostAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    provide(kHostAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHostAgent, liborrindale::TtsServiceDescriptor::instance(), tts_);
    provide(kHostAgent, browser_window::BrowserWindowServiceDescriptor::instance(), browser_);
    feature_ = agent(kCardAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    // Built through CommunicationModule, so the wiring of the four dependencies is under test too.
    handler_ = CommunicationModule::provideHandler(
        activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        liborrindale::OrrindaleExecutionServiceClient(feature_), liborrindale::TtsServiceClient(feature_),
        BrowserWindowClient(feature_));
  }
  void TearDown() override {
    // The controllers hold activity proxies, so they are released before the activities are
    // discarded.
    controllers_.clear();
    internal().discardAllActivities().detach();
    // Lets the detached discard run before the manager is disposed and the agents are ended.
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
  }

  // An invocation with `bytes` as its payload (none when absent).
  toolkit::Future<Ref<ClientOpResult>> invoke(const std::optional<std::string>& bytes) {
    Ref<liborrindale::AppletInvokeRequest> request;
    // onAppletInvokeReceived reads the payload bytes alone, so the name set here has no effect on
    // the result.
    request.mutate()->mutable_args()->set_name(kCommunicationApplet);
    // An absent value leaves the payload field unset, while an empty string sets it with zero
    // bytes; the handler has to treat both alike.
    if (bytes) {
      request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobuftype(kArgsType);
      request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(*bytes);
    }
    ferrane::CalleeContext context;
    auto answer = handler_->onAppletInvokeReceived(context, request);
    // Drives the work until nothing is pending, so the tests can check the answer at once instead
    // of awaiting it. The future may hold an error, which is left to the caller.
    isolate_.runUntilIdle();
    return answer;
  }
  communication::CommunicationArgs args(const std::string& text) {
    communication::CommunicationArgs parsed;
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(parsed.ParseFromString(encode(text)));
    return parsed;
  }
  std::string encode(const std::string& text) {
    // protoc makes the bytes from text, so the payload does not come from the C++ classes that
    // parse it.
    return protoc_.encode(kArgsType, text, {"orrindale/api/client_op/ui/vertical/communication.proto"});
  }
  // The card of `text` shown through handleArgs; its controller.
  std::shared_ptr<VossiterConfirmationCardControllerImpl> show(const std::string& text) {
    // Goes past onAppletInvokeReceived, whose answer does not carry the controller the tests need.
    auto shown = handler_->handleArgs(args(text));
    isolate_.runUntilIdle();
    EXPECT_TRUE(shown.isCompleted() && shown.hasValue()) << (shown.hasError() ? shown.error().text() : "");
    // The value is read after a completed success alone; otherwise callers get null and stop at
    // their ASSERT_NE.
    if (!shown.isCompleted() || !shown.hasValue()) return nullptr;
    // Holds the controller until TearDown, even when the test's own pointer is gone.
    controllers_.push_back(shown.value());
    return shown.value();
  }

  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  // The count comes from the activity manager and not from the handler, so an activity left behind
  // without a card would be seen.
  int activityCount() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  std::vector<activity::proto::ActivityViewAttributes> shownAttributes() {
    std::vector<activity::proto::ActivityViewAttributes> all;
    const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
    // Copied out because the layout message ends with this function.
    for (const auto& view : layout->stackedviews()) all.push_back(view.attributes());
    return all;
  }
  std::vector<std::string> messagesOf(const std::string& logger) {
    std::vector<std::string> messages;
    // Keeps the order of logging and filters by logger, so records of other loggers do not disturb
    // the comparisons.
    for (const auto& record : log_.records()) {
      if (record.loggerName == logger) messages.push_back(record.message);
    }
    return messages;
  }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  std::shared_ptr<FakeAppletDispatcher> applets_ = std::make_shared<FakeAppletDispatcher>();
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeTts> tts_ = std::make_shared<FakeTts>();
  std::shared_ptr<FakeBrowserWindow> browser_ = std::make_shared<FakeBrowserWindow>();
  std::shared_ptr<CommunicationAppletInvokeHandler> handler_;
  std::vector<std::shared_ptr<VossiterConfirmationCardControllerImpl>> controllers_;
  // Captures from the construction of the fixture on, so what SetUp logs is included as well.
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
};

TEST_F(CommunicationTest, EachCardOpensItsOwnFocusedActivityWithTheCardAsItsModel) {
  auto first = invoke(encode(kCard));
  ASSERT_TRUE(first.isCompleted() && first.hasValue()) << (first.hasError() ? first.error().text() : "");
  // The success answer is an empty ClientOpResult, so no response code is set.
  EXPECT_FALSE(first.value()->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  // The voice plate leaves the card where it is; nothing else is set.
  activity::proto::ActivityViewAttributes expected;
  expected.mutable_voiceplateoptions()->set_contentpushmultiplier(0.0);
  // Comparing the serialized bytes makes an extra attribute fail too, not just a wrong multiplier.
  EXPECT_EQ(attributes[0].SerializeAsString(), expected.SerializeAsString()) << attributes[0].DebugString();
  // Checked before show adds to the log: one invocation gives exactly one line.
  EXPECT_EQ(messagesOf(kHandlerLogger), std::vector<std::string>{"Pushing confirmation card."});

  // Every card gets an activity of its own.
  auto controller = show(kCard);
  auto another = show(kCard);
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(another, nullptr);
  EXPECT_NE(controller->activity(), another->activity());
  // The constructor's detached model update has run by now, since show runs the isolate until
  // idle.
  const auto& card = controller->view()->model()->args();
  EXPECT_EQ(card.title(), "Send a message to the family?");
  EXPECT_EQ(card.recipients_size(), 2);
  EXPECT_EQ(card.declinebutton().text(), "Cancel");
}

TEST_F(CommunicationTest, ArgumentsWithoutTheCardAreLoggedAndOpenNothing) {
  // An empty payload, a missing one and one holding only an unknown field.
  for (const std::optional<std::string>& bytes :
       {std::optional<std::string>(""), std::optional<std::string>(), std::optional<std::string>("\x50\x01")}) {
    // Each pass succeeds with the empty answer and leaves one warning, so the three payloads give
    // three warnings and no activity.
    auto answer = invoke(bytes);
    ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
    EXPECT_FALSE(answer.value()->has_responsecode());
  }
  EXPECT_EQ(activityCount(), 0);
  const auto warnings = messagesOf(kHandlerLogger);
  ASSERT_EQ(warnings.size(), 3u);
  // rfind with position 0 can match at the start alone, which makes this a prefix test; what
  // follows is the redacted argument text.
  for (const auto& warning : warnings) EXPECT_EQ(warning.rfind("unsupported operation: ", 0), 0u) << warning;
}

TEST_F(CommunicationTest, AnUnreadablePayloadFailsTheInvocationAndShowsNothing) {
  // The explicit length keeps the string at exactly these three bytes, which the parser refuses.
  auto answer = invoke(std::string("\x0a\xff\xff", 3));
  // The coroutine turns the thrown ArgumentError into a failed future, so invoke itself returns
  // normally.
  ASSERT_TRUE(answer.isCompleted() && answer.hasError());
  const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(answer.error().error);
  ASSERT_NE(error, nullptr) << answer.error().text();
  // The message starts with the applet's name, so the fixed part is searched for.
  EXPECT_NE(error->message().find("the payload is not a CommunicationArgs."), std::string::npos) << error->message();
  EXPECT_EQ(activityCount(), 0);
}

TEST_F(CommunicationTest, TheControllerSendsTapsSpeechAndLinksToTheirServices) {
  auto controller = show(kCard);
  ASSERT_NE(controller, nullptr);
  ferrane::CalleeContext context;

  // A button's action runs as a user query of its client input.
  auto tapped = controller->onTap(context, Ref(controller->view()->model()->args().confirmbutton().buttonaction()));
  isolate_.runUntilIdle();
  ASSERT_TRUE(tapped.isCompleted() && !tapped.hasError());
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  // The client input name of the confirm button in kCard has to show up in the query.
  EXPECT_EQ(execution_->userQueries[0].DebugString().find("confirm") != std::string::npos, true)
      << execution_->userQueries[0].DebugString();

  // The transcription's markup is played as markup alone.
  auto played = controller->playMessage(context, Ref(controller->view()->model()->args().transcription().ttsmarkup()));
  isolate_.runUntilIdle();
  ASSERT_TRUE(played.isCompleted() && !played.hasError());
  ASSERT_EQ(tts_->requests.size(), 1u);
  liborrindale::PlayTtsRequest speech;
  *speech.mutable_ttsmarkup() = controller->view()->model()->args().transcription().ttsmarkup();
  // The expected request holds the markup alone and is compared byte by byte, so another field set
  // by playMessage would fail.
  EXPECT_EQ(tts_->requests[0].SerializeAsString(), speech.SerializeAsString()) << tts_->requests[0].DebugString();

  // The shared object opens in the card's own activity.
  Ref<google::protobuf::StringValue> url;
  url.mutate()->set_value("https://example.org/recipe");
  auto opened = controller->openUrl(context, url);
  isolate_.runUntilIdle();
  ASSERT_TRUE(opened.isCompleted() && !opened.hasError());
  ASSERT_EQ(browser_->requests.size(), 1u);
  const auto& request = browser_->requests[0];
  EXPECT_EQ(request.url(), "https://example.org/recipe");
  EXPECT_EQ(request.source(), ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::COMMUNICATION);
  // The same cast as in HandleOf gives the handle to compare with.
  auto impl = std::dynamic_pointer_cast<activity::ActivityProxyImpl>(controller->activity());
  ASSERT_NE(impl, nullptr);
  // Without this, two empty handles would count as equal, and empty is what HandleOf gives for a
  // proxy it cannot cast.
  EXPECT_GT(request.activity().ByteSizeLong(), 0u);
  EXPECT_EQ(request.activity().SerializeAsString(), impl->handle()->SerializeAsString());
}

TEST_F(CommunicationTest, AFailedCallReachesTheViewsCaller) {
  auto controller = show(kCard);
  ASSERT_NE(controller, nullptr);
  // The fake refuses the query, and the error's text has to survive from the service through
  // executeWith to the tap's future.
  execution_->failUserQueries(toolkit::StateError("the voice runtime is busy"));
  ferrane::CalleeContext context;
  auto tapped = controller->onTap(context, Ref(controller->view()->model()->args().declinebutton().buttonaction()));
  isolate_.runUntilIdle();
  ASSERT_TRUE(tapped.isCompleted() && tapped.hasError());
  EXPECT_NE(tapped.error().text().find("the voice runtime is busy"), std::string::npos) << tapped.error().text();
}

TEST_F(CommunicationTest, TheStartRegistersTheAppletWithoutWaitingAndItsHandleReachesTheHandler) {
  auto callback = CommunicationModule::initAgent(feature_, liborrindale::AppletInvokeDispatcherServiceClient(feature_),
                                                 handler_);
  ferrane::CalleeContext context;
  // init runs the start callback; the held registration stays open until the end of the test.
  auto started = callback->init(context);
  isolate_.runUntilIdle();
  // The dispatcher has not answered, and the start is done all the same.
  EXPECT_TRUE(started.isCompleted() && !started.hasError());
  ASSERT_EQ(applets_->registrations.size(), 1u);
  EXPECT_EQ(applets_->registrations[0].appletname(), "communication");
  // The presence check tells a version that was written from one that is left at its default.
  EXPECT_TRUE(applets_->registrations[0].has_appletversion());
  EXPECT_EQ(applets_->registrations[0].appletversion(), 1);

  // A client made from the registered handle calls the handler through the broker, which shows
  // that the handle leads to handler_.
  auto handler =
      liborrindale::AppletInvokeHandlerClient::fromHandle(feature_, Ref(applets_->registrations[0].handle()));
  Ref<liborrindale::AppletInvokeRequest> request;
  // Neither name nor type is set, and the card still opens, as the handler parses the bytes alone.
  request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(encode(kCard));
  auto result = toolkit::RunUntilComplete(handler.onAppletInvokeReceived(request));
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  // Releases the held registration so its completion callback runs before the teardown.
  applets_->held.at(0).complete();
  isolate_.runUntilIdle();
}

TEST_F(CommunicationTest, TheViewTypeCarriesItsIdsAndTheControllerInterface) {
  const ::ferrane::client::ViewTypeDescriptor& view = vossiterConfirmationCardViewDescriptor;
  // The ids are compared as literal strings, so renaming the view or its package is noticed here.
  EXPECT_EQ(view.id,
            "VossiterConfirmationCardView (/orrindale.ferrane.tidelantern.features.communication/lib/src/views/"
            "vossiter_confirmation_card_view)");
  EXPECT_EQ(view.name, "vossiterConfirmationCardViewDescriptor");
  EXPECT_EQ(view.viewKind, ::ferrane::client::ViewKind::kSkein);
  ASSERT_NE(view.controllerDescriptor, nullptr);
  // The view's empty model has to be of the message type whose args the controller's constructor
  // fills.
  EXPECT_EQ(view.createEmptyModel().typeName(),
            "orrindale.ferrane.tidelantern.features.communication.proto.VossiterConfirmationCardModel");
  const auto& controller = card_proto::VossiterConfirmationCardControllerDescriptor::instance();
  EXPECT_EQ(controller.interfaceId()->id(),
            "orrindale.ferrane.tidelantern.features.communication.proto.VossiterConfirmationCardController");
}

}  // namespace
}  // namespace dockui::features::cards::communication
