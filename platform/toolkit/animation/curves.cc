/*
 * Maps animation progress to eased progress. Callers go through Curve::transform, which settles
 * the two ends itself and hands the open range between them to the subclass. Cubics solve for the
 * Bézier parameter by bisection; intervals and flipped curves wrap another curve and call its
 * transform in turn. Constructors check their parameters, so evaluation runs without checks of its
 * own. The named curves are built on first use and shared from then on.
 */
#include "platform/toolkit/animation/curves.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

// Subclasses see t strictly between 0 and 1 when called from here, so a cubic's search error
// cannot keep an animation from starting at exactly 0 or ending at exactly 1.
double Curve::transform(double t) const {
  if (!(t > 0)) return 0.0;  // also NaN
  if (t >= 1) return 1.0;
  return transformInternal(t);
}

// ---------------------------------------------------------------- cubic

namespace {

void RequireFinite(double value, const char* name) {
  // A NaN in a or c would fail both comparisons in the bisection and drive it silently towards
  // parameter 0.
  if (!std::isfinite(value)) throw ArgumentError("must be finite", name, FormatDouble(value));
}

// The Bézier coordinate at parameter m of a cubic from 0 to 1 with inner
// control values p1 and p2.
double Bezier(double p1, double p2, double m) {
  return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
}

}  // namespace

Cubic::Cubic(double a, double b, double c, double d) : a_(a), b_(b), c_(c), d_(d) {
  RequireFinite(a, "a");
  RequireFinite(b, "b");
  RequireFinite(c, "c");
  RequireFinite(d, "d");
}

double Cubic::transformInternal(double t) const {
  // x(m) need not be monotonic when a or c leave [0, 1]; bisection over [0, 1]
  // finds a parameter whose x is t within 1e-7 and never runs more than 64
  // rounds, whatever the control points are.
  double lo = 0, hi = 1;
  for (int i = 0; i < 64; ++i) {
    double mid = (lo + hi) / 2;
    // For EaseInOut (0.42, 0, 0.58, 1) at t = 0.5 the first midpoint gives x = 0.1575 + 0.2175 +
    // 0.125 = 0.5, a match, and the y values give 0 + 0.375 + 0.125 = 0.5.
    double x = Bezier(a_, c_, mid);
    if (std::abs(t - x) < 1e-7) return Bezier(b_, d_, mid);
    // Keeps x(lo) < t <= x(hi). It holds at the start, as x(0) = 0 and x(1) = 1, and since x is
    // continuous a solution stays between the two even where x is not monotonic.
    if (x < t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // Reached when 64 halvings did not come within 1e-7, as can happen with very large control
  // values.
  return Bezier(b_, d_, (lo + hi) / 2);
}

std::string Cubic::toString() const {
  return "Cubic(" + FormatDouble(a_) + ", " + FormatDouble(b_) + ", " + FormatDouble(c_) + ", " + FormatDouble(d_) +
         ")";
}

// ---------------------------------------------------------------- interval, threshold, flipped

Interval::Interval(double begin, double end, CurveRef curve) : begin_(begin), end_(end), curve_(std::move(curve)) {
  // The negated test refuses NaN as well, since NaN fails both comparisons.
  if (!(begin >= 0 && begin <= 1)) throw RangeError("begin must be within [0, 1], was " + FormatDouble(begin), "begin");
  if (!(end >= begin && end <= 1)) throw RangeError("end must be within [begin, 1], was " + FormatDouble(end), "end");
  // A null curve means linear, so the other methods can dereference curve_ unchecked.
  if (!curve_) curve_ = Curves::Linear();
}

// Interval(0.25, 0.75) at t = 0.4 passes 0.15 / 0.5 = 0.3 to the inner curve.
double Interval::transformInternal(double t) const {
  if (t < begin_) return 0.0;
  if (t >= end_) return 1.0;
  // begin == end is handled above: t is below or at/after the single point.
  return curve_->transform((t - begin_) / (end_ - begin_));
}

std::string Interval::toString() const {
  return "Interval(" + FormatDouble(begin_) + "⋯" + FormatDouble(end_) + ", " + curve_->toString() + ")";
}

// Both bounds are allowed. Threshold(0) still gives 0 at t = 0, because transform() answers the
// ends first, and 1 for t above that.
Threshold::Threshold(double threshold) : threshold_(threshold) {
  if (!(threshold >= 0 && threshold <= 1)) {
    throw RangeError("threshold must be within [0, 1], was " + FormatDouble(threshold), "threshold");
  }
}

std::string Threshold::toString() const { return "Threshold(" + FormatDouble(threshold_) + ")"; }

FlippedCurve::FlippedCurve(CurveRef curve) : curve_(std::move(curve)) {
  if (!curve_) throw ArgumentError::NotNull("curve");
}

CurveRef Flipped(CurveRef curve) { return std::make_shared<const FlippedCurve>(std::move(curve)); }

// ---------------------------------------------------------------- named curves

namespace {

class DecelerateCurve final : public Curve {
 public:
  std::string toString() const override { return "DecelerateCurve"; }

 protected:
  // The slope 2(1 - t) falls to 0 at the end: halfway through, the value is already 0.75.
  double transformInternal(double t) const override { return 1.0 - (1.0 - t) * (1.0 - t); }
};

CurveRef MakeCubic(double a, double b, double c, double d) { return std::make_shared<const Cubic>(a, b, c, d); }

}  // namespace

// The function-local static is initialised once, on the first call, which also keeps it clear of
// initialisation order between source files.
#define TOOLKIT_NAMED_CUBIC(Name, a, b, c, d)          \
  CurveRef Curves::Name() {                            \
    static const CurveRef curve = MakeCubic(a, b, c, d); \
    return curve;                                      \
  }

CurveRef Curves::Linear() {
  // The qualifier is needed: inside this member, plain Linear names the function, not the class.
  static const CurveRef curve = std::make_shared<const toolkit::Linear>();
  return curve;
}
CurveRef Curves::Decelerate() {
  static const CurveRef curve = std::make_shared<const DecelerateCurve>();
  return curve;
}
// Arguments are x1, y1, x2, y2. The x values here all lie in [0, 1], which keeps x(m) monotonic; y
// values may leave it, as in the Back curves, to overshoot.
TOOLKIT_NAMED_CUBIC(Ease, 0.25, 0.1, 0.25, 1.0)
TOOLKIT_NAMED_CUBIC(EaseIn, 0.42, 0.0, 1.0, 1.0)
TOOLKIT_NAMED_CUBIC(EaseOut, 0.0, 0.0, 0.58, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInOut, 0.42, 0.0, 0.58, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInSine, 0.47, 0.0, 0.745, 0.715)
TOOLKIT_NAMED_CUBIC(EaseOutSine, 0.39, 0.575, 0.565, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInOutSine, 0.445, 0.05, 0.55, 0.95)
TOOLKIT_NAMED_CUBIC(EaseInQuad, 0.55, 0.085, 0.68, 0.53)
TOOLKIT_NAMED_CUBIC(EaseOutQuad, 0.25, 0.46, 0.45, 0.94)
TOOLKIT_NAMED_CUBIC(EaseInOutQuad, 0.455, 0.03, 0.515, 0.955)
TOOLKIT_NAMED_CUBIC(EaseInCubic, 0.55, 0.055, 0.675, 0.19)
TOOLKIT_NAMED_CUBIC(EaseOutCubic, 0.215, 0.61, 0.355, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInOutCubic, 0.645, 0.045, 0.355, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInQuart, 0.895, 0.03, 0.685, 0.22)
TOOLKIT_NAMED_CUBIC(EaseOutQuart, 0.165, 0.84, 0.44, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInOutQuart, 0.77, 0.0, 0.175, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInExpo, 0.95, 0.05, 0.795, 0.035)
TOOLKIT_NAMED_CUBIC(EaseOutExpo, 0.19, 1.0, 0.22, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInOutExpo, 1.0, 0.0, 0.0, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInCirc, 0.6, 0.04, 0.98, 0.335)
TOOLKIT_NAMED_CUBIC(EaseOutCirc, 0.075, 0.82, 0.165, 1.0)
TOOLKIT_NAMED_CUBIC(EaseInBack, 0.6, -0.28, 0.735, 0.045)
TOOLKIT_NAMED_CUBIC(EaseOutBack, 0.175, 0.885, 0.32, 1.275)
TOOLKIT_NAMED_CUBIC(EaseInOutBack, 0.68, -0.55, 0.265, 1.55)
TOOLKIT_NAMED_CUBIC(FastOutSlowIn, 0.4, 0.0, 0.2, 1.0)
TOOLKIT_NAMED_CUBIC(SlowMiddle, 0.15, 0.85, 0.85, 0.15)
TOOLKIT_NAMED_CUBIC(LinearToEaseOut, 0.35, 0.91, 0.33, 0.97)
TOOLKIT_NAMED_CUBIC(EaseInToLinear, 0.67, 0.03, 0.65, 0.09)
TOOLKIT_NAMED_CUBIC(FastLinearToSlowEaseIn, 0.18, 1.0, 0.04, 1.0)

#undef TOOLKIT_NAMED_CUBIC

}  // namespace toolkit
