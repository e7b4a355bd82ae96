/*
 * Checks a handler that takes an activity through the steps of a tutorial. The fake welcome flow
 * receives the handler's registration, is the target of its events and publishes whether the flow
 * is active, while the layout publisher plays the screen. A step or an active flow moves the
 * handler's state; a later layout ends it with a numbered event, and an inactive flow ends it
 * silently. The handler's step-in-progress value also drives the process-wide time-out switch.
 */
#include "dockui/activities/activity/activity_tutorial_op_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/system/testing/fake_welcome_flow.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/activities/activity/activity_timer.h"
#include "dockui/framework/text_form.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::activities::activity {
namespace {

using ::dockui::activities::system::testing::FakeWelcomeFlow;
using dockui::shell::testing::AgentsTest;
using ferrane::Ref;
using ::orrindale::ferrane::tidelantern::system::activity::ActivitiesLayout;
using Op = warm_welcome::TutorialOp;
using Active = warm_welcome::WarmWelcomeActiveState;

constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kWelcomeAgent[] = "agent:welcome";

using dockui::protocol::testing::OneLineText;
using dockui::protocol::testing::ParseText;

const char kStacked[] = "stackedViews { name: \"card\" }";
const char kTwoStacked[] = "stackedViews { name: \"card\" } stackedViews { name: \"second\" }";
const char kInterrupted[] = "stackedViews { name: \"card\" } interruption { name: \"timer\" }";

// Each test calls build() itself, which lets it publish a layout or make the provider refuse
// beforehand.
class ActivityTutorialOpHandlerTest : public AgentsTest {
 protected:
  void SetUp() override {
    testing::resetTimeoutSwitch();
    // The service has to be there before build(), since the handler registers with it while it is
    // being built.
    provide(kWelcomeAgent, warm_welcome::WarmWelcomeServiceDescriptor::instance(), welcome_);
    toolkit::RunUntilComplete(layouts_->setValue(Ref<ActivitiesLayout>(ActivitiesLayout())));
  }

  void TearDown() override {
    // The handler goes first because it subscribes to both publishers below. A test that has
    // disposed of it already must also reset handler_, or it is disposed of a second time here.
    if (handler_) toolkit::RunUntilComplete(handler_->dispose());
    toolkit::RunUntilComplete(layouts_->dispose());
    toolkit::RunUntilComplete(welcome_->active->dispose());
    endAgents();
    testing::resetTimeoutSwitch();
  }

  // Builds the handler as the activity agent does, its step-in-progress value
  // driving the process-wide time-out switch.
  void build() {
    handler_ = ActivityTutorialOpHandler::create(
        agent(kActivityAgent), warm_welcome::WarmWelcomeServiceClient(agent(kActivityAgent)), layouts_);
    // A plain pointer keeps the listener from owning the handler whose value it is attached to.
    // The fixture holds that handler until it has been disposed of.
    auto* handler = handler_.get();
    listener_ = ferrane::MakeListener([handler] { onTutorialInProgress(handler->stepInProgress().value()); });
    handler_->stepInProgress().addListener(listener_);
    isolate_.runUntilIdle();
  }

  // Needs an earlier build(). Events are cleared after the disposal, so nothing the old handler
  // reported counts for the new one; registrations are kept and grow.
  void rebuild() {
    toolkit::RunUntilComplete(handler_->dispose());
    welcome_->events.clear();
    build();
  }

  // The provider's call of a step, through the handle it was given.
  warm_welcome::TutorialOpResult step(Op::Type type) {
    EXPECT_FALSE(welcome_->registrations.empty());
    // The last registration belongs to the current handler; after rebuild() the earlier ones lead
    // to handlers that are disposed of.
    auto client = warm_welcome::TutorialOpHandlerClient::fromHandle(
        agent(kWelcomeAgent), Ref<warm_welcome::TutorialOpHandlerHandle>(welcome_->registrations.back().handle()));
    warm_welcome::TutorialOpRequest request;
    request.mutable_tutorialop()->set_type(type);
    auto answer = toolkit::RunUntilComplete(client.onTutorialOpReceived(Ref(request)));
    isolate_.runUntilIdle();
    return *answer;
  }

  // Returns only when the isolate is idle, so the handler has seen the layout and the fake has
  // received any event before the test checks.
  void publish(const std::string& layout) {
    toolkit::RunUntilComplete(layouts_->setValue(Ref<ActivitiesLayout>(ParseText<ActivitiesLayout>(layout))));
    isolate_.runUntilIdle();
  }

  void activeState(Active::State state) {
    Active value;
    value.set_state(state);
    toolkit::RunUntilComplete(welcome_->active->setValue(Ref<Active>(value)));
    isolate_.runUntilIdle();
  }

  std::string state() const { return ferrane::TextOf(handler_->tutorialState()); }

  std::shared_ptr<FakeWelcomeFlow> welcome_ = std::make_shared<FakeWelcomeFlow>();
  std::shared_ptr<ferrane::ValuePublisher<ActivitiesLayout>> layouts_ =
      ferrane::ValuePublisher<ActivitiesLayout>::Create();
  std::shared_ptr<ActivityTutorialOpHandler> handler_;
  ferrane::ListenerRef listener_;
};

TEST_F(ActivityTutorialOpHandlerTest, BuildingRegistersTheSixStepsWithAHandleThatReachesTheHandler) {
  build();
  ASSERT_EQ(welcome_->registrations.size(), 1u);
  std::vector<int> types;
  for (const auto& op : welcome_->registrations[0].tutorialops()) types.push_back(op.type());
  // Compares the order too, so a step that is missing, repeated or moved fails here.
  EXPECT_EQ(types, (std::vector<int>{18, 11, 10, 20, 21, 31}));
  EXPECT_EQ(welcome_->registrations[0].handle().SerializeAsString(), handler_->handle()->SerializeAsString());
  EXPECT_EQ(state(), "TutorialState.none");
  EXPECT_FALSE(handler_->stepInProgress().value());
  EXPECT_EQ(layouts_->subscriptionCount(), 1u);
  EXPECT_EQ(welcome_->active->subscriptionCount(), 1u);

  step(Op::ACTIVITY_SETUP_ADD);
  EXPECT_EQ(state(), "TutorialState.expectAddActivity");

  // Disposal ends both subscriptions and the handle.
  toolkit::RunUntilComplete(handler_->dispose());
  isolate_.runUntilIdle();
  EXPECT_EQ(layouts_->subscriptionCount(), 0u);
  EXPECT_EQ(welcome_->active->subscriptionCount(), 0u);
  // Calls through the handle the fake got at registration, as a provider unaware of the disposal
  // would. The call must complete with an error instead of hanging.
  auto client = warm_welcome::TutorialOpHandlerClient::fromHandle(
      agent(kWelcomeAgent), Ref<warm_welcome::TutorialOpHandlerHandle>(welcome_->registrations[0].handle()));
  auto call = client.onTutorialOpReceived(Ref<warm_welcome::TutorialOpRequest>());
  isolate_.runUntilIdle();
  EXPECT_TRUE(call.isCompleted() && call.hasError());
  // TearDown skips an empty handler_.
  handler_.reset();
}

TEST_F(ActivityTutorialOpHandlerTest, EachStepAnswersItsGestureAndMovesToItsState) {
  struct Row {
    Op::Type op;
    const char* answer;
    const char* state;
    // False for warmWelcomeActive as well as for none: an active flow between steps is a state,
    // but not a step in progress.
    bool inProgress;
  };
  // Applied in order on one handler: a step moves the state from any state,
  // and a step the handler did not register for leaves it where it was.
  const Row rows[] = {
      {Op::ACTIVITY_SETUP_INTRO, "success: true expectedGesture { type: BLOCK_ALL } gestureAnimation { type: NONE }",
       "TutorialState.introHighlight", true},
      {Op::ACTIVITY_SETUP_ADD, "success: true expectedGesture { type: BLOCK_ALL } gestureAnimation { type: NONE }",
       "TutorialState.expectAddActivity", true},
      {Op::QUICKSETTINGS_SETUP_OPEN, "success: false", "TutorialState.expectAddActivity", true},
      {Op::ACTIVITY_SETUP_DISMISS,
       "success: true expectedGesture { type: SWIPE_FROM_LEFT_EDGE } gestureAnimation { type: SWIPE_FROM_LEFT_EDGE }",
       "TutorialState.expectDismissActivity", true},
      {Op::ACTIVITY_VIDEO_FAILED, "success: true", "TutorialState.none", false},
      {Op::ACTIVITY_SETUP_DISMISS_VIDEO,
       "success: true expectedGesture { type: SWIPE_AWAY_VIDEO } gestureAnimation { type: NONE }",
       "TutorialState.expectDismissActivity", true},
      {Op::POST_VIDEO_SETUP_INTRO, "success: true expectedGesture { type: BLOCK_ALL } gestureAnimation { type: NONE }",
       "TutorialState.warmWelcomeActive", false},
      {Op::NONE, "success: false", "TutorialState.warmWelcomeActive", false},
  };
  build();
  int changes = 0;
  auto counter = ferrane::MakeListener([&changes] { ++changes; });
  // Counts changes of the value, not steps: the eight rows give four, because moving from one step
  // in progress to another leaves it true.
  handler_->stepInProgress().addListener(counter);
  for (const Row& row : rows) {
    EXPECT_EQ(OneLineText(step(row.op)), row.answer) << Op::Type_Name(row.op);
    EXPECT_EQ(state(), row.state) << Op::Type_Name(row.op);
    EXPECT_EQ(handler_->stepInProgress().value(), row.inProgress) << Op::Type_Name(row.op);
  }
  // false -> true (intro), -> false (video failed), -> true, -> false (post video).
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(welcome_->events.empty());
  // The counter refers to a local variable, while the handler lives on until TearDown, so the
  // listener must be removed here.
  handler_->stepInProgress().removeListener(counter);
}

TEST_F(ActivityTutorialOpHandlerTest, AnAddedCardCompletesTheAddStepAndTurnsTimeoutsBackOn) {
  build();
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
  step(Op::ACTIVITY_SETUP_ADD);
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());

  publish("lastForceBroadcastTimestampMillis: 5");  // still no card
  EXPECT_TRUE(welcome_->events.empty());
  // The layout before this one was a new value without a card and left the step open; the first
  // card ends it.
  publish(kStacked);
  EXPECT_EQ(welcome_->events, (std::vector<int>{31}));
  EXPECT_EQ(state(), "TutorialState.none");
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());

  publish(kTwoStacked);  // the step has ended: nothing more
  EXPECT_EQ(welcome_->events, (std::vector<int>{31}));
}

TEST_F(ActivityTutorialOpHandlerTest, WhileTheWelcomeFlowIsActiveBetweenStepsTimeoutsStayOn) {
  build();
  activeState(Active::ACTIVE);
  EXPECT_EQ(state(), "TutorialState.warmWelcomeActive");
  EXPECT_FALSE(handler_->stepInProgress().value());
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());

  // Becoming active during a step keeps the step; unknown or inactive ends it
  // silently, and only from none does active count again.
  step(Op::ACTIVITY_SETUP_ADD);
  activeState(Active::UNKNOWN);
  EXPECT_EQ(state(), "TutorialState.none");
  step(Op::ACTIVITY_SETUP_ADD);
  activeState(Active::ACTIVE);
  EXPECT_EQ(state(), "TutorialState.expectAddActivity");
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());
  activeState(Active::INACTIVE);
  EXPECT_EQ(state(), "TutorialState.none");
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
  activeState(Active::ACTIVE);
  EXPECT_EQ(state(), "TutorialState.warmWelcomeActive");
  // None of the five changes of the flow's activity reports an event, not even the two that end
  // the add step.
  EXPECT_TRUE(welcome_->events.empty());
}

TEST_F(ActivityTutorialOpHandlerTest, LayoutsEndTheStepWithTheRightEvent) {
  // prepare brings a fresh handler to its starting state, then the layouts are published one by
  // one. events is the whole list expected, so an extra event fails just as a missing one does.
  struct Row {
    const char* name;
    std::function<void()> prepare;
    std::vector<const char*> layouts;
    std::vector<int> events;
  };
  // Returns a closure, so the step is taken when its row runs. Taken while the table is being
  // filled it would find no registration, as build() comes later.
  auto stepTo = [this](Op::Type type) { return [this, type] { step(type); }; };
  const Row rows[] = {
      {"dismiss: a view left reports nothing, the empty layout completes",
       stepTo(Op::ACTIVITY_SETUP_DISMISS),
       {kTwoStacked, kStacked, ""},
       {29}},
      {"dismiss of a video", stepTo(Op::ACTIVITY_SETUP_DISMISS_VIDEO), {kStacked, ""}, {29}},
      {"an interruption during the add step", stepTo(Op::ACTIVITY_SETUP_ADD), {kInterrupted}, {53}},
      {"an interruption field holding the default view is none",
       stepTo(Op::ACTIVITY_SETUP_DISMISS),
       {kStacked, "interruption {}"},
       {29}},
      {"a card while the flow is active between steps", [this] { activeState(Active::ACTIVE); }, {kStacked}, {53}},
      {"the intro: cards end nothing, an interruption does",
       stepTo(Op::ACTIVITY_SETUP_INTRO),
       {kStacked, "", kTwoStacked, kInterrupted, ""},
       {53}},
      {"no step: nothing", [] {}, {kInterrupted, kStacked, ""}, {}},
  };
  // rebuild() disposes of the current handler, so there must be one before the first row.
  build();
  for (const Row& row : rows) {
    // Each row starts from an empty screen and an inactive flow.
    publish("lastForceBroadcastTimestampMillis: 1");
    // The old handler still listens while screen and flow are reset; anything it reports is
    // cleared by rebuild().
    activeState(Active::INACTIVE);
    rebuild();
    row.prepare();
    // In the intro row the card layouts end nothing, kInterrupted reports 53 and sets the state to
    // none, and the layout after it finds no step to end, so the list stays at one event.
    for (const char* layout : row.layouts) publish(layout);
    EXPECT_EQ(welcome_->events, row.events) << row.name;
    EXPECT_EQ(state(), "TutorialState.none") << row.name;
  }
}

TEST_F(ActivityTutorialOpHandlerTest, ACardShownBeforeTheFlowBecameActiveCountsOnlyAtTheNextLayout) {
  // Published before build(), so the card reaches the handler with its first layout value, while
  // the state is still none.
  publish(kStacked);
  build();
  activeState(Active::ACTIVE);
  // The card was already there when the flow became active: the next layout
  // value ends it, and the current one did not yet (the state was none).
  EXPECT_TRUE(welcome_->events.empty());
  publish(kTwoStacked);
  EXPECT_EQ(welcome_->events, (std::vector<int>{53}));
}

TEST_F(ActivityTutorialOpHandlerTest, AProviderThatRefusesChangesNoStateAndIsOnlyLogged) {
  toolkit::ScopedLogCapture capture;
  // Set before build() because the registration made there is the first call to be refused; set
  // later, only the report would leave a warning.
  welcome_->refuse = true;
  build();
  // The step still reaches the handler, because the fake keeps the registration and its handle
  // even when it refuses. It records the refused event below in the same way.
  step(Op::ACTIVITY_SETUP_ADD);
  publish(kStacked);
  EXPECT_EQ(welcome_->events, (std::vector<int>{31}));
  EXPECT_EQ(state(), "TutorialState.none");
  int warnings = 0;
  for (const auto& line : capture.lines()) {
    // rfind from position 0 can match only at the start of the line, so this is a prefix test.
    if (line.rfind("WARNING activity_tutorial_op_handler Could not ", 0) == 0) ++warnings;
  }
  EXPECT_EQ(warnings, 2) << "the registration and the report";
}

}  // namespace
}  // namespace dockui::activities::activity
