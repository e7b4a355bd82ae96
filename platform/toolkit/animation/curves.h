// platform/toolkit/animation/curves.h
//
// Curves: maps of the unit interval onto itself (t = 0 gives 0 and t = 1 gives
// 1, except for curves that overshoot in between). Curves are immutable and
// shared (CurveRef); their parameters stay readable so that callers can compare
// curves by their parts.
// - Linear; Cubic (the Bézier easing through (0, 0), (a, b), (c, d), (1, 1));
// - Interval (begin, end, inner curve): 0 before begin, 1 after end, the inner
//   curve stretched in between; Threshold: 0 before the threshold, 1 from it;
// - Flipped: 1 - curve(1 - t), the same motion played backwards;
// - Curves::...: the named easings, by their control points.
//
// A cubic with a non-finite control point, an interval whose bounds are not
// 0 <= begin <= end <= 1, and a threshold outside [0, 1] are refused with an
// ArgumentError where they are made: curves may come from server data.
//
// Example:
//   toolkit::CurveRef c = toolkit::Curves::EaseInOut();
//   c->transform(0.5);   // 0.5
#pragma once

#include <memory>
#include <string>

namespace toolkit {

class Curve {
 public:
  virtual ~Curve() = default;
  // The curve at `t`; t is clamped to [0, 1] and the ends map to 0 and 1.
  double transform(double t) const;
  virtual std::string toString() const = 0;

 protected:
  virtual double transformInternal(double t) const = 0;
};
using CurveRef = std::shared_ptr<const Curve>;

class Linear final : public Curve {
 public:
  std::string toString() const override { return "Linear"; }

 protected:
  double transformInternal(double t) const override { return t; }
};

class Cubic final : public Curve {
 public:
  Cubic(double a, double b, double c, double d);
  double a() const { return a_; }
  double b() const { return b_; }
  double c() const { return c_; }
  double d() const { return d_; }
  std::string toString() const override;
  bool operator==(const Cubic& other) const {
    return a_ == other.a_ && b_ == other.b_ && c_ == other.c_ && d_ == other.d_;
  }

 protected:
  double transformInternal(double t) const override;

 private:
  double a_, b_, c_, d_;
};

class Interval final : public Curve {
 public:
  Interval(double begin, double end, CurveRef curve = nullptr);
  double begin() const { return begin_; }
  double end() const { return end_; }
  const CurveRef& curve() const { return curve_; }
  std::string toString() const override;

 protected:
  double transformInternal(double t) const override;

 private:
  double begin_, end_;
  CurveRef curve_;
};

class Threshold final : public Curve {
 public:
  explicit Threshold(double threshold);
  double threshold() const { return threshold_; }
  std::string toString() const override;

 protected:
  double transformInternal(double t) const override { return t < threshold_ ? 0.0 : 1.0; }

 private:
  double threshold_;
};

class FlippedCurve final : public Curve {
 public:
  explicit FlippedCurve(CurveRef curve);
  const CurveRef& curve() const { return curve_; }
  std::string toString() const override { return "FlippedCurve(" + curve_->toString() + ")"; }

 protected:
  double transformInternal(double t) const override { return 1.0 - curve_->transform(1.0 - t); }

 private:
  CurveRef curve_;
};

// The flipped form of `curve`.
CurveRef Flipped(CurveRef curve);

// The named curves (each call gives the same shared object).
struct Curves {
  static CurveRef Linear();
  static CurveRef Decelerate();  // 1 - (1 - t)²
  static CurveRef Ease();
  static CurveRef EaseIn();
  static CurveRef EaseOut();
  static CurveRef EaseInOut();
  static CurveRef EaseInSine();
  static CurveRef EaseOutSine();
  static CurveRef EaseInOutSine();
  static CurveRef EaseInQuad();
  static CurveRef EaseOutQuad();
  static CurveRef EaseInOutQuad();
  static CurveRef EaseInCubic();
  static CurveRef EaseOutCubic();
  static CurveRef EaseInOutCubic();
  static CurveRef EaseInQuart();
  static CurveRef EaseOutQuart();
  static CurveRef EaseInOutQuart();
  static CurveRef EaseInExpo();
  static CurveRef EaseOutExpo();
  static CurveRef EaseInOutExpo();
  static CurveRef EaseInCirc();
  static CurveRef EaseOutCirc();
  static CurveRef EaseInBack();
  static CurveRef EaseOutBack();
  static CurveRef EaseInOutBack();
  static CurveRef FastOutSlowIn();
  static CurveRef SlowMiddle();
  static CurveRef LinearToEaseOut();
  static CurveRef EaseInToLinear();
  static CurveRef FastLinearToSlowEaseIn();
};

}  // namespace toolkit
