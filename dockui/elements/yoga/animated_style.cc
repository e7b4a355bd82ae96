/*
 * Wraps a child in opacity, scale and rotation and moves those values along curves over time.
 * FromProperties turns the style and transition messages into three quantities, and the state
 * turns their curves into runs on one controller. As the clock advances, its listener writes
 * current_ inside setState, and build makes the wrappers from current_. The order matters: reset
 * makes the controller and the tweens, setUpAnimation then fixes the end points, and start sets
 * the clock going.
 */
#include "dockui/elements/yoga/animated_style.h"

#include <cmath>
#include <numbers>

#include <google/protobuf/util/message_differencer.h>

#include "platform/toolkit/widgets/basic.h"

namespace dockui::elements::internal {

namespace el = vistreo::elements;

namespace {

// What a quantity that is not applied counts as in a run.
constexpr double kNeutral[3] = {1.0, 1.0, 0.0};

AnimatedQuantity QuantityOf(const el::TransitionProperties* transitions, el::TransitionValueType type,
                            std::optional<double> target) {
  AnimatedQuantity q;
  q.target = target;
  // With no transitions, or when the lookup finds no value or several, the quantity keeps just its
  // target and so is shown without animation.
  const el::TransitionValue* value = transitions ? findTransitionValue(*transitions, type) : nullptr;
  if (!value) return q;
  // A value without a curve has the default one: linear for 1 second.
  q.curve = value->transitioncurve();
  // The message form of the initial value wins over the plain float. With neither, the quantity
  // starts at 0: an opacity fades in and a scale grows from nothing.
  if (value->transitiononshow()) {
    if (value->has_transitiononshowinitialvalue() && value->transitiononshowinitialvalue().has_floatvalue()) {
      q.initial = value->transitiononshowinitialvalue().floatvalue();
    } else if (value->has_transitiononshowinitialfloatvalue()) {
      q.initial = value->transitiononshowinitialfloatvalue();
    } else {
      q.initial = 0.0;
    }
  }
  return q;
}

// Two missing curves are equal, and a missing one differs from a present one. Present curves are
// compared by content, so a rebuilt message with the same fields does not cause a reset.
bool SameCurve(const std::optional<el::TransitionCurve>& a, const std::optional<el::TransitionCurve>& b) {
  if (!a || !b) return !a && !b;
  return google::protobuf::util::MessageDifferencer::Equals(*a, *b);
}

const el::TransitionCurve* CurveOf(const AnimatedQuantity& q) { return q.curve ? &*q.curve : nullptr; }

}  // namespace

std::shared_ptr<const AnimatedStyle> AnimatedStyle::FromProperties(
    const el::StyleProperties* style, const el::TransitionProperties* transitions,
    const mobile::skein::brackle::contrib::SkeinProperties* skein, toolkit::ComponentRef child) {
  toolkit::Alignment alignment = toolkit::Alignment::Center();
  if (skein && skein->has_anchorpoint()) alignment = {skein->anchorpoint().x(), skein->anchorpoint().y()};
  auto target = [style](bool has, float value) { return style && has ? std::optional<double>(value) : std::nullopt; };
  // The order scale, opacity, rotation must match the Quantity enum, which also indexes kNeutral,
  // runs_ and current_. The arguments test style themselves because they are evaluated before
  // target can check it.
  return toolkit::Make<AnimatedStyle>(
      alignment,
      QuantityOf(transitions, el::TRANSITION_VALUE_TYPE_SCALE, target(style && style->has_scale(), style ? style->scale() : 0)),
      QuantityOf(transitions, el::TRANSITION_VALUE_TYPE_ALPHA,
                 target(style && style->has_opacity(), style ? style->opacity() : 0)),
      QuantityOf(transitions, el::TRANSITION_VALUE_TYPE_ROTATION,
                 target(style && style->has_rotation(), style ? style->rotation() : 0)),
      std::move(child));
}

std::unique_ptr<toolkit::State> AnimatedStyle::createState() const { return std::make_unique<AnimatedStyleState>(); }

void AnimatedStyleState::disposeController() {
  if (controller_) controller_->dispose();
  controller_.reset();
}

// _reset.
void AnimatedStyleState::reset() {
  // The old controller goes first, since its listener reads the runs cleared next. current_ is
  // left alone, so a later run can start from what is on screen.
  disposeController();
  for (Run& run : runs_) run = Run{};
  const AnimatedStyle& c = component();
  double total = 0;
  bool anyCurve = false;
  for (int q = 0; q < 3; ++q) {
    const el::TransitionCurve* curve = CurveOf(c.quantity(AnimatedStyle::Quantity(q)));
    if (!curve) continue;
    anyCurve = true;
    total = std::max(total, extractTransitionDelay(curve) + extractDurationSeconds(curve));
  }
  // Without a curve there is no controller and every tween stays null. The check on total also
  // protects the divisions by it below.
  if (!anyCurve || !(total > 0)) return;
  controller_ = toolkit::AnimationController::Make({.duration = convertToDuration(total), .vsync = this});
  controller_->addListener(toolkit::MakeListener([this] {
    setState([this] {
      for (int q = 0; q < 3; ++q) {
        const Run& run = runs_[q];
        if (!run.active) continue;
        current_[q] = run.from + (run.to - run.from) * run.tween->transform(controller_->value());
      }
    });
  }));
  for (int q = 0; q < 3; ++q) {
    const el::TransitionCurve* curve = CurveOf(c.quantity(AnimatedStyle::Quantity(q)));
    if (!curve) continue;
    // With a scale of delay 0.5 and duration 1, and an opacity of duration 0.3 and no delay, total
    // is 1.5: scale runs from 1/3 to 1 of the clock, opacity from 0 to 0.2.
    double delay = extractTransitionDelay(curve);
    double end = delay + extractDurationSeconds(curve);
    runs_[q].tween = convertToCurveWithDelay(*curve, delay / total, end / total);
  }
}

// _setUpAnimation: each quantity with a tween runs from what it shows now to its target.
void AnimatedStyleState::setUpAnimation() {
  const AnimatedStyle& c = component();
  for (int q = 0; q < 3; ++q) {
    Run& run = runs_[q];
    run.active = run.tween != nullptr;
    if (!run.active) continue;
    // Starting from the shown value keeps an interrupted run from jumping. A quantity that is not
    // applied counts as neutral, so a scale that loses its target runs to 1 instead of vanishing
    // at once.
    run.from = current_[q].value_or(kNeutral[q]);
    run.to = c.quantity(AnimatedStyle::Quantity(q)).target.value_or(kNeutral[q]);
  }
}

void AnimatedStyleState::start() {
  // Callers check controller_ first and have set up the runs, which the listener reads as soon as
  // the clock reports a value.
  controller_->setValue(0.0);
  controller_->forward().detach();
}

void AnimatedStyleState::initState() {
  reset();
  const AnimatedStyle& c = component();
  bool anyInitial = false;
  for (int q = 0; q < 3; ++q) {
    const AnimatedQuantity& quantity = c.quantity(AnimatedStyle::Quantity(q));
    current_[q] = quantity.initial ? quantity.initial : quantity.target;
    anyInitial = anyInitial || quantity.initial.has_value();
  }
  if (!anyInitial) return;  // no animation on show
  // A quantity with a curve but no initial value also runs here, from its target to its target, so
  // nothing visible changes.
  setUpAnimation();
  if (controller_) start();
}

void AnimatedStyleState::didUpdateComponent(const toolkit::Component& oldComponent) {
  const auto& old = static_cast<const AnimatedStyle&>(oldComponent);
  const AnimatedStyle& c = component();
  bool changed = false;
  for (int q = 0; q < 3; ++q) {
    const AnimatedQuantity& a = old.quantity(AnimatedStyle::Quantity(q));
    const AnimatedQuantity& b = c.quantity(AnimatedStyle::Quantity(q));
    changed = changed || !SameCurve(a.curve, b.curve) || a.initial != b.initial;
  }
  // Only a new curve or initial value needs new tweens. A changed target just needs new end
  // points, which setUpAnimation sets on every update.
  if (changed) reset();
  setUpAnimation();
  // A quantity that does not run jumps to its new target, also while the
  // others run: left alone, it would keep showing the old value for good.
  for (int q = 0; q < 3; ++q) {
    if (!controller_ || !runs_[q].active) current_[q] = c.quantity(AnimatedStyle::Quantity(q)).target;
  }
  if (controller_) start();
}

void AnimatedStyleState::dispose() {
  // The controller has this state as its vsync, so it is disposed before the base class shuts
  // down.
  disposeController();
  toolkit::TickerProviderState<AnimatedStyle>::dispose();
}

toolkit::ComponentRef AnimatedStyleState::build(toolkit::BuildContext&) {
  const AnimatedStyle& c = component();
  toolkit::ComponentRef view = c.child();
  // Opacity is innermost, then scale, then rotation. An empty value adds no wrapper. Rotation is
  // held in degrees and converted here, so 90 becomes pi / 2.
  if (current_[AnimatedStyle::kOpacity]) view = toolkit::Make<toolkit::Opacity>(*current_[AnimatedStyle::kOpacity], view);
  if (current_[AnimatedStyle::kScale]) view = toolkit::Transform::Scale(*current_[AnimatedStyle::kScale], view, c.alignment());
  if (current_[AnimatedStyle::kRotation]) {
    view = toolkit::Transform::Rotate(*current_[AnimatedStyle::kRotation] * std::numbers::pi / 180, view, c.alignment());
  }
  return view;
}

}  // namespace dockui::elements::internal
