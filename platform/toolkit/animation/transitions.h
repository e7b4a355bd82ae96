// platform/toolkit/animation/transitions.h
//
// Components that show animations:
// - AnimatedBuilder: rebuilds its builder whenever a listenable notifies;
// - FadeTransition (opacity), SlideTransition (a translation in fractions of
//   the child's size; hit tests follow the child), ScaleTransition,
//   RotationTransition (in turns), SizeTransition (the child's extent along an
//   axis scaled by the animation, clipped, aligned along the axis);
// - FractionalTranslation: the child moved by a fraction of its size;
// - implicit animations, which animate from their current value to a new
//   target over a duration and a curve whenever they are rebuilt with another
//   one: AnimatedOpacity, TweenAnimationBuilder<T>, AnimatedContainer (size
//   and colour); AnimatedSwitcher, which moves from its previous child to a
//   new one (told apart by type and key) through a transition builder (a fade
//   unless given), the leaving child going out in reverse.
//
// Example:
//   Make<FadeTransition>(controller, child);
//   AnimatedOpacity::Make({.opacity = visible ? 1.0 : 0.0,
//                          .duration = Milliseconds(200), .child = child});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/widgets/basic.h"

namespace toolkit {

// ---------------------------------------------------------------- builder

class AnimatedBuilder : public StatefulComponent {
 public:
  using BuildFunction = std::function<ComponentRef(BuildContext&, const ComponentRef& child)>;
  // The animation may be null, in which case the builder runs only on ordinary rebuilds. The
  // builder is called without a check, so it must not be empty.
  AnimatedBuilder(std::shared_ptr<Listenable> animation, BuildFunction builder, ComponentRef child = nullptr,
                  KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        animation_(std::move(animation)),
        builder_(std::move(builder)),
        child_(std::move(child)) {}
  std::unique_ptr<State> createState() const override;
  const std::shared_ptr<Listenable>& animation() const { return animation_; }
  const BuildFunction& builder() const { return builder_; }
  const ComponentRef& child() const { return child_; }

 private:
  std::shared_ptr<Listenable> animation_;
  BuildFunction builder_;
  // Handed unchanged to each call of the builder, so the part that does not depend on the
  // animation need not be created again on every frame.
  ComponentRef child_;
};

// ---------------------------------------------------------------- fractional translation

class RenderFractionalTranslation : public RenderProxyBox {
 public:
  explicit RenderFractionalTranslation(Offset translation, bool transformHitTests = true)
      : translation_(translation), transformHitTests_(transformHitTests) {}
  void setTranslation(Offset translation);
  // Needs no repaint, since only hitTest() reads the flag.
  void setTransformHitTests(bool value) { transformHitTests_ = value; }
  Offset translation() const { return translation_; }
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;

 private:
  // Read from the current size at each use, so it is meaningful only after layout and follows a
  // resize without any update. A translation of (-0.5, 1) on a box of 200 by 40 shifts the child
  // by (-100, 40).
  Offset shift() const { return {translation_.dx * size().width, translation_.dy * size().height}; }
  Offset translation_;
  bool transformHitTests_;
};

// An immutable description: the first build creates the render object from it, and later ones copy
// both values into the existing object.
class FractionalTranslation : public SingleChildRenderObjectComponent {
 public:
  FractionalTranslation(Offset translation, ComponentRef child, bool transformHitTests = true, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        translation_(translation),
        transformHitTests_(transformHitTests) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Offset translation_;
  bool transformHitTests_;
};

// ---------------------------------------------------------------- transitions

class FadeTransition : public StatelessComponent {
 public:
  // The animation must not be null, because build() reads its value on each notification.
  FadeTransition(AnimationRef<double> opacity, ComponentRef child, KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), opacity_(std::move(opacity)), child_(std::move(child)) {}
  ComponentRef build(BuildContext&) const override;

 private:
  AnimationRef<double> opacity_;
  ComponentRef child_;
};

// A position of (0, 1) draws the child one full height below its place and (0, 0) draws it at
// rest, so a tween between the two slides it in from below. The space given to the child in the
// layout stays where it was.
class SlideTransition : public StatelessComponent {
 public:
  SlideTransition(AnimationRef<Offset> position, ComponentRef child, bool transformHitTests = true,
                  KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        position_(std::move(position)),
        child_(std::move(child)),
        transformHitTests_(transformHitTests) {}
  ComponentRef build(BuildContext&) const override;

 private:
  AnimationRef<Offset> position_;
  ComponentRef child_;
  // When false, taps land where the child was laid out instead of where it is drawn.
  bool transformHitTests_;
};

// The scale is applied through a transform around the alignment point: 1 shows the child at its
// natural size, 0.5 at half of it.
class ScaleTransition : public StatelessComponent {
 public:
  ScaleTransition(AnimationRef<double> scale, ComponentRef child, Alignment alignment = Alignment::Center(),
                  KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), scale_(std::move(scale)), child_(std::move(child)), alignment_(alignment) {}
  ComponentRef build(BuildContext&) const override;

 private:
  AnimationRef<double> scale_;
  ComponentRef child_;
  Alignment alignment_;
};

// Values are not wrapped to one turn: an animation from 0 to 2 spins the child around twice.
class RotationTransition : public StatelessComponent {
 public:
  RotationTransition(AnimationRef<double> turns, ComponentRef child, Alignment alignment = Alignment::Center(),
                     KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), turns_(std::move(turns)), child_(std::move(child)), alignment_(alignment) {}
  ComponentRef build(BuildContext&) const override;

 private:
  AnimationRef<double> turns_;
  ComponentRef child_;
  Alignment alignment_;
};

// The component's own box shrinks or grows with the child's visible part, so neighbours in a
// layout move along with it; the scale transition, by contrast, only transforms the child.
class SizeTransition : public StatelessComponent {
 public:
  struct Args {
    Axis axis = Axis::kVertical;
    // Required, although it has a default: build() throws an ArgumentError when it is null.
    AnimationRef<double> sizeFactor{};
    // Where along the axis the child stays put: -1 start, 0 centre, 1 end.
    double axisAlignment = 0.0;
    ComponentRef child{};
    KeyRef key{};
  };
  // The base class is initialised before args_, so the key is copied out before the arguments are
  // moved from. The other components built from Args rely on the same order.
  explicit SizeTransition(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  // Lets callers name the arguments in braces. Inside the class this name hides the free function
  // Make, so the member functions have to write toolkit::Make for other components.
  static ComponentRef Make(Args args) { return std::make_shared<const SizeTransition>(std::move(args)); }
  ComponentRef build(BuildContext&) const override;

 private:
  Args args_;
};

// ---------------------------------------------------------------- implicit animations

// TweenAnimationBuilder<T>: animates from its current value to `end` whenever
// it is rebuilt with another end (from `begin`, or `end`, at first).
template <class T>
class TweenAnimationBuilder : public StatefulComponent {
 public:
  using BuildFunction = std::function<ComponentRef(BuildContext&, const T& value, const ComponentRef& child)>;
  struct Args {
    // Read only when the state is created; another begin on a later rebuild has no effect. When
    // unset, the first build shows end without animating.
    std::optional<T> begin{};
    // T must be default constructible, comparable with == and usable in a Tween.
    T end{};
    Duration duration{};
    // Must not be null, since the state calls it each time it computes the current value.
    CurveRef curve = Curves::Linear();
    BuildFunction builder{};
    std::function<void()> onEnd{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit TweenAnimationBuilder(Args args) : StatefulComponent(args.key), args_(std::move(args)) {
    CheckedDuration(args_.duration);
  }
  static ComponentRef Make(Args args) { return std::make_shared<const TweenAnimationBuilder<T>>(std::move(args)); }
  std::unique_ptr<State> createState() const override { return std::make_unique<BuilderState>(); }
  const Args& args() const { return args_; }

 private:
  // The controller runs from 0 to 1 for each target, and the shown value is computed from it on
  // demand between from_ and to_. One controller serves the whole life of the state and is
  // restarted for a new target, so a single ticker is enough.
  class BuilderState : public SingleTickerProviderState<TweenAnimationBuilder<T>> {
   public:
    void initState() override {
      const Args& a = this->component().args();
      controller_ = AnimationController::Make({.duration = a.duration, .vsync = this});
      listener_ = MakeListener([this] { this->setState(); });
      controller_->addListener(listener_);
      status_ = MakeStatusListener([this](AnimationStatus s) {
        // Looks up onEnd when the run completes instead of keeping the one from initState(), so
        // the callback of the latest rebuild is called.
        if (s == AnimationStatus::kCompleted && this->component().args().onEnd) this->component().args().onEnd();
      });
      controller_->addStatusListener(status_);
      from_ = a.begin.value_or(a.end);
      to_ = a.end;
      // With no distance to cover, the controller is put at its end instead of running a whole
      // duration of identical frames.
      if (from_ == to_) {
        controller_->setValue(1.0);
      } else {
        controller_->forward(0.0).detach();
      }
    }
    void didUpdateComponent(const Component& old) override {
      const Args& a = this->component().args();
      // Set before forward(), so that a new target already runs with the new duration.
      controller_->setDuration(a.duration);
      // Written as a negated == so that T needs no != operator. A rebuild with an equal end leaves
      // a running animation alone.
      if (!(static_cast<const TweenAnimationBuilder<T>&>(old).args().end == a.end)) {
        // Must come before the next two lines, because current() reads to_ and the controller's
        // value, and both are about to change. If a linear run from 0 to 1 is at 0.4 when the end
        // becomes 0, the new run goes from 0.4 to 0 without a jump.
        from_ = current();
        to_ = a.end;
        controller_->forward(0.0).detach();
      }
    }
    void dispose() override {
      // Disposed before the base class, which would otherwise report the controller's ticker as
      // still active.
      controller_->dispose();
      SingleTickerProviderState<TweenAnimationBuilder<T>>::dispose();
    }
    ComponentRef build(BuildContext& context) override {
      return this->component().args().builder(context, current(), this->component().args().child);
    }

   private:
    T current() const {
      // The controller itself advances without a curve; the easing is applied here. A curve that
      // overshoots can take the value beyond from_ or to_.
      double t = this->component().args().curve->transform(controller_->value());
      return Tween<T>(from_, to_).transform(t);
    }
    std::shared_ptr<AnimationController> controller_;
    ListenerRef listener_;
    StatusListenerRef status_;
    // The ends of the current run. from_ is the value shown when the run began, which need not be
    // an earlier target.
    T from_{}, to_{};
  };

  Args args_;
};

// Holds no animation state of its own. The builder it creates sits at the same place in the tree
// on each rebuild, so that builder's state survives and carries the running opacity over to the
// new target.
class AnimatedOpacity : public StatelessComponent {
 public:
  struct Args {
    double opacity = 1.0;
    Duration duration{};
    CurveRef curve = Curves::Linear();
    std::function<void()> onEnd{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit AnimatedOpacity(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const AnimatedOpacity>(std::move(args)); }
  ComponentRef build(BuildContext&) const override;

 private:
  Args args_;
};

// AnimatedContainer: a Container whose width, height, colour and decoration
// (its colour and corner radii; the other parts take the new value) animate.
class AnimatedContainer : public StatelessComponent {
 public:
  struct Args {
    // Alignment and padding are not part of the animated look, so a change of either shows in full
    // at the next build.
    std::optional<Alignment> alignment{};
    std::optional<EdgeInsets> padding{};
    std::optional<Color> color{};
    std::optional<BoxDecoration> decoration{};
    // A size animates only between two set values; going from or to an unset one jumps at once.
    std::optional<double> width{}, height{};
    Duration duration{};
    CurveRef curve = Curves::Linear();
    std::function<void()> onEnd{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit AnimatedContainer(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const AnimatedContainer>(std::move(args)); }
  ComponentRef build(BuildContext&) const override;

 private:
  Args args_;
};

// A new child of the same type and key is taken as an update of the old one and shows without a
// transition. To fade between two texts, give each its own key.
class AnimatedSwitcher : public StatefulComponent {
 public:
  using TransitionBuilder = std::function<ComponentRef(const ComponentRef& child, AnimationRef<double> animation)>;
  struct Args {
    ComponentRef child{};
    Duration duration{};
    // How long a leaving child takes; it is passed to the controller as given, set or unset.
    std::optional<Duration> reverseDuration{};
    CurveRef switchInCurve = Curves::Linear();
    CurveRef switchOutCurve = Curves::Linear();
    TransitionBuilder transitionBuilder{};  // a fade unless given
    KeyRef key{};
  };
  explicit AnimatedSwitcher(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const AnimatedSwitcher>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }
  // Static, with the signature of a TransitionBuilder, so a custom builder can call it and wrap
  // its result.
  static ComponentRef FadeTransitionBuilder(const ComponentRef& child, AnimationRef<double> animation);

 private:
  Args args_;
};

}  // namespace toolkit
