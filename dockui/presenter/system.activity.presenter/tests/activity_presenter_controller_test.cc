/*
 * Runs the activity presenter's controller and service against fake providers on a broker and
 * checks what comes out at the far ends: models sent to the view, flags in the proxy's model,
 * calls in a shared log and values on subscribed channels. The fixture provides the fakes first,
 * build() then makes the controller over clients of them, and attach() or publish() feeds it a
 * lifecycle state or a layout. Work crosses an event loop, so the helpers run the loop until idle
 * before a test reads results. SurfacesOfLayout is tested alone, as a plain mapping from layout to
 * model.
 */
#include "dockui/presenter/system.activity.presenter/activity_presenter_controller.h"
#include "dockui/presenter/system.activity.presenter/activity_agent_module.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_fakes.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_test_support.h"

namespace dockui::presenter {
namespace {

using dockui::shell::testing::AgentsTest;
using ferrane::Ref;
using presenter_proto::ActivityPresenterModel;
using presenter_proto::Surface;
using presenter_proto::SurfaceHeader;
using testing::FakeActivityManager;
using testing::FakeExecution;
using testing::FakePlatformContext;
using testing::Handle;
namespace impl = ::orrindale::ferrane::client::core::impl;

// The fakes are provided on the other three agents and the controller is built on this one, so its
// calls to them go through the broker. The ui agent also plays the caller in the tests that use
// the controller or the service from outside.
constexpr char kPresenterAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.presenter.presenter_agent";
constexpr char kActivityAgent[] = "agent:activity";
constexpr char kHostAgent[] = "agent:host";
constexpr char kUiAgent[] = "agent:ui";

// Parses protobuf text format. A text that does not parse fails the test with the text in the
// output, but the function still returns, so the checks after it run on whatever was read.
template <class M>
M Text(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

class FakeAccessibilityGestures final : public accessibility::AccessibilityGestureService {
 public:
  toolkit::Future<void> registerAccessibilityGestureEventHandler(
      ferrane::CalleeContext&, Ref<accessibility::RegisterAccessibilityGestureEventHandlerRequest> request) override {
    // The request is copied because the test uses its handle later, long after the call has
    // returned, to call the registered handler.
    registrations.push_back(*request);
    return toolkit::MakeFuture();
  }
  std::vector<accessibility::RegisterAccessibilityGestureEventHandlerRequest> registrations;
};

// The publisher is created without a value. SetUp gives it a first one before a controller can
// subscribe, and TearDown disposes it.
class FakeCommunication final : public communication::CommunicationStateService {
 public:
  std::shared_ptr<ferrane::BasePublisher<communication::CommunicationState>> getCommunicationStateChannelPublisher()
      override {
    return state;
  }
  std::shared_ptr<ferrane::ValuePublisher<communication::CommunicationState>> state =
      ferrane::ValuePublisher<communication::CommunicationState>::Create();
};

// The view: records each model it is asked to animate to.
class FakeViewCommands final : public presenter_proto::ActivityPresenterViewCommands {
 public:
  toolkit::Future<void> animateActivitiesLayoutUpdate(ferrane::CalleeContext&, Ref<ActivityPresenterModel> model) override {
    models.push_back(*model);
    return toolkit::MakeFuture();
  }
  std::vector<ActivityPresenterModel> models;
};

// The presenter view's proxy as the views service would make it: a model, a
// lifecycle the test sets, the commands client of the fake view.
class FakeViewProxy final : public PresenterViewProxy {
 public:
  explicit FakeViewProxy(std::shared_ptr<ferrane::Broker> broker) : broker_(std::move(broker)) {}
  const Ref<ViewHandle>& viewHandle() const override { return handle_; }
  toolkit::ValueListenable<ferrane::client::ViewLifecycleState>& lifecycle() override { return lifecycle_; }
  // Applies the update at once to one message that is kept for the whole test. Fields add up: a
  // flag set by one update keeps its value until a later update writes it, which is why the tests
  // can read several flags after separate events.
  toolkit::Future<void> setModel(std::function<void(ActivityPresenterModel&)> update) override {
    update(model);
    return toolkit::MakeFuture();
  }
  // The client is made over the presenter's broker, so an animate call made with it arrives at the
  // FakeViewCommands provided on the ui agent and not at this proxy.
  toolkit::Future<std::shared_ptr<presenter_proto::ActivityPresenterViewCommandsClient>> commands() const override {
    return toolkit::MakeFuture(std::make_shared<presenter_proto::ActivityPresenterViewCommandsClient>(broker_));
  }
  void setLifecycle(ferrane::client::ViewLifecycleState state) { lifecycle_.setValue(state); }

  ActivityPresenterModel model;

 private:
  std::shared_ptr<ferrane::Broker> broker_;
  Ref<ViewHandle> handle_{Handle("presenter")};
  // Starts in a state other than ATTACHED, so a freshly built controller has no attached view
  // until the test calls attach().
  toolkit::ValueNotifier<ferrane::client::ViewLifecycleState> lifecycle_{impl::VIEW_LIFECYCLE_STATE_UNKNOWN};
};

class ActivityPresenterControllerTest : public AgentsTest {
 protected:
  // Everything is provided before build(), whose clients look to the broker for these services.
  // The manager and the execution write into the same log_, which lets a test compare the order of
  // calls across the two.
  void SetUp() override {
    manager_->log = log_;
    testing::LogStops(*execution_, log_);
    provide(kActivityAgent, activity_proto::InternalActivityManagerServiceDescriptor::instance(), manager_);
    provide(kHostAgent, execution::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHostAgent, platform_context::PlatformContextServiceDescriptor::instance(), platform_);
    provide(kHostAgent, accessibility::AccessibilityGestureServiceDescriptor::instance(), accessibility_);
    provide(kHostAgent, communication::CommunicationStateServiceDescriptor::instance(), communication_);
    provide(kUiAgent, presenter_proto::ActivityPresenterViewCommandsDescriptor::instance(), view_);
    // Both channels hold an empty message before the controller exists, so it finds a current
    // value when it subscribes. The defaults seen right after build() rest on this.
    toolkit::RunUntilComplete(platform_->context->setValue(Ref(platform_context::PlatformContext())));
    toolkit::RunUntilComplete(communication_->state->setValue(Ref(communication::CommunicationState())));
  }
  void TearDown() override {
    // The controller is disposed first, while the publishers and agents it is connected to still
    // exist; the publishers follow and the agents end last. The null check covers a test that
    // never called build().
    if (controller_) toolkit::RunUntilComplete(controller_->dispose());
    toolkit::RunUntilComplete(manager_->layouts->dispose());
    toolkit::RunUntilComplete(platform_->context->dispose());
    toolkit::RunUntilComplete(communication_->state->dispose());
    endAgents();
  }
  // Makes the controller over the fakes and runs the loop until its start-up work is done. The
  // view is still unattached afterwards, and the default locale is a future that stays open until
  // a test completes locale_.
  void build(bool withOptional = true) {
    auto broker = agent(kPresenterAgent);
    proxy_ = std::make_shared<FakeViewProxy>(broker);
    ActivityPresenterControllerImpl::Deps deps{
        .broker = broker,
        .activityManager = activity_proto::InternalActivityManagerServiceClient(broker),
        .execution = execution::OrrindaleExecutionServiceClient(broker),
        .defaultLocale = [this] { return locale_.future(); },
        .platformContext = platform_context::PlatformContextServiceClient(broker),
        .viewProxy = proxy_,
    };
    // Without this block the two clients stay unset in deps. The fakes are still provided on the
    // broker, so a test can tell that the controller did not ask for them.
    if (withOptional) {
      deps.accessibilityGestures = accessibility::AccessibilityGestureServiceClient(broker);
      deps.communicationState = communication::CommunicationStateServiceClient(broker);
    }
    controller_ = ActivityPresenterControllerImpl::create(std::move(deps));
    isolate_.runUntilIdle();
  }
  void attach() {
    proxy_->setLifecycle(impl::ATTACHED);
    isolate_.runUntilIdle();
  }
  // Waits for the publisher to take the value, then runs the loop so that the value can pass
  // through the controller and on to the view. Without the second step a test could read the
  // view's models too early.
  void publish(const std::string& layout) {
    toolkit::RunUntilComplete(manager_->layouts->setValue(Ref(Text<activity_proto::ActivitiesLayout>(layout))));
    isolate_.runUntilIdle();
  }
  // Registers the controller as an instance on its own agent and makes a client for that handle on
  // the ui agent. Calls then take the same way as those of a real view, through the handle and the
  // descriptor, instead of straight into the object.
  presenter_proto::ActivityPresenterControllerClient controllerClient() {
    auto handle = agent(kPresenterAgent)->registerInstance(presenter_proto::ActivityPresenterControllerDescriptor::instance(),
                                                           controller_);
    return presenter_proto::ActivityPresenterControllerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
        agent(kUiAgent), handle.as<presenter_proto::ActivityPresenterControllerHandle>()->internalhandledontinspect());
  }

  // Shared by pointer because the fakes keep it too. Tests clear it in place and do not replace
  // it, or the fakes would go on writing into the old one.
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<FakeActivityManager> manager_ = std::make_shared<FakeActivityManager>();
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakePlatformContext> platform_ = std::make_shared<FakePlatformContext>();
  std::shared_ptr<FakeAccessibilityGestures> accessibility_ = std::make_shared<FakeAccessibilityGestures>();
  std::shared_ptr<FakeCommunication> communication_ = std::make_shared<FakeCommunication>();
  std::shared_ptr<FakeViewCommands> view_ = std::make_shared<FakeViewCommands>();
  std::shared_ptr<FakeViewProxy> proxy_;
  std::shared_ptr<ActivityPresenterControllerImpl> controller_;
  // Can be completed once. Until then the controller works without a known locale.
  toolkit::Completer<std::string> locale_;
};

// One activity header and three surfaces, one for each way the header can go: MEDIA drops it,
// CANVAS copies it with its mode, and a surface without a mode gets it as HEADER_MODE_UNSPECIFIED.
// The last surface sets both animations to their unspecified values, which must give the same
// slide defaults as leaving them out.
const char kHeaderLayout[] = R"(
  activityAttributes { header { title: "Timer" provider { cloudProviderInfo { logoUrl: "https://logo.invalid" } } } }
  stackedViews { name: "media" attributes { headerMode: MEDIA } }
  stackedViews { name: "canvas" attributes { headerMode: CANVAS addAnimationBehavior: QUICK_FADE_IN } }
  stackedViews { name: "plain" attributes { addAnimationBehavior: ADD_ANIMATION_UNSPECIFIED
                                            removeAnimationBehavior: REMOVE_ANIMATION_UNSPECIFIED } }
)";

TEST(SurfacesOfLayoutTest, LayoutsMapToSurfaces) {
  struct Case {
    std::string name;
    std::string layout;
    std::string model;
  };
  // In the second case the surface asks for CANVAS but gets no header, since the activity has none
  // to copy. Its interruption loses the translucency and the fade-in, which do not appear in the
  // expected interrupt surface, while the name and the powerswipe options are carried over.
  const Case cases[] = {
      {"header modes", kHeaderLayout,
       R"(stackedSurface { name: "media" addAnimationBehavior: SLIDE_IN_FROM_RIGHT removeAnimationBehavior: SLIDE_OUT_TO_RIGHT
                           heroTransitionDestination: false locale: "" isTranslucent: false containerBackgroundColor: 0 viewHandle {} }
          stackedSurface { name: "canvas" addAnimationBehavior: QUICK_FADE_IN removeAnimationBehavior: SLIDE_OUT_TO_RIGHT
                           heroTransitionDestination: false locale: "" isTranslucent: false containerBackgroundColor: 0 viewHandle {}
                           header { title: "Timer" provider { cloudProviderInfo { logoUrl: "https://logo.invalid" } } surfaceHeaderMode: CANVAS } }
          stackedSurface { name: "plain" addAnimationBehavior: SLIDE_IN_FROM_RIGHT removeAnimationBehavior: SLIDE_OUT_TO_RIGHT
                           heroTransitionDestination: false locale: "" isTranslucent: false containerBackgroundColor: 0 viewHandle {}
                           header { title: "Timer" provider { cloudProviderInfo { logoUrl: "https://logo.invalid" } } surfaceHeaderMode: HEADER_MODE_UNSPECIFIED } }
          interruptSurface { name: "" locale: "" containerBackgroundColor: 0 viewHandle {} })"},
      {"no activity header",
       R"(stackedViews { name: "canvas" attributes { headerMode: CANVAS removeAnimationBehavior: NO_ANIMATION
                                                      isTranslucent: true heroTransitionDestination: true locale: "de-DE"
                                                      containerBackgroundColor: 255 } }
          interruption { name: "timer" attributes { isTranslucent: true addAnimationBehavior: QUICK_FADE_IN
                                                    powerswipeOptions { disablePowerswipe: true } } })",
       R"(stackedSurface { name: "canvas" addAnimationBehavior: SLIDE_IN_FROM_RIGHT removeAnimationBehavior: NO_ANIMATION
                           heroTransitionDestination: true locale: "de-DE" isTranslucent: true containerBackgroundColor: 255 viewHandle {} }
          interruptSurface { name: "timer" locale: "" containerBackgroundColor: 0 viewHandle {}
                             powerswipeOptions { disablePowerswipe: true } })"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ActivityPresenterModel model = SurfacesOfLayout(Text<activity_proto::ActivitiesLayout>(c.layout));
    // The debug text prints fields that are set even when they hold their default, such as locale:
    // "" or isTranslucent: false. The comparison therefore also fails when the mapping leaves such
    // a field unset.
    EXPECT_EQ(model.ShortDebugString(), Text<ActivityPresenterModel>(c.model).ShortDebugString());
    // Without an interruption the interrupt surface is there, with the empty handle.
    EXPECT_TRUE(model.has_interruptsurface());
  }
}

TEST_F(ActivityPresenterControllerTest, LayoutsReachTheViewOnlyWhileItIsAttached) {
  build();
  toolkit::ScopedLogCapture capture;
  publish("stackedViews { name: \"early\" }");
  // The layout is held by the publisher alone at this point: no subscription has been made and
  // nothing is sent to the view.
  EXPECT_TRUE(view_->models.empty());
  EXPECT_EQ(manager_->subscribeRequests.size(), 0u);

  attach();
  // Attaching is what makes the controller subscribe, and the subscription brings the layout
  // published before it.
  EXPECT_EQ(manager_->subscribeRequests.size(), 1u);
  ASSERT_EQ(view_->models.size(), 1u);  // the current layout, on subscribing
  EXPECT_EQ(view_->models[0].stackedsurface(0).name(), "early");

  proxy_->setLifecycle(impl::DETACHED);
  // The subscription outlives the detaching, so this layout still arrives at the controller. It is
  // dropped there with the warning checked below, and the count of models stays at 1.
  publish("stackedViews { name: \"while detached\" }");
  EXPECT_EQ(view_->models.size(), 1u);
  const auto lines = capture.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "WARNING activity_presenter_controller_impl Skipping ActivitiesLayout updated since the view is "
                      "not attached."),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO activity_presenter_controller_impl Presenter view lifecycle DETACHED"),
            lines.end());

  // Attached again: subscribed again, the layout restores the stack.
  attach();
  EXPECT_EQ(manager_->subscribeRequests.size(), 2u);
  // A lower bound is enough here. What matters is that the last model holds the layout that was
  // dropped while the view was detached.
  ASSERT_GE(view_->models.size(), 2u);
  EXPECT_EQ(view_->models.back().stackedsurface(0).name(), "while detached");
}

// The flag follows the tag of the last stacked surface, the top one. A tag on a surface below it
// does not count, and an empty layout clears the flag.
TEST_F(ActivityPresenterControllerTest, ThePlatformViewsTagSetsAndClearsTheHintAnimationFlag) {
  build();
  attach();
  struct Case {
    std::string layout;
    bool disabled;
  };
  // The expected values alternate from the initial false: true, false, true, false. Each case must
  // change the flag, so a value left over from the case before cannot pass.
  const Case cases[] = {
      {"stackedViews { name: \"a\" } stackedViews { name: \"b\" attributes { tag { containsPlatformViews: true } } }", true},
      {"stackedViews { name: \"a\" attributes { tag { containsPlatformViews: true } } } stackedViews { name: \"b\" }", false},
      {"stackedViews { name: \"b\" attributes { tag { containsPlatformViews: true } } }", true},
      {"", false},
  };
  for (const auto& c : cases) {
    publish(c.layout);
    EXPECT_EQ(proxy_->model.disablegesturehintanimation(), c.disabled) << c.layout;
  }
}

// Runs without attach(): both flags reach the proxy's model while the view is still unattached.
TEST_F(ActivityPresenterControllerTest, FlagsFollowTheCommunicationStateAndThePlatformContext) {
  build();
  EXPECT_FALSE(proxy_->model.disabletopswipe());
  EXPECT_TRUE(proxy_->model.enablebackgestures());  // a context without the field
  communication::CommunicationState active;
  active.set_iscommunicationappactive(true);
  toolkit::RunUntilComplete(communication_->state->setValue(Ref(active)));
  platform_context::PlatformContext noBack;
  // An explicit false differs from an absent field. The empty context from SetUp left back
  // gestures on, and this one turns them off.
  noBack.set_userilkbackgestures(false);
  toolkit::RunUntilComplete(platform_->context->setValue(Ref(noBack)));
  isolate_.runUntilIdle();
  EXPECT_TRUE(proxy_->model.disabletopswipe());
  EXPECT_FALSE(proxy_->model.enablebackgestures());
}

// Each of the three gestures must first ask the execution to stop and then navigate. The fakes
// share one log and the whole vector is compared, so a swapped order, a missing stop or an extra
// call fails. The digits 111 mean that listening, executing and speaking are all to stop.
TEST_F(ActivityPresenterControllerTest, GesturesStopTheInteractionThenNavigate) {
  build();
  auto client = controllerClient();
  struct Case {
    std::string name;
    std::function<void()> call;
    std::string navigation;
  };
  const Case cases[] = {
      {"swipe down", [&] { toolkit::RunUntilComplete(client.onSwipeDownFromTop()); }, "HandleScreenNavigation 16"},
      {"close", [&] { toolkit::RunUntilComplete(client.onHeaderExitButtonTapped()); }, "HandleScreenNavigation 4"},
      {"dismissed",
       [&] { EXPECT_TRUE(toolkit::RunUntilComplete(client.onGestureDismissed())->value()); },
       "HandleScreenNavigation 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the comparison below sees the calls of this gesture alone.
    log_->clear();
    c.call();
    EXPECT_EQ(*log_, (std::vector<std::string>{"StopOrrindaleInteraction 111", c.navigation}));
  }
  // A back gesture event is passed on to the manager and nothing else: a stop request or a
  // navigation beside it would break the exact comparison.
  log_->clear();
  BackGestureEvent event;
  event.set_type(BackGestureEvent::UPDATE);
  toolkit::RunUntilComplete(client.onBackGestureEvent(Ref(event)));
  EXPECT_EQ(*log_, std::vector<std::string>{"OnBackGestureEvent UPDATE"});
}

TEST_F(ActivityPresenterControllerTest, TheLeftEdgeSwipeIsAnsweredByWhetherBackWasHandled) {
  build();
  // The controller registers its handler during build(), with no attached view. ASSERT guards the
  // indexing on the next line.
  ASSERT_EQ(accessibility_->registrations.size(), 1u);
  const auto& registration = accessibility_->registrations[0];
  EXPECT_EQ(registration.eventtype(), accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE);
  EXPECT_EQ(registration.priority(), 2);
  // Builds the caller's side from the handle the controller sent when it registered, on the agent
  // that provides the accessibility service. The swipes thus reach the handler the way that
  // service would call it.
  auto handler = accessibility::AccessibilityGestureEventHandlerClient::fromHandle(
      agent(kHostAgent), Ref(registration.handle()));
  auto swipe = [&](accessibility::AccessibilityGestureEvent::Type type) {
    accessibility::AccessibilityGestureEvent event;
    event.set_type(type);
    return *toolkit::RunUntilComplete(handler.onAccessibilityGestureEvent(Ref(event)));
  };
  struct Case {
    std::string name;
    bool handlesBack;
    accessibility::AccessibilityGestureEvent::Type type;
    bool localeKnown;
    bool handled;
    std::string utterance;
  };
  // The order matters, because the locale can be completed once and stays known. The case that
  // needs it unknown has to come before the one that completes it. The last case keeps both the
  // willing manager and the locale, so the gesture's type alone accounts for the refusal.
  const Case cases[] = {
      {"not handled", false, accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE, false, false, ""},
      {"before the locale", true, accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE, false, true,
       "Navigated back."},
      {"handled", true, accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE, true, true, "Navigated back."},
      {"another gesture", true, accessibility::AccessibilityGestureEvent::SWIPE_UNSPECIFIED, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager_->handlesBack = c.handlesBack;
    // Two cases ask for a known locale; the check keeps the second from completing the completer
    // again.
    if (c.localeKnown && !locale_.isCompleted()) {
      locale_.complete("en-US");
      isolate_.runUntilIdle();
    }
    log_->clear();
    const auto answer = swipe(c.type);
    // The answer carries the handled field in every case, also when it is false. The utterance is
    // present just when back was handled; otherwise the field is unset and reads as an empty
    // string.
    EXPECT_TRUE(answer.has_handled());
    EXPECT_EQ(answer.handled().value(), c.handled);
    EXPECT_EQ(answer.has_utterance(), !c.utterance.empty());
    EXPECT_EQ(answer.utterance(), c.utterance);
  }
}

// The fake gesture service is still provided, so an empty list means that the controller made no
// registration. Building without the two clients must also leave no uncaught error.
TEST_F(ActivityPresenterControllerTest, WithoutOptionalServicesNothingIsRegistered) {
  build(false);
  EXPECT_TRUE(accessibility_->registrations.empty());
  EXPECT_TRUE(uncaught_.empty());
}

TEST_F(ActivityPresenterControllerTest, TheServiceGivesTheViewAndTheTwoPublishedValues) {
  build();
  provide(kPresenterAgent, presenter_proto::ActivityPresenterServiceDescriptor::instance(),
          std::make_shared<ActivityPresenterServiceImpl>(controller_));
  presenter_proto::ActivityPresenterServiceClient service(agent(kUiAgent));
  // Asked twice to show that the view's handle is stable: both answers serialize to the same bytes
  // as the proxy's handle.
  auto first = toolkit::RunUntilComplete(service.getActivitiesView());
  auto second = toolkit::RunUntilComplete(service.getActivitiesView());
  EXPECT_EQ(first->SerializeAsString(), Handle("presenter").SerializeAsString());
  EXPECT_EQ(second->SerializeAsString(), first->SerializeAsString());

  dockui::shell::testing::Received<google::protobuf::BoolValue> filling;
  dockui::shell::testing::Received<presenter_proto::ActivityPresenterViewState> offset;
  // Each subscription delivers the current value first, which is why one value is expected before
  // anything has been set.
  open(service.subscribeToIsFillingScreenChannel(filling.record(), subscriptions_));
  open(service.subscribeToIsActivitiesViewOffsetChannel(offset.record(), subscriptions_));
  isolate_.runUntilIdle();
  ASSERT_EQ(filling.values.size(), 1u);
  EXPECT_FALSE(filling.values[0]->value());
  ASSERT_EQ(offset.values.size(), 1u);
  // The first view state sets both flags, to false: a subscriber that tests
  // presence sees them.
  EXPECT_TRUE(offset.values[0]->has_isactivitiesviewverticallyoffset());
  EXPECT_TRUE(offset.values[0]->has_hasactivitiesonverticaloffsetchange());
  EXPECT_FALSE(offset.values[0]->isactivitiesviewverticallyoffset());
  EXPECT_FALSE(offset.values[0]->hasactivitiesonverticaloffsetchange());

  // The values are set through the controller's client and read through the service's channels, so
  // this part shows that both sides share the same publishers.
  auto client = controllerClient();
  google::protobuf::BoolValue yes;
  yes.set_value(true);
  toolkit::RunUntilComplete(client.setIsFillingScreen(Ref(yes)));
  presenter_proto::ActivityPresenterViewState state;
  state.set_isactivitiesviewverticallyoffset(true);
  state.set_hasactivitiesonverticaloffsetchange(true);
  toolkit::RunUntilComplete(client.setIsActivitiesViewVerticallyOffset(Ref(state)));
  isolate_.runUntilIdle();
  // One value from subscribing and one from the change. A repeated delivery of either would fail
  // the count.
  ASSERT_EQ(filling.values.size(), 2u);
  EXPECT_TRUE(filling.values[1]->value());
  ASSERT_EQ(offset.values.size(), 2u);
  EXPECT_TRUE(offset.values[1]->hasactivitiesonverticaloffsetchange());
}

TEST_F(ActivityPresenterControllerTest, UnknownMethodsAreRefusedWithTheCallsContext) {
  build();
  ferrane::CalleeContext context;
  // The refusal is thrown out of handleCall itself and not stored in the returned future, which is
  // never awaited here. The message names the method and the call's context.
  try {
    auto call = presenter_proto::ActivityPresenterControllerDescriptor::instance().handleCall(
        *agent(kPresenterAgent), controller_, "OnSwipeUp", context, ferrane::AnyRef(Ref<google::protobuf::Empty>()));
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: OnSwipeUp of " + context.toString());
  }
}

// The service is made from a future controller, so it stays pending while that future is open,
// even after the loop has run dry.
TEST_F(ActivityPresenterControllerTest, TheModuleProvidesTheServiceOnceTheControllerExists) {
  build();
  toolkit::Completer<std::shared_ptr<ActivityPresenterControllerImpl>> made;
  auto provided = ActivityAgentModule::provideActivityPresenterService(made.future());
  isolate_.runUntilIdle();
  EXPECT_FALSE(provided.isCompleted());
  made.complete(controller_);
  auto service = toolkit::RunUntilComplete(provided);
  // The service object is called directly here, with a context of its own and no broker between.
  ferrane::CalleeContext context;
  EXPECT_EQ(toolkit::RunUntilComplete(service->getActivitiesView(context))->SerializeAsString(),
            Handle("presenter").SerializeAsString());

  // A controller that could not be made fails the service with its error.
  auto failed = ActivityAgentModule::provideActivityPresenterService(
      toolkit::Future<std::shared_ptr<ActivityPresenterControllerImpl>>::Failed(toolkit::StateError("no view")));
  isolate_.runUntilIdle();
  // ASSERT, because the next line reads the error, which a future that has not failed would not
  // have.
  ASSERT_TRUE(failed.hasError());
  EXPECT_EQ(toolkit::ErrorText(failed.error().error), "StateError: no view");
}

}  // namespace
}  // namespace dockui::presenter
