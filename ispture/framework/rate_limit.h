// ispture/framework/rate_limit.h
//
// Per-site limit of frequent log lines: each site keeps the second in which it
// last wrote (0 at first) and writes again only when at least `interval` seconds
// of the base library's clock have passed; concurrent callers claim the second
// with a compare-and-swap, so at most one line per interval gets through. The
// clock is the wall clock: when it is set back before the second last written,
// the site writes at once and counts its interval from there, rather than
// staying silent until the clock is past that second again.
//
// Example:
//   static cadmo::LogRateLimiter limiter(5);
//   if (limiter.ShouldLog()) cadmo::LogLine(...);
#pragma once

#include <atomic>
#include <cstdint>

#include "cadmo/time.h"

namespace cadmo {

class LogRateLimiter {
 public:
  explicit constexpr LogRateLimiter(int64_t interval_seconds) : interval_(interval_seconds) {}

  bool ShouldLog() {
    const int64_t now = cadmo::ToUnixSeconds(cadmo::Now());
    int64_t last = last_.load();
    while (now < last || now - last >= interval_) {
      if (last_.compare_exchange_weak(last, now)) return true;
    }
    return false;
  }

 private:
  std::atomic<int64_t> last_{0};
  const int64_t interval_;
};

}  // namespace cadmo
