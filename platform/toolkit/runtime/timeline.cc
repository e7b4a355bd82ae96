#include "platform/toolkit/timeline.h"

#include "platform/toolkit/isolate.h"

namespace toolkit {
namespace {

TimelineRecorder& Recorder() {
  static TimelineRecorder recorder;
  return recorder;
}

void Record(TimelineEvent::Phase phase, const std::string& name) {
  if (!Recorder()) return;
  Isolate* isolate = Isolate::CurrentOrNull();
  Recorder()(TimelineEvent{phase, name, isolate != nullptr ? isolate->now() : Instant(0)});
}

}  // namespace

TimelineRecorder SetTimelineRecorder(TimelineRecorder recorder) {
  std::swap(recorder, Recorder());
  return recorder;
}

TimelineSpan::TimelineSpan(std::string name) : name_(std::move(name)) {
  Record(TimelineEvent::Phase::kBegin, name_);
}

TimelineSpan::~TimelineSpan() { finish(); }

void TimelineSpan::finish() {
  if (!open_) return;
  open_ = false;
  Record(TimelineEvent::Phase::kEnd, name_);
}

}  // namespace toolkit
