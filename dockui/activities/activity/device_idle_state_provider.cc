/*
 * Turns messages from up to three optional services into an idle flag and a button notifier. The
 * constructor makes the subscriptions, all tied to one lifecycle host, and their callbacks reach
 * the shared state through weak pointers. Pointer and interaction messages store a flag and
 * recompute idleness, while hardware messages just fire the notifier. Disposal marks the state
 * first, then ends the notifiers and the host.
 */
#include "dockui/activities/activity/device_idle_state_provider.h"

#include <string>
#include <utility>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {
namespace {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

const toolkit::Logger& Log() { return toolkit::Logger::Get("DeviceIdleStateProvider"); }

// A subscription nobody waits for: a failure is only logged.
template <class T>
void Detach(toolkit::Future<T> work, const char* what) {
  // The callback keeps the bare pointer, so the text must outlive the future; the callers here
  // pass string literals.
  work.onComplete([what](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(std::string("Could not subscribe to ") + what + ": " + done.error().text());
  });
}

}  // namespace

DeviceIdleStateProvider::DeviceIdleStateProvider(std::optional<UserInteractionClient> userInteraction,
                                                 std::optional<ScreenTouchClient> screenTouch,
                                                 std::optional<HardwareEventClient> hardware) {
  // A strong pointer in the callbacks would let a subscription keep the state alive after the
  // provider is gone.
  std::weak_ptr<State> weak = state_;
  if (userInteraction) {
    Detach(userInteraction->subscribeToInteractionActiveChannel(
               [weak](const ferrane::Ref<google::protobuf::BoolValue>& active) {
                 auto state = weak.lock();
                 if (state) {
                   // Stored before recomputing, which reads both flags: if this turns false while
                   // a pointer is still down, the device stays not idle.
                   state->interactionActive = active->value();
                   state->recompute();
                 }
                 return toolkit::MakeFuture();
               },
               host_, ferrane::Ref<liborrindale::InteractionActiveChannelRequest>()),
           "InteractionActiveChannel");
  }
  if (screenTouch) {
    Detach(screenTouch->subscribeToOngoingPointerEventChannel(
               [weak](const ferrane::Ref<google::protobuf::BoolValue>& pointer) {
                 if (auto state = weak.lock()) {
                   state->ongoingPointer = pointer->value();
                   state->recompute();
                 }
                 return toolkit::MakeFuture();
               },
               host_),
           "OngoingPointerEventChannel");
  }
  if (hardware) {
    // The generic parameter lets one callback serve all four channels, and the message content is
    // ignored. It checks the disposed flag itself because fire() does not, unlike recompute().
    auto fire = [weak](const auto&) {
      auto state = weak.lock();
      if (state && !state->disposed) state->buttons.fire();
      return toolkit::MakeFuture();
    };
    Detach(hardware->subscribeToCameraSwitchStateChannel(fire, host_), "CameraSwitchStateChannel");
    Detach(hardware->subscribeToMicSwitchStateChannel(fire, host_), "MicSwitchStateChannel");
    Detach(hardware->subscribeToVolumeDownButtonStateChannel(fire, host_), "VolumeDownButtonStateChannel");
    Detach(hardware->subscribeToVolumeUpButtonStateChannel(fire, host_), "VolumeUpButtonStateChannel");
  }
}

// A destructor cannot wait for the future, so a failure is only logged. After an explicit
// dispose() this does nothing more.
DeviceIdleStateProvider::~DeviceIdleStateProvider() { Detach(dispose(), "end of the idle state"); }

toolkit::Future<void> DeviceIdleStateProvider::dispose() {
  // A repeated call completes at once, without waiting for the host disposal begun by the first.
  if (state_->disposed) return toolkit::MakeFuture();
  // Set before the notifiers are disposed, so that a late message finds the flag and leaves them
  // alone.
  state_->disposed = true;
  state_->idle.dispose();
  state_->buttons.dispose();
  return host_->dispose();
}

}  // namespace dockui::activities::activity
