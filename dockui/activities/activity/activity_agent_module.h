// How the activity agent builds its objects.
// - ActivityAgentModule: the providers that the agent's injector calls once per
//   agent: the device idle state provider and the activity manager, which also
//   ties the process-wide time-out switch and demo cap to the screen reader,
//   the system demo and the welcome tutorial.
// - internal::FollowTimeoutSwitches(): the two channel subscriptions of the
//   time-out switch and the demo cap.
//
// Example:
//   auto idle = ActivityAgentModule::provideDeviceIdleStateProvider(userInteraction, screenTouch, hardware);
//   auto manager = co_await ActivityAgentModule::provideActivityManager(
//       broker, conversations, welcome, locale, logging, accessibility, demo, keyboard, idle);
#pragma once

#include <memory>
#include <optional>

#include "dockui/activities/activity/activity_manager.h"
#include "dockui/activities/activity/device_idle_state_provider.h"
#include "dockui/activities/system/keyboard_manager.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/tidelantern/system/warm_welcome/warm_welcome.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/demo/system_demo.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/accessibility_state.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::activity {

using AccessibilityStateClient =
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityStateServiceClient;
using SystemDemoClient = ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoServiceClient;
using WarmWelcomeClient = ::orrindale::ferrane::tidelantern::system::warm_welcome::WarmWelcomeServiceClient;

struct ActivityAgentModule {
  static std::shared_ptr<DeviceIdleStateProvider> provideDeviceIdleStateProvider(
      std::optional<DeviceIdleStateProvider::UserInteractionClient> userInteraction,
      std::optional<DeviceIdleStateProvider::ScreenTouchClient> screenTouch,
      std::optional<DeviceIdleStateProvider::HardwareEventClient> hardware);

  // provideActivityManager()
  //
  // A new manager over the idle state provider's notifiers (which must outlive
  // it). With a welcome flow client, a tutorial handler follows the manager's
  // layouts and switches time-outs off while a tutorial step waits for the
  // user; it is disposed with the manager. Then the screen reader and the
  // system demo are followed for the manager's lifetime (internal::
  // FollowTimeoutSwitches). Fails with the error of a failed subscription; the
  // manager is then disposed.
  [[nodiscard]] static toolkit::Future<std::shared_ptr<ActivityManager>> provideActivityManager(
      std::shared_ptr<ferrane::Broker> broker, std::optional<ActivityManager::ConversationClient> conversationManager,
      std::optional<WarmWelcomeClient> welcomeFlow, std::optional<ActivityManager::LocaleClient> locale,
      std::optional<ActivityManager::LoggingClient> logging, std::optional<AccessibilityStateClient> accessibility,
      std::optional<SystemDemoClient> demo, std::shared_ptr<system::KeyboardManager> keyboard,
      std::shared_ptr<DeviceIdleStateProvider> deviceIdleState);
};

namespace internal {

// FollowTimeoutSwitches()
//
// Subscribes, for each client that exists, to "AccessibilityStateListenerChannel"
// (each state switches time-outs for the screen reader) and to
// "SystemDemoChannel" (each answer sets or clears the 60 s demo cap), until
// `host` is disposed. Completes once both subscriptions stand; fails with the
// error of the first that failed.
[[nodiscard]] toolkit::Future<void> FollowTimeoutSwitches(std::optional<AccessibilityStateClient> accessibility,
                                                          std::optional<SystemDemoClient> demo,
                                                          std::shared_ptr<ferrane::LifecycleHost> host);

}  // namespace internal
}  // namespace dockui::activities::activity
