// platform/toolkit/animation/animation.h
//
// Animations: values that change over time, with a status.
// - Animation<T>: a value listenable with a status (dismissed at the start,
//   forward, reverse, completed at the end) and status listeners;
// - AnimationController: the animation of a double that a ticker drives,
//   bounded (0..1 unless set) or unbounded. forward(), reverse(), animateTo(),
//   animateBack(), repeat() and animateWith() start a run; each returns a
//   future that completes when that run ends, normally also when it is
//   stopped, replaced by another run or the controller is disposed. A run of
//   zero duration sets the value and completes on the call. Setting the value
//   stops a run. After dispose() every call is a StateError;
// - CurvedAnimation (a curve over a parent, with an optional curve for the
//   reverse direction), ProxyAnimation (a parent set or replaced later),
//   ReverseAnimation, AlwaysStoppedAnimation.
//
// Durations must be finite and not negative (an ArgumentError otherwise).
//
// Example:
//   auto controller = toolkit::AnimationController::Make({.duration = toolkit::Milliseconds(300)});
//   auto curved = std::make_shared<toolkit::CurvedAnimation>(controller, toolkit::Curves::EaseOut());
//   toolkit::Future<void> done = controller->forward();
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/simulation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"

namespace toolkit {

enum class AnimationStatus { kDismissed, kForward, kReverse, kCompleted };
std::string ToString(AnimationStatus status);

using StatusListener = std::function<void(AnimationStatus)>;
using StatusListenerRef = std::shared_ptr<const StatusListener>;
inline StatusListenerRef MakeStatusListener(StatusListener listener) {
  return std::make_shared<const StatusListener>(std::move(listener));
}

// The status listeners of one animation (same rules as ChangeNotifier's).
class StatusNotifier {
 public:
  void add(StatusListenerRef listener) { listeners_.push_back(std::move(listener)); }
  void remove(const StatusListenerRef& listener);
  void notify(AnimationStatus status);
  bool empty() const { return listeners_.empty(); }

 private:
  std::vector<StatusListenerRef> listeners_;
};

class AnimationBase : public virtual Listenable {
 public:
  virtual AnimationStatus status() const = 0;
  virtual void addStatusListener(StatusListenerRef listener) = 0;
  virtual void removeStatusListener(const StatusListenerRef& listener) = 0;
  bool isDismissed() const { return status() == AnimationStatus::kDismissed; }
  bool isCompleted() const { return status() == AnimationStatus::kCompleted; }
  // Moving in either direction.
  bool isAnimating() const {
    AnimationStatus s = status();
    return s == AnimationStatus::kForward || s == AnimationStatus::kReverse;
  }
};

template <class T>
class Animation : public AnimationBase, public ValueListenable<T> {};

template <class T>
using AnimationRef = std::shared_ptr<Animation<T>>;

// An animation with listener lists of its own.
template <class T>
class NotifyingAnimation : public Animation<T> {
 public:
  void addListener(ListenerRef listener) override { listeners_.addListener(std::move(listener)); }
  void removeListener(const ListenerRef& listener) override { listeners_.removeListener(listener); }
  void addStatusListener(StatusListenerRef listener) override { statusListeners_.add(std::move(listener)); }
  void removeStatusListener(const StatusListenerRef& listener) override { statusListeners_.remove(listener); }

 protected:
  void notifyListeners() { listeners_.notifyListeners(); }
  void notifyStatusListeners(AnimationStatus status) { statusListeners_.notify(status); }

 private:
  ChangeNotifier listeners_;
  StatusNotifier statusListeners_;
};

// AnimationController
class AnimationController : public NotifyingAnimation<double>,
                            public std::enable_shared_from_this<AnimationController> {
 public:
  struct Args {
    std::optional<double> value{};  // the lower bound unless given
    std::optional<Duration> duration{};
    std::optional<Duration> reverseDuration{};
    double lowerBound = 0.0;
    double upperBound = 1.0;
    TickerProvider* vsync = nullptr;  // DefaultTickerProvider() unless given
    std::string debugLabel{};
  };
  explicit AnimationController(Args args);
  ~AnimationController() override;
  static std::shared_ptr<AnimationController> Make(Args args) {
    return std::make_shared<AnimationController>(std::move(args));
  }
  // Without bounds; the value starts at `value` (0 unless given).
  static std::shared_ptr<AnimationController> Unbounded(Args args);

  double value() const override { return value_; }
  // Stops a run, then sets the value (clamped to the bounds).
  void setValue(double value);
  double lowerBound() const { return lowerBound_; }
  double upperBound() const { return upperBound_; }
  // The rate of change per second (0 when not running).
  double velocity() const;
  AnimationStatus status() const override { return status_; }
  std::optional<Duration> duration() const { return duration_; }
  void setDuration(std::optional<Duration> duration);
  std::optional<Duration> reverseDuration() const { return reverseDuration_; }
  void setReverseDuration(std::optional<Duration> duration);
  // A run is in progress (the ticker is active).
  bool isAnimatingNow() const;
  const std::string& debugLabel() const { return debugLabel_; }

  Future<void> forward(std::optional<double> from = std::nullopt);
  Future<void> reverse(std::optional<double> from = std::nullopt);
  Future<void> animateTo(double target, std::optional<Duration> duration = std::nullopt, CurveRef curve = nullptr);
  Future<void> animateBack(double target, std::optional<Duration> duration = std::nullopt, CurveRef curve = nullptr);
  // Runs between min and max (the bounds unless given) over `period` (the
  // duration unless given), back and forth when `reverse`; never ends by
  // itself (its future completes when the run is stopped or replaced).
  Future<void> repeat(std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt,
                      bool reverse = false, std::optional<Duration> period = std::nullopt);
  // Follows `simulation` until it is done (values clamped to the bounds).
  Future<void> animateWith(std::shared_ptr<const Simulation> simulation);
  void stop();
  // The lower bound, stopping a run.
  void reset();
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  enum class Direction { kForward, kReverse };
  void checkNotDisposed(const char* what) const;
  Future<void> animateToInternal(double target, std::optional<Duration> duration, CurveRef curve);
  Future<void> startSimulation(std::shared_ptr<const Simulation> simulation);
  void internalSetValue(double value);
  void tick(Duration elapsed);
  void checkStatusChanged();

  double lowerBound_, upperBound_;
  double value_ = 0;
  std::optional<Duration> duration_, reverseDuration_;
  std::string debugLabel_;
  Direction direction_ = Direction::kForward;
  AnimationStatus status_ = AnimationStatus::kDismissed;
  AnimationStatus lastReportedStatus_ = AnimationStatus::kDismissed;
  TickerRef ticker_;
  std::shared_ptr<const Simulation> simulation_;
  Duration lastElapsed_{0};
  bool disposed_ = false;
};

// An animation that forwards its listeners to a parent.
template <class T>
class AnimationWithParent : public Animation<T> {
 public:
  explicit AnimationWithParent(AnimationRef<double> parent) : parent_(std::move(parent)) {
    if (!parent_) throw ArgumentError::NotNull("parent");
  }
  const AnimationRef<double>& parent() const { return parent_; }
  void addListener(ListenerRef listener) override { parent_->addListener(std::move(listener)); }
  void removeListener(const ListenerRef& listener) override { parent_->removeListener(listener); }
  void addStatusListener(StatusListenerRef listener) override { parent_->addStatusListener(std::move(listener)); }
  void removeStatusListener(const StatusListenerRef& listener) override { parent_->removeStatusListener(listener); }
  AnimationStatus status() const override { return parent_->status(); }

 protected:
  AnimationRef<double> parent_;
};

// CurvedAnimation: the curve of the parent's value; when a reverse curve is
// given it is used from the moment the parent starts in reverse until it next
// reaches an end.
class CurvedAnimation : public AnimationWithParent<double> {
 public:
  CurvedAnimation(AnimationRef<double> parent, CurveRef curve, CurveRef reverseCurve = nullptr);
  ~CurvedAnimation() override;
  double value() const override;
  const CurveRef& curve() const { return curve_; }
  const CurveRef& reverseCurve() const { return reverseCurve_; }

 private:
  void updateDirection(AnimationStatus status);
  CurveRef curve_, reverseCurve_;
  std::optional<AnimationStatus> curveDirection_;
  StatusListenerRef statusListener_;
};

// ReverseAnimation: 1 - the parent's value, with the statuses swapped.
class ReverseAnimation : public Animation<double> {
 public:
  explicit ReverseAnimation(AnimationRef<double> parent);
  ~ReverseAnimation() override;
  double value() const override { return 1.0 - parent_->value(); }
  AnimationStatus status() const override;
  void addListener(ListenerRef listener) override { parent_->addListener(std::move(listener)); }
  void removeListener(const ListenerRef& listener) override { parent_->removeListener(listener); }
  void addStatusListener(StatusListenerRef listener) override { statusListeners_.add(std::move(listener)); }
  void removeStatusListener(const StatusListenerRef& listener) override { statusListeners_.remove(listener); }

 private:
  AnimationRef<double> parent_;
  StatusNotifier statusListeners_;
  StatusListenerRef forward_;
};

// ProxyAnimation: the value and status of its parent, or of its own stopped
// value while it has none; a new parent notifies when value or status change.
class ProxyAnimation : public NotifyingAnimation<double> {
 public:
  explicit ProxyAnimation(AnimationRef<double> parent = nullptr);
  ~ProxyAnimation() override;
  double value() const override { return parent_ ? parent_->value() : value_; }
  AnimationStatus status() const override { return parent_ ? parent_->status() : status_; }
  const AnimationRef<double>& parent() const { return parent_; }
  void setParent(AnimationRef<double> parent);

 private:
  void detach();
  AnimationRef<double> parent_;
  double value_ = 0;
  AnimationStatus status_ = AnimationStatus::kDismissed;
  ListenerRef forwardValue_;
  StatusListenerRef forwardStatus_;
};

// AlwaysStoppedAnimation: a constant value whose status is forward.
template <class T>
class AlwaysStoppedAnimation : public Animation<T> {
 public:
  explicit AlwaysStoppedAnimation(T value) : value_(std::move(value)) {}
  T value() const override { return value_; }
  AnimationStatus status() const override { return AnimationStatus::kForward; }
  void addListener(ListenerRef) override {}
  void removeListener(const ListenerRef&) override {}
  void addStatusListener(StatusListenerRef) override {}
  void removeStatusListener(const StatusListenerRef&) override {}

 private:
  T value_;
};

// A duration that is not negative (an ArgumentError otherwise).
Duration CheckedDuration(Duration duration, const char* name = "duration");
// A duration from seconds that are finite and not negative (an ArgumentError
// otherwise: durations may come from server data).
Duration DurationFromSeconds(double seconds, const char* name = "duration");

}  // namespace toolkit
