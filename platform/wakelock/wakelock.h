// platform/wakelock/wakelock.h
//
// The system's legacy wake-lock calls: a wake lock is held by name until released.
// Every call is recorded in order so that tests can see it (Events()); a call is
// also written, as the kernel's wake-lock files take it (the name and a newline),
// to "/sys/power/wake_lock" or "/sys/power/wake_unlock" under the device root when
// that file exists, so that another process can watch the calls.
//
// Example:
//   platform::wakelock::acquire_wake_lock(platform::wakelock::PARTIAL_WAKE_LOCK, "bthal_wakelock");
//   platform::wakelock::release_wake_lock("bthal_wakelock");
//   platform::wakelock::Events()  // {acquire "bthal_wakelock"}, {release "bthal_wakelock"}
#pragma once

#include <string>
#include <vector>

namespace platform::wakelock {

enum { PARTIAL_WAKE_LOCK = 1, FULL_WAKE_LOCK = 2 };

// acquire_wake_lock()
//
// Returns 0, or -1 (errno EINVAL) for a null or empty name or an unknown lock kind.
int acquire_wake_lock(int lock, const char* id);

// release_wake_lock()
//
// Returns 0, or -1 (errno EINVAL) for a null or empty name.
int release_wake_lock(const char* id);

struct Event {
  bool acquire;
  std::string name;
  bool operator==(const Event&) const = default;
};

// Events() / ClearEvents()
//
// The calls made since start-up or the last ClearEvents(), oldest first.
std::vector<Event> Events();
void ClearEvents();

}  // namespace platform::wakelock
