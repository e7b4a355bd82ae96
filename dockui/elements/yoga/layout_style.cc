/*
 * Translates element messages into what the layout engine and the animation toolkit take.
 * createYogaStyle converts the layout properties field by field through the small enum and
 * dimension mappings. buildLayoutAnimation picks the position and size transitions, reads their
 * delays and durations, and places both on one clock as intervals between 0 and 1. The curve
 * helpers replace unusable numbers with defaults instead of failing, so a curve that is present
 * has a positive duration.
 */
#include "dockui/elements/yoga/layout_style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dockui::elements {

namespace el = vistreo::elements;

namespace {

// Values not named here, unknown ones included, become column.
YogaFlexDirection ConvertFlexDirection(el::FlexDirection value) {
  switch (value) {
    case el::FLEX_DIRECTION_ROW:
      return YogaFlexDirection::kRow;
    case el::FLEX_DIRECTION_ROW_REVERSE:
      return YogaFlexDirection::kRowReverse;
    case el::FLEX_DIRECTION_COLUMN_REVERSE:
      return YogaFlexDirection::kColumnReverse;
    default:
      return YogaFlexDirection::kColumn;
  }
}

// Values not named here, unknown ones included, mean no wrapping.
YogaWrap ConvertWrap(el::FlexWrap value) {
  switch (value) {
    case el::FLEX_WRAP_WRAP:
      return YogaWrap::kWrap;
    case el::FLEX_WRAP_WRAP_REVERSE:
      return YogaWrap::kWrapReverse;
    default:
      return YogaWrap::kNoWrap;
  }
}

// A curve's shape numbers, when it has `count` of them and all are finite.
bool FiniteParams(const el::TransitionCurve& curve, int count) {
  // More numbers than count are fine, because a delay may follow the shape.
  if (curve.params_size() < count) return false;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(curve.params(i))) return false;
  }
  return true;
}

}  // namespace

// An explicit unit decides first, and one that is neither point nor fraction becomes auto. Without
// a unit, a bare value counts as points and an empty dimension is undefined.
YogaValue convertToYogaValue(const el::Dimension& d) {
  YogaUnit unit;
  if (d.has_unit()) {
    switch (d.unit()) {
      case el::DIMENSION_UNIT_POINT:
        unit = YogaUnit::kPoint;
        break;
      case el::DIMENSION_UNIT_FRACTION:
        unit = YogaUnit::kPercent;
        break;
      default:
        unit = YogaUnit::kAuto;
        break;
    }
  } else {
    unit = d.has_value() ? YogaUnit::kPoint : YogaUnit::kUndefined;
  }
  switch (unit) {
    case YogaUnit::kPercent:
      // Fractions become percentages, so 0.5 turns into 50.
      return {double(d.value()) * 100, unit};
    case YogaUnit::kPoint:
      return {double(d.value()), unit};
    default:
      // Auto and undefined carry no number, and NaN keeps a stray value from passing as a length.
      return {std::nan(""), unit};
  }
}

// Sides that are absent stay unset, and overlapping ones such as left, horizontal and all are
// passed on side by side, not merged. Start and end could not be resolved here anyway, since they
// depend on the layout direction.
YogaEdgeInsets convertToYogaEdgeInsets(const el::DimensionEdges& e) {
  YogaEdgeInsets insets;
  if (e.has_left()) insets.left = convertToYogaValue(e.left());
  if (e.has_top()) insets.top = convertToYogaValue(e.top());
  if (e.has_right()) insets.right = convertToYogaValue(e.right());
  if (e.has_bottom()) insets.bottom = convertToYogaValue(e.bottom());
  if (e.has_start()) insets.start = convertToYogaValue(e.start());
  if (e.has_end()) insets.end = convertToYogaValue(e.end());
  if (e.has_horizontal()) insets.horizontal = convertToYogaValue(e.horizontal());
  if (e.has_vertical()) insets.vertical = convertToYogaValue(e.vertical());
  if (e.has_all()) insets.all = convertToYogaValue(e.all());
  return insets;
}

namespace {

// The two alignment mappings differ only in what baseline and the values the
// table does not name become.
YogaAlign ConvertAlign(el::AlignItems value, YogaAlign baseline, YogaAlign other) {
  switch (value) {
    case el::ALIGN_ITEMS_START:
      return YogaAlign::kFlexStart;
    case el::ALIGN_ITEMS_END:
      return YogaAlign::kFlexEnd;
    case el::ALIGN_ITEMS_CENTER:
      return YogaAlign::kCenter;
    case el::ALIGN_ITEMS_STRETCH:
      return YogaAlign::kStretch;
    case el::ALIGN_ITEMS_BASELINE_FIRST:
    case el::ALIGN_ITEMS_BASELINE_LAST:
      return baseline;
    default:
      return other;
  }
}

}  // namespace

YogaAlign convertToYogaAlignItems(el::AlignItems value) {
  return ConvertAlign(value, YogaAlign::kBaseline, YogaAlign::kStretch);
}

// Auto defers to the parent's item alignment. Baseline ends up there too, as do unknown values.
YogaAlign convertToYogaAlignSelf(el::AlignItems value) { return ConvertAlign(value, YogaAlign::kAuto, YogaAlign::kAuto); }

YogaJustify convertToYogaJustifyContent(el::JustifyContent value) {
  switch (value) {
    case el::JUSTIFY_CONTENT_FLEX_END:
      return YogaJustify::kFlexEnd;
    case el::JUSTIFY_CONTENT_CENTER:
      return YogaJustify::kCenter;
    case el::JUSTIFY_CONTENT_BETWEEN:
      return YogaJustify::kSpaceBetween;
    case el::JUSTIFY_CONTENT_SPACE_AROUND:
      return YogaJustify::kSpaceAround;
    default:
      return YogaJustify::kFlexStart;
  }
}

// Apart from flexShrink, a field the message lacks is left as YogaStyle has it, so absent and
// explicitly zero remain different.
YogaStyle createYogaStyle(const el::LayoutProperties& p) {
  YogaStyle s;
  if (p.has_flexdirection()) s.flexDirection = ConvertFlexDirection(p.flexdirection());
  if (p.has_justifycontent()) s.justifyContent = convertToYogaJustifyContent(p.justifycontent());
  if (p.has_alignitems()) s.alignItems = convertToYogaAlignItems(p.alignitems());
  if (p.has_alignself()) s.alignSelf = convertToYogaAlignSelf(p.alignself());
  if (p.has_positiontype()) {
    // Every position type other than absolute is treated as relative.
    s.positionType = p.positiontype() == el::POSITION_ABSOLUTE ? YogaPositionType::kAbsolute : YogaPositionType::kRelative;
  }
  if (p.has_flexwrap()) s.flexWrap = ConvertWrap(p.flexwrap());
  if (p.has_flexgrow()) s.flexGrow = p.flexgrow();
  // Always set, so the engine's own default shrink is never used.
  s.flexShrink = p.has_flexshrink() ? double(p.flexshrink()) : 1.0;
  if (p.has_flexbasis()) s.flexBasis = convertToYogaValue(p.flexbasis());
  if (p.has_margin()) s.margin = convertToYogaEdgeInsets(p.margin());
  if (p.has_position()) s.position = convertToYogaEdgeInsets(p.position());
  if (p.has_padding()) s.padding = convertToYogaEdgeInsets(p.padding());
  if (p.has_width()) s.width = convertToYogaValue(p.width());
  if (p.has_height()) s.height = convertToYogaValue(p.height());
  if (p.has_minwidth()) s.minWidth = convertToYogaValue(p.minwidth());
  if (p.has_minheight()) s.minHeight = convertToYogaValue(p.minheight());
  if (p.has_maxwidth()) s.maxWidth = convertToYogaValue(p.maxwidth());
  if (p.has_maxheight()) s.maxHeight = convertToYogaValue(p.maxheight());
  if (p.has_aspectratio()) s.aspectRatio = p.aspectratio();
  return s;
}

// No curve takes no time, but a present curve whose duration is zero, negative or not finite lasts
// 1 second. Callers rely on that positive result when they divide by a total.
double extractDurationSeconds(const el::TransitionCurve* curve) {
  if (!curve) return 0;
  double d = curve->durationseconds();
  return d > 0 && std::isfinite(d) ? d : 1;
}

double extractTransitionDelay(const el::TransitionCurve* curve) {
  if (!curve) return 0;
  int n = curve->params_size();
  // The delay is the last number after the shape: alone, after the two of a quadratic curve, or
  // after the four of a cubic one. {0.2, 0.8, 0.5} is the point (0.2, 0.8) with a delay of 0.5
  // seconds. Only the count is looked at, not the curve type.
  if (n != 1 && n != 3 && n != 5) return 0;
  double delay = curve->params(n - 1);
  return delay > 0 && std::isfinite(delay) ? delay : 0;
}

toolkit::Duration convertToDuration(double seconds) {
  // NaN and infinity give zero, whereas a finite number of seconds that is too large is clamped
  // below, even if the multiplication overflows to infinity.
  if (!std::isfinite(seconds)) return toolkit::Duration(0);
  // The most whole milliseconds a duration (int64 microseconds) holds; compared
  // as a double, converted only below it, so the conversion is defined.
  constexpr int64_t kMaxMilliseconds = std::numeric_limits<int64_t>::max() / 1000;
  double ms = std::round(seconds * 1000);  // halves away from zero
  if (ms >= double(kMaxMilliseconds)) return toolkit::Milliseconds(kMaxMilliseconds);
  if (ms <= -double(kMaxMilliseconds)) return toolkit::Milliseconds(-kMaxMilliseconds);
  return toolkit::Milliseconds(static_cast<int64_t>(ms));
}

toolkit::CurveRef convertToCurve(const el::TransitionCurve& curve) {
  switch (curve.transitioncurvetype()) {
    case el::TRANSITION_CURVE_TYPE_ACCELERATE_DECELERATE:
      return std::make_shared<toolkit::Cubic>(0.4, 0.0, 0.2, 1.0);
    case el::TRANSITION_CURVE_TYPE_ACCELERATE:
      return std::make_shared<toolkit::Cubic>(0.4, 0.0, 1.0, 1.0);
    case el::TRANSITION_CURVE_TYPE_DECELERATE:
      return std::make_shared<toolkit::Cubic>(0.0, 0.0, 0.2, 1.0);
    case el::TRANSITION_CURVE_TYPE_QUADRATIC_BEZIER:
      // The check matters because std::clamp in the curve's constructor would let NaN through.
      // Missing or non-finite shape numbers fall back to linear.
      if (FiniteParams(curve, 2)) return std::make_shared<QuadraticBezierCurve>(curve.params(0), curve.params(1));
      return toolkit::Curves::Linear();
    case el::TRANSITION_CURVE_TYPE_CUBIC_BEZIER:
      if (FiniteParams(curve, 4)) {
        return std::make_shared<toolkit::Cubic>(curve.params(0), curve.params(1), curve.params(2), curve.params(3));
      }
      return toolkit::Curves::Linear();
    default:
      return toolkit::Curves::Linear();
  }
}

// begin and end are fractions of the shared clock, not seconds, so callers divide by the total
// first.
toolkit::CurveRef convertToCurveWithDelay(const el::TransitionCurve& curve, double begin, double end) {
  return std::make_shared<toolkit::Interval>(begin, end, convertToCurve(curve));
}

// The whole list is scanned because a second match cancels the first. The result points into
// properties and is valid only as long as that message is left alone.
const el::TransitionValue* findTransitionValue(const el::TransitionProperties& properties,
                                               el::TransitionValueType type) {
  const el::TransitionValue* found = nullptr;
  for (const el::TransitionValue& value : properties.transitionvalues()) {
    if (value.valuetype() != type) continue;
    if (found) return nullptr;  // several: not animated
    found = &value;
  }
  return found;
}

std::optional<YogaNodeAnimationInfo> buildLayoutAnimation(const el::TransitionProperties* properties) {
  if (!properties) return std::nullopt;
  const el::TransitionValue* position = findTransitionValue(*properties, el::TRANSITION_VALUE_TYPE_X_Y);
  const el::TransitionValue* size = findTransitionValue(*properties, el::TRANSITION_VALUE_TYPE_WIDTH_HEIGHT);
  if (!position && !size) return std::nullopt;
  auto curveOf = [](const el::TransitionValue* v) { return v ? &v->transitioncurve() : nullptr; };
  // A value without a curve runs on the default curve (linear, 1 s).
  double positionDelay = position ? extractTransitionDelay(curveOf(position)) : 0;
  // Suppose position has delay 0.5 and duration 1, and size has the defaults. The ends are 1.5 and
  // 1, so the total is 1.5: position runs from 1/3 to 1 of the clock and size from 0 to 2/3.
  double positionEnd = position ? positionDelay + extractDurationSeconds(curveOf(position)) : 0;
  double sizeDelay = size ? extractTransitionDelay(curveOf(size)) : 0;
  double sizeEnd = size ? sizeDelay + extractDurationSeconds(curveOf(size)) : 0;
  double total = std::max(positionEnd, sizeEnd);
  if (!(total > 0)) return std::nullopt;

  YogaNodeAnimationInfo info;
  info.duration = convertToDuration(total);
  if (position) {
    info.positionCurve = convertToCurveWithDelay(position->transitioncurve(), positionDelay / total, positionEnd / total);
    // An initial position is set only for a transition on show, and is the origin when the message
    // gives no point. Otherwise it stays unset and just the curve is passed on.
    if (position->transitiononshow()) {
      const auto& initial = position->transitiononshowinitialvalue();
      info.initialPosition = initial.has_pointvalue()
                                 ? toolkit::Offset{initial.pointvalue().x(), initial.pointvalue().y()}
                                 : toolkit::Offset{0, 0};
    }
  }
  if (size) {
    info.sizeCurve = convertToCurveWithDelay(size->transitioncurve(), sizeDelay / total, sizeEnd / total);
    // Same rule as for position: an element shown without a given size starts from 0 by 0.
    if (size->transitiononshow()) {
      const auto& initial = size->transitiononshowinitialvalue();
      info.initialSize = initial.has_sizevalue()
                             ? toolkit::Size{initial.sizevalue().width(), initial.sizevalue().height()}
                             : toolkit::Size{0, 0};
    }
  }
  return info;
}

// Keeping x_ between 0 and 1 makes x(t) never decrease, so a given x belongs to one progress t.
// Keeping y_ there holds the result between 0 and 1. Callers must pass finite numbers.
QuadraticBezierCurve::QuadraticBezierCurve(double x, double y)
    : x_(std::clamp(x, 0.0, 1.0)), y_(std::clamp(y, 0.0, 1.0)) {}

std::string QuadraticBezierCurve::toString() const {
  return "QuadraticBezierCurve(" + std::to_string(x_) + ", " + std::to_string(y_) + ")";
}

// Finds the t at which the curve reaches x, then returns the curve's y there. With x_ = 0, y_ = 1
// and x = 0.25, a is 1, t is 0.5 and the result is 0.5 + 0.25 = 0.75.
double QuadraticBezierCurve::transformInternal(double x) const {
  // x(t) = 2(1 - t) t x_ + t², so (1 - 2 x_) t² + 2 x_ t - x = 0.
  double a = 1 - 2 * x_;
  double t;
  // When x_ is 0.5 the squared term vanishes and x(t) is just t. Dividing by a would fail here.
  if (std::abs(a) < 1e-12) {
    t = x;
  } else {
    // The plus root is the one that gives t = 0 at x = 0 and t = 1 at x = 1. The max stops a
    // rounding error from putting a negative number under the root.
    t = (-x_ + std::sqrt(std::max(0.0, x_ * x_ + a * x))) / a;
  }
  // Rounding can push t slightly outside the curve's range, so it is pulled back before y is
  // computed.
  t = std::clamp(t, 0.0, 1.0);
  return 2 * (1 - t) * t * y_ + t * t;
}

}  // namespace dockui::elements
