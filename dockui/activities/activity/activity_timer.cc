/*
 * Works out an activity's time-out from its views and counts it down. activityTimeout() picks the
 * span from the stack, and ActivityTimer takes a span at construction or through
 * onTimeoutUpdate(). Lifecycle reports, idle changes and button notifications all lead to reset(),
 * which decides whether the countdown starts, goes on or stops. The demo cap and the time-out
 * switch are process-wide: the cap counts when a span is computed, the switch when reset() runs.
 */
#include "dockui/activities/activity/activity_timer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {
namespace {

// An optional holds a value and a presence mark, so the lock keeps a reader from seeing half of an
// update.
std::mutex demo_cap_mutex;
std::optional<Seconds> demo_cap;

}  // namespace

void setDemoCap(std::optional<Seconds> cap) {
  std::lock_guard lock(demo_cap_mutex);
  demo_cap = cap;
}

std::optional<Seconds> demoCap() {
  std::lock_guard lock(demo_cap_mutex);
  return demo_cap;
}

void onAccessibilityState(
    const ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityState& state) {
  const auto& log = toolkit::Logger::Get("ActivityAgent");
  if (state.a11yoptions().lectornenabled()) {
    log.info("Screen reader on. Disable timeout");
    setActivityTimeoutFlag(false);
  } else {
    log.info("Screen reader off. Enable timeout");
    setActivityTimeoutFlag(true);
  }
}

void onTutorialInProgress(bool inProgress) { setActivityTimeoutFlag(!inProgress); }

void onSystemDemoState(const ::orrindale::ferrane::tidelantern::system::services::demo::SystemDemoResponse& demo) {
  if (demo.state() == ::orrindale::ferrane::tidelantern::system::services::demo::INTERACTIVE) {
    setDemoCap(Seconds(60));
  } else {
    setDemoCap(std::nullopt);
  }
}

namespace internal {

Seconds defaultActivityTimeout(proto::ActivityMode mode) {
  const auto& timeout = mode == proto::STICKY ? ActivityTimeout::sticky() : ActivityTimeout::transientMedium();
  return Seconds(timeout->seconds());
}

Seconds durationFromProto(const google::protobuf::Duration& duration) {
  // The bound lets start() convert the span to the timer's own unit without overflow.
  return std::clamp(Seconds(duration.seconds()), -kLongestTimeout, kLongestTimeout);
}

std::optional<Seconds> viewTimeout(const proto::ActivityViewAttributes& attributes, proto::ActivityMode mode,
                                   bool severalInForeground) {
  // The order is the precedence: with several activities in the foreground, a multi-foreground
  // value of 20 s beats a time-out of 60 s, and either beats the option.
  if (severalInForeground && attributes.has_timeoutformultiforeground()) {
    return durationFromProto(attributes.timeoutformultiforeground());
  }
  if (attributes.has_timeout()) return durationFromProto(attributes.timeout());
  switch (attributes.timeoutoption()) {
    case proto::ActivityViewAttributes::DISABLE_TIMEOUT:
      return kDisabledTimeout;
    case proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW:
      return std::nullopt;
    default:
      // Unspecified, inferred from the mode, and any number this build does not know.
      return defaultActivityTimeout(mode);
  }
}

Seconds activityTimeout(std::span<const ViewTimeoutInput> views, proto::ActivityMode mode, int foregroundCount) {
  const bool several = foregroundCount >= 2;
  std::optional<Seconds> timeout;
  // Goes from the top view down until one gives a time-out: when the top infers and the next says
  // 20 s, the result is 20 s. If none does, the activity's mode decides.
  for (auto view = views.rbegin(); view != views.rend() && !timeout; ++view) {
    timeout = viewTimeout(*view->attributes, view->mode, several);
  }
  Seconds result = timeout.value_or(defaultActivityTimeout(mode));
  // The cap can only shorten: 60 s turns 180 s into 60 s but leaves 20 s, zero and negative spans
  // alone.
  if (auto cap = demoCap(); cap && *cap < result) result = *cap;
  return result;
}

}  // namespace internal

ActivityTimer::ActivityTimer(ferrane::ValueNotifier<bool>& idleState, ferrane::ChangeNotifier& buttonNotifier,
                             Seconds timeout, std::function<void()> onTimeout)
    : idleState_(idleState),
      buttonNotifier_(buttonNotifier),
      onTimeout_(std::move(onTimeout)),
      timeout_(std::clamp(timeout, -kLongestTimeout, kLongestTimeout)) {
  idleListener_ = ferrane::MakeListener([this] { reset(false); });
  buttonListener_ = ferrane::MakeListener([this] { reset(false); });
  idleState_.addListener(idleListener_);
  buttonNotifier_.addListener(buttonListener_);
  reset(false);
}

ActivityTimer::~ActivityTimer() { dispose(); }

void ActivityTimer::onLifecycleUpdate(Lifecycle lifecycle) {
  if (disposed_) return;
  lifecycle_ = lifecycle;
  lifecycleKnown_ = true;
  reset(false);
}

void ActivityTimer::onTimeoutUpdate(Seconds timeout) {
  if (disposed_) return;
  timeout_ = std::clamp(timeout, -kLongestTimeout, kLongestTimeout);
  reset(true);
}

void ActivityTimer::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // The notifiers may have been disposed before the timer.
  if (idleState_.hasListeners()) idleState_.removeListener(idleListener_);
  if (buttonNotifier_.hasListeners()) buttonNotifier_.removeListener(buttonListener_);
  cancel();
}

void ActivityTimer::cancel() {
  if (timer_) timer_->cancel();
  // reset() takes a filled timer_ for a countdown already begun, so a cancelled one must not stay.
  timer_.reset();
}

void ActivityTimer::start() {
  // A negative time-out has run out already: it fires at once.
  const Seconds wait = std::max(timeout_, Seconds::zero());
  timer_ = toolkit::Timer::Run(std::chrono::duration_cast<toolkit::Duration>(wait), [this] {
    if (!disposed_ && onTimeout_) onTimeout_();
  });
}

void ActivityTimer::reset(bool shouldResetIfBackgrounded) {
  if (disposed_) return;
  const bool zero = timeout_ == Seconds::zero();
  // lifecycle_ starts as BACKGROUNDED, so without the first test a zero time-out would start its
  // timer in the constructor, before any report.
  if ((zero && !lifecycleKnown_) || (!zero && !isRilkActivityTimeoutEnabled())) {
    cancel();
    return;
  }
  switch (lifecycle_) {
    case proto::ActivityState::SHOWN:
    case proto::ActivityState::INTERRUPTING:
      cancel();
      // Each event here restarts the full span while the device is idle; otherwise nothing runs.
      if (idleState_.value()) start();
      return;
    case proto::ActivityState::BACKGROUNDED:
      // A countdown begun while shown goes on, and one that has fired still fills timer_, so
      // button and idle events do not restart it. A new time-out does: 45 s into 60 s, an update
      // to 180 s waits the full 180 s.
      if (shouldResetIfBackgrounded) cancel();
      if (timer_) return;
      start();
      return;
    case proto::ActivityState::OBSCURED:
    case proto::ActivityState::INTERRUPTED:
      cancel();
      return;
    case proto::ActivityState::DISCARDED:
      dispose();
      return;
    default:
      // Unspecified, and any number this build does not know.
      return;
  }
}

}  // namespace dockui::activities::activity
