/*
 * Runs a number over time from ticker callbacks and passes its value and status on to listeners,
 * directly or through wrappers that curve, invert or swap the source. Each way of starting a run
 * ends in startSimulation() or, at zero length, settles at once; tick() then samples the current
 * simulation until it reports done. Value listeners hear a change before status listeners do,
 * except at the start of a run, which reports status alone. The wrappers register callbacks
 * holding a bare `this` on their parent, so each one removes them in its destructor.
 */
#include "platform/toolkit/animation/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

std::string ToString(AnimationStatus status) {
  switch (status) {
    case AnimationStatus::kDismissed: return "AnimationStatus.dismissed";
    case AnimationStatus::kForward: return "AnimationStatus.forward";
    case AnimationStatus::kReverse: return "AnimationStatus.reverse";
    case AnimationStatus::kCompleted: return "AnimationStatus.completed";
  }
  return "AnimationStatus.unknown";
}

// Erases one registration at most: a listener added twice stays registered once, and one that was
// never added is ignored.
void StatusNotifier::remove(const StatusListenerRef& listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

// Iterating over a copy lets a listener add or remove others during the call without invalidating
// the loop. One added meanwhile first hears the next notification.
void StatusNotifier::notify(AnimationStatus status) {
  // Those registered when the notification began; one removed meanwhile is skipped.
  std::vector<StatusListenerRef> current = listeners_;
  for (const StatusListenerRef& listener : current) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) (*listener)(status);
  }
}

// Zero passes, so a caller that cannot work with it, such as repeat(), tests for it separately.
Duration CheckedDuration(Duration duration, const char* name) {
  if (duration.count() < 0) {
    throw ArgumentError("must not be negative", name, std::to_string(duration.count()) + " µs");
  }
  return duration;
}

Duration DurationFromSeconds(double seconds, const char* name) {
  // NaN compares false with everything, so `seconds < 0` alone would let it through to the
  // rounding below.
  if (!std::isfinite(seconds) || seconds < 0) {
    throw ArgumentError("must be finite and not negative", name, FormatDouble(seconds));
  }
  // Rounds to the nearest microsecond: 0.0015 s gives 1500, while 0.0000004 s gives 0.
  return Duration(int64_t(std::llround(seconds * 1e6)));
}

namespace {

double Seconds(Duration d) { return double(d.count()) / 1e6; }

// From `begin` to `end` over `duration`, along `curve`.
class InterpolationSimulation final : public Simulation {
 public:
  // The duration must be above zero because x() divides by it; animateToInternal() settles
  // zero-length runs without building one of these.
  InterpolationSimulation(double begin, double end, Duration duration, CurveRef curve)
      : begin_(begin), end_(end), seconds_(Seconds(duration)), curve_(std::move(curve)) {}
  double x(double t) const override {
    double f = std::clamp(t / seconds_, 0.0, 1.0);
    // The ends bypass the curve, so a run starts and lands exactly on its values, free of rounding
    // or of a curve that misses 0 or 1.
    if (f == 0) return begin_;
    if (f == 1) return end_;
    return begin_ + (end_ - begin_) * curve_->transform(f);
  }
  // A central difference, since a curve offers no derivative here. Samples that fall outside the
  // run are held at its ends by the clamp in x().
  double dx(double t) const override {
    double epsilon = tolerance().time;
    return (x(t + epsilon) - x(t - epsilon)) / (2 * epsilon);
  }
  // Turns true at the same moment x() starts returning end_, so the tick that finishes a run also
  // delivers the exact target.
  bool isDone(double t) const override { return t >= seconds_; }

 private:
  double begin_, end_, seconds_;
  CurveRef curve_;
};

// Between min and max, period after period, never done.
class RepeatingSimulation final : public Simulation {
 public:
  RepeatingSimulation(double initial, double min, double max, bool reverse, Duration period)
      : min_(min), max_(max), reverse_(reverse), seconds_(Seconds(period)) {
    // Converts the starting value into time already spent in the first period, so the motion
    // continues from there. With min 0, max 1, initial 0.25 and a 2 s period the offset is 0.5 s.
    // An initial value outside the range counts as the nearer end, and an empty range needs no
    // offset, which also avoids dividing by zero.
    offset_ = max > min ? std::clamp((initial - min) / (max - min), 0.0, 1.0) * seconds_ : 0;
  }
  double x(double t) const override {
    double total = (t + offset_) / seconds_;
    double whole = std::floor(total);
    double fraction = total - whole;
    // Odd periods run downwards when reversing. Continuing the 0.25 start with its 2 s period, t =
    // 1.6 gives total 1.05, so whole is 1 and fraction 0.05: the result is 0.95 when reversing,
    // 0.05 otherwise.
    if (reverse_ && std::fmod(whole, 2.0) == 1.0) return max_ - fraction * (max_ - min_);
    return min_ + fraction * (max_ - min_);
  }
  double dx(double) const override { return (max_ - min_) / seconds_; }
  bool isDone(double) const override { return false; }

 private:
  double min_, max_;
  bool reverse_;
  double seconds_, offset_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- controller

AnimationController::AnimationController(Args args)
    : lowerBound_(args.lowerBound),
      upperBound_(args.upperBound),
      duration_(args.duration),
      reverseDuration_(args.reverseDuration),
      debugLabel_(std::move(args.debugLabel)) {
  // NaN is tested by name because it would pass the ordering test, and std::clamp, used on each
  // new value, needs ordered bounds.
  if (std::isnan(lowerBound_) || std::isnan(upperBound_) || lowerBound_ > upperBound_) {
    throw ArgumentError("the lower bound must not be above the upper bound", "lowerBound", FormatDouble(lowerBound_));
  }
  if (duration_) CheckedDuration(*duration_);
  if (reverseDuration_) CheckedDuration(*reverseDuration_, "reverseDuration");
  TickerProvider& vsync = args.vsync ? *args.vsync : DefaultTickerProvider();
  ticker_ = vsync.createTicker([this](Duration elapsed) { tick(elapsed); });
  internalSetValue(args.value.value_or(lowerBound_));
  // The initial status counts as already reported, so the first notification comes only from a
  // later change.
  lastReportedStatus_ = status_;
}

// Any bounds in `args` are overwritten. With an infinite range no share of the distance can be
// computed, so animateToInternal() uses the full default duration, and a finite value never counts
// as dismissed or completed by its position.
std::shared_ptr<AnimationController> AnimationController::Unbounded(Args args) {
  args.lowerBound = -INFINITY;
  args.upperBound = INFINITY;
  if (!args.value) args.value = 0.0;
  return Make(std::move(args));
}

AnimationController::~AnimationController() {
  // The ticker's callback holds a bare `this`, so a controller that was not disposed explicitly
  // gives its ticker up here. The flag prevents a second dispose.
  if (!disposed_ && ticker_) ticker_->dispose();
}

void AnimationController::checkNotDisposed(const char* what) const {
  if (disposed_) {
    throw StateError(std::string("AnimationController.") + what + " called after dispose" +
                     (debugLabel_.empty() ? "" : " (" + debugLabel_ + ")"));
  }
}

void AnimationController::setValue(double value) {
  checkNotDisposed("value");
  stop();
  internalSetValue(value);
  notifyListeners();
  checkStatusChanged();
}

// Changes value and status without notifying, which is left to the caller. The lower bound is
// tested first, so equal bounds give dismissed. Between the bounds the status follows the last
// direction, even though nothing is running: a new controller with value 0.5 in 0..1 reports
// forward.
void AnimationController::internalSetValue(double value) {
  if (std::isnan(value)) throw ArgumentError("must not be NaN", "value");
  value_ = std::clamp(value, lowerBound_, upperBound_);
  if (value_ == lowerBound_) {
    status_ = AnimationStatus::kDismissed;
  } else if (value_ == upperBound_) {
    status_ = AnimationStatus::kCompleted;
  } else {
    status_ = direction_ == Direction::kForward ? AnimationStatus::kForward : AnimationStatus::kReverse;
  }
}

// The slope comes from the simulation at the last tick's time, so it does not reflect any clamping
// of the value to the bounds.
double AnimationController::velocity() const {
  if (!isAnimatingNow() || !simulation_) return 0;
  return simulation_->dx(Seconds(lastElapsed_));
}

// Affects later runs only; a run in progress keeps the length its simulation was built with.
void AnimationController::setDuration(std::optional<Duration> duration) {
  if (duration) CheckedDuration(*duration);
  duration_ = duration;
}

void AnimationController::setReverseDuration(std::optional<Duration> duration) {
  if (duration) CheckedDuration(*duration, "reverseDuration");
  reverseDuration_ = duration;
}

bool AnimationController::isAnimatingNow() const { return ticker_ && ticker_->isActive(); }

Future<void> AnimationController::forward(std::optional<double> from) {
  checkNotDisposed("forward");
  if (!duration_) throw StateError("AnimationController.forward called with no default duration");
  // Set before setValue(), which derives the status of a value between the bounds from it. In
  // reverse(0.5), for example, listeners would otherwise hear forward just before reverse.
  direction_ = Direction::kForward;
  if (from) setValue(*from);
  return animateToInternal(upperBound_, std::nullopt, nullptr);
}

Future<void> AnimationController::reverse(std::optional<double> from) {
  checkNotDisposed("reverse");
  // Either duration is enough: animateToInternal() prefers the reverse one in this direction and
  // falls back to the other.
  if (!duration_ && !reverseDuration_) throw StateError("AnimationController.reverse called with no default duration");
  direction_ = Direction::kReverse;
  if (from) setValue(*from);
  return animateToInternal(lowerBound_, std::nullopt, nullptr);
}

Future<void> AnimationController::animateTo(double target, std::optional<Duration> duration, CurveRef curve) {
  checkNotDisposed("animateTo");
  direction_ = Direction::kForward;
  return animateToInternal(target, duration, std::move(curve));
}

Future<void> AnimationController::animateBack(double target, std::optional<Duration> duration, CurveRef curve) {
  checkNotDisposed("animateBack");
  direction_ = Direction::kReverse;
  return animateToInternal(target, duration, std::move(curve));
}

// Shared by the four directed runs, which set direction_ first because it selects both the default
// duration and the final status. An explicit duration is used whole; only a default one is scaled
// by distance.
Future<void> AnimationController::animateToInternal(double target, std::optional<Duration> duration, CurveRef curve) {
  if (std::isnan(target)) throw ArgumentError("must not be NaN", "target");
  Duration length{0};
  if (duration) {
    length = CheckedDuration(*duration);
  } else {
    std::optional<Duration> full = direction_ == Direction::kReverse && reverseDuration_ ? reverseDuration_ : duration_;
    if (!full) throw StateError("AnimationController.animateTo called with no duration and no default duration");
    // The part of the range still to cover takes its share of the duration.
    double range = upperBound_ - lowerBound_;
    // With bounds 0..1, value 0.75, target 1 and a default of 400 ms, remaining is 0.25 and the
    // run takes 100 ms. An infinite or empty range uses the full duration, and the cap below keeps
    // a target beyond the bounds from exceeding it.
    double remaining = std::isfinite(range) && range > 0 ? std::abs(target - value_) / range : 1.0;
    length = Duration(int64_t(std::llround(double(full->count()) * std::min(remaining, 1.0))));
  }
  stop();
  // Reached with an explicit zero, a zero default, or a value already at the target. No ticker is
  // started; value listeners are told only if the value moves.
  if (length.count() == 0) {
    double clamped = std::clamp(target, lowerBound_, upperBound_);
    if (value_ != clamped) {
      value_ = clamped;
      notifyListeners();
    }
    // The final status follows direction, not position: animateTo(0.5) ends as completed,
    // animateBack(0.5) as dismissed.
    status_ = direction_ == Direction::kForward ? AnimationStatus::kCompleted : AnimationStatus::kDismissed;
    checkStatusChanged();
    return MakeFuture();
  }
  return startSimulation(std::make_shared<InterpolationSimulation>(value_, target, length,
                                                                   curve ? std::move(curve) : Curves::Linear()));
}

Future<void> AnimationController::repeat(std::optional<double> min, std::optional<double> max, bool reverse,
                                         std::optional<Duration> period) {
  checkNotDisposed("repeat");
  double lo = min.value_or(lowerBound_), hi = max.value_or(upperBound_);
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
    throw ArgumentError("repeat needs finite bounds with min <= max", "min", FormatDouble(lo));
  }
  std::optional<Duration> length = period ? period : duration_;
  if (!length) throw StateError("AnimationController.repeat called with no period and no default duration");
  // A zero period would make RepeatingSimulation divide by zero.
  if (CheckedDuration(*length, "period").count() == 0) throw ArgumentError("must be above 0", "period", "0 µs");
  stop();
  // Status stays forward for the whole repeat, including the downward periods when `reverse` is
  // set.
  direction_ = Direction::kForward;
  return startSimulation(std::make_shared<RepeatingSimulation>(value_, lo, hi, reverse, *length));
}

Future<void> AnimationController::animateWith(std::shared_ptr<const Simulation> simulation) {
  checkNotDisposed("animateWith");
  if (!simulation) throw ArgumentError::NotNull("simulation");
  stop();
  // Makes the run report forward and then completed, wherever the simulation comes to rest.
  direction_ = Direction::kForward;
  return startSimulation(std::move(simulation));
}

// Callers stop the previous run first. The simulation is stored before the ticker starts because
// tick() reads it. The value moves to the simulation's starting point without telling value
// listeners, who hear from the first tick.
Future<void> AnimationController::startSimulation(std::shared_ptr<const Simulation> simulation) {
  simulation_ = std::move(simulation);
  lastElapsed_ = Duration(0);
  value_ = std::clamp(simulation_->x(0), lowerBound_, upperBound_);
  Future<void> done = ticker_->start();
  status_ = direction_ == Direction::kForward ? AnimationStatus::kForward : AnimationStatus::kReverse;
  // Comes after the ticker start, so a status listener sees the new run in place. The future is
  // held in a local because such a listener may itself start another run.
  checkStatusChanged();
  return done;
}

void AnimationController::tick(Duration elapsed) {
  lastElapsed_ = elapsed;
  double t = Seconds(elapsed);
  // A local reference keeps the simulation alive, since stop() below clears the member.
  std::shared_ptr<const Simulation> simulation = simulation_;
  value_ = std::clamp(simulation->x(t), lowerBound_, upperBound_);
  if (simulation->isDone(t)) {
    status_ = direction_ == Direction::kForward ? AnimationStatus::kCompleted : AnimationStatus::kDismissed;
    // Stopping before notifying means listeners of the last tick see the run as over, with zero
    // velocity, and can start a new one that nothing here then stops.
    stop();
  }
  notifyListeners();
  checkStatusChanged();
}

// Leaves value and status alone and notifies nobody, so a run stopped midway still shows forward
// or reverse; isAnimatingNow() tells whether one is really in progress.
void AnimationController::stop() {
  checkNotDisposed("stop");
  simulation_.reset();
  lastElapsed_ = Duration(0);
  if (ticker_) ticker_->stop();
}

void AnimationController::reset() { setValue(lowerBound_); }

void AnimationController::dispose() {
  checkNotDisposed("dispose");
  // From here on stop() would throw, so the ticker is disposed directly. A second dispose() is a
  // StateError.
  disposed_ = true;
  // A run still pending completes its future normally.
  if (ticker_) ticker_->dispose();
}

void AnimationController::checkStatusChanged() {
  if (status_ == lastReportedStatus_) return;
  // Recorded before notifying, so a listener that calls back into the controller does not cause
  // the same status to be reported again.
  lastReportedStatus_ = status_;
  notifyStatusListeners(status_);
}

// ---------------------------------------------------------------- curved, reverse, proxy

CurvedAnimation::CurvedAnimation(AnimationRef<double> parent, CurveRef curve, CurveRef reverseCurve)
    : AnimationWithParent<double>(std::move(parent)), curve_(std::move(curve)), reverseCurve_(std::move(reverseCurve)) {
  if (!curve_) throw ArgumentError::NotNull("curve");
  // The parent may already be moving, and its current status will not be announced again.
  updateDirection(parent_->status());
  statusListener_ = MakeStatusListener([this](AnimationStatus status) { updateDirection(status); });
  parent_->addStatusListener(statusListener_);
}

CurvedAnimation::~CurvedAnimation() { parent_->removeStatusListener(statusListener_); }

// Keeps the first direction seen after leaving an end. If the parent turns back at 0.6 on its way
// up, the stored direction stays forward and the same curve applies, so the value does not jump.
// Reaching either end clears it, and the next run chooses afresh.
void CurvedAnimation::updateDirection(AnimationStatus status) {
  if (status == AnimationStatus::kDismissed || status == AnimationStatus::kCompleted) {
    curveDirection_.reset();
  } else if (!curveDirection_) {
    curveDirection_ = status;
  }
}

double CurvedAnimation::value() const {
  const CurveRef& active =
      reverseCurve_ && (curveDirection_ ? *curveDirection_ : parent_->status()) == AnimationStatus::kReverse
          ? reverseCurve_
          : curve_;
  double t = parent_->value();
  // The ends stay exact whatever the curve.
  if (t == 0 || t == 1) return t;
  return active->transform(t);
}

namespace {

AnimationStatus Reversed(AnimationStatus status) {
  switch (status) {
    case AnimationStatus::kForward: return AnimationStatus::kReverse;
    case AnimationStatus::kReverse: return AnimationStatus::kForward;
    case AnimationStatus::kCompleted: return AnimationStatus::kDismissed;
    case AnimationStatus::kDismissed: return AnimationStatus::kCompleted;
  }
  return status;
}

}  // namespace

ReverseAnimation::ReverseAnimation(AnimationRef<double> parent) : parent_(std::move(parent)) {
  if (!parent_) throw ArgumentError::NotNull("parent");
  // Status listeners need a list of their own because they must receive the swapped status; value
  // listeners carry no status and go straight to the parent.
  forward_ = MakeStatusListener([this](AnimationStatus status) { statusListeners_.notify(Reversed(status)); });
  parent_->addStatusListener(forward_);
}

ReverseAnimation::~ReverseAnimation() { parent_->removeStatusListener(forward_); }

AnimationStatus ReverseAnimation::status() const { return Reversed(parent_->status()); }

ProxyAnimation::ProxyAnimation(AnimationRef<double> parent) {
  // Both forwarders must exist before setParent() registers them on the parent.
  forwardValue_ = MakeListener([this] { notifyListeners(); });
  forwardStatus_ = MakeStatusListener([this](AnimationStatus status) { notifyStatusListeners(status); });
  setParent(std::move(parent));
}

ProxyAnimation::~ProxyAnimation() { detach(); }

// Only unregisters and leaves parent_ set; setParent() replaces it right afterwards.
void ProxyAnimation::detach() {
  if (!parent_) return;
  parent_->removeListener(forwardValue_);
  parent_->removeStatusListener(forwardStatus_);
}

void ProxyAnimation::setParent(AnimationRef<double> parent) {
  if (parent == parent_) return;
  // Read while the old parent is still in place, to be compared with what the new one shows.
  // Swapping a parent at 0.3 for one also at 0.3 with the same status notifies nobody, and neither
  // does removing the parent, since the saved values take over.
  double oldValue = value();
  AnimationStatus oldStatus = status();
  if (parent_) {
    // Without a parent the proxy keeps the last value and status it showed.
    value_ = oldValue;
    status_ = oldStatus;
    detach();
  }
  parent_ = std::move(parent);
  if (parent_) {
    parent_->addListener(forwardValue_);
    parent_->addStatusListener(forwardStatus_);
  }
  if (value() != oldValue) notifyListeners();
  if (status() != oldStatus) notifyStatusListeners(status());
}

}  // namespace toolkit
