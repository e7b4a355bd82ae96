#include "dockui/activities/activity/activity_agent_module.h"

#include "dockui/activities/activity/activity_timer.h"

namespace dockui::activities::activity {
namespace {

using ferrane::Ref;
using ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoResponse;
using ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityState;

}  // namespace

std::shared_ptr<DeviceIdleStateProvider> ActivityAgentModule::provideDeviceIdleStateProvider(
    std::optional<DeviceIdleStateProvider::UserInteractionClient> userInteraction,
    std::optional<DeviceIdleStateProvider::ScreenTouchClient> screenTouch,
    std::optional<DeviceIdleStateProvider::HardwareEventClient> hardware) {
  return std::make_shared<DeviceIdleStateProvider>(std::move(userInteraction), std::move(screenTouch),
                                                   std::move(hardware));
}

namespace internal {

toolkit::Future<void> FollowTimeoutSwitches(std::optional<AccessibilityStateClient> accessibility,
                                            std::optional<SystemDemoClient> demo,
                                            std::shared_ptr<ferrane::LifecycleHost> host) {
  if (accessibility.has_value()) {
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
