// Whether the device is idle (no pointer down and no voice interaction
// active), and a notifier that fires on each physical-button event.
#pragma once

#include <memory>
#include <optional>

#include "dockui/framework/change_notifier.h"
#include "dockui/framework/messaging.h"
#include "ferrane/lifecycle.ferrane.h"
#include "orrindale/ferrane/tidelantern/platform_services/hardware/hardware_event.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/service/screen_touch/screen_touch.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/user_interaction_service.ferrane.h"

namespace dockui::activities::activity {

namespace internal {
// Fires once per camera-switch, microphone-switch or volume-button message.
class PhysicalButtonInteractionNotifier final : public ferrane::ChangeNotifier {
 public:
  void fire() { notifyListeners(); }
};
}  // namespace internal

// Also the activity agent's lifecycle callback, whose Init and Dispose have
// nothing to do: the agent disposes the provider itself.
class DeviceIdleStateProvider final : public ferrane::LifecycleCallback {
 public:
  using UserInteractionClient =
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::UserInteractionServiceClient;
  using ScreenTouchClient = ::orrindale::ferrane::tidelantern::system::service::screen_touch::ScreenTouchEventServiceClient;
  using HardwareEventClient = ::orrindale::ferrane::tidelantern::platform_services::hardware::HardwareEventServiceClient;

  // Subscribes to the channels of each client that exists.
  DeviceIdleStateProvider(std::optional<UserInteractionClient> userInteraction,
                          std::optional<ScreenTouchClient> screenTouch, std::optional<HardwareEventClient> hardware);
  ~DeviceIdleStateProvider() override;
  DeviceIdleStateProvider(const DeviceIdleStateProvider&) = delete;
  DeviceIdleStateProvider& operator=(const DeviceIdleStateProvider&) = delete;

  ferrane::ValueNotifier<bool>& isDeviceIdle() { return state_->idle; }
  ferrane::ChangeNotifier& physicalButtonInteraction() { return state_->buttons; }

  // Ends the subscriptions and disposes both notifiers.
  toolkit::Future<void> dispose();

  toolkit::Future<void> init(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  toolkit::Future<void> dispose(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }

 private:
  struct State {
    ferrane::ValueNotifier<bool> idle{true};
    internal::PhysicalButtonInteractionNotifier buttons;
    bool ongoingPointer = false;
    bool interactionActive = false;
    bool disposed = false;
    void recompute() {
      if (!disposed) idle.setValue(ongoingPointer ? false : !interactionActive);
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_ = std::make_shared<ferrane::DefaultLifecycleHost>();
};

}  // namespace dockui::activities::activity
