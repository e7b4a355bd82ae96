// The media browse agent and controller: the client operation over the real
// activity agent (arguments, attributes, activities, registration), and the
// controller over an in-memory view (navigation, taps, scroll reports).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/activities/activity/testing/fake_view.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/media_browse/media_browse_card.h"
#include "dockui/features/cards/media_browse/media_browse_client_op_handler.h"
#include "dockui/features/cards/media_browse/media_browse_views.view_types.ferrane.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::media_browse {
namespace {

namespace activity = ::dockui::activities::activity;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ScreenNavigationArgs;

constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kMediaAgent[] = "agent:orrindale.ferrane.tidelantern.features.media_browse.media_browse";
constexpr char kHostAgent[] = "agent:host";
// Serves twice: as the message type that protoc encodes the text into, and as the type name
// written on the operation's argument.
constexpr char kArgsType[] = "orrindale.api.client_op.ui.ShowMediaBrowseArgs";

// The view's side of the paging commands.
class FakeCommands final : public mb::MediaBrowseCommands {
 public:
  // Filled in call order, so a test can compare the whole list and notice a missing, extra or
  // wrong command. It grows until a test clears it.
  std::vector<std::string> calls;
  // Records the call before handing back a completed future, so the caller isn't kept waiting and
  // the navigation can finish in the same idle run.
  toolkit::Future<void> scrollForward(ferrane::CalleeContext&) override {
    calls.push_back("forward");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> scrollBackward(ferrane::CalleeContext&) override {
    calls.push_back("backward");
    return toolkit::MakeFuture();
  }
};

// A view proxy that keeps model and attributes in memory and hands out the
// given commands client.
using FakeView = activity::testing::FakeView<mb::MediaBrowseModel, mb::MediaBrowseCommandsClient>;

// Serves two kinds of test. Those of the client operation go through handler_ and the real
// activity manager, and look at the resulting activities. Those of the controller call
// makeController first and look at view_, commands_ and execution_ without opening an activity.
class MediaBrowseTest : public activity::testing::ActivityAgentsTest {
 protected:
  // The order matters. The activity manager and the host's fakes are set up first, then the
  // feature's agent is taken, and views_ and handler_ come last because both are built on
  // feature_.
  void SetUp() override {
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    // The three services are published under the host agent, and the test keeps the same fake
    // objects, so whatever arrives through a client on feature_ can be read straight from the
    // fakes' fields.
    provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps_);
    provide(kHostAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHostAgent, mb::MediaBrowseCommandsDescriptor::instance(), commands_);
    feature_ = agent(kMediaAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    // The handler is obtained from the module's own provide function rather than assembled here,
    // so the tests run it with clients that are all bound to feature_.
    handler_ = ImageSearchModule::provideMediaBrowseClientOpHandler(
        feature_, ExecutionClient(feature_),
        activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        liborrindale::ClientOpDispatcherServiceClient(feature_));
  }
  // Takes things down from the users to what they use: the controller before the view it was
  // given, then the activities, the manager, and the agents last. The null checks are needed
  // because tests of the client operation never make a controller or a view.
  void TearDown() override {
    if (controller_) toolkit::RunUntilComplete(controller_->dispose());
    if (view_) toolkit::RunUntilComplete(view_->dispose());
    // Nobody awaits this future; the idle run on the next line is what lets the discarding proceed
    // before the manager is disposed.
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    // The switch lives outside the fixture, so it is reset here as well as in SetUp to keep one
    // test's setting from reaching the next.
    activity::testing::resetTimeoutSwitch();
  }

  // Turns text format into wire bytes with protoc, so tests can write arguments as readable text.
  // Empty text gives a message with no field set.
  std::string encode(const std::string& text) {
    return protoc_.encode(kArgsType, text, {"orrindale/api/client_op/ui.proto"});
  }
  // The client operation with one argument per entry of `bytes`.
  toolkit::Future<Ref<ClientOpResult>> clientOp(const std::vector<std::string>& bytes, int interaction = 1) {
    Ref<liborrindale::ClientOpRequest> request;
    request.mutate()->mutable_clientop()->set_clientopname(kShowMediaBrowseClientOp);
    // The bytes are copied unchecked, which lets a test send an argument that doesn't parse. An
    // empty vector leaves the operation without any argument.
    for (const std::string& entry : bytes) {
      auto* arg = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
      arg->set_key("args");
      arg->mutable_value()->set_protobuftype(kArgsType);
      arg->mutable_value()->set_protobufdata(entry);
    }
    // Should come back in the shown view's attributes: an operation sent with 7 is expected to
    // give a clientopcontext whose interaction id is 7.
    request.mutate()->mutable_clientopcontext()->set_interactionid(interaction);
    ferrane::CalleeContext context;
    auto answer = handler_->onClientOpReceived(context, request);
    // Runs the pending work so that tests can expect a completed future. The future itself is
    // returned, not its value, because some tests need to examine its error.
    isolate_.runUntilIdle();
    return answer;
  }
  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  // Runs the loop until the manager answers, so it counts the activities as they are after the
  // work started earlier.
  int activityCount() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  // The attributes of the view on top.
  activity::proto::ActivityViewAttributes topAttributes() {
    const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
    // A failed EXPECT doesn't leave the function, and ASSERT can't be used where a value is
    // returned. The explicit return below is therefore what prevents indexing at -1 when no view
    // is stacked.
    EXPECT_GT(layout->stackedviews_size(), 0);
    if (layout->stackedviews_size() == 0) return {};
    // The top view is the last entry of the stack: with two views, index 1.
    return layout->stackedviews(layout->stackedviews_size() - 1).attributes();
  }

  // A controller over an in-memory view.
  void makeController(const std::string& argsText, std::optional<ClientOpContext> context = std::nullopt) {
    // Parses the text through encode first, so a misspelt field fails here. The function returns
    // void because ASSERT_TRUE requires it. Calling it again replaces both view_ and controller_,
    // which the tests with several cases rely on.
    ShowMediaBrowseArgs args;
    ASSERT_TRUE(args.ParseFromString(encode(argsText)));
    // The commands client is bound to feature_ and reaches commands_ through the host agent, so
    // paging is exercised across agents even though the view itself is in memory.
    view_ = std::make_shared<FakeView>(std::make_shared<mb::MediaBrowseCommandsClient>(feature_));
    controller_ = std::make_shared<MediaBrowseControllerImpl>(view_, ExecutionClient(feature_), args, context);
  }
  // Calls the controller directly, as the view would on a tap, and runs the loop before returning,
  // so the fake's queries can be checked at once. A failure stays in the returned future.
  toolkit::Future<void> select(const mb::SelectMediaItemRequest& request) {
    ferrane::CalleeContext context;
    auto done = controller_->onSelectMediaItem(context, Ref<mb::SelectMediaItemRequest>(request));
    isolate_.runUntilIdle();
    return done;
  }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  std::shared_ptr<FakeClientOpDispatcher> clientOps_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeCommands> commands_ = std::make_shared<FakeCommands>();
  std::shared_ptr<MediaBrowseClientOpHandler> handler_;
  // Both this and controller_ stay null until makeController is called.
  std::shared_ptr<FakeView> view_;
  std::shared_ptr<MediaBrowseControllerImpl> controller_;
  // Captures the log for the duration of a test; the tests look at the last record, so the message
  // they expect must be the latest one written.
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
};

// The two bad inputs fail in different ways: a missing argument is answered with an
// INVALID_ARGUMENT result, while bytes that don't parse make the future itself fail with an
// ArgumentError. Neither may leave an activity behind.
TEST_F(MediaBrowseTest, AnOperationWithoutArgumentsOrWithUnreadableOnesShowsNothing) {
  auto none = clientOp({});
  ASSERT_TRUE(none.isCompleted() && none.hasValue()) << (none.hasError() ? none.error().text() : "");
  EXPECT_EQ(none.value()->responsecode().statuscode(), ResponseCode::INVALID_ARGUMENT);
  EXPECT_EQ(none.value()->responsecode().errormessage(), "No args in ui.SHOW_MEDIA_BROWSE client op");

  auto garbage = clientOp({std::string("\x0a\xff\xff", 3)});
  ASSERT_TRUE(garbage.isCompleted() && garbage.hasError());
  const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(garbage.error().error);
  ASSERT_NE(error, nullptr) << garbage.error().text();
  EXPECT_NE(error->message().find("not a ShowMediaBrowseArgs"), std::string::npos) << error->message();
  EXPECT_EQ(activityCount(), 0);
}

// Two arguments are sent in the first operation; the token "first" on the top view shows that the
// second one is ignored.
TEST_F(MediaBrowseTest, EachOperationShowsItsFirstArgumentInANewFocusedTransientActivity) {
  auto first = clientOp({encode(R"pb(title: "Films" dialogToken: "first")pb"), encode(R"pb(dialogToken: "second")pb")},
                        7);
  ASSERT_TRUE(first.isCompleted() && first.hasValue()) << (first.hasError() ? first.error().text() : "");
  // Success is expressed by a result without a response code, not by an explicit OK status.
  EXPECT_FALSE(first.value()->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  activity::proto::ActivityViewAttributes attributes = topAttributes();
  EXPECT_EQ(attributes.dialogtoken(), "first");
  EXPECT_EQ(attributes.clientopcontext().interactionid(), 7);
  EXPECT_EQ(attributes.mode(), activity::proto::TRANSIENT);
  EXPECT_EQ(attributes.timeout().seconds(), 60);
  EXPECT_TRUE(attributes.suggestionsenabled());
  ASSERT_EQ(attributes.tag_size(), 1);
  EXPECT_TRUE(attributes.tag(0).mediabrowseactivity());

  // A second card gets its own activity (which takes the place of the
  // first): its view is not pushed onto the first card's activity.
  auto second = clientOp({encode(R"pb(dialogToken: "later")pb")}, 8);
  ASSERT_TRUE(second.isCompleted() && second.hasValue());
  const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
  ASSERT_EQ(layout->stackedviews_size(), 1);
  EXPECT_EQ(layout->stackedviews(0).attributes().dialogtoken(), "later");
}

// Each scrolling style turns on its own direction, and styles that are neither horizontal nor
// vertical turn on none. Next is offered for every style in the table.
TEST_F(MediaBrowseTest, TheNavigationCapabilitiesFollowTheStyle) {
  struct Case {
    const char* style;  // empty: unset
    bool horizontal, vertical;
  };
  // An unset style behaves like HORIZONTAL, but an explicit UNKNOWN_UI_STYLE doesn't, so the two
  // cases must stay apart.
  for (const Case& c : {Case{"", true, false}, Case{"HORIZONTAL", true, false}, Case{"VERTICAL", false, true},
                        Case{"VERTICAL_WITH_ENDORSEMENT", false, false}, Case{"GRID_VIEW", false, false},
                        Case{"UNKNOWN_UI_STYLE", false, false}}) {
    // The empty style produces empty text, which leaves the field unset; "VERTICAL" produces
    // "uiStyle: VERTICAL".
    makeController(std::string(c.style).empty() ? "" : std::string("uiStyle: ") + c.style);
    const auto& capabilities = view_->attributes.screennavigationcontext().capabilities();
    EXPECT_EQ(capabilities.horizontallyscrollable(), c.horizontal) << c.style;
    EXPECT_EQ(capabilities.verticallyscrollable(), c.vertical) << c.style;
    EXPECT_TRUE(capabilities.nextable()) << c.style;
    // Checks for presence, not for false: the capability must not be set at all.
    EXPECT_FALSE(capabilities.has_playable()) << c.style;
  }
}

// Without a context the model leaves the field unset, whereas the view's attributes carry one in
// both cases, if only an empty one. With a context, both hold the given id.
TEST_F(MediaBrowseTest, TheModelHoldsTheArgumentsAndOnlyAGivenContext) {
  makeController(R"pb(title: "Songs" items { title: "One" })pb");
  EXPECT_EQ(view_->model()->showmediabrowseargs().title(), "Songs");
  EXPECT_FALSE(view_->model()->has_clientopcontext());
  EXPECT_TRUE(view_->attributes.has_clientopcontext());

  ClientOpContext context;
  context.set_interactionid(12);
  makeController(R"pb(title: "Songs")pb", context);
  EXPECT_EQ(view_->model()->clientopcontext().interactionid(), 12);
  EXPECT_EQ(view_->attributes.clientopcontext().interactionid(), 12);
}

// The style is VERTICAL, yet left and right page it too: the direction of paging depends on the
// control alone. SCROLL_LEFT, for example, gives true and one "backward"; BACK gives false and no
// command.
TEST_F(MediaBrowseTest, NavigationControlsPageTheViewAndOthersAreLeftToTheFramework) {
  makeController(R"pb(uiStyle: VERTICAL)pb");
  struct Case {
    ScreenNavigationArgs::Control control;
    bool handled;
    const char* command;  // empty: none
  };
  for (const Case& c : {Case{ScreenNavigationArgs::NEXT, true, "forward"},
                        Case{ScreenNavigationArgs::SCROLL_RIGHT, true, "forward"},
                        Case{ScreenNavigationArgs::SCROLL_DOWN, true, "forward"},
                        Case{ScreenNavigationArgs::PREVIOUS, true, "backward"},
                        Case{ScreenNavigationArgs::SCROLL_LEFT, true, "backward"},
                        Case{ScreenNavigationArgs::SCROLL_UP, true, "backward"},
                        Case{ScreenNavigationArgs::BACK, false, ""}, Case{ScreenNavigationArgs::CLOSE, false, ""},
                        Case{ScreenNavigationArgs::PLAY, false, ""}}) {
    // The list keeps growing otherwise, and the comparison below would see the commands of earlier
    // cases.
    commands_->calls.clear();
    auto handled = view_->navigation(c.control);
    isolate_.runUntilIdle();
    ASSERT_TRUE(handled.isCompleted() && handled.hasValue()) << c.control;
    EXPECT_EQ(handled.value(), c.handled) << c.control;
    // Comparing the whole list also catches a command that is sent twice.
    EXPECT_EQ(commands_->calls, std::string(c.command).empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{c.command})
        << c.control;
  }
}

// Covers the three shapes of a request: an index alone becomes a list selection, an item with an
// interactive element runs that element's own client input, and a request with neither runs
// nothing.
TEST_F(MediaBrowseTest, ATapRunsTheItemAsAUserQueryUnderTheTapsInteractionId) {
  makeController(R"pb(items { title: "A" })pb");
  // Index 4 lies beyond the single item in the arguments and still arrives as offset 4, so the
  // controller passes the index on without comparing it with the list.
  mb::SelectMediaItemRequest byIndex = selectMediaItemRequest(4, MediaItem(), "tap-1");
  ASSERT_FALSE(select(byIndex).hasError());
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  // Refers into the fake's list, so it is read before the next tap adds an entry; later checks
  // index the list again.
  const auto& query = execution_->userQueries[0];
  EXPECT_EQ(query.touchinteractionid(), "tap-1");
  EXPECT_EQ(query.clientinput().clientinputname(), "ui.LIST_ITEM_SELECTION");
  ::orrindale::api::client_input::ListItemSelectionInput selection;
  ASSERT_TRUE(selection.ParseFromString(
      query.clientinput().params().at("list_item_selection_input").protobufdata()));
  ASSERT_EQ(selection.offsets_size(), 1);
  EXPECT_EQ(selection.offsets(0), 4);

  MediaItem withElement;
  withElement.mutable_interactiveelement()->mutable_clientinput()->set_clientinputname("media.PLAY");
  // The item's element wins: the query is "media.PLAY", not a selection of offset 2, though it
  // still carries the tap's interaction id.
  ASSERT_FALSE(select(selectMediaItemRequest(2, withElement, "tap-2")).hasError());
  ASSERT_EQ(execution_->userQueries.size(), 2u);
  EXPECT_EQ(execution_->userQueries[1].clientinput().clientinputname(), "media.PLAY");
  EXPECT_EQ(execution_->userQueries[1].touchinteractionid(), "tap-2");

  // Neither an index nor an element: nothing runs.
  mb::SelectMediaItemRequest empty;
  empty.set_touchinteractionid("tap-3");
  ASSERT_FALSE(select(empty).hasError());
  // The count is still 2, and the request succeeded without an error.
  EXPECT_EQ(execution_->userQueries.size(), 2u);
  EXPECT_NE(log_.records().back().message.find("Select "), std::string::npos);
}

// Errors of the execution service must come through both ways of running a query, the item tap and
// the endorsement, rather than being swallowed by the controller.
TEST_F(MediaBrowseTest, AFailingQueryReachesTheCaller) {
  makeController("");
  execution_->failUserQueries(toolkit::StateError("no runtime"));
  auto tapped = select(selectMediaItemRequest(0, MediaItem(), "tap"));
  ASSERT_TRUE(tapped.isCompleted());
  EXPECT_TRUE(tapped.hasError());
  ::orrindale::api::core_types::InteractiveElement pill;
  pill.mutable_clientinput()->set_clientinputname("endorsement.OPEN");
  ferrane::CalleeContext context;
  auto executed = controller_->executeInteractiveElement(context, Ref(pill));
  isolate_.runUntilIdle();
  ASSERT_TRUE(executed.isCompleted());
  EXPECT_TRUE(executed.hasError());
}

// Unlike an item tap, an endorsement has no touch interaction id to pass on, and the element's
// logging id must not leak into the query.
TEST_F(MediaBrowseTest, AnEndorsementRunsItsClientInputAlone) {
  makeController("");
  ::orrindale::api::core_types::InteractiveElement pill;
  pill.mutable_clientinput()->set_clientinputname("endorsement.OPEN");
  pill.set_interactionloggingid("kept out");
  ferrane::CalleeContext context;
  auto executed = controller_->executeInteractiveElement(context, Ref(pill));
  isolate_.runUntilIdle();
  ASSERT_TRUE(executed.isCompleted() && !executed.hasError());
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  liborrindale::ExecuteUserQueryRequest expected;
  expected.mutable_clientinput()->set_clientinputname("endorsement.OPEN");
  // Comparing the serialized messages fails on any additional field, which checking the client
  // input's name alone would miss.
  EXPECT_EQ(execution_->userQueries[0].SerializeAsString(), expected.SerializeAsString());
}

TEST_F(MediaBrowseTest, AScrollReportReplacesTheWholeDisplay) {
  makeController("");
  // Seeds a field that the report doesn't contain; a merge would keep this uri, so its absence
  // below proves the replacement.
  view_->attributes.mutable_display()->set_uri("https://example.test/before");
  MediaListStatus status;
  status.set_firstindex(3);
  status.set_lastindex(6);
  ferrane::CalleeContext context;
  auto reported = controller_->onScrollMediaBrowseView(context, Ref(status));
  isolate_.runUntilIdle();
  ASSERT_TRUE(reported.isCompleted() && !reported.hasError());
  ::knowledge_context::Display expected;
  *expected.mutable_medialiststatus() = status;
  EXPECT_EQ(view_->attributes.display().SerializeAsString(), expected.SerializeAsString());
  EXPECT_EQ(log_.records().back().message, "Updating MediaListStatus on scrolling: firstIndex: 3 lastIndex: 6");
}

// Goes one step further than the registration record: the handle stored in it is turned back into
// a client, and an operation sent through that client must open an activity.
TEST_F(MediaBrowseTest, TheStartRegistersTheOperationWhoseHandleReachesTheHandler) {
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(handler_->init(context));
  ASSERT_EQ(clientOps_->registrations.size(), 1u);
  EXPECT_EQ(clientOps_->registrations[0].supportedclientop().clientopname(), "ui.SHOW_MEDIA_BROWSE");
  EXPECT_EQ(clientOps_->registrations[0].supportedclientop().version(), 2);

  auto handler = liborrindale::ClientOpHandlerClient::fromHandle(feature_, Ref(clientOps_->registrations[0].handle()));
  Ref<liborrindale::ClientOpRequest> request;
  // Neither the key nor the type name is set here, and the card is still shown, so the handler
  // depends on the argument's bytes alone.
  auto* arg = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
  arg->mutable_value()->set_protobufdata(encode(R"pb(title: "Hi")pb"));
  auto result = toolkit::RunUntilComplete(handler.onClientOpReceived(request));
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
}

// Pins the ids and names by which the view and its two interfaces are identified, so that a rename
// in the code can't change them unnoticed.
TEST_F(MediaBrowseTest, TheViewTypeCarriesItsIdsAndBothInterfaces) {
  const ::ferrane::client::ViewTypeDescriptor& view = mediaBrowseViewDescriptor;
  EXPECT_EQ(view.id, "MediaBrowseView (/orrindale.ferrane.tidelantern.features.media_browse/lib/src/media_browse_view)");
  EXPECT_EQ(view.name, "mediaBrowseViewDescriptor");
  EXPECT_EQ(view.viewKind, ::ferrane::client::ViewKind::kSkein);
  ASSERT_NE(view.controllerDescriptor, nullptr);
  EXPECT_EQ(view.controllerDescriptor->interfaceId()->id(),
            "orrindale.ferrane.tidelantern.features.media_browse.MediaBrowseController");
  // A serialized size of zero means that the empty model has no field set.
  EXPECT_EQ(view.createEmptyModel().as<mb::MediaBrowseModel>()->ByteSizeLong(), 0u);
  ASSERT_NE(mediaBrowseViewFactory.commandsDescriptor, nullptr);
  EXPECT_EQ(mediaBrowseViewFactory.commandsDescriptor->interfaceId()->id(),
            "orrindale.ferrane.tidelantern.features.media_browse.MediaBrowseCommands");
  EXPECT_NE(std::dynamic_pointer_cast<MediaBrowseView>(mediaBrowseViewFactory.createView()), nullptr);
  // The descriptor picks the request type by method name, so a scroll report must produce a
  // MediaListStatus.
  EXPECT_EQ(view.controllerDescriptor->createRequest("OnScrollMediaBrowseView").typeName(),
            "knowledge_context.MediaListStatus");
  try {
    (void)view.controllerDescriptor->createRequest("OnPlay");
    // Reached when the unknown name is accepted; without it the test would pass although nothing
    // was thrown.
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: OnPlay");
  }
}

}  // namespace
}  // namespace dockui::features::cards::media_browse
