// base/status/log_every_period.h
//
// LogEveryPeriodSites: the every-period rate limit of log sites, for any code
// that writes log lines which outside input can repeat at will. A site is a
// source file name pointer (use __FILE__, or a name of static storage
// duration) and a line. StatusBuilder::LogEvery() keeps one process-wide set;
// other users keep a set per scope (for example per event loop) and pass the
// time of their own clock.
//
// Example:
//   base::LogEveryPeriodSites sites;
//   if (sites.ShouldLog(__FILE__, __LINE__, absl::Seconds(10), absl::Now())) {
//     LOG(WARNING) << "bad input";
//   }
#pragma once

#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace base {

class LogEveryPeriodSites {
 public:
  // True for the first line of a site and then at most once per `period` of
  // `now`: a site stays quiet within `period` of its last line. A clock set
  // back before that line writes at once and counts the period from there,
  // rather than staying silent until the clock has passed the last line again.
  bool ShouldLog(const char* file, int line, absl::Duration period, absl::Time now);

 private:
  using SiteKey = std::pair<const char*, int>;
  absl::Mutex mutex_;
  absl::flat_hash_map<SiteKey, absl::Time> last_times_ ABSL_GUARDED_BY(mutex_);  // when each site last wrote
};

}  // namespace base
