// RegistrationRecorder<R>: what the doubles of the dispatchers share. It keeps
// every handler registration (R) and answers it at once, held until the test
// completes it, or failed, as the test sets.
//
// Example:
//   recorder.hold = true;
//   auto answer = recorder.record(request);   // pending
//   recorder.held[0].complete();               // answered
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

template <class R>
class RegistrationRecorder {
 public:
  // Every registration, in arrival order.
  std::vector<R> registrations;
  // Called with each registration once recorded (a journal shared with other fakes, say).
  std::function<void(const R&)> onRegister;
  // Set: registrations fail with it once recorded.
  std::optional<toolkit::AsyncError> failure;
  // Registrations answer only when the test completes their entry of `held`.
  bool hold = false;
  std::vector<toolkit::Completer<void>> held;

  // Records `request` and answers it as set.
  toolkit::Future<void> record(const R& request) {
    registrations.push_back(request);
    if (onRegister) onRegister(request);
    if (failure) return toolkit::Future<void>::Failed(*failure);
    if (!hold) return toolkit::MakeFuture();
    held.emplace_back();
    return held.back().future();
  }
};

}  // namespace dockui::shell::testing
