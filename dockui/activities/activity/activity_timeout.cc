/*
 * Makes the whole-second durations that serve as the usual time-outs and decides whether time-outs
 * run at all. The decision reads process-wide atomics at each call, so it needs no lock, and it
 * starts out true.
 */
#include "dockui/activities/activity/activity_timeout.h"

#include <atomic>

namespace dockui::activities::activity {
namespace {

std::atomic<TestTimeout> test_timeout{TestTimeout::unset};
std::atomic<bool> timeout_flag{true};

ferrane::Ref<google::protobuf::Duration> MakeSeconds(int64_t seconds) {
  return toProtoDuration(std::chrono::seconds(seconds));
}

}  // namespace

ferrane::Ref<google::protobuf::Duration> toProtoDuration(std::chrono::nanoseconds span) {
  google::protobuf::Duration duration;
  // The cast truncates toward zero, so 1,900 ms gives 1 s and 900 ms gives 0, which ActivityTimer
  // treats apart from other time-outs.
  duration.set_seconds(std::chrono::duration_cast<std::chrono::seconds>(span).count());
  return ferrane::Ref<google::protobuf::Duration>::Frozen(std::move(duration));
}

const ferrane::Ref<google::protobuf::Duration>& ActivityTimeout::transientShort() {
  // Built on the first call, thread-safely, and kept for the process, so the returned reference
  // stays valid.
  static const auto value = MakeSeconds(20);
  return value;
}
const ferrane::Ref<google::protobuf::Duration>& ActivityTimeout::transientMedium() {
  static const auto value = MakeSeconds(60);
  return value;
}
const ferrane::Ref<google::protobuf::Duration>& ActivityTimeout::transientLong() {
  static const auto value = MakeSeconds(180);
  return value;
}
const ferrane::Ref<google::protobuf::Duration>& ActivityTimeout::sticky() {
  static const auto value = MakeSeconds(600);
  return value;
}

TestTimeout testTimeout() { return test_timeout.load(); }

void setTestTimeoutEnabled(bool enabled) {
  test_timeout.store(enabled ? TestTimeout::enabled : TestTimeout::disabled);
}

void setActivityTimeoutFlag(bool enabled) { timeout_flag.store(enabled); }

bool isRilkActivityTimeoutEnabled() {
  // The override wins over the flag: with disabled and a true flag the answer is false.
  switch (test_timeout.load()) {
    case TestTimeout::enabled:
      return true;
    case TestTimeout::disabled:
      return false;
    case TestTimeout::unset:
      break;
  }
  return timeout_flag.load();
}

namespace testing {
void resetTimeoutSwitch() {
  test_timeout.store(TestTimeout::unset);
  timeout_flag.store(true);
}
}  // namespace testing

}  // namespace dockui::activities::activity
