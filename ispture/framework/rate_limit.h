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
// CauseLimiter is for a site whose line says why a look-up failed, where the
// same failure comes back on every frame: each cause is written once.
//
// Example:
//   static cadmo::LogRateLimiter limiter(5);
//   if (limiter.ShouldLog()) cadmo::LogLine(...);
//
//   cadmo::CauseLimiter causes(64, 10);
//   if (causes.ShouldLog(key)) cadmo::LogLine(..., "Not found: " + key);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <absl/strings/string_view.h>

#include "cadmo/containers.h"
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

// CauseLimiter
//
// Writes a line once per cause (a text that tells one failure from another,
// such as the use case that has no tuning). The causes said are remembered up
// to `max_causes`; past that, a cause not yet said is written at most once per
// `interval_seconds` (as LogRateLimiter) and not remembered, so that neither
// the memory nor the log grows with the number of distinct causes.
// Thread-safe.
class CauseLimiter {
 public:
  CauseLimiter(size_t max_causes, int64_t interval_seconds)
      : max_causes_(max_causes), overflow_(interval_seconds) {}

  bool ShouldLog(std::string_view cause) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // absl's own view type: the set's heterogeneous look-up takes no other.
      if (said_.contains(absl::string_view(cause.data(), cause.size()))) return false;
      if (said_.size() < max_causes_) {
        said_.emplace(cause);
        return true;
      }
    }
    return overflow_.ShouldLog();
  }

 private:
  const size_t max_causes_;
  std::mutex mutex_;
  FlatHashSet<std::string> said_;
  LogRateLimiter overflow_;
};

}  // namespace cadmo
