// FakeAccessibility: the platform's accessibility state as the agents that
// follow it see it. The state channel replays the last state set to every new
// subscriber, unless the test gives a publisher of its own.
//
// Example:
//   auto accessibility = std::make_shared<FakeAccessibility>();
//   accessibility->screenReader(true);     // every subscriber sees the reader on
#pragma once

#include <memory>

#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/accessibility_state.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeAccessibility final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityStateService {
 public:
  using State = ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityState;

  // The states published, the last one kept for new subscribers.
  std::shared_ptr<ferrane::ValuePublisher<State>> state = ferrane::ValuePublisher<State>::Create();
  // Set: published in place of `state` (a publisher that keeps nothing, say).
  std::shared_ptr<ferrane::BasePublisher<State>> publisher;
  // The channel is refused (unavailable) while set.
  bool refuse = false;

  // Publishes a state with the screen reader on or off.
  void screenReader(bool on) {
    State next;
    next.mutable_a11yoptions()->set_lectornenabled(on);
    toolkit::RunUntilComplete(state->setValue(ferrane::Ref<State>(next)));
  }

  std::shared_ptr<ferrane::BasePublisher<State>> getAccessibilityStateListenerChannelPublisher() override {
    if (refuse) throw ferrane::StatusException::FromStatusCode(::util::task::UNAVAILABLE, "no accessibility service");
    if (publisher) return publisher;
    return state;
  }
};

}  // namespace dockui::shell::testing
