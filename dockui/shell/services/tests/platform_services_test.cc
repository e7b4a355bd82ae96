// The fixed-state platform agents, the screen-touch service and the
// accessibility-gesture interfaces, through the broker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/services/fixed_state_services.h"
#include "dockui/shell/services/screen_touch_service.h"
#include "orrindale/ferrane/tidelantern/platform_services/accessibility/accessibility_gesture.ferrane.h"
#include "orrindale/ferrane/tidelantern/platform_services/hardware/hardware_event.ferrane.h"

namespace dockui::shell::testing {
namespace {

namespace accessibility = orrindale::ferrane::tidelantern::platform_services::accessibility;

constexpr char kReadinessAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.system_readiness.system_readiness";
constexpr char kHomeViewAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.home_view_state.home_view_state";
constexpr char kThemeAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.theme.theme";
constexpr char kScreenTouchAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.screen_touch.screen_touch";

class PlatformServicesTest : public AgentsTest {
 protected:
  // The derived fixtures call endAgents() themselves, because ScreenTouchTest has to dispose of
  // its service first.
  void TearDown() override { endAgents(); }
};

TEST_F(PlatformServicesTest, FixedAgentsPublishTheirConstantStateAtOnce) {
  provide(kReadinessAgent, readiness::SystemReadinessServiceDescriptor::instance(),
          SystemReadinessModule::provideSystemReadinessService());
  provide(kHomeViewAgent, home_view_state::HomeViewStateServiceDescriptor::instance(),
          HomeViewStateModule::provideHomeViewStateService());
  provide(kThemeAgent, theme::ThemeModeServiceDescriptor::instance(), ThemeServiceAgentModule::provideThemeModeService());

  // Two agents resolving the readiness service both get READY.
  Received<readiness::SystemReadinessResponse> first, second;
  // The values are checked right after the subscriptions are opened, because the state must be
  // there at once. Two agents are used to show that one subscriber does not use up the value.
  open(readiness::SystemReadinessServiceClient(agent("agent:first")).subscribeToSystemReadinessChannel(first.record(), subscriptions_));
  open(readiness::SystemReadinessServiceClient(agent("agent:second")).subscribeToSystemReadinessChannel(second.record(), subscriptions_));
  for (const auto* received : {&first, &second}) {
    ASSERT_EQ(received->values.size(), 1u);
    EXPECT_EQ(received->values[0]->state(), orrindale::ferrane::tidelantern::platform::corvane::system_readiness::READY);
  }

  home_view_state::HomeViewStateServiceClient homeView(agent("agent:first"));
  Received<home_view_state::HomeViewState> plain, withPageType;
  open(homeView.subscribeToViewStateChannel(plain.record(), subscriptions_));
  open(homeView.subscribeToViewStateWithPageTypeChannel(withPageType.record(), subscriptions_));
  // The plain channel must stay silent, so queued work is run first; otherwise an empty list could
  // just mean that nothing had been delivered yet.
  isolate_.runUntilIdle();
  EXPECT_TRUE(plain.values.empty());
  ASSERT_EQ(withPageType.values.size(), 1u);
  EXPECT_EQ(withPageType.values[0]->state(), home_view_state::HomeViewState::ACTIVITY);
  // The page type reads as UNSPECIFIED because it is unset. Both checks are needed, as the getter
  // alone would return the same for a field set to that value.
  EXPECT_FALSE(withPageType.values[0]->has_homepagetype());
  EXPECT_EQ(withPageType.values[0]->homepagetype(), home_view_state::PageMetadata::UNSPECIFIED);

  Received<theme::TLThemeMode> modes;
  open(theme::ThemeModeServiceClient(agent("agent:first")).subscribeToThemeModeChannel(modes.record(), subscriptions_));
  ASSERT_EQ(modes.values.size(), 1u);
  EXPECT_EQ(modes.values[0]->SerializeAsString(), "");
  EXPECT_EQ(modes.values[0]->mode(), theme::TLThemeMode::LIGHT_THEME);
}

class ScreenTouchTest : public AgentsTest {
 protected:
  // The service is provided before the client is built, since building a client for a service that
  // nobody provides throws, as the last test shows for two others. Both channels are opened before
  // any touch, so ongoing_ starts with the initial false and touches_ sees the first event.
  void SetUp() override {
    provide(kScreenTouchAgent, screen_touch::ScreenTouchEventServiceDescriptor::instance(), service_);
    client_.emplace(agent("agent:root"));
    open(client_->subscribeToOngoingPointerEventChannel(ongoing_.record(), subscriptions_));
    open(client_->subscribeToScreenTouchEventChannel(touches_.record(), subscriptions_));
  }
  // The service is disposed, and that future completed, before endAgents() ends the agents it was
  // provided through.
  void TearDown() override {
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(service_->dispose(context));
    endAgents();
  }

  // Returns once the isolate is idle, so both channels have delivered and a test can look at the
  // lists directly.
  void touch(screen_touch::ScreenTouchEvent::Type type) {
    screen_touch::ScreenTouchEvent event;
    event.set_type(type);
    event.mutable_position()->set_x(12.5);
    toolkit::RunUntilComplete(client_->onScreenTouch(Ref(event)));
    isolate_.runUntilIdle();
  }
  std::vector<bool> ongoing() const {
    std::vector<bool> out;
    for (const auto& value : ongoing_.values) out.push_back(value->value());
    return out;
  }

  std::shared_ptr<ScreenTouchEventServiceImpl> service_ = ScreenTouchModule::providerScreenTouchEventServiceImpl();
  std::optional<screen_touch::ScreenTouchEventServiceClient> client_;
  Received<google::protobuf::BoolValue> ongoing_;
  Received<screen_touch::ScreenTouchEvent> touches_;
};

TEST_F(ScreenTouchTest, TheOngoingStateChangesOnlyWithTheFirstDownAndTheLastUp) {
  using Event = screen_touch::ScreenTouchEvent;
  // A subscriber before any touch gets false at once.
  EXPECT_EQ(ongoing(), std::vector<bool>{false});
  // The number of pointers down goes 1, 2, 1, 1, 0. The step from 0 to 1 publishes true and the
  // one from 1 to 0 publishes false; those in between publish nothing.
  touch(Event::DOWN);
  touch(Event::DOWN);
  touch(Event::UP);
  // UNKNOWN must not count as a press: one pointer would then remain after the next UP, and the
  // closing false would be missing.
  touch(Event::UNKNOWN);
  touch(Event::UP);
  EXPECT_EQ(ongoing(), (std::vector<bool>{false, true, false}));
  // An UP with no pointer down publishes nothing but still goes out.
  touch(Event::UP);
  // The count stops at 0. At -1 the next DOWN would bring it just to 0, and the start of that
  // touch would be lost.
  EXPECT_EQ(service_->pointerCount(), 0);
  EXPECT_EQ(ongoing(), (std::vector<bool>{false, true, false}));
  ASSERT_EQ(touches_.values.size(), 6u);
  EXPECT_EQ(touches_.values[3]->type(), Event::UNKNOWN);
  EXPECT_EQ(touches_.values[5]->ShortDebugString(), "type: UP position { x: 12.5 }");
}

TEST_F(ScreenTouchTest, AResetWithPointersDownPublishesFalse) {
  using Event = screen_touch::ScreenTouchEvent;
  touch(Event::DOWN);
  touch(Event::DOWN);
  // Takes the count from 2 to 0 in one step and publishes a single false, as the last UP would.
  toolkit::RunUntilComplete(client_->resetOngoingPointerCount());
  isolate_.runUntilIdle();
  EXPECT_EQ(ongoing(), (std::vector<bool>{false, true, false}));
  // This UP belongs to a pointer that was down before the reset. It changes nothing, so the DOWN
  // after it goes from 0 to 1 and publishes true.
  touch(Event::UP);
  EXPECT_EQ(service_->pointerCount(), 0);
  touch(Event::DOWN);
  EXPECT_EQ(ongoing(), (std::vector<bool>{false, true, false, true}));
}

// A handler as the presenter registers one: it used a left swipe.
class BackHandler final : public accessibility::AccessibilityGestureEventHandler {
 public:
  std::vector<int> events;
  toolkit::Future<Ref<accessibility::AccessibilityGestureEventResponse>> onAccessibilityGestureEvent(
      ferrane::CalleeContext&, Ref<accessibility::AccessibilityGestureEvent> request) override {
    events.push_back(request->type());
    accessibility::AccessibilityGestureEventResponse response;
    // For other types the response stays untouched: handled is then absent, not false, and the
    // test below relies on that difference.
    if (request->type() == accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE) {
      response.mutable_handled()->set_value(true);
      response.set_utterance("Navigated back.");
    }
    return toolkit::MakeFuture(Ref(response));
  }
};

TEST_F(PlatformServicesTest, GestureHandlersAreCalledByHandleAndTheirAnswerKeepsPresence) {
  auto handler = std::make_shared<BackHandler>();
  // The handler is registered as an instance with the presenter's broker, which returns a handle
  // to it. The gestures agent builds its client from that handle, so no exported interface has to
  // be resolved.
  auto handle = agent("agent:presenter")
                    ->registerInstance(accessibility::AccessibilityGestureEventHandlerDescriptor::instance(), handler)
                    .as<accessibility::AccessibilityGestureEventHandlerHandle>();
  accessibility::RegisterAccessibilityGestureEventHandlerRequest registration;
  registration.set_eventtype(accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE);
  registration.set_priority(2);
  *registration.mutable_handle() = *handle;
  // The outside service parses the registration and calls back through it.
  accessibility::RegisterAccessibilityGestureEventHandlerRequest parsed;
  // Going through bytes shows that the handle still works when it is rebuilt from its serialized
  // form.
  ASSERT_TRUE(parsed.ParseFromString(registration.SerializeAsString()));
  auto caller = accessibility::AccessibilityGestureEventHandlerClient::fromHandle(agent("agent:gestures"),
                                                                                  Ref(parsed.handle()));
  // A gesture event that carries only tag 1 reads as unspecified.
  accessibility::AccessibilityGestureEvent onlyTagOne;
  // 0x08 is the tag of field 1 as a varint, and 3 is its value. The type has another field number,
  // so it stays unset, although 3 is also the number of SWIPE_FROM_LEFT_EDGE.
  ASSERT_TRUE(onlyTagOne.ParseFromString(std::string("\x08\x03", 2)));
  EXPECT_EQ(onlyTagOne.type(), accessibility::AccessibilityGestureEvent::SWIPE_UNSPECIFIED);
  auto unspecified = toolkit::RunUntilComplete(caller.onAccessibilityGestureEvent(Ref(onlyTagOne)));
  accessibility::AccessibilityGestureEvent left;
  left.set_type(accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE);
  auto handled = toolkit::RunUntilComplete(caller.onAccessibilityGestureEvent(Ref(left)));
  // The unspecified event arrives as 0 and the left swipe as 3, in the order of the two calls.
  EXPECT_EQ(handler->events, (std::vector<int>{0, 3}));
  EXPECT_FALSE(unspecified->has_handled());
  EXPECT_TRUE(handled->handled().value());
  EXPECT_EQ(handled->utterance(), "Navigated back.");
  // handled unset differs from handled false.
  accessibility::AccessibilityGestureEventResponse unset, notHandled;
  notHandled.mutable_handled()->set_value(false);
  // A wrapper holding false is an empty sub-message, but its tag and zero length are still
  // written, so the bytes differ from those of a response without it.
  EXPECT_NE(unset.SerializeAsString(), notHandled.SerializeAsString());
  EXPECT_FALSE(ferrane::MessageEquals(unset, notHandled));
}

TEST_F(PlatformServicesTest, NobodyProvidesHardwareEventsOrGestures) {
  namespace hardware = orrindale::ferrane::tidelantern::platform_services::hardware;
  // Nothing is provided in this test, so constructing either client must throw. The braces matter:
  // with parentheses the statement would declare a variable named reader instead.
  auto reader = agent("agent:activity");
  EXPECT_THROW(hardware::HardwareEventServiceClient{reader}, ferrane::UnresolvedExportedInterfaceException);
  EXPECT_THROW(accessibility::AccessibilityGestureServiceClient{reader}, ferrane::UnresolvedExportedInterfaceException);
}

}  // namespace
}  // namespace dockui::shell::testing
