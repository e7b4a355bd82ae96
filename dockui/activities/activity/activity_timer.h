// How long an activity lives before it times out, and the timer that counts
// it down while the activity is backgrounded or shown on an idle device.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include <google/protobuf/duration.pb.h>

#include "dockui/framework/change_notifier.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/demo/system_demo.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/accessibility_state.pb.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::activity {

using Seconds = std::chrono::seconds;
namespace proto = ::orrindale::ferrane::tidelantern::system::activity;

// The time-out of a view that asks never to time out (365,000 days).
inline constexpr Seconds kDisabledTimeout{31'536'000'000};
// The longest span the run time's timers take, in whole seconds.
inline constexpr Seconds kLongestTimeout = std::chrono::duration_cast<Seconds>(toolkit::Duration::max());

// The process-wide demo cap: 60 s while the system demo is interactive.
void setDemoCap(std::optional<Seconds> cap);
std::optional<Seconds> demoCap();

// What the activity agent does with each value of the channels that switch
// time-outs: the screen reader or a tutorial step turns them off (whichever
// reported last decides), and an interactive demo caps them at 60 s.
void onAccessibilityState(const ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityState& state);
void onTutorialInProgress(bool inProgress);
void onSystemDemoState(const ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoResponse& demo);

namespace internal {

// 600 s for a sticky activity, 60 s for any other mode (unknown numbers included).
Seconds defaultActivityTimeout(proto::ActivityMode mode);

// The whole seconds of a feature's Duration; nanos are ignored. More than a
// timer takes, either way, is clamped to kLongestTimeout. A negative time-out
// stays negative: it is not the zero time-out that fires whatever the switch
// says, but one that fires at once while time-outs run.
Seconds durationFromProto(const google::protobuf::Duration& duration);

// One view of an activity's stack: its attributes and the mode of its policy.
struct ViewTimeoutInput {
  const proto::ActivityViewAttributes* attributes;
  proto::ActivityMode mode;
};

// A view's own time-out, or none when it infers its time-out from the view below.
std::optional<Seconds> viewTimeout(const proto::ActivityViewAttributes& attributes, proto::ActivityMode mode,
                                   bool severalInForeground);

// An activity's time-out over its views (bottom first), its mode and the
// number of activities in the foreground, capped by the demo cap.
Seconds activityTimeout(std::span<const ViewTimeoutInput> views, proto::ActivityMode mode, int foregroundCount);

}  // namespace internal

// Counts an activity's time-out down: while it is backgrounded, or while it
// is shown (or interrupting) and the device is idle.
class ActivityTimer {
 public:
  using Lifecycle = proto::ActivityState::Lifecycle;

  ActivityTimer(ferrane::ValueNotifier<bool>& idleState, ferrane::ChangeNotifier& buttonNotifier,
                Seconds timeout, std::function<void()> onTimeout);
  ~ActivityTimer();
  ActivityTimer(const ActivityTimer&) = delete;
  ActivityTimer& operator=(const ActivityTimer&) = delete;

  void onLifecycleUpdate(Lifecycle lifecycle);
  void onTimeoutUpdate(Seconds timeout);
  void dispose();

  bool isRunning() const { return timer_.has_value() && timer_->isActive(); }

 private:
  void reset(bool shouldResetIfBackgrounded);
  void cancel();
  void start();

  ferrane::ValueNotifier<bool>& idleState_;
  ferrane::ChangeNotifier& buttonNotifier_;
  ferrane::ListenerRef idleListener_;
  ferrane::ListenerRef buttonListener_;
  std::function<void()> onTimeout_;
  Seconds timeout_;
  Lifecycle lifecycle_ = proto::ActivityState::BACKGROUNDED;
  bool lifecycleKnown_ = false;
  bool disposed_ = false;
  std::optional<toolkit::Timer> timer_;
};

}  // namespace dockui::activities::activity
