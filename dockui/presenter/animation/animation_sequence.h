// dockui/presenter/animation/animation_sequence.h
//
// Staggered entrances on one shared timeline:
// - AnimationSequence: holds the timeline of its descendants; each
//   AnimationSequenceComponent below asks it for an animation that runs from
//   0 to 1 between its delay and delay + duration. Components are collected
//   until the AnimationSequenceController's forward(); then the timeline runs,
//   and a component that arrives later is scheduled at once (a longer
//   timeline gets a new controller that starts at the time already run);
// - FadeInSlideUpAnimation: its child slides up 40 px over 350 ms
//   (decelerating) while it fades in over the first 200 ms;
// - AnimationSequencer / FadeInSlideUpAnimationSequencer: hand out components
//   with delays growing by 100 ms;
// - OnMountAnimationSequenceControllerMixin: starts a component's sequence
//   when the component first enters the tree;
// - internal::TweenSequenceTween: a tween sequence used as a tween.
//
// Example:
//   FadeInSlideUpAnimationSequencer sequencer;            // from 600 ms
//   auto controller = std::make_shared<AnimationSequenceController>();
//   toolkit::Make<AnimationSequence>(controller, toolkit::Column::Make(
//       {.children = {sequencer.next(title), sequencer.next(subtitle)}}));
//   controller->forward();
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

namespace internal {
enum class SequenceState { forward };
}  // namespace internal

// AnimationSequenceController: unset until forward(), then forward for good.
class AnimationSequenceController final : public toolkit::ChangeNotifier {
 public:
  std::optional<internal::SequenceState> state() const { return state_; }
  // Sets the state and notifies the listeners.
  void forward();

 private:
  std::optional<internal::SequenceState> state_;
};

class AnimationSequenceState;

class AnimationSequence final : public toolkit::StatefulComponent {
 public:
  AnimationSequence(std::shared_ptr<AnimationSequenceController> controller, toolkit::ComponentRef child,
                    toolkit::KeyRef key = nullptr);
  const std::shared_ptr<AnimationSequenceController>& controller() const { return controller_; }
  const toolkit::ComponentRef& child() const { return child_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // The state of the nearest enclosing sequence (a dependency), or null.
  static AnimationSequenceState* of(toolkit::BuildContext& context);

 private:
  std::shared_ptr<AnimationSequenceController> controller_;
  toolkit::ComponentRef child_;
};

class AnimationSequenceState final : public toolkit::TickerProviderState<AnimationSequence> {
 public:
  // An animation from 0 to 1 between `delay` and `delay + duration` of the
  // timeline; scheduled at once when the sequence runs.
  toolkit::AnimationRef<double> animationFor(toolkit::Duration delay, toolkit::Duration duration);
  // The largest end of the components so far (zero without any).
  toolkit::Duration duration() const;
  // Every controller made so far, oldest first.
  const std::vector<std::shared_ptr<toolkit::AnimationController>>& controllers() const { return controllers_; }

  void initState() override;
  void didUpdateComponent(const toolkit::Component& oldComponent) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  struct TimelineComponent {
    toolkit::Duration delay;
    toolkit::Duration duration;
    std::shared_ptr<toolkit::ProxyAnimation> animation;
  };
  void scheduleUnscheduledTimelineComponents();
  void changeState();
  bool running() const;

  std::vector<TimelineComponent> components_;
  std::vector<std::shared_ptr<toolkit::AnimationController>> controllers_;
  std::shared_ptr<toolkit::AnimationController> current_;
  toolkit::ListenerRef listener_;
};

// AnimationSequenceComponent: builds with the animation its sequence gave it
// (asked for once, on its first build). Outside a sequence it cannot be built
// (a StateError).
class AnimationSequenceComponent final : public toolkit::StatefulComponent {
 public:
  using Builder = std::function<toolkit::ComponentRef(toolkit::BuildContext&, const toolkit::AnimationRef<double>&)>;
  AnimationSequenceComponent(Builder builder, toolkit::Duration delay, toolkit::Duration duration,
                             toolkit::KeyRef key = nullptr)
      : toolkit::StatefulComponent(std::move(key)), builder_(std::move(builder)), delay_(delay), duration_(duration) {}
  const Builder& builder() const { return builder_; }
  toolkit::Duration delay() const { return delay_; }
  toolkit::Duration duration() const { return duration_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Builder builder_;
  toolkit::Duration delay_, duration_;
};

class FadeInSlideUpAnimation final : public toolkit::StatelessComponent {
 public:
  FadeInSlideUpAnimation(toolkit::ComponentRef child, toolkit::Duration delay, toolkit::KeyRef key = nullptr)
      : toolkit::StatelessComponent(std::move(key)), child_(std::move(child)), delay_(delay) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  toolkit::Duration delay() const { return delay_; }

 private:
  toolkit::ComponentRef child_;
  toolkit::Duration delay_;
};

class AnimationSequencer {
 public:
  using Builder = std::function<toolkit::ComponentRef(toolkit::KeyRef key, toolkit::Duration delay,
                                                      toolkit::ComponentRef child)>;
  static constexpr toolkit::Duration kStagger = toolkit::Milliseconds(100);
  AnimationSequencer(Builder builder, toolkit::Duration initialDelay)
      : builder_(std::move(builder)), nextDelay_(initialDelay) {}
  // The builder's component at the current delay; the delay then grows by
  // 100 ms.
  toolkit::ComponentRef next(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr);
  toolkit::Duration nextDelay() const { return nextDelay_; }

 private:
  Builder builder_;
  toolkit::Duration nextDelay_;
};

class FadeInSlideUpAnimationSequencer {
 public:
  explicit FadeInSlideUpAnimationSequencer(toolkit::Duration initialDelay = toolkit::Milliseconds(600));
  toolkit::ComponentRef next(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr) {
    return sequencer_.next(std::move(child), std::move(key));
  }

 private:
  AnimationSequencer sequencer_;
};

namespace internal {

// The element of an OnMountAnimationSequenceControllerMixin component: mounts
// as usual, then starts the component's sequence.
template <class BaseElement, class Mixin>
class MountAnimationElement final : public BaseElement {
 public:
  using BaseElement::BaseElement;
  void mount(toolkit::Element* parent, toolkit::Element::Slot slot) override {
    BaseElement::mount(parent, slot);
    static_cast<const Mixin&>(this->component()).animationSequenceController()->forward();
  }
};

template <class Base>
struct ElementOf;
template <>
struct ElementOf<toolkit::StatelessComponent> {
  using Type = toolkit::StatelessElement;
};
template <>
struct ElementOf<toolkit::StatefulComponent> {
  using Type = toolkit::StatefulElement;
};

}  // namespace internal

// OnMountAnimationSequenceControllerMixin<Base>: for components (stateless or
// stateful) that own an AnimationSequenceController; the sequence starts
// right after the component is mounted.
template <class Base>
class OnMountAnimationSequenceControllerMixin : public Base {
 public:
  using Base::Base;
  virtual std::shared_ptr<AnimationSequenceController> animationSequenceController() const = 0;
  std::shared_ptr<toolkit::Element> createElement() const override {
    using Element = internal::MountAnimationElement<typename internal::ElementOf<Base>::Type,
                                                    OnMountAnimationSequenceControllerMixin<Base>>;
    return std::make_shared<Element>(this->ref());
  }
};

namespace internal {

// A tween whose value is a tween sequence's: begin at 0, end at 1.
template <class T>
class TweenSequenceTween final : public toolkit::Animatable<T> {
 public:
  explicit TweenSequenceTween(std::shared_ptr<const toolkit::TweenSequence<T>> sequence)
      : sequence_(std::move(sequence)) {
    if (!sequence_) throw toolkit::ArgumentError::NotNull("sequence");
  }
  T lerp(double t) const { return sequence_->transform(t); }
  T begin() const { return lerp(0.0); }
  T end() const { return lerp(1.0); }
  T transform(double t) const override { return lerp(t); }

 private:
  std::shared_ptr<const toolkit::TweenSequence<T>> sequence_;
};

}  // namespace internal

}  // namespace dockui::presenter
