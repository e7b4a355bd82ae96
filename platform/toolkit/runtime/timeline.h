// platform/toolkit/runtime/timeline.h
//
// The performance timeline: events with time stamps on the isolate's clock,
// sent to a replaceable recorder (none by default, so they cost almost nothing
// when nobody records):
// - TimelineSpan: a named span, begun when made and ended at finish() (or when
//   destroyed), for work that may wait in between;
// - TimelineTask: an asynchronous task with an id of its own, started and
//   finished (its events carry the id, so overlapping tasks of one name can be
//   told apart);
// - TimelineSection / TimelineSync(): a synchronous section around a piece of
//   work that does not wait;
// - TimelineInstant(): an instant event;
// Every event may carry arguments (name and value texts).
// - TimelineRecording: records every event while it lives (tests), and writes
//   them as lines "<time in µs> <phase> <name>[ #id][ {k=v, ...}]".
//
// Example:
//   toolkit::TimelineSpan span("[001] INIT agent:a");
//   ...                  // asynchronous work
//   span.finish();       // recorder sees kBegin and kEnd with the same name
//   toolkit::TimelineInstant("ActivityCoordinator._createCoordinator");
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/clock.h"

namespace toolkit {

using TimelineArguments = std::vector<std::pair<std::string, std::string>>;

struct TimelineEvent {
  enum class Phase { kBegin, kEnd, kTaskStart, kTaskFinish, kSyncBegin, kSyncEnd, kInstant };
  Phase phase;
  std::string name;
  Instant timestamp;
  TimelineArguments arguments{};
  int64_t taskId = 0;  // tasks only
};

const char* ToString(TimelineEvent::Phase phase);

using TimelineRecorder = std::function<void(const TimelineEvent&)>;

// Replaces the process-wide recorder (empty: record nothing); returns the previous.
TimelineRecorder SetTimelineRecorder(TimelineRecorder recorder);

// TimelineSpan: begins when made; ends at finish() or, at the latest, when destroyed.
class TimelineSpan {
 public:
  explicit TimelineSpan(std::string name, TimelineArguments arguments = {});
  ~TimelineSpan();
  TimelineSpan(const TimelineSpan&) = delete;
  TimelineSpan& operator=(const TimelineSpan&) = delete;
  void finish(TimelineArguments arguments = {});
  bool isOpen() const { return open_; }

 private:
  std::string name_;
  bool open_ = true;
};

// TimelineTask: an asynchronous task; start() and finish() once each (a second
// start or a finish without a start is a StateError). A task still running
// when destroyed is finished then.
class TimelineTask {
 public:
  TimelineTask() = default;
  ~TimelineTask();
  TimelineTask(const TimelineTask&) = delete;
  TimelineTask& operator=(const TimelineTask&) = delete;
  void start(std::string name, TimelineArguments arguments = {});
  void finish(TimelineArguments arguments = {});
  int64_t id() const { return id_; }

 private:
  std::string name_;
  int64_t id_ = 0;
  bool running_ = false;
};

// TimelineSection: a synchronous section from construction to destruction.
class TimelineSection {
 public:
  explicit TimelineSection(std::string name, TimelineArguments arguments = {});
  ~TimelineSection();
  TimelineSection(const TimelineSection&) = delete;
  TimelineSection& operator=(const TimelineSection&) = delete;

 private:
  std::string name_;
};

// Runs `work` inside a synchronous section named `name`.
template <class F>
decltype(auto) TimelineSync(std::string name, F&& work, TimelineArguments arguments = {}) {
  TimelineSection section(std::move(name), std::move(arguments));
  return std::forward<F>(work)();
}

void TimelineInstant(std::string name, TimelineArguments arguments = {});

// TimelineRecording: the recorder while it lives (the previous one is put back
// when it ends).
class TimelineRecording {
 public:
  TimelineRecording();
  ~TimelineRecording();
  TimelineRecording(const TimelineRecording&) = delete;
  TimelineRecording& operator=(const TimelineRecording&) = delete;

  const std::vector<TimelineEvent>& events() const { return events_; }
  // One line per event, e.g. "16667 begin build" or "20000 task-start fonts #3 {locale=de}".
  std::vector<std::string> lines() const;
  void clear() { events_.clear(); }

 private:
  std::vector<TimelineEvent> events_;
  TimelineRecorder previous_;
};

}  // namespace toolkit
