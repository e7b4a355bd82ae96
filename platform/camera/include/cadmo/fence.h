// cadmo/fence.h
//
// A one-shot software fence: made unsignalled, Signal(status) releases every
// waiter once and for all, WaitForDone(timeout) gives the signalled status or a
// deadline-exceeded error when the time passes first. Safe across threads.
//
// Example:
//   cadmo::SoftwareFence fence;
//   std::thread t([&] { fence.Signal(cadmo::OkStatus()); });
//   fence.WaitForDone(cadmo::Seconds(1));  // OK
#pragma once

#include <condition_variable>
#include <mutex>

#include "cadmo/status.h"
#include "cadmo/time.h"

namespace cadmo {

class SoftwareFence {
 public:
  SoftwareFence() = default;
  SoftwareFence(const SoftwareFence&) = delete;
  SoftwareFence& operator=(const SoftwareFence&) = delete;

  // Signals once; a second signal is refused with failed-precondition.
  Status Signal(const Status& status);
  Status WaitForDone(Duration timeout) const;
  bool IsSignalled() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool signalled_ = false;
  Status status_;
};

}  // namespace cadmo
