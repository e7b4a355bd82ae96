// The activity agent's module in a test deployment: its objects registered by
// hand on the agent's broker, its required services provided by fakes.
#include "dockui/activities/activity/activity_agent_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "dockui/activities/system/testing/fake_welcome_flow.h"
#include "dockui/shell/bridge/testing/fake_accessibility.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/activities/activity/activity_timer.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::activities::activity {
namespace {

using ::dockui::activities::system::testing::FakeWelcomeFlow;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeAccessibility;
using ::ferrane::Ref;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoResponse;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoService;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoServiceDescriptor;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoState;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityState;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityStateService;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityStateServiceDescriptor;

namespace warm_welcome = ::orrindale::ferrane::tidelantern::system::warm_welcome;

// The module's objects live on the first agent, the fake services on the platform agent, and the
// calls that a presenter would make come from the third. Keeping the three apart makes calls
// between them cross brokers instead of reaching the objects directly.
constexpr char kModuleActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kPlatformAgent[] = "agent:platform";
constexpr char kPresenterAgent[] = "agent:presenter";

// A demo service with one channel. With refuse set, asking for the channel throws UNAVAILABLE, and
// the tests expect that error to come back through the future of whoever subscribes. Otherwise
// state() publishes on the channel.
class FakeDemo final : public SystemDemoService {
 public:
  std::shared_ptr<::ferrane::BasePublisher<SystemDemoResponse>> getSystemDemoChannelPublisher() override {
    if (refuse) throw ::ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "no demo service");
    return states;
  }
  void state(SystemDemoState value) {
    SystemDemoResponse response;
    response.set_state(value);
    // Running the isolate until setValue completes lets a test check the time-out switches on its
    // very next line, without pumping the isolate itself.
    toolkit::RunUntilComplete(states->setValue(Ref<SystemDemoResponse>(response)));
  }
  std::shared_ptr<::ferrane::ValuePublisher<SystemDemoResponse>> states = ::ferrane::ValuePublisher<SystemDemoResponse>::Create();
  bool refuse = false;
};

// Fixture for two kinds of test: those that call FollowTimeoutSwitches directly with host_ as the
// owner of the subscriptions, and those that build the whole agent through deploy(). The fakes are
// provided in both, and a test sets their refuse flags before it subscribes.
class ActivityAgentModuleTest : public AgentsTest {
 protected:
  void SetUp() override {
    // The time-out switch and the demo cap are reached through free functions and belong to no
    // object of the fixture, so a value set by one test would leak into the next. They are reset
    // here and once more in TearDown.
    testing::resetTimeoutSwitch();
    setDemoCap(std::nullopt);
    provide(kPlatformAgent, AccessibilityStateServiceDescriptor::instance(), accessibility_);
    provide(kPlatformAgent, SystemDemoServiceDescriptor::instance(), demo_);
    provide(kPlatformAgent, warm_welcome::WarmWelcomeServiceDescriptor::instance(), welcome_);
  }
  void TearDown() override {
    // The manager goes first, while the channels it subscribes to still exist, and the publishers
    // follow. manager_ is null when a test never deploys or its deployment fails. A test may also
    // have disposed the manager itself, so this can be a second dispose() on the same object.
    if (manager_) toolkit::RunUntilComplete(manager_->dispose());
    // deploy() sets idle_ before it asks for the manager, so idle_ can be present although
    // manager_ is null, and it needs a check of its own.
    if (idle_) toolkit::RunUntilComplete(idle_->dispose());
    toolkit::RunUntilComplete(welcome_->active->dispose());
    toolkit::RunUntilComplete(host_->dispose());
    toolkit::RunUntilComplete(accessibility_->state->dispose());
    toolkit::RunUntilComplete(demo_->states->dispose());
    endAgents();
    testing::resetTimeoutSwitch();
    setDemoCap(std::nullopt);
  }

  // Both clients are bound to the module's agent, as the module's own code would have them,
  // although the services behind them are provided by the platform agent.
  AccessibilityStateClient accessibilityClient() { return AccessibilityStateClient(agent(kModuleActivityAgent)); }
  SystemDemoClient demoClient() { return SystemDemoClient(agent(kModuleActivityAgent)); }

  // The screen reader turns time-outs off and on again; an interactive demo
  // caps them at 60 s until a static one.
  void expectTheSwitchesFollowTheirChannels() {
    accessibility_->screenReader(true);
    EXPECT_FALSE(isRilkActivityTimeoutEnabled());
    accessibility_->screenReader(false);
    EXPECT_TRUE(isRilkActivityTimeoutEnabled());
    demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::INTERACTIVE);
    EXPECT_EQ(demoCap(), std::optional<Seconds>(Seconds(60)));
    demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::STATIC);
    EXPECT_EQ(demoCap(), std::nullopt);
  }
  // Offers the registered tutorial handler the step of adding a card.
  toolkit::Future<Ref<warm_welcome::TutorialOpResult>> offerAddStep() {
    Ref<warm_welcome::TutorialOpRequest> add;
    add.mutate()->mutable_tutorialop()->set_type(warm_welcome::TutorialOp::ACTIVITY_SETUP_ADD);
    // The handler is known only by the handle it left with the welcome flow. at(0) throws when
    // nothing was registered, so callers first assert that there is exactly one registration.
    return warm_welcome::TutorialOpHandlerClient::fromHandle(agent(kPlatformAgent),
                                                            Ref(welcome_->registrations.at(0).handle()))
        .onTutorialOpReceived(add);
  }

  // Builds the agent's objects through the module and registers them as the
  // agent's export table does: the idle state provider and the manager as
  // lifecycle callbacks, the manager for both manager interfaces.
  toolkit::Future<std::shared_ptr<ActivityManager>> deploy(bool withWelcome = true) {
    auto broker = agent(kModuleActivityAgent);
    // The provider is built before the manager because the manager takes it as its last argument.
    // The fixture keeps its own pointer, so a test can look at the provider after the manager is
    // gone.
    idle_ = ActivityAgentModule::provideDeviceIdleStateProvider(std::nullopt, std::nullopt, std::nullopt);
    // The result is a future that is handed on without being awaited. A caller that expects
    // success runs it to completion and stores the manager, while one that expects failure lets it
    // settle and reads the error.
    auto built = ActivityAgentModule::provideActivityManager(
        broker, std::nullopt, withWelcome ? std::optional<WarmWelcomeClient>(WarmWelcomeClient(broker)) : std::nullopt,
        std::nullopt, std::nullopt, accessibilityClient(), demoClient(),
        system::KeyboardManagerModule::provideKeyboardManager(std::nullopt), idle_);
    // A local copy is taken because a lambda cannot capture a member by value on its own: it would
    // capture the fixture pointer, and the export would then follow later changes of idle_.
    auto idle = idle_;
    // Each call converts the result of the same future, so the three exports that use this lambda
    // lead to one manager and not to three.
    auto asInterface = [built] {
      return built.then([](const std::shared_ptr<ActivityManager>& m) { return std::shared_ptr<::ferrane::Interface>(m); });
    };
    // Two objects are exported for the same lifecycle interface, so each carries a qualifier that
    // tells them apart: the first belongs to the idle state provider, the second to the manager.
    // The two manager interfaces have one implementation each and need no qualifier.
    exportFrom(::ferrane::AnnotatedInterface{&::ferrane::LifecycleCallbackDescriptor::instance(),
                                             [idle] { return toolkit::MakeFuture(std::shared_ptr<::ferrane::Interface>(idle)); },
                                             "<generated-qualifier-1>", true});
    exportFrom(::ferrane::AnnotatedInterface{&::ferrane::LifecycleCallbackDescriptor::instance(), asInterface,
                                             "<generated-qualifier-2>", true});
    exportFrom(::ferrane::AnnotatedInterface{&proto::ActivityManagerServiceDescriptor::instance(), asInterface,
                                             std::nullopt, true});
    exportFrom(::ferrane::AnnotatedInterface{&proto::InternalActivityManagerServiceDescriptor::instance(), asInterface,
                                             std::nullopt, true});
    return built;
  }
  // Does the two halves of an export: the agent's broker learns how to obtain the object, then the
  // root learns which agent provides the interface. lifecycleCallback() relies on the second half
  // when it resolves a qualified id from the presenter's side.
  void exportFrom(const ::ferrane::AnnotatedInterface& annotated) {
    agent(kModuleActivityAgent)->registerAnnotatedInterface(annotated);
    ::ferrane::Handle handle;
    *handle.mutable_interfaceid() = *annotated.interfaceId();
    *handle.mutable_providerid() = ::ferrane::MakeAgentProvider(kModuleActivityAgent);
    root_->exportInterface(handle);
  }
  ::ferrane::LifecycleCallbackClient lifecycleCallback(const std::string& qualifier) {
    // Generated qualifiers are taken as text, never validated.
    return ::ferrane::LifecycleCallbackClient(
        agent(kPresenterAgent),
        root_->resolveExportedInterface(
            *::ferrane::MakeInterfaceId(::ferrane::LifecycleCallbackClient::unqualifiedInterfaceId()->id(), qualifier)));
  }
  // Pushes a view onto a new activity, through the broker.
  proto::ActivityServiceClient pushAView() {
    proto::ActivityManagerServiceClient manager(agent(kPresenterAgent));
    auto activity = proto::ActivityServiceClient::fromHandle(agent(kPresenterAgent),
                                                            toolkit::RunUntilComplete(manager.createActivity()));
    Ref<proto::PushViewRequest> push;
    push.mutate()->set_name("WeatherController");
    // Calling the mutable accessor is enough to mark the view field as present, with an empty view
    // in it.
    push.mutate()->mutable_view();
    toolkit::RunUntilComplete(activity.pushView(push));
    return activity;
  }
  // The same, then focuses the activity, which shows the view.
  void showAView() {
    toolkit::RunUntilComplete(pushAView().requestFocus());
    // The answer to requestFocus() may come before all the work it set off has ended. Running
    // until idle lets that finish, so a test can check the welcome flow's events and the time-out
    // switch directly afterwards.
    isolate_.runUntilIdle();
  }

  std::shared_ptr<DeviceIdleStateProvider> idle_;
  std::shared_ptr<ActivityManager> manager_;
  std::shared_ptr<FakeWelcomeFlow> welcome_ = std::make_shared<FakeWelcomeFlow>();
  std::shared_ptr<FakeAccessibility> accessibility_ = std::make_shared<FakeAccessibility>();
  std::shared_ptr<FakeDemo> demo_ = std::make_shared<FakeDemo>();
  // Owns the subscriptions in tests that have no manager to own them. A test may dispose it early
  // to see them end; TearDown disposes it in any case.
  std::shared_ptr<::ferrane::DefaultLifecycleHost> host_ = std::make_shared<::ferrane::DefaultLifecycleHost>();
};

TEST_F(ActivityAgentModuleTest, TheScreenReaderAndTheDemoDriveTheTimeoutSwitches) {
  toolkit::RunUntilComplete(internal::FollowTimeoutSwitches(accessibilityClient(), demoClient(), host_));
  // Subscribing alone leaves time-outs on, which gives the following steps a known starting point.
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());

  expectTheSwitchesFollowTheirChannels();

  // The subscriptions end with their host.
  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::INTERACTIVE);
  // Ending the subscriptions freezes the switches instead of resetting them. The reader is turned
  // on afterwards, yet time-outs stay enabled, and the cap keeps the 60 s of the interactive demo
  // although NO_DEMO is published.
  toolkit::RunUntilComplete(host_->dispose());
  accessibility_->screenReader(true);
  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::NO_DEMO);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
  EXPECT_EQ(demoCap(), std::optional<Seconds>(Seconds(60)));
}

TEST_F(ActivityAgentModuleTest, WithoutClientsNothingIsSubscribed) {
  // Both clients are optional. Without them the future still completes, and the two events
  // published below must leave the switches at their defaults.
  toolkit::RunUntilComplete(internal::FollowTimeoutSwitches(std::nullopt, std::nullopt, host_));
  accessibility_->screenReader(true);
  demo_->state(::orrindale::ferrane::tidelantern::system::services::demo::INTERACTIVE);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
  EXPECT_EQ(demoCap(), std::nullopt);
}

TEST_F(ActivityAgentModuleTest, AFailedSubscriptionFailsWithItsError) {
  const struct {
    bool refuseAccessibility;
    bool refuseDemo;
  } cases[] = {{true, false}, {false, true}};
  // Either refusal alone must fail the whole call; in the second case the accessibility service
  // accepts and only the demo service refuses. Both flags are written on every pass, so the
  // refusal of the first case is withdrawn before the second.
  for (const auto& c : cases) {
    accessibility_->refuse = c.refuseAccessibility;
    demo_->refuse = c.refuseDemo;
    // Each case gets a host of its own, so whatever the first case managed to subscribe cannot
    // affect the second.
    auto host = std::make_shared<::ferrane::DefaultLifecycleHost>();
    auto followed = internal::FollowTimeoutSwitches(accessibilityClient(), demoClient(), host);
    // The future is left to settle before it is read, because FailureOf looks at an outcome that
    // must already be there. Its first element is the status code.
    isolate_.runUntilIdle();
    EXPECT_EQ(::dockui::shell::testing::FailureOf(followed).first, util::task::UNAVAILABLE);
    toolkit::RunUntilComplete(host->dispose());
  }
}

// ---- The agent in a test deployment ------------------------------------------------------------------

TEST_F(ActivityAgentModuleTest, OneManagerServesBothManagerInterfacesAndItsLifecycleCallback) {
  manager_ = toolkit::RunUntilComplete(deploy());
  toolkit::RunUntilComplete(lifecycleCallback("<generated-qualifier-1>").init());
  toolkit::RunUntilComplete(lifecycleCallback("<generated-qualifier-2>").init());

  // Activities are created through one interface and counted through the other. The answer 2,
  // matched by the object that deploy() returned, shows that both interfaces reach the same
  // manager.
  proto::ActivityManagerServiceClient features(agent(kPresenterAgent));
  proto::InternalActivityManagerServiceClient internal(agent(kPresenterAgent));
  toolkit::RunUntilComplete(features.createActivity());
  toolkit::RunUntilComplete(features.createActivity());
  EXPECT_EQ(toolkit::RunUntilComplete(internal.getActivityCount())->value(), 2);
  EXPECT_EQ(manager_->activities().size(), 2u);

  // The idle state provider's callbacks have nothing to do; the manager's Dispose disposes it.
  toolkit::RunUntilComplete(lifecycleCallback("<generated-qualifier-1>").dispose());
  EXPECT_FALSE(idle_->isDeviceIdle().isDisposed());
  toolkit::RunUntilComplete(lifecycleCallback("<generated-qualifier-2>").dispose());
  EXPECT_TRUE(manager_->isDisposed());
}

TEST_F(ActivityAgentModuleTest, TheManagerFollowsTheScreenReaderAndTheDemo) {
  // When deploy() completes, the manager is already subscribed to both channels, so the switches
  // can be checked without running the isolate further.
  manager_ = toolkit::RunUntilComplete(deploy());
  expectTheSwitchesFollowTheirChannels();

  // The subscriptions end with the manager.
  toolkit::RunUntilComplete(manager_->dispose());
  accessibility_->screenReader(true);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
}

TEST_F(ActivityAgentModuleTest, AFailedSubscriptionFailsTheManager) {
  // Must be set before deploy(), because the subscription is attempted while the manager is being
  // provided. The result is not stored in manager_, which stays null, so TearDown skips it.
  accessibility_->refuse = true;
  auto built = deploy();
  isolate_.runUntilIdle();
  EXPECT_EQ(::dockui::shell::testing::FailureOf(built).first, util::task::UNAVAILABLE);
  // The manager that nobody got was disposed, and its tutorial handler with it.
  ASSERT_EQ(welcome_->registrations.size(), 1u);
  // The handle is still recorded in the fake, but the instance behind it has left its broker, so
  // the call is answered with NOT_FOUND instead of reaching a disposed manager.
  auto answered = offerAddStep();
  isolate_.runUntilIdle();
  EXPECT_EQ(::dockui::shell::testing::FailureOf(answered).first, util::task::NOT_FOUND);
}

TEST_F(ActivityAgentModuleTest, WithoutAWelcomeFlowNoTutorialHandlerExists) {
  manager_ = toolkit::RunUntilComplete(deploy(/*withWelcome=*/false));
  // Showing a view is what reports a finished step to the welcome flow when there is one. Here it
  // must leave the fake without any event.
  showAView();
  EXPECT_TRUE(welcome_->registrations.empty());
  EXPECT_TRUE(welcome_->events.empty());
  // Time-outs then follow the screen reader alone.
  accessibility_->screenReader(true);
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());
  accessibility_->screenReader(false);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
}

TEST_F(ActivityAgentModuleTest, ATutorialStepSwitchesTimeoutsOffUntilTheManagersLayoutEndsIt) {
  manager_ = toolkit::RunUntilComplete(deploy(/*withWelcome=*/true));
  ASSERT_EQ(welcome_->registrations.size(), 1u);
  // Accepting the offered step is what turns time-outs off; the registration alone does not. The
  // handler reports success, and the switch has changed by the time the answer is in.
  EXPECT_TRUE(toolkit::RunUntilComplete(offerAddStep())->success());
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());
  // The user adds a card: the manager's layout ends the step and time-outs run again.
  showAView();
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());
  // The whole list is compared, so the completion must be reported exactly once, with no other
  // event before or after it.
  EXPECT_EQ(welcome_->events, std::vector<int>{warm_welcome::ACTIVITY_ADD_COMPLETE});
}

// ---- Dispatch ------------------------------------------------------------------------------------------------

TEST(ActivityDescriptorsTest, RequestsAreMadeByMethodNameAndUnknownNamesAreRefused) {
  // One row for each of seven methods spread over six descriptors, pairing a method name with the
  // full type name of the request it takes. Methods without arguments take google.protobuf.Empty.
  const struct {
    const ::ferrane::InterfaceDescriptor* descriptor;
    std::string method;
    std::string requestType;
  } cases[] = {
      {&proto::ActivityServiceDescriptor::instance(), "GetAttributes", "google.protobuf.Empty"},
      {&proto::ActivityServiceDescriptor::instance(), "PushView", "orrindale.ferrane.tidelantern.system.activity.PushViewRequest"},
      {&proto::ActivityManagerServiceDescriptor::instance(), "CreateActivityWithAttributes",
       "orrindale.ferrane.tidelantern.system.activity.ActivityAttributes"},
      {&proto::InternalActivityManagerServiceDescriptor::instance(), "ActivitiesLayoutChannel",
       "ferrane.ipc.messaging.SubscriberChannelHandle"},
      {&proto::ActivityViewServiceDescriptor::instance(), "RequestFocus",
       "orrindale.ferrane.tidelantern.system.activity.FocusViewRequest"},
      {&proto::ActivityStateListenerDescriptor::instance(), "OnActivityStateChanged",
       "orrindale.ferrane.tidelantern.system.activity.ActivityState"},
      {&proto::ActivityViewStateListenerDescriptor::instance(), "OnScreenNavigation",
       "orrindale.api.client_op.ScreenNavigationArgs"},
  };
  // A created request must be of the right type and empty, so it serializes to nothing. Adding an
  // "s" makes a near miss: "PushView" is accepted, while "PushViews" must throw with exactly that
  // name in the message.
  for (const auto& c : cases) {
    ::ferrane::AnyRef request = c.descriptor->createRequest(c.method);
    EXPECT_EQ(request->GetTypeName(), c.requestType) << c.method;
    EXPECT_EQ(request->SerializeAsString(), "") << c.method;
    try {
      (void)c.descriptor->createRequest(c.method + "s");
      ADD_FAILURE() << "accepted " << c.method << "s";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: " + c.method + "s");
    }
  }
}

TEST_F(ActivityAgentModuleTest, AnUnknownCallNamesItsMethodAndContext) {
  manager_ = toolkit::RunUntilComplete(deploy());
  ::ferrane::CalleeContext context;
  // The descriptor is called directly, past the broker and the client. An unknown name is refused
  // by an exception at the call itself and not by a failed future, so try and catch see it;
  // detach() matters only if a future were returned.
  try {
    proto::InternalActivityManagerServiceDescriptor::instance().handleCall(
        *agent(kModuleActivityAgent), manager_, "GetActivities", context,
        ::ferrane::AnyRef(Ref<google::protobuf::Empty>())).detach();
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    // Unlike createRequest, handleCall knows who is calling and adds the context to the message.
    EXPECT_EQ(e.message(), "Unknown method: GetActivities of " + context.toString());
  }
}

TEST_F(ActivityAgentModuleTest, ThePostAnimationChannelGetsALayoutAfterTheDefaultOnesSubscribers) {
  manager_ = toolkit::RunUntilComplete(deploy());
  proto::InternalActivityManagerServiceClient internal(agent(kPresenterAgent));
  std::vector<std::string> heard;
  auto host = subscriptions_;
  // The default subscriber takes a second over each layout.
  ::ferrane::OnMessage<proto::ActivitiesLayout> first = [&heard](const Ref<proto::ActivitiesLayout>& layout) {
    heard.push_back("default " + std::to_string(layout->stackedviews_size()));
    return toolkit::Delayed(toolkit::Seconds(1));
  };
  ::ferrane::OnMessage<proto::ActivitiesLayout> second = [&heard](const Ref<proto::ActivitiesLayout>& layout) {
    heard.push_back("post-animation " + std::to_string(layout->stackedviews_size()));
    return toolkit::MakeFuture();
  };
  // The post-animation subscriber is added first and the default one second. The order in which
  // they hear a layout therefore cannot come from the order of subscription.
  Ref<proto::ActivitiesLayoutSubscribeRequest> postAnimation;
  postAnimation.mutate()->set_postanimation(true);
  open(internal.subscribeToActivitiesLayoutChannel(second, host, postAnimation));
  open(internal.subscribeToActivitiesLayoutChannel(first, host, Ref<proto::ActivitiesLayoutSubscribeRequest>()));
  // Lets the one-second delays of the first deliveries run out. It has to happen before an
  // activity exists, since a loop that runs every timer would also run an activity's time-out.
  while (isolate_.advanceToNextTimer()) {
  }
  auto activity = pushAView();
  heard.clear();

  auto focused = activity.requestFocus();
  // At this point the default subscriber has heard the layout and is still inside its second, and
  // the other one has heard nothing. Only after advancing one second may the second entry appear
  // and the focus request be awaited.
  isolate_.runUntilIdle();
  EXPECT_EQ(heard, std::vector<std::string>{"default 1"});
  isolate_.advance(toolkit::Seconds(1));
  toolkit::RunUntilComplete(focused);
  EXPECT_EQ(heard, (std::vector<std::string>{"default 1", "post-animation 1"}));
}

}  // namespace
}  // namespace dockui::activities::activity
