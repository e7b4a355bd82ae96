// The fallback agent over the real activity agent: its dispatcher, its
// controller and its start, with a fake of the host's execution service.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/fallback/fallback_dispatcher.h"
#include "dockui/features/cards/fallback/fallback_module.h"
#include "dockui/protocol/invoke_handler.h"
#include "dockui/features/cards/fallback/fallback_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::fallback {
namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;

// The first agent runs the activity manager, the second is the one the feature's clients and views
// belong to, and the third provides the services that the feature calls.
constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kFallbackAgent[] = "agent:orrindale.ferrane.tidelantern.features.fallback.fallback";
constexpr char kHostAgent[] = "agent:host";

// A heard text and one candidate of each kind: a query, the dismissal and one
// without a query type.
constexpr char kOptions[] = R"pb(
  title: "play the wether"
  queryCandidates { displayText: "What's the weather?"
                    interactiveElement { clientInput { clientInputName: "weather" } } }
  queryCandidates { displayText: "Never mind" cancelableInteraction {} }
  queryCandidates { displayText: "Broken" }
)pb";

// A views service that cannot make a view (as when the controller's
// registration fails): every push through it fails.
class FailingViewsService final : public ::ferrane::client::ViewsService {
 public:
  explicit FailingViewsService(std::shared_ptr<::ferrane::Broker> broker) : broker_(std::move(broker)) {}

 protected:
  const std::shared_ptr<::ferrane::Broker>& broker() const override { return broker_; }
  // Fails without calling either factory. The fixed error text is what the push test looks for in
  // the dispatcher's failure.
  toolkit::Future<::ferrane::client::ErasedController> createErased(const ::ferrane::client::ViewTypeDescriptor&,
                                                                   ProxyFactory, ErasedControllerFactory,
                                                                   ::ferrane::client::CreateViewControllerOptions) override {
    return toolkit::Future<::ferrane::client::ErasedController>::Failed(toolkit::StateError("No view can be made"));
  }

 private:
  std::shared_ptr<::ferrane::Broker> broker_;
};

// An activity manager proxy that keeps every activity it made.
class RecordingActivityManager final : public activity::ActivityManagerProxy {
 public:
  using ActivityManagerProxy::ActivityManagerProxy;
  // Passes the call on and records the activity only when it was made. The same pointer is kept
  // and returned, so the test and the dispatcher look at one object. The continuation captures
  // this, so the manager must outlive the call.
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> createActivity() override {
    return ActivityManagerProxy::createActivity().then([this](const std::shared_ptr<activity::ActivityProxy>& made) {
      this->made.push_back(made);
      return made;
    });
  }
  // In the order of creation. The shared pointers keep each proxy alive after its discard, so a
  // test can still ask for its state.
  std::vector<std::shared_ptr<activity::ActivityProxy>> made;
};

// Runs the dispatcher and its handler against a running activity manager, with the host's
// execution service faked. Work moves forward when isolate_ is pumped; the helpers that show a
// card or tap a candidate pump it before they return, so tests can look at the resulting futures
// at once.
class FallbackTest : public activity::testing::ActivityAgentsTest {
 protected:
  // The order counts: activityManager() reads feature_ and views_, so both are set before the
  // dispatcher is made, and the handler needs the finished dispatcher.
  void SetUp() override {
    // Reset here and again at the end of TearDown(), so a test neither inherits a changed switch
    // nor leaves one behind.
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    provide(kHostAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    feature_ = agent(kFallbackAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    dispatcher_ = FallbackModule::fallbackDispatcher(ExecutionClient(feature_), activityManager());
    handler_ = FallbackModule::fallbackHandler(dispatcher_);
  }
  // Takes things down from the inside out: the activities go while their manager still runs, then
  // the manager and idle_ are disposed, and the agents end after that.
  void TearDown() override {
    // Nobody waits for this call, so the pump on the next line is what carries it out.
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  std::shared_ptr<activity::ActivityManagerProxy> activityManager() {
    // Built on the feature agent's broker and views, so activities are requested and cards pushed
    // on behalf of that agent.
    return activity::ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, activity::proto::ActivityManagerServiceClient(feature_), views_);
  }

  // "ui.SHOW_FALLBACK_OPTIONS" with `bytes` as its first argument (none when unset).
  toolkit::Future<Ref<ClientOpResult>> showOptions(const std::optional<std::string>& bytes, int interaction = 1) {
    Ref<liborrindale::ClientOpRequest> request;
    request.mutate()->mutable_clientop()->set_clientopname(kShowFallbackOptionsClientOp);
    // An unset value leaves the argument list out, while an empty string sends one argument
    // without bytes. The test for missing arguments needs both forms.
    if (bytes) {
      auto* arg = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
      arg->set_key("args");
      arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.ShowFallbackOptionArgs");
      arg->mutable_value()->set_protobufdata(*bytes);
    }
    // The id travels with the context and comes back in the layout's attributes, which lets a test
    // tell which operation made the card it sees.
    request.mutate()->mutable_clientopcontext()->set_interactionid(interaction);
    ferrane::CalleeContext context;
    auto answer = handler_->onClientOpReceived(context, request);
    // Pumped while the local context and request still exist. The answer may hold a value or an
    // error; judging it is left to the test.
    isolate_.runUntilIdle();
    return answer;
  }
  static std::string Options() { return ParseText<ShowFallbackOptionArgs>(kOptions).SerializeAsString(); }

  // The card shown last, through the dispatcher's own show().
  std::shared_ptr<FallbackControllerImpl> showCard() {
    auto shown = dispatcher_->show(ParseText<ShowFallbackOptionArgs>(kOptions), ClientOpContext());
    isolate_.runUntilIdle();
    // error() is read only after hasError(), so the message can also be built for a future that is
    // still pending.
    EXPECT_TRUE(shown.isCompleted() && shown.hasValue()) << (shown.hasError() ? shown.error().text() : "");
    // ASSERT macros need a function that returns void, so a failure is recorded above and null
    // goes back; callers stop on it with ASSERT_NE.
    return shown.hasValue() ? shown.value() : nullptr;
  }
  // Calls the controller directly, without drawing the card. The candidate comes from the model on
  // show and counts as in kOptions: 0 is the query, 1 the dismissal, 2 the one without a query
  // type.
  toolkit::Future<void> tap(FallbackControllerImpl& controller, int candidate) {
    ferrane::CalleeContext context;
    auto call = controller.executeInteractiveElement(
        context, Ref<SuggestedQueryCandidate>(controller.view()->model()->args().querycandidates(candidate)));
    isolate_.runUntilIdle();
    return call;
  }

  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  int activityCount() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  Ref<activity::proto::ActivitiesLayout> layout() { return toolkit::RunUntilComplete(internal().getActivitiesLayout()); }
  // Asks for a new layout on each call, so counts taken before and after a tap can be compared.
  int viewCount() { return layout()->stackedviews_size(); }
  // Keeps the records whose logger name matches exactly, in logged order, so messages from other
  // loggers do not disturb the counts.
  std::vector<std::string> logged(const std::string& logger) const {
    std::vector<std::string> messages;
    for (const auto& record : log_.records()) {
      if (record.loggerName == logger) messages.push_back(record.message);
    }
    return messages;
  }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  // Made with the fixture because SetUp() provides it; tests then set its failures and read its
  // recorded queries through this pointer.
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FallbackDispatcher> dispatcher_;
  std::shared_ptr<protocol::InvokeHandler> handler_;
  // Captures for the life of the fixture. Since googletest makes a new fixture for each test, the
  // exact counts of messages start from nothing.
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
};

TEST_F(FallbackTest, AnOperationShowsATransientCardWithSuggestionsUnderItsContext) {
  auto answer = showOptions(Options(), 7);
  ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
  // The presence check tells an unset code from one set to its default value; the shared empty
  // answer leaves it unset.
  EXPECT_FALSE(answer.value()->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  auto views = layout()->stackedviews();
  ASSERT_EQ(views.size(), 1);
  const auto& attributes = views[0].attributes();
  EXPECT_EQ(attributes.mode(), activity::proto::TRANSIENT);
  EXPECT_EQ(attributes.timeout().seconds(), 60);
  EXPECT_TRUE(attributes.has_suggestionsenabled() && attributes.suggestionsenabled());
  // The 7 sent with the request has to come out here, which shows that the request's own context
  // reached the activity and not a default one.
  EXPECT_EQ(attributes.clientopcontext().interactionid(), 7);
}

TEST_F(FallbackTest, EveryOperationGetsANewCardThatShowsTheArgumentsAsSent) {
  auto first = showCard();
  auto second = showCard();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both cards are still held at this point, so different addresses do mean different objects.
  EXPECT_NE(first, second) << "nothing is reused";
  EXPECT_NE(first->view(), second->view());
  EXPECT_TRUE(ferrane::MessageEquals(second->view()->model()->args(), ParseText<ShowFallbackOptionArgs>(kOptions)));
  // The model carries the arguments at tag 1, as the voice service's message.
  FallbackModel model;
  model.mutable_args()->set_title("t");
  // Raw decoding uses no schema and prints field numbers: the outer 1 is the model's arguments,
  // the inner 1 is their title.
  EXPECT_EQ(protoc_.decodeRaw(model.SerializeAsString()), "1 {\n  1: \"t\"\n}\n");
}

TEST_F(FallbackTest, MissingArgumentsShowAnEmptyCardAndUnreadableOnesFailWithNothingShown) {
  for (const std::optional<std::string>& bytes : {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto answer = showOptions(bytes, 3);
    ASSERT_TRUE(answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
    auto views = layout()->stackedviews();
    // Still one view after the second round, although two cards have been shown by then: the newer
    // card takes the place of the older.
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0].attributes().clientopcontext().interactionid(), 3);
  }

  // The explicit size makes the payload exactly three bytes. The id is 4 this time, so the check
  // for 3 below would notice if this call had replaced the card.
  auto garbage = showOptions(std::string("\x0a\xff\xff", 3), 4);
  ASSERT_TRUE(garbage.hasError());
  auto views = layout()->stackedviews();
  ASSERT_EQ(views.size(), 1);
  EXPECT_EQ(views[0].attributes().clientopcontext().interactionid(), 3) << "nothing shown for bytes that do not parse";
  const std::vector<std::string> logs = logged("register");
  ASSERT_EQ(logs.size(), 1u);
  // rfind() from position 0 can match only at the very start, so this tests a prefix; the next
  // check accepts the message name at any place.
  EXPECT_EQ(logs[0].rfind("While dipatching ClientOp encountered error: ", 0), 0u) << logs[0];
  EXPECT_NE(logs[0].find("ShowFallbackOptionArgs"), std::string::npos) << logs[0];
}

TEST_F(FallbackTest, ACardThatCannotBePushedDiscardsItsActivityAndTheOperationFails) {
  // The failing views service stands behind this manager alone. Creating the activity goes through
  // the normal path, and the push is the first step to fail.
  auto manager = std::make_shared<RecordingActivityManager>(
      feature_, activity::proto::ActivityManagerServiceClient(feature_), std::make_shared<FailingViewsService>(feature_));
  auto dispatcher = FallbackModule::fallbackDispatcher(ExecutionClient(feature_), manager);
  auto shown = dispatcher->show(ParseText<ShowFallbackOptionArgs>(kOptions), ClientOpContext());
  isolate_.runUntilIdle();
  ASSERT_TRUE(shown.isCompleted() && shown.hasError());
  EXPECT_NE(shown.error().text().find("No view can be made"), std::string::npos) << shown.error().text();
  // The activity was made, and it does not stay behind empty.
  ASSERT_EQ(manager->made.size(), 1u) << "an activity was made for the card";
  EXPECT_TRUE(manager->made[0]->isDisposed());
  const std::vector<std::string> logs = logged("fallback_dispatcher");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("The fallback options could not be shown"), std::string::npos) << logs[0];
  // The proxy's own state was checked above; these two ask the manager, which must have no
  // activity and no view left either.
  EXPECT_EQ(activityCount(), 0);
  EXPECT_EQ(viewCount(), 0);
}

TEST_F(FallbackTest, ACandidateRunsByItsQueryType) {
  // One row per kind of candidate. An empty error means that the call has to succeed.
  struct Case {
    const char* name;
    int candidate;
    // Empty: no query is sent.
    std::string query;
    bool cardStays;
    std::string error;
  };
  // Only the dismissal removes the card, and it does so without a query or an error. The
  // unsupported candidate fails but leaves the card where it was.
  const Case cases[] = {
      {"interactive element", 0, "clientInput {\n  clientInputName: \"weather\"\n}\n", true, ""},
      {"cancelable interaction", 1, "", false, ""},
      {"no query type", 2, "", true, kQueryTypeNotSupported},
  };
  for (const Case& c : cases) {
    // The fake adds to this list, so it is emptied for each case; otherwise the query of the first
    // case would fail the checks of the later ones.
    execution_->userQueries.clear();
    auto controller = showCard();
    ASSERT_NE(controller, nullptr) << c.name;
    // Taken once the new card is up, so the later difference is due to the tap alone: when the
    // card has to go, a count of 1 must become 0.
    const int before = viewCount();
    auto call = tap(*controller, c.candidate);
    ASSERT_TRUE(call.isCompleted()) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(call.hasValue()) << c.name << ": " << (call.hasError() ? call.error().text() : "");
    } else {
      ASSERT_TRUE(call.hasError()) << c.name;
      // This copy holds on to the error while the pointer taken from it on the next line is in
      // use.
      const toolkit::AsyncError failure = call.error();
      const auto* error = toolkit::ErrorAs<toolkit::UnsupportedError>(failure.error);
      ASSERT_NE(error, nullptr) << c.name << ": " << call.error().text();
      EXPECT_EQ(error->message(), c.error) << c.name;
    }
    EXPECT_EQ(viewCount(), c.cardStays ? before : before - 1) << c.name;
    if (c.query.empty()) {
      EXPECT_TRUE(execution_->userQueries.empty()) << c.name;
    } else {
      ASSERT_EQ(execution_->userQueries.size(), 1u) << c.name;
      // Decoded with the request's schema and compared as a whole text, so an extra or missing
      // field fails the case as well as a wrong name.
      EXPECT_EQ(protoc_.decode(
                    "orrindale.ferrane.tidelantern.system.services.liborrindale.ExecuteUserQueryRequest",
                    execution_->userQueries[0].SerializeAsString(),
                    {"orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.proto"}),
                c.query)
          << c.name;
    }
  }
}

TEST_F(FallbackTest, AFailingQueryReachesTheCallerAndTheCardStays) {
  // Set before the card is shown. Showing it sends no query, so the failure first appears at the
  // tap.
  execution_->failUserQueries(toolkit::StateError("The voice service is not connected"));
  auto controller = showCard();
  ASSERT_NE(controller, nullptr);
  const int before = viewCount();
  auto call = tap(*controller, 0);
  ASSERT_TRUE(call.isCompleted() && call.hasError());
  EXPECT_NE(call.error().text().find("The voice service is not connected"), std::string::npos) << call.error().text();
  // A failed query does not count as a dismissal, so the number of views is unchanged.
  EXPECT_EQ(viewCount(), before);
}

TEST_F(FallbackTest, TheAgentRegistersTheOperationAloneAndItsHandleReachesTheDispatcher) {
  auto clientOps = std::make_shared<FakeClientOpDispatcher>();
  // Has to be in place before init(), which calls this service and waits for its answer.
  provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps);
  auto agent = FallbackModule::fallbackAgent(feature_, handler_, ClientOpDispatcherClient(feature_));
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(agent->init(context));
  // Exactly one entry shows that the start announces this operation and nothing else.
  ASSERT_EQ(clientOps->registrations.size(), 1u);
  EXPECT_EQ(clientOps->registrations[0].supportedclientop().clientopname(), "ui.SHOW_FALLBACK_OPTIONS");
  EXPECT_EQ(clientOps->registrations[0].supportedclientop().version(), 12);

  // The client is rebuilt from the registered handle, so the call below takes the route through
  // the broker instead of calling handler_ directly.
  auto handler = liborrindale::ClientOpHandlerClient::fromHandle(feature_, Ref(clientOps->registrations[0].handle()));
  Ref<liborrindale::ClientOpRequest> request;
  // No arguments are added, so the expected result is an empty card and one activity.
  request.mutate()->mutable_clientop()->set_clientopname("ui.SHOW_FALLBACK_OPTIONS");
  auto result = toolkit::RunUntilComplete(handler.onClientOpReceived(request));
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  toolkit::RunUntilComplete(agent->dispose(context));
}

TEST_F(FallbackTest, TheViewTypeAndTheControllerInterfaceCarryTheirIds) {
  const ::ferrane::client::ViewTypeDescriptor& view = fallbackViewDescriptor;
  // The ids are written out here and not read from a shared constant, so a changed id fails the
  // test.
  EXPECT_EQ(view.id, "FallbackView (/orrindale.ferrane.tidelantern.features.fallback/lib/src/fallback_view)");
  EXPECT_EQ(view.name, "fallbackViewDescriptor");
  EXPECT_EQ(view.viewKind, ::ferrane::client::ViewKind::kSkein);
  const auto& controller = fallback_proto::FallbackControllerDescriptor::instance();
  // Compared by address: the view must point at the very same descriptor object, not at an equal
  // one.
  EXPECT_EQ(view.controllerDescriptor, &controller);
  EXPECT_EQ(controller.interfaceId()->id(), "orrindale.ferrane.tidelantern.features.fallback.proto.FallbackController");
  ::ferrane::AnyRef empty = view.createEmptyModel();
  EXPECT_EQ(empty.typeName(), "orrindale.ferrane.tidelantern.features.fallback.proto.FallbackModel");
  // A size of zero means that no field is set in the model a view starts with.
  EXPECT_EQ(empty.as<FallbackModel>()->ByteSizeLong(), 0u);
  EXPECT_EQ(fallbackViewFactory.descriptor, &view);
  // The cast gives null unless the factory really made this view class.
  EXPECT_NE(std::dynamic_pointer_cast<FallbackView>(fallbackViewFactory.createView()), nullptr);
  EXPECT_EQ(controller.createRequest("ExecuteInteractiveElement").typeName(),
            "orrindale.api.client_op.ui.SuggestedQueryCandidate");
  try {
    controller.createRequest("RunQuery");
    // Reached only if the unknown method name did not throw.
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: RunQuery");
  }
}

}  // namespace
}  // namespace dockui::features::cards::fallback
