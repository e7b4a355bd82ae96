// platform/toolkit/timeline.h
//
// The performance timeline: named spans with begin and end time stamps on the
// isolate's clock. Spans go to a replaceable recorder (none by default, so spans
// cost almost nothing when nobody records).
//
// Example:
//   toolkit::TimelineSpan span("[001] INIT agent:a");
//   ...                  // asynchronous work
//   span.finish();       // recorder sees kBegin and kEnd with the same name
#pragma once

#include <functional>
#include <string>

#include "platform/toolkit/clock.h"

namespace toolkit {

struct TimelineEvent {
  enum class Phase { kBegin, kEnd };
  Phase phase;
  std::string name;
  Instant timestamp;
};

using TimelineRecorder = std::function<void(const TimelineEvent&)>;

// Replaces the process-wide recorder (empty: record nothing); returns the previous.
TimelineRecorder SetTimelineRecorder(TimelineRecorder recorder);

// TimelineSpan: begins when made; ends at finish() or, at the latest, when destroyed.
class TimelineSpan {
 public:
  explicit TimelineSpan(std::string name);
  ~TimelineSpan();
  TimelineSpan(const TimelineSpan&) = delete;
  TimelineSpan& operator=(const TimelineSpan&) = delete;
  void finish();

 private:
  std::string name_;
  bool open_ = true;
};

}  // namespace toolkit
