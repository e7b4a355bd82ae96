/*
 * Turns animation values into components. The explicit transitions wrap an AnimatedBuilder, which
 * listens to the animation and reruns a small closure at each notification while passing the same
 * child along. The implicit ones describe a target and leave the running value to
 * TweenAnimationBuilder's state. The switcher keeps a list of entries, each with its own
 * controller, and drops an entry once its controller has run back to the start.
 */
#include "platform/toolkit/animation/transitions.h"

#include <cmath>

namespace toolkit {

// ---------------------------------------------------------------- builder

namespace {

// The state listens to exactly one listenable, the one of its current component. The same
// listener_ object is used to add and to remove, so it must live as long as the state does.
class AnimatedBuilderState : public StateOf<AnimatedBuilder> {
 public:
  void initState() override {
    listener_ = MakeListener([this] { setState(); });
    if (component().animation()) component().animation()->addListener(listener_);
  }
  void didUpdateComponent(const Component& oldComponent) override {
    auto& old = static_cast<const AnimatedBuilder&>(oldComponent);
    // The same listenable keeps its subscription, and a new builder or child needs no work here
    // because build() reads both from the current component.
    if (old.animation() == component().animation()) return;
    if (old.animation()) old.animation()->removeListener(listener_);
    if (component().animation()) component().animation()->addListener(listener_);
  }
  void dispose() override {
    if (component().animation()) component().animation()->removeListener(listener_);
  }
  ComponentRef build(BuildContext& context) override { return component().builder()(context, component().child()); }

 private:
  ListenerRef listener_;
};

}  // namespace

std::unique_ptr<State> AnimatedBuilder::createState() const { return std::make_unique<AnimatedBuilderState>(); }

// ---------------------------------------------------------------- fractional translation

void RenderFractionalTranslation::setTranslation(Offset translation) {
  if (translation == translation_) return;
  translation_ = translation;
  // The shift changes neither the size nor the child's layout, so a repaint is enough.
  markNeedsPaint();
}

void RenderFractionalTranslation::paint(PaintingContext& context, Offset offset) {
  if (child()) context.paintChild(*child(), offset + shift());
}

// With transformHitTests_ off, the child is tested at its laid-out place, although it is painted
// elsewhere. With it on, this box's own bounds are not checked first, so a child that slid fully
// outside can still be hit.
bool RenderFractionalTranslation::hitTest(BoxHitTestResult& result, Offset position) {
  if (!transformHitTests_) return RenderProxyBox::hitTest(result, position);
  if (!child()) return false;
  RenderBox* c = child();
  // The child may be moved outside this box: its own bounds decide.
  bool hit = result.addWithPaintOffset(shift(), position, [c](BoxHitTestResult& r, Offset p) { return c->hitTest(r, p); });
  // Added after the child has been tested, so entries from the child come before this box in the
  // result.
  if (hit) result.add(shared_from_this());
  return hit;
}

// Uses the same shift as paint(), so that coordinates converted through this box agree with where
// the child is drawn.
void RenderFractionalTranslation::applyPaintTransform(const RenderObject&, Matrix& transform) const {
  Offset s = shift();
  transform = transform.multiply(Matrix::Translation(s.dx, s.dy));
}

std::shared_ptr<RenderObject> FractionalTranslation::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderFractionalTranslation>(translation_, transformHitTests_);
}

void FractionalTranslation::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& t = static_cast<RenderFractionalTranslation&>(r);
  t.setTranslation(translation_);
  t.setTransformHitTests(transformHitTests_);
}

// ---------------------------------------------------------------- transitions

ComponentRef FadeTransition::build(BuildContext&) const {
  // Copied to a local so that the closure owns a reference to the animation. Capturing the
  // component's this instead would tie the closure to an object that a rebuild can replace. The
  // other transitions do the same.
  AnimationRef<double> opacity = opacity_;
  return Make<AnimatedBuilder>(
      opacity, [opacity](BuildContext&, const ComponentRef& child) { return Make<Opacity>(opacity->value(), child); },
      child_);
}

ComponentRef SlideTransition::build(BuildContext&) const {
  AnimationRef<Offset> position = position_;
  bool hits = transformHitTests_;
  return Make<AnimatedBuilder>(
      position,
      [position, hits](BuildContext&, const ComponentRef& child) {
        return Make<FractionalTranslation>(position->value(), child, hits);
      },
      child_);
}

ComponentRef ScaleTransition::build(BuildContext&) const {
  AnimationRef<double> scale = scale_;
  Alignment alignment = alignment_;
  return Make<AnimatedBuilder>(
      scale,
      [scale, alignment](BuildContext&, const ComponentRef& child) {
        return Transform::Scale(scale->value(), child, alignment);
      },
      child_);
}

ComponentRef RotationTransition::build(BuildContext&) const {
  AnimationRef<double> turns = turns_;
  Alignment alignment = alignment_;
  return Make<AnimatedBuilder>(
      turns,
      [turns, alignment](BuildContext&, const ComponentRef& child) {
        // One turn is 2π radians, so a value of 0.25 becomes π/2, a quarter turn.
        return Transform::Rotate(turns->value() * 2 * M_PI, child, alignment);
      },
      child_);
}

ComponentRef SizeTransition::build(BuildContext&) const {
  Args args = args_;
  // Checked here because the closure below reads the value without a test of its own.
  if (!args.sizeFactor) throw ArgumentError::NotNull("sizeFactor");
  return toolkit::Make<AnimatedBuilder>(
      args.sizeFactor,
      [args](BuildContext&, const ComponentRef& child) {
        // A curve may overshoot below 0, and a negative extent makes no sense, so such values
        // count as 0. Values above 1 pass through and make the box larger than the child.
        double factor = std::max(0.0, args.sizeFactor->value());
        bool vertical = args.axis == Axis::kVertical;
        // axisAlignment goes to the axis that shrinks, and the cross axis is pinned to its start
        // with -1. A vertical transition with axisAlignment 1 thus gives {-1, 1}.
        Alignment alignment = vertical ? Alignment{-1, args.axisAlignment} : Alignment{args.axisAlignment, -1};
        // Only the animated axis gets a factor; the other stays unset. A vertical factor of 0.5 on
        // a child 100 high makes the box 50 high, and the clip hides the part of the child that
        // sticks out.
        return toolkit::Make<ClipRect>(toolkit::Make<Align>(alignment, child, vertical ? std::nullopt : std::optional<double>(factor),
                                          vertical ? std::optional<double>(factor) : std::nullopt));
      },
      args.child);
}

// ---------------------------------------------------------------- implicit animations

ComponentRef AnimatedOpacity::build(BuildContext&) const {
  // No begin is given, so the first build shows the target opacity at once, and only a later
  // change of it animates.
  return TweenAnimationBuilder<double>::Make({.end = args_.opacity,
                                              .duration = args_.duration,
                                              .curve = args_.curve,
                                              .builder = [](BuildContext&, const double& value,
                                                            const ComponentRef& child) -> ComponentRef {
                                                return toolkit::Make<Opacity>(value, child);
                                              },
                                              .onEnd = args_.onEnd,
                                              .child = args_.child});
}

namespace {

// The animated properties of a container; unset ones do not animate.
struct ContainerLook {
  // NaN stands for an unset size, so that a plain double can go through the interpolation; build()
  // turns it back into an empty optional.
  double width = NAN, height = NAN;
  Color color = Color::Transparent();
  std::optional<BoxDecoration> decoration;
  bool operator==(const ContainerLook& o) const {
    // NaN is not equal to itself. Without this test, two looks with an unset width would differ,
    // and each rebuild of the container would restart its animation.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return same(width, o.width) && same(height, o.height) && color == o.color && decoration == o.decoration;
  }
};

Radius LerpRadius(Radius a, Radius b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

ContainerLook LerpValue(const ContainerLook& a, const ContainerLook& b, double t) {
  // With an unset size on either side there is nothing to interpolate, so the target holds from
  // the first frame: NaN to 80 gives 80, and 80 to NaN gives NaN. With both set, 10 to 20 at 0.25
  // gives 12.5.
  auto lerp = [t](double x, double y) { return std::isnan(x) ? y : std::isnan(y) ? y : x + (y - x) * t; };
  ContainerLook out{lerp(a.width, b.width), lerp(a.height, b.height), Color::Lerp(a.color, b.color, t), b.decoration};
  // The result started as a copy of the target's decoration, so parts not interpolated here
  // already have their new value. Without a target decoration, the old one goes at once instead of
  // fading.
  if (b.decoration) {
    // A missing start decoration counts as transparent with square corners, so a new decoration
    // fades in from nothing.
    BoxDecoration from = a.decoration.value_or(BoxDecoration{});
    BorderRadius r0 = from.borderRadius.value_or(BorderRadius::Zero());
    BorderRadius r1 = b.decoration->borderRadius.value_or(BorderRadius::Zero());
    out.decoration->color = Color::Lerp(from.color.value_or(Color::Transparent()),
                                        b.decoration->color.value_or(Color::Transparent()), t);
    // When neither side has a radius, the field stays unset instead of becoming an explicit zero.
    if (from.borderRadius || b.decoration->borderRadius) {
      out.decoration->borderRadius = BorderRadius::Only(
          LerpRadius(r0.topLeft, r1.topLeft, t), LerpRadius(r0.topRight, r1.topRight, t),
          LerpRadius(r0.bottomRight, r1.bottomRight, t), LerpRadius(r0.bottomLeft, r1.bottomLeft, t));
    }
  }
  return out;
}

}  // namespace

// Tween<ContainerLook> finds LerpValue above by argument lookup.
ComponentRef AnimatedContainer::build(BuildContext&) const {
  Args args = args_;
  ContainerLook target{args.width.value_or(NAN), args.height.value_or(NAN), args.color.value_or(Color::Transparent()),
                       args.decoration};
  return TweenAnimationBuilder<ContainerLook>::Make(
      {.end = target,
       .duration = args.duration,
       .curve = args.curve,
       .builder = [args](BuildContext&, const ContainerLook& look, const ComponentRef& child) -> ComponentRef {
         auto size = [](double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); };
         // The colour is passed on only if the current arguments set one. A removed colour
         // therefore disappears at once, and the transparent value in its place is not used.
         return Container::Make({.alignment = args.alignment,
                                 .padding = args.padding,
                                 .color = args.color ? std::optional<Color>(look.color) : std::nullopt,
                                 .decoration = look.decoration,
                                 .width = size(look.width),
                                 .height = size(look.height),
                                 .child = child});
       },
       .onEnd = args.onEnd,
       .child = args.child});
}

// ---------------------------------------------------------------- switcher

ComponentRef AnimatedSwitcher::FadeTransitionBuilder(const ComponentRef& child, AnimationRef<double> animation) {
  return toolkit::Make<FadeTransition>(std::move(animation), child);
}

namespace {

// The entries are in the order in which their children arrived: the last is the current one, and
// those before it are on their way out. Several can be leaving at once when the child changes
// faster than the transition runs, each with a controller of its own, which is why this state may
// provide any number of tickers.
class AnimatedSwitcherState : public TickerProviderState<AnimatedSwitcher> {
 public:
  void initState() override { addEntry(component().args().child, /*animate=*/false); }

  void didUpdateComponent(const Component& oldComponent) override {
    const auto& old = static_cast<const AnimatedSwitcher&>(oldComponent);
    const ComponentRef& next = component().args().child;
    const ComponentRef& previous = old.args().child;
    // Two children that can update each other count as the same, and so do two null ones. The
    // entry then only takes the new component and no transition runs.
    bool same = next && previous ? Component::CanUpdate(*next, *previous) : next == previous;
    if (same) {
      if (!entries_.empty()) entries_.back()->child = next;
      return;
    }
    if (!entries_.empty() && entries_.back()->child) {
      // The current child leaves in reverse, then its entry goes.
      std::shared_ptr<Entry> leaving = entries_.back();
      // The future is not needed: the status listener set in addEntry() removes the entry when the
      // controller reaches kDismissed.
      leaving->controller->reverse().detach();
    }
    addEntry(next, /*animate=*/true);
  }

  void dispose() override {
    // The controllers go first, because the base class reports tickers that are still active when
    // the state is disposed.
    for (auto& entry : entries_) entry->controller->dispose();
    entries_.clear();
    TickerProviderState<AnimatedSwitcher>::dispose();
  }

  ComponentRef build(BuildContext&) override {
    std::vector<ComponentRef> children;
    const auto& builder = component().args().transitionBuilder;
    for (auto& entry : entries_) {
      if (!entry->child) continue;
      ComponentRef shown = builder ? builder(entry->child, entry->animation)
                                   : AnimatedSwitcher::FadeTransitionBuilder(entry->child, entry->animation);
      // The entry's own key lets its subtree keep its state when an older sibling leaves the list
      // and the positions shift. It also tells apart two entries whose children have equal types
      // and keys.
      children.push_back(Make<Builder>([shown](BuildContext&) { return shown; }, entry->key));
    }
    return Make<Stack>(Stack::Args{.alignment = Alignment::Center(), .children = std::move(children)});
  }

 private:
  struct Entry {
    ComponentRef child;
    std::shared_ptr<AnimationController> controller;
    AnimationRef<double> animation;
    KeyRef key = std::make_shared<const UniqueKey>();
    StatusListenerRef status;
  };

  void addEntry(const ComponentRef& child, bool animate) {
    const AnimatedSwitcher::Args& args = component().args();
    auto entry = std::make_shared<Entry>();
    entry->child = child;
    entry->controller = AnimationController::Make(
        {.duration = args.duration, .reverseDuration = args.reverseDuration, .vsync = this});
    // An entry keeps the durations and curves it was made with, even if the component is rebuilt
    // with others. The out curve is flipped because the controller runs from 1 down to 0 while the
    // child leaves.
    entry->animation =
        std::make_shared<CurvedAnimation>(entry->controller, args.switchInCurve, Flipped(args.switchOutCurve));
    // The entry owns this listener, so a shared pointer in its closure would form a cycle and keep
    // the entry alive for good.
    std::weak_ptr<Entry> weak = entry;
    entry->status = MakeStatusListener([this, weak](AnimationStatus status) {
      auto e = weak.lock();
      if (!e || status != AnimationStatus::kDismissed) return;
      // The closure holds e, so the entry outlives its removal from the list and its controller
      // can still be disposed on the next line.
      setState([this, e] {
        std::erase(entries_, e);
        e->controller->dispose();
      });
    });
    entry->controller->addStatusListener(entry->status);
    entry->controller->addListener(MakeListener([this] {
      if (mounted()) setState();
    }));
    if (animate) {
      entry->controller->forward().detach();
    } else {
      // The first child appears fully shown, without a transition.
      entry->controller->setValue(1.0);
    }
    entries_.push_back(std::move(entry));
  }

  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace

std::unique_ptr<State> AnimatedSwitcher::createState() const { return std::make_unique<AnimatedSwitcherState>(); }

}  // namespace toolkit
