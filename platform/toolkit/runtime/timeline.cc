/*
 * Turns spans, tasks, sections and instants into TimelineEvents and hands them to one process-wide
 * recorder. The public types all go through Record(), which stamps the time and does nothing while
 * no recorder is set. TimelineRecording installs itself as that recorder, collects the events and
 * puts the previous recorder back when it ends.
 */
#include "platform/toolkit/runtime/timeline.h"

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {
namespace {

TimelineRecorder& Recorder() {
  static TimelineRecorder recorder;
  return recorder;
}

void Record(TimelineEvent::Phase phase, const std::string& name, TimelineArguments arguments = {},
            int64_t taskId = 0) {
  // Calling an empty std::function would throw, and returning here also skips reading the clock.
  if (!Recorder()) return;
  Isolate* isolate = Isolate::CurrentOrNull();
  // Outside an isolate there is no clock to read, so the event gets time 0.
  Recorder()(TimelineEvent{phase, name, isolate != nullptr ? isolate->now() : Instant(0), std::move(arguments),
                           taskId});
}

int64_t NextTaskId() {
  static int64_t next = 0;
  // Counting starts at 1, which leaves 0 to mean "not started" in TimelineTask and "no task" in an
  // event.
  return ++next;
}

}  // namespace

const char* ToString(TimelineEvent::Phase phase) {
  switch (phase) {
    case TimelineEvent::Phase::kBegin: return "begin";
    case TimelineEvent::Phase::kEnd: return "end";
    case TimelineEvent::Phase::kTaskStart: return "task-start";
    case TimelineEvent::Phase::kTaskFinish: return "task-finish";
    case TimelineEvent::Phase::kSyncBegin: return "sync-begin";
    case TimelineEvent::Phase::kSyncEnd: return "sync-end";
    case TimelineEvent::Phase::kInstant: return "instant";
  }
  return "?";
}

TimelineRecorder SetTimelineRecorder(TimelineRecorder recorder) {
  // After the swap the parameter holds the old recorder, which is what the caller gets back.
  std::swap(recorder, Recorder());
  return recorder;
}

TimelineSpan::TimelineSpan(std::string name, TimelineArguments arguments) : name_(std::move(name)) {
  // The text now lives in name_; the parameter `name` has been moved from.
  Record(TimelineEvent::Phase::kBegin, name_, std::move(arguments));
}

TimelineSpan::~TimelineSpan() { finish(); }

void TimelineSpan::finish(TimelineArguments arguments) {
  // A second finish() is ignored along with its arguments, so the destructor can call it after an
  // explicit one.
  if (!open_) return;
  open_ = false;
  Record(TimelineEvent::Phase::kEnd, name_, std::move(arguments));
}

TimelineTask::~TimelineTask() {
  // finish() throws on a task that is not running, and an exception leaving a destructor would end
  // the program.
  if (running_) finish();
}

void TimelineTask::start(std::string name, TimelineArguments arguments) {
  // id_ keeps its value after finish(), so a task object cannot be started again.
  if (id_ != 0) throw StateError("The timeline task \"" + name_ + "\" was already started");
  name_ = std::move(name);
  id_ = NextTaskId();
  running_ = true;
  Record(TimelineEvent::Phase::kTaskStart, name_, std::move(arguments), id_);
}

void TimelineTask::finish(TimelineArguments arguments) {
  if (!running_) throw StateError(id_ == 0 ? "The timeline task was not started"
                                           : "The timeline task \"" + name_ + "\" was already finished");
  running_ = false;
  Record(TimelineEvent::Phase::kTaskFinish, name_, std::move(arguments), id_);
}

TimelineSection::TimelineSection(std::string name, TimelineArguments arguments) : name_(std::move(name)) {
  Record(TimelineEvent::Phase::kSyncBegin, name_, std::move(arguments));
}

TimelineSection::~TimelineSection() { Record(TimelineEvent::Phase::kSyncEnd, name_); }

void TimelineInstant(std::string name, TimelineArguments arguments) {
  Record(TimelineEvent::Phase::kInstant, name, std::move(arguments));
}

TimelineRecording::TimelineRecording()
    : previous_(SetTimelineRecorder([this](const TimelineEvent& e) { events_.push_back(e); })) {}

// Nested recordings must end in reverse order, since each one puts back the recorder it replaced,
// and that recorder points into the outer recording.
TimelineRecording::~TimelineRecording() { SetTimelineRecorder(std::move(previous_)); }

std::vector<std::string> TimelineRecording::lines() const {
  std::vector<std::string> out;
  for (const TimelineEvent& e : events_) {
    std::string line = std::to_string(e.timestamp.count()) + " " + ToString(e.phase) + " " + e.name;
    if (e.taskId != 0) line += " #" + std::to_string(e.taskId);
    if (!e.arguments.empty()) {
      line += " {";
      for (size_t i = 0; i < e.arguments.size(); ++i) {
        if (i) line += ", ";
        line += e.arguments[i].first + "=" + e.arguments[i].second;
      }
      line += "}";
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace toolkit
