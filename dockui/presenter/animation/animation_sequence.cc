/*
 * Plays staggered entrances off one shared timeline. On its first build a component asks the
 * nearest enclosing sequence for an animation from 0 to 1, and gets a proxy that has no parent
 * while the sequence waits. When the controller turns to forward, the sequence's listener ties the
 * waiting proxies to slices of one AnimationController, long enough for the component that ends
 * last, and runs it. A component that asks while the sequence runs is tied in during the same
 * call.
 */
#include "dockui/presenter/animation/animation_sequence.h"

#include <algorithm>

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

namespace {

using toolkit::ComponentRef;
using toolkit::Duration;

// Drops any part finer than a millisecond, so the timeline fractions below are worked out from
// whole milliseconds.
int64_t Ms(Duration duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }

// Carries the sequence's state to its descendants.
class InheritedAnimatedSequence final : public toolkit::InheritedComponent {
 public:
  InheritedAnimatedSequence(AnimationSequenceState* state, ComponentRef child)
      : toolkit::InheritedComponent(std::move(child)), state_(state) {}
  AnimationSequenceState* state() const { return state_; }
  bool updateShouldNotify(const toolkit::InheritedComponent& old) const override {
    return static_cast<const InheritedAnimatedSequence&>(old).state_ != state_;
  }

 private:
  // Not owned: the state puts itself here in its own build(), so the pointer is good only while
  // that state lives.
  AnimationSequenceState* state_;
};

class AnimationSequenceComponentState final : public toolkit::StateOf<AnimationSequenceComponent> {
 public:
  ComponentRef build(toolkit::BuildContext& context) override {
    // Asked for once and kept, because each animationFor() call adds another entry to the
    // timeline. A later change of the component's delay or duration therefore does not reach an
    // animation already held here.
    if (!animation_) {
      AnimationSequenceState* sequence = AnimationSequence::of(context);
      if (!sequence) {
        throw toolkit::StateError("An AnimationSequenceComponent needs an enclosing AnimationSequence");
      }
      animation_ = sequence->animationFor(component().delay(), component().duration());
    }
    return component().builder()(context, animation_);
  }

 private:
  toolkit::AnimationRef<double> animation_;
};

// Fast at first, then levelling off. At curve parameter 0.5, x is 0.5^3 = 0.125 and y is 0.5, so
// an eighth of the time covers half the way.
const toolkit::CurveRef& SlideCurve() {
  static const toolkit::CurveRef curve = std::make_shared<const toolkit::Cubic>(0.0, 0.0, 0.0, 1.0);
  return curve;
}

// Both control points lie on the diagonal, so this curve is linear: halfway through the fade the
// child is half opaque.
const toolkit::CurveRef& FadeCurve() {
  static const toolkit::CurveRef curve = std::make_shared<const toolkit::Cubic>(0.0, 0.0, 1.0, 1.0);
  return curve;
}

}  // namespace

void AnimationSequenceController::forward() {
  // Set before notifying, since the listeners read it back through running().
  state_ = internal::SequenceState::forward;
  notifyListeners();
}

AnimationSequence::AnimationSequence(std::shared_ptr<AnimationSequenceController> controller,
                                     toolkit::ComponentRef child, toolkit::KeyRef key)
    : toolkit::StatefulComponent(std::move(key)), controller_(std::move(controller)), child_(std::move(child)) {
  if (!controller_) throw toolkit::ArgumentError::NotNull("controller");
}

std::unique_ptr<toolkit::State> AnimationSequence::createState() const {
  return std::make_unique<AnimationSequenceState>();
}

AnimationSequenceState* AnimationSequence::of(toolkit::BuildContext& context) {
  const auto* inherited = context.dependOnInheritedComponentOfExactType<InheritedAnimatedSequence>();
  return inherited ? inherited->state() : nullptr;
}

void AnimationSequenceState::initState() {
  listener_ = toolkit::MakeListener([this] { changeState(); });
  // A controller that is already forward sends no notification here; animationFor() checks
  // running() itself, so components still get scheduled.
  component().controller()->addListener(listener_);
}

void AnimationSequenceState::didUpdateComponent(const toolkit::Component& oldComponent) {
  auto& old = static_cast<const AnimationSequence&>(oldComponent);
  if (old.controller() != component().controller()) {
    old.controller()->removeListener(listener_);
    component().controller()->addListener(listener_);
    // The new controller may have gone forward before this state listened to it, so its state is
    // applied now. If it has not, the waiting components are tied to a controller that stands
    // still until forward().
    changeState();
  }
}

void AnimationSequenceState::dispose() {
  component().controller()->removeListener(listener_);
  // These controllers tick through this state as their vsync, so they are disposed before the
  // ticker provider. Replaced ones are in the list too, as they may still drive older components.
  for (const auto& controller : controllers_) controller->dispose();
  toolkit::TickerProviderState<AnimationSequence>::dispose();
}

ComponentRef AnimationSequenceState::build(toolkit::BuildContext&) {
  return toolkit::Make<InheritedAnimatedSequence>(this, component().child());
}

bool AnimationSequenceState::running() const {
  return component().controller()->state() == internal::SequenceState::forward;
}

toolkit::AnimationRef<double> AnimationSequenceState::animationFor(Duration delay, Duration duration) {
  auto proxy = std::make_shared<toolkit::ProxyAnimation>();
  components_.push_back({delay, duration, proxy});
  if (running()) scheduleUnscheduledTimelineComponents();
  return proxy;
}

Duration AnimationSequenceState::duration() const {
  Duration total(0);
  // The latest end, not a sum: 350 ms slides at delays of 600, 700 and 800 ms give 1150 ms.
  for (const TimelineComponent& component : components_) total = std::max(total, component.delay + component.duration);
  return total;
}

void AnimationSequenceState::scheduleUnscheduledTimelineComponents() {
  Duration total = duration();
  // Only a timeline that grows gets a new controller; the current one serves
  // every component that ends within it.
  if (!current_ || total > current_->duration().value_or(Duration(0))) {
    // The new controller starts where the old one stands on the timeline.
    double start = 0;
    if (current_ && Ms(total) > 0) {
      // Converts the old fraction to elapsed time and then to a fraction of the new length: 0.4 of
      // 1150 ms is 460 ms, or about 0.341 of 1350 ms.
      start = double(Ms(current_->duration().value_or(Duration(0)))) * current_->value() / double(Ms(total));
    }
    auto controller = toolkit::AnimationController::Make(
        {.value = std::clamp(start, 0.0, 1.0), .duration = total, .vsync = this, .debugLabel = "sequence"});
    if (running()) controller->forward().detach();
    controllers_.push_back(controller);
    current_ = controller;
  }
  // By index over the components present now: a component that a listener
  // adds meanwhile waits for the next scheduling.
  const size_t count = components_.size();
  const double span = double(Ms(current_->duration().value_or(Duration(0))));
  for (size_t i = 0; i < count; ++i) {
    // Copies: a new parent notifies, and a listener may add components.
    std::shared_ptr<toolkit::ProxyAnimation> proxy = components_[i].animation;
    // A parent marks a component as scheduled. It keeps its controller even after a longer one
    // replaces that, so its motion does not jump.
    if (proxy->parent()) continue;
    // A timeline shorter than a millisecond cannot be divided into slices, so the proxy follows
    // the controller directly.
    if (span <= 0) {
      proxy->setParent(current_);
      continue;
    }
    Duration delay = components_[i].delay, length = components_[i].duration;
    // Interval takes fractions of the controller's length: a delay of 700 ms and a length of 350
    // ms on 1150 ms run from about 0.609 to 0.913. The lower bound on the end keeps it from
    // falling before the beginning.
    double begin = std::clamp(double(Ms(delay)) / span, 0.0, 1.0);
    double end = std::clamp(double(Ms(delay + length)) / span, begin, 1.0);
    proxy->setParent(std::make_shared<toolkit::CurvedAnimation>(
        current_, std::make_shared<const toolkit::Interval>(begin, end, toolkit::Curves::Linear())));
  }
}

void AnimationSequenceState::changeState() {
  scheduleUnscheduledTimelineComponents();
  if (!running()) return;
  // A snapshot: forwarding a controller may make listeners add components.
  std::vector<std::shared_ptr<toolkit::AnimationController>> controllers = controllers_;
  // Also starts controllers that were made while the sequence was not running. Completed ones stay
  // at their end.
  for (const auto& controller : controllers) {
    if (!controller->isCompleted()) controller->forward().detach();
  }
}

std::unique_ptr<toolkit::State> AnimationSequenceComponent::createState() const {
  return std::make_unique<AnimationSequenceComponentState>();
}

ComponentRef FadeInSlideUpAnimation::build(toolkit::BuildContext&) const {
  // The fade sits inside the slide and is made once, so a tick of the slide
  // does not rebuild it.
  auto fade = toolkit::Make<AnimationSequenceComponent>(
      [child = child_](toolkit::BuildContext&, const toolkit::AnimationRef<double>& f) -> ComponentRef {
        return toolkit::Make<toolkit::FadeTransition>(
            toolkit::Animate<double>(f, std::make_shared<const toolkit::CurveTween>(FadeCurve())), child);
      },
      delay_, toolkit::Milliseconds(200));
  // Slide and fade share one delay and start together; the slide ends 150 ms later, so it decides
  // how much timeline the pair needs.
  return toolkit::Make<AnimationSequenceComponent>(
      [fade](toolkit::BuildContext&, const toolkit::AnimationRef<double>& s) -> ComponentRef {
        return toolkit::Make<toolkit::AnimatedBuilder>(
            s,
            [s](toolkit::BuildContext&, const ComponentRef& child) -> ComponentRef {
              // Starts 40 px low, is 20 px low after about 44 ms (an eighth of 350 ms) and ends at
              // 0.
              double dy = 40 * (1 - SlideCurve()->transform(s->value()));
              return toolkit::Transform::Make({.transform = toolkit::Matrix::Translation(0, dy),
                                               .transformHitTests = true,
                                               .child = child});
            },
            fade);
      },
      delay_, toolkit::Milliseconds(350));
}

ComponentRef AnimationSequencer::next(ComponentRef child, toolkit::KeyRef key) {
  ComponentRef result = builder_(std::move(key), nextDelay_, std::move(child));
  // Grows after use, so the first call gets the initial delay and the order of calls sets the
  // order of entrance. The delay is never reset: repeating a layout with the same delays takes a
  // new sequencer.
  nextDelay_ += kStagger;
  return result;
}

FadeInSlideUpAnimationSequencer::FadeInSlideUpAnimationSequencer(Duration initialDelay)
    : sequencer_(
          [](toolkit::KeyRef key, Duration delay, ComponentRef child) -> ComponentRef {
            return toolkit::Make<FadeInSlideUpAnimation>(std::move(child), delay, std::move(key));
          },
          initialDelay) {}

}  // namespace dockui::presenter
