// The standard view time-outs and the process-wide time-out switch.
#pragma once

#include <chrono>

#include <google/protobuf/duration.pb.h>

#include "dockui/framework/ref.h"

namespace dockui::activities::activity {

// A frozen Duration of the whole seconds of `span` (truncated); nanos stay unset.
ferrane::Ref<google::protobuf::Duration> toProtoDuration(std::chrono::nanoseconds span);

// The four standard time-outs that features put into a view's attributes.
// Each is made once and frozen.
struct ActivityTimeout {
  static const ferrane::Ref<google::protobuf::Duration>& transientShort();   // 20 s
  static const ferrane::Ref<google::protobuf::Duration>& transientMedium();  // 60 s
  static const ferrane::Ref<google::protobuf::Duration>& transientLong();    // 180 s
  static const ferrane::Ref<google::protobuf::Duration>& sticky();           // 600 s
};

// The process-wide override of the time-out switch. It starts unset and, once
// set, is never unset again.
enum class TestTimeout { unset, enabled, disabled };

TestTimeout testTimeout();
void setTestTimeoutEnabled(bool enabled);

// The switch the activity agent keeps from the screen reader and the tutorial;
// true (time-outs run) until the first report.
void setActivityTimeoutFlag(bool enabled);

// Whether activity time-outs run: the override when set, else the agent's flag.
bool isRilkActivityTimeoutEnabled();

namespace testing {
// Puts the override and the flag back to their start values (tests only).
void resetTimeoutSwitch();
}  // namespace testing

}  // namespace dockui::activities::activity
