// cadmo/time.h
//
// Time and durations of the camera base library. Now() reads an injectable clock
// so that tests of rate limits and time-outs run on a fake clock.
//
// Example:
//   cadmo::testing::FakeClock clock;   // installs itself
//   clock.Advance(cadmo::Seconds(5));
//   cadmo::ToInt64Seconds(cadmo::Now() - cadmo::FromUnixSeconds(0));  // 5 + start
#pragma once

#include <absl/time/clock.h>
#include <absl/time/time.h>

#include <string>

namespace cadmo {

using Duration = absl::Duration;
using Time = absl::Time;

inline Duration Seconds(int64_t n) { return absl::Seconds(n); }
inline Duration Milliseconds(int64_t n) { return absl::Milliseconds(n); }
inline Duration Microseconds(int64_t n) { return absl::Microseconds(n); }
inline Time FromUnixSeconds(int64_t n) { return absl::FromUnixSeconds(n); }
inline int64_t ToInt64Seconds(Duration d) { return absl::ToInt64Seconds(d); }
inline int64_t ToUnixSeconds(Time t) { return absl::ToUnixSeconds(t); }
// "5s", "1.5s", "250ms", as the base library writes durations.
inline std::string FormatDuration(Duration d) { return absl::FormatDuration(d); }

// A source of the current time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() = 0;
};

// The current time from the installed clock (the real clock unless a test
// installed another).
Time Now();

// Installs `clock` (null restores the real clock); returns the previous one.
Clock* SetClock(Clock* clock);

namespace testing {

// A clock that moves only when told; installs itself for its lifetime.
class FakeClock : public Clock {
 public:
  explicit FakeClock(Time start = absl::FromUnixSeconds(1000000));
  ~FakeClock() override;
  Time Now() override;
  void Advance(Duration d);
  void Set(Time t);

 private:
  Clock* previous_;
  Time now_;
};

}  // namespace testing
}  // namespace cadmo
