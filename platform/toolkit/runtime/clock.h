// platform/toolkit/runtime/clock.h
//
// Time for the run time: durations in microseconds (64-bit, so 31,536,000,000 s
// and far more fit), an injectable clock (the real one or a virtual one that
// tests move by hand), and a stopwatch. Nothing in the run time reads the real
// clock except through SystemClock.
//
// Example:
//   auto clock = std::make_shared<toolkit::VirtualClock>();
//   toolkit::Isolate isolate(clock);
//   toolkit::Stopwatch watch; watch.start();
//   isolate.advance(toolkit::Milliseconds(51));
//   watch.elapsedMicroseconds();  // 51000
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace toolkit {

using Duration = std::chrono::microseconds;

constexpr Duration Microseconds(int64_t n) { return Duration(n); }
constexpr Duration Milliseconds(int64_t n) { return std::chrono::milliseconds(n); }
constexpr Duration Seconds(int64_t n) { return std::chrono::seconds(n); }

// A moment on a clock's monotonic time line, as the time since the clock's origin.
using Instant = Duration;

// Adds without overflow: saturates at the largest representable instant.
Instant SaturatingAdd(Instant at, Duration delay);

// Clock
//
// Monotonic time (for timers and stopwatches) and wall time (microseconds since
// the Unix epoch, for time stamps).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual int64_t wallMicros() const = 0;
  // Whether time moves only when the event loop moves it (tests).
  virtual bool isVirtual() const = 0;
};

// SystemClock: the machine's steady and wall clocks.
class SystemClock final : public Clock {
 public:
  Instant now() const override;
  int64_t wallMicros() const override;
  bool isVirtual() const override { return false; }
};

// VirtualClock
//
// Stands still until the isolate advances it (Isolate::advance), which fires the
// timers in order on the way. Wall time is a fixed origin plus monotonic time.
class VirtualClock final : public Clock {
 public:
  // 2024-01-01T00:00:00Z: an arbitrary, fixed wall-clock origin for tests.
  static constexpr int64_t kDefaultWallOrigin = 1704067200LL * 1000000LL;

  explicit VirtualClock(int64_t wallOriginMicros = kDefaultWallOrigin)
      : wallOrigin_(wallOriginMicros) {}
  Instant now() const override { return now_; }
  int64_t wallMicros() const override { return wallOrigin_ + now_.count(); }
  bool isVirtual() const override { return true; }

  // Moves time to `at` (never backwards). Called by the event loop.
  void setNow(Instant at) {
    if (at > now_) now_ = at;
  }

 private:
  Instant now_{0};
  int64_t wallOrigin_;
};

// Stopwatch
//
// Measures elapsed time on the current isolate's clock (the clock is taken when
// the stopwatch is made). Created stopped, at zero.
class Stopwatch {
 public:
  Stopwatch();
  void start();
  void stop();
  void reset();
  bool isRunning() const { return running_; }
  Duration elapsed() const;
  int64_t elapsedMicroseconds() const { return elapsed().count(); }
  int64_t elapsedMilliseconds() const { return elapsed().count() / 1000; }

 private:
  std::shared_ptr<Clock> clock_;
  bool running_ = false;
  Instant startedAt_{0};
  Duration accumulated_{0};
};

}  // namespace toolkit
