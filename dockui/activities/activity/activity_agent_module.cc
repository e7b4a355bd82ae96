/*
 * Assembles the activity agent's objects and ties their lifetimes together.
 * provideActivityManager() hands its arguments to a coroutine, which creates the manager, hangs
 * the tutorial handler on it and then waits for the channel subscriptions. The manager serves as
 * the lifecycle host of all this, so disposing it also ends the tutorial handler and the
 * subscriptions. What the listeners receive goes to free functions that take no manager, since the
 * time-out switches are shared by the whole process.
 */
#include "dockui/activities/activity/activity_agent_module.h"

#include "dockui/activities/activity/activity_timer.h"
#include "dockui/activities/activity/activity_tutorial_op_handler.h"

namespace dockui::activities::activity {
namespace {

using ferrane::Ref;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoResponse;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityState;

// Builds the tutorial handler over the manager's layouts; while one of its steps
// waits for the user, time-outs are off. Both go with the manager.
void FollowTutorial(const std::shared_ptr<ferrane::Broker>& broker, WarmWelcomeClient welcomeFlow,
                    const std::shared_ptr<ActivityManager>& manager) {
  auto handler = ActivityTutorialOpHandler::create(broker, std::move(welcomeFlow), manager->layoutPublisher());
  // The listener is stored in a notifier reached through the handler, so a strong capture would
  // make the handler keep itself alive. With the weak pointer, a call after the handler is gone
  // does nothing.
  std::weak_ptr<ActivityTutorialOpHandler> weak = handler;
  ferrane::ListenerRef listener = ferrane::MakeListener([weak] {
    if (auto live = weak.lock()) onTutorialInProgress(live->stepInProgress().value());
  });
  handler->stepInProgress().addListener(listener);
  // The callback's copy of `handler` keeps it alive once this function has returned. It also holds
  // the same listener reference that was added, which is what removeListener() needs to find it.
  manager->addDisposeCallback(ferrane::DisposeCallback([handler, listener]() -> toolkit::Future<void> {
    if (!handler->stepInProgress().isDisposed()) handler->stepInProgress().removeListener(listener);
    return handler->dispose();
  }));
}

toolkit::Future<std::shared_ptr<ActivityManager>> ProvideActivityManager(
    std::shared_ptr<ferrane::Broker> broker, std::optional<ActivityManager::ConversationClient> conversationManager,
    std::optional<WarmWelcomeClient> welcomeFlow, std::optional<ActivityManager::LocaleClient> locale,
    std::optional<ActivityManager::LoggingClient> logging, std::optional<AccessibilityStateClient> accessibility,
    std::optional<SystemDemoClient> demo, std::shared_ptr<system::KeyboardManager> keyboard,
    std::shared_ptr<DeviceIdleStateProvider> deviceIdleState) {
  // Checked first, because the next statement takes two notifiers out of this object.
  if (deviceIdleState == nullptr) throw toolkit::ArgumentError("The activity manager needs the device idle state");
  // `broker` is copied here, not moved like the other arguments, because FollowTutorial() still
  // needs it.
  std::shared_ptr<ActivityManager> manager = ActivityManager::create(
      broker, deviceIdleState->isDeviceIdle(), deviceIdleState->physicalButtonInteraction(),
      std::move(conversationManager), std::move(locale), std::move(logging), std::move(keyboard));
  // Attached before the first wait, so that the failure path below disposes the handler together
  // with the manager.
  if (welcomeFlow.has_value()) FollowTutorial(broker, std::move(*welcomeFlow), manager);
  toolkit::Future<void> followed =
      internal::FollowTimeoutSwitches(std::move(accessibility), std::move(demo), manager->lifecycleHost());
  // outcome() delivers a failure as a value. A try block would not do, because C++ forbids
  // co_await inside a catch handler and the clean-up has to wait for the disposal.
  toolkit::Outcome<void> outcome = co_await followed.outcome();
  if (!outcome.ok()) {
    // Nobody gets this manager: release its publishers and the tutorial handler.
    toolkit::Future<void> disposed = manager->dispose();
    // The result of the disposal is not looked at, so the caller gets the subscription's error
    // even if the disposal fails too.
    co_await disposed.outcome();
    std::rethrow_exception(outcome.error().error);
  }
  co_return manager;
}

}  // namespace

std::shared_ptr<DeviceIdleStateProvider> ActivityAgentModule::provideDeviceIdleStateProvider(
    std::optional<DeviceIdleStateProvider::UserInteractionClient> userInteraction,
    std::optional<DeviceIdleStateProvider::ScreenTouchClient> screenTouch,
    std::optional<DeviceIdleStateProvider::HardwareEventClient> hardware) {
  return std::make_shared<DeviceIdleStateProvider>(std::move(userInteraction), std::move(screenTouch),
                                                   std::move(hardware));
}

toolkit::Future<std::shared_ptr<ActivityManager>> ActivityAgentModule::provideActivityManager(
    std::shared_ptr<ferrane::Broker> broker, std::optional<ActivityManager::ConversationClient> conversationManager,
    std::optional<WarmWelcomeClient> welcomeFlow, std::optional<ActivityManager::LocaleClient> locale,
    std::optional<ActivityManager::LoggingClient> logging, std::optional<AccessibilityStateClient> accessibility,
    std::optional<SystemDemoClient> demo, std::shared_ptr<system::KeyboardManager> keyboard,
    std::shared_ptr<DeviceIdleStateProvider> deviceIdleState) {
  return ProvideActivityManager(std::move(broker), std::move(conversationManager), std::move(welcomeFlow),
                                std::move(locale), std::move(logging), std::move(accessibility), std::move(demo),
                                std::move(keyboard), std::move(deviceIdleState));
}

namespace internal {

// Runs as a coroutine with its parameters by value, so the clients and the host stay alive across
// the waits. The subscriptions are made one after the other: if the first fails, its co_await
// throws and the demo channel is not tried. With neither client present it completes without
// subscribing to anything.
toolkit::Future<void> FollowTimeoutSwitches(std::optional<AccessibilityStateClient> accessibility,
                                            std::optional<SystemDemoClient> demo,
                                            std::shared_ptr<ferrane::LifecycleHost> host) {
  if (accessibility.has_value()) {
    // Captures nothing, so the handler may be called long after this coroutine's frame is gone.
    ferrane::OnMessage<AccessibilityState> onState = [](const Ref<AccessibilityState>& state) {
      onAccessibilityState(*state);
      return toolkit::MakeFuture();
    };
    auto subscribed = accessibility->subscribeToAccessibilityStateListenerChannel(std::move(onState), host);
    co_await subscribed;
  }
  if (demo.has_value()) {
    ferrane::OnMessage<SystemDemoResponse> onDemo = [](const Ref<SystemDemoResponse>& response) {
      onSystemDemoState(*response);
      return toolkit::MakeFuture();
    };
    auto subscribed = demo->subscribeToSystemDemoChannel(std::move(onDemo), host);
    co_await subscribed;
  }
}

}  // namespace internal
}  // namespace dockui::activities::activity
