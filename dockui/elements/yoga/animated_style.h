// dockui/elements/yoga/animated_style.h
//
// internal::AnimatedStyle: shows an element's scale, opacity and rotation and
// animates them when the element first appears (from their initial values on
// show) or when they change. All animated quantities of one element share one
// clock as long as the longest duration plus delay; each runs in its own
// interval of it. A quantity without a target shows no such transform; one
// without a curve is never animated: a change of it shows at once, also
// while the others run.
//
// Example:
//   ComponentRef view = internal::AnimatedStyle::FromProperties(
//       &styleProperties, &transitionProperties, /*skein=*/nullptr, child);
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "dockui/elements/yoga/layout_style.h"
#include "mobile/skein/brackle/contrib/skein_properties.pb.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/widgets/framework.h"
#include "vistreo/elements/style_properties.pb.h"

namespace dockui::elements::internal {

// One animated quantity of a style: its curve (none: never animated), its
// initial value on show and its target (none: not applied).
struct AnimatedQuantity {
  std::optional<vistreo::elements::TransitionCurve> curve;
  std::optional<double> initial;
  std::optional<double> target;
};

class AnimatedStyle final : public toolkit::StatefulComponent {
 public:
  enum Quantity { kScale, kOpacity, kRotation };

  AnimatedStyle(toolkit::Alignment alignment, AnimatedQuantity scale, AnimatedQuantity opacity,
                AnimatedQuantity rotation, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : toolkit::StatefulComponent(std::move(key)),
        alignment_(alignment),
        quantities_{std::move(scale), std::move(opacity), std::move(rotation)},
        child_(std::move(child)) {}
  // From an element's properties (each may be absent).
  static std::shared_ptr<const AnimatedStyle> FromProperties(const vistreo::elements::StyleProperties* style,
                                                             const vistreo::elements::TransitionProperties* transitions,
                                                             const mobile::skein::brackle::contrib::SkeinProperties* skein,
                                                             toolkit::ComponentRef child);

  toolkit::Alignment alignment() const { return alignment_; }
  const AnimatedQuantity& quantity(Quantity q) const { return quantities_[q]; }
  const toolkit::ComponentRef& child() const { return child_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  toolkit::Alignment alignment_;
  std::array<AnimatedQuantity, 3> quantities_;
  toolkit::ComponentRef child_;
};

class AnimatedStyleState final : public toolkit::TickerProviderState<AnimatedStyle> {
 public:
  // The value shown now (none: not applied).
  std::optional<double> current(AnimatedStyle::Quantity q) const { return current_[q]; }
  const std::shared_ptr<toolkit::AnimationController>& controller() const { return controller_; }

  void initState() override;
  void didUpdateComponent(const toolkit::Component& oldComponent) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  struct Run {
    toolkit::CurveRef tween;  // the quantity's interval of the clock
    double from = 0, to = 0;
    bool active = false;
  };
  void reset();
  void setUpAnimation();
  void start();
  void disposeController();

  std::shared_ptr<toolkit::AnimationController> controller_;
  std::array<Run, 3> runs_;
  std::array<std::optional<double>, 3> current_;
};

}  // namespace dockui::elements::internal
