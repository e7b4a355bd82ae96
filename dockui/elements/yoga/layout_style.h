// dockui/elements/yoga/layout_style.h
//
// From an element's properties to what the flexbox layer takes:
// - createYogaStyle(): LayoutProperties → YogaStyle (only what is set, and
//   flex shrink always: 1 unless given);
// - the conversions of lengths, edges and the alignment enumerations;
// - the timing model of transitions (durations, delays, easing curves) and
//   buildLayoutAnimation(): TransitionProperties → the animation description
//   of a flexbox child's position and size.
//
// Server values that are not finite never reach a curve or a duration: a
// curve with such parameters is linear, such a duration counts as 0 (so 1 s)
// and such a delay as 0.
//
// Example:
//   vistreo::elements::Dimension d;
//   d.set_value(0.5);
//   d.set_unit(vistreo::elements::DIMENSION_UNIT_FRACTION);
//   convertToYogaValue(d);   // YogaValue{50, YogaUnit::kPercent}
#pragma once

#include <optional>

#include "dockui/elements/yoga/yoga_node.h"
#include "platform/toolkit/animation/curves.h"
#include "vistreo/elements/layout.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/transition_properties.pb.h"

namespace dockui::elements {

YogaStyle createYogaStyle(const vistreo::elements::LayoutProperties& properties);
YogaValue convertToYogaValue(const vistreo::elements::Dimension& dimension);
YogaEdgeInsets convertToYogaEdgeInsets(const vistreo::elements::DimensionEdges& edges);
YogaAlign convertToYogaAlignItems(vistreo::elements::AlignItems value);
YogaAlign convertToYogaAlignSelf(vistreo::elements::AlignItems value);
YogaJustify convertToYogaJustifyContent(vistreo::elements::JustifyContent value);

// Seconds a curve runs: 0 without a curve, 1 when its duration is 0 or unset
// (or negative, or not finite), else its duration.
double extractDurationSeconds(const vistreo::elements::TransitionCurve* curve);
// The delay riding behind the shape parameters: the last of exactly 1, 3 or 5
// params, else 0 (also when negative or not finite).
double extractTransitionDelay(const vistreo::elements::TransitionCurve* curve);
// Seconds as whole milliseconds, halves away from zero; not finite gives 0,
// beyond what a duration holds gives its maximum.
toolkit::Duration convertToDuration(double seconds);
// The easing curve of `curve`'s type.
toolkit::CurveRef convertToCurve(const vistreo::elements::TransitionCurve& curve);
// 0 before `begin`, 1 after `end`, the easing curve stretched in between.
toolkit::CurveRef convertToCurveWithDelay(const vistreo::elements::TransitionCurve& curve, double begin, double end);

// The one transition value of `type` (none when there is none or several).
const vistreo::elements::TransitionValue* findTransitionValue(const vistreo::elements::TransitionProperties& properties,
                                                              vistreo::elements::TransitionValueType type);
// The animation of position (X_Y) and size (WIDTH_HEIGHT); none without
// either, or when their clock has no length.
std::optional<YogaNodeAnimationInfo> buildLayoutAnimation(const vistreo::elements::TransitionProperties* properties);

// QuadraticBezierCurve: the easing from (0, 0) through the control point to
// (1, 1), the control point clamped into the unit square so that it is
// monotone; t is solved from x in closed form.
class QuadraticBezierCurve final : public toolkit::Curve {
 public:
  QuadraticBezierCurve(double x, double y);
  double x() const { return x_; }
  double y() const { return y_; }
  std::string toString() const override;

 protected:
  double transformInternal(double t) const override;

 private:
  double x_, y_;
};

}  // namespace dockui::elements
