/*
 * Checks easing curves from two sides: against a reference worked out separately, and at the
 * inputs where a curve must give an exact value or refuse its data. Cubic curves are compared with
 * a brute-force sampling of the same Bézier, so a solver error cannot hide in a shared formula.
 * Intervals, thresholds and flipped curves are checked by hand-worked values at and around their
 * boundaries. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/runtime/errors.h"

namespace toolkit {
namespace {

// y at x on the Bézier through (0,0), (a,b), (c,d), (1,1), by dense sampling
// of the parameter and linear interpolation between samples.
double SampledCubic(double a, double b, double c, double d, double x) {
  // One coordinate of the Bézier at parameter m. The end points are fixed at 0 and 1, so the first
  // term drops out and the last is just m cubed.
  auto bez = [](double p1, double p2, double m) {
    return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
  };
  // Steps this small keep the interpolation error far below the 1e-4 the test allows.
  const int n = 200000;
  double px = 0, py = 0;
  for (int i = 1; i <= n; ++i) {
    double m = double(i) / n;
    double qx = bez(a, c, m), qy = bez(b, d, m);
    // The first sample at or past x ends the search, which gives a single answer because x does
    // not turn back for the control points used here. The equality check avoids dividing by zero
    // when two samples share the same x.
    if (qx >= x) return qx == px ? qy : py + (qy - py) * (x - px) / (qx - px);
    px = qx;
    py = qy;
  }
  return 1;
}

TEST(CurvesTest, CubicsAgreeWithADenseSamplingOfTheirBezier) {
  struct Case {
    const char* name;
    CurveRef curve;
    double a, b, c, d;
  };
  std::vector<Case> cases = {
      {"ease", Curves::Ease(), 0.25, 0.1, 0.25, 1.0},
      {"easeInOut", Curves::EaseInOut(), 0.42, 0.0, 0.58, 1.0},
      {"fastOutSlowIn", Curves::FastOutSlowIn(), 0.4, 0.0, 0.2, 1.0},
      {"easeOutBack (overshoots)", Curves::EaseOutBack(), 0.175, 0.885, 0.32, 1.275},
      {"easeInOutBack", Curves::EaseInOutBack(), 0.68, -0.55, 0.265, 1.55},
      {"server-made", std::make_shared<Cubic>(0.05, 0.7, 0.1, 1.0), 0.05, 0.7, 0.1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 1; i < 100; ++i) {
      double t = i / 100.0;
      EXPECT_NEAR(c.curve->transform(t), SampledCubic(c.a, c.b, c.c, c.d, t), 1e-4) << "t=" << t;
    }
    EXPECT_EQ(c.curve->transform(0), 0.0);
    EXPECT_EQ(c.curve->transform(1), 1.0);
    // The four values stay readable.
    auto* cubic = dynamic_cast<const Cubic*>(c.curve.get());
    ASSERT_NE(cubic, nullptr);
    EXPECT_TRUE(*cubic == Cubic(c.a, c.b, c.c, c.d));
  }
  // Compares the two handles, not sampled values, so repeated calls must give equal references.
  EXPECT_EQ(Curves::EaseInOut(), Curves::EaseInOut());
  // The control points (0.42, 0) and (0.58, 1) mirror each other about the centre, so the curve
  // passes through (0.5, 0.5).
  EXPECT_DOUBLE_EQ(Curves::EaseInOut()->transform(0.5), 0.5);
}

TEST(CurvesTest, CubicsFromBadDataAreRefusedOrBounded) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(Cubic(nan, 0, 1, 1), ArgumentError);
  EXPECT_THROW(Cubic(0, inf, 1, 1), ArgumentError);
  EXPECT_THROW(Cubic(0, 0, -inf, 1), ArgumentError);
  EXPECT_THROW(Cubic(0, 0, 1, nan), ArgumentError);
  // Control points far outside [0, 1] make x non-monotonic; the solver still
  // ends after its bounded rounds.
  for (double t : {0.1, 0.5, 0.9}) {
    (void)Cubic(5, -3, -4, 2).transform(t);
    (void)Cubic(1e300, -1e300, -1e300, 1e300).transform(t);
  }
  // Inputs outside [0, 1] (and NaN) clamp.
  EXPECT_EQ(Curves::Ease()->transform(-1), 0.0);
  EXPECT_EQ(Curves::Ease()->transform(2), 1.0);
  EXPECT_EQ(Curves::Ease()->transform(nan), 0.0);
}

TEST(CurvesTest, IntervalsThresholdsAndFlippedCurvesHitTheirBoundaries) {
  Interval interval(0.25, 0.75, Curves::EaseIn());
  EXPECT_EQ(interval.begin(), 0.25);
  EXPECT_EQ(interval.end(), 0.75);
  EXPECT_EQ(interval.curve(), Curves::EaseIn());
  struct Point {
    double t, expected;
  };
  for (Point p : std::vector<Point>{{0, 0}, {0.1, 0}, {0.25, 0}, {0.75, 1}, {0.9, 1}, {1, 1}}) {
    EXPECT_EQ(interval.transform(p.t), p.expected) << p.t;
  }
  // 0.5 lies halfway through 0.25 to 0.75, so the inner curve is asked for (0.5 - 0.25) / 0.5 =
  // 0.5.
  EXPECT_DOUBLE_EQ(interval.transform(0.5), Curves::EaseIn()->transform(0.5));
  // With no inner curve the progress comes out unchanged: (0.3 - 0.2) / (0.6 - 0.2) = 0.25.
  EXPECT_DOUBLE_EQ(Interval(0.2, 0.6).transform(0.3), 0.25);
  // A point interval jumps at its point.
  EXPECT_EQ(Interval(0.5, 0.5).transform(0.4999), 0.0);
  EXPECT_EQ(Interval(0.5, 0.5).transform(0.5), 1.0);
  EXPECT_THROW(Interval(0.6, 0.4), RangeError);
  EXPECT_THROW(Interval(-0.1, 0.4), RangeError);
  EXPECT_THROW(Interval(0.1, 1.1), RangeError);

  Threshold threshold(0.4);
  EXPECT_EQ(threshold.threshold(), 0.4);
  EXPECT_EQ(threshold.transform(0.3999), 0.0);
  // The threshold itself already belongs to the upper side.
  EXPECT_EQ(threshold.transform(0.4), 1.0);
  EXPECT_EQ(threshold.transform(0), 0.0);
  EXPECT_THROW(Threshold(1.5), RangeError);

  CurveRef flipped = Flipped(Curves::EaseIn());
  for (double t : {0.1, 0.3, 0.8}) {
    EXPECT_DOUBLE_EQ(flipped->transform(t), 1 - Curves::EaseIn()->transform(1 - t));
  }
  EXPECT_EQ(Curves::Linear()->transform(0.37), 0.37);
  EXPECT_DOUBLE_EQ(Curves::Decelerate()->transform(0.5), 0.75);
}

}  // namespace
}  // namespace toolkit
