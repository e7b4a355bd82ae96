// platform/toolkit/animation/simulation.h
//
// Simulations: positions and velocities as functions of time in seconds, with
// a done test against a tolerance.
// - Tolerance: how near to the end a position and a velocity must be;
// - SpringDescription (mass, stiffness, damping) and SpringSimulation from a
//   start to an end with an initial velocity, in closed form for the under-,
//   critically and over-damped cases; done when both distance to the end and
//   velocity are within the tolerance;
// - FrictionSimulation: a velocity that decays by `drag` per second;
// - BouncingScrollSimulation: a fling that may run past the extents and is
//   pulled back by a spring; ClampingScrollSimulation: a fling that slows down
//   and stops where it ends (the scroll physics clamp it at the extents).
//
// A spring with a mass or stiffness of 0 or less, or a value that is not
// finite, is refused with an ArgumentError; a non-finite velocity counts as 0.
//
// Example:
//   toolkit::SpringSimulation s(toolkit::SpringDescription(1, 100, 10), 0, 1, 0);
//   s.x(0.1);  s.isDone(2.0);
#pragma once

#include <memory>

namespace toolkit {

struct Tolerance {
  double distance = 1e-3;
  double time = 1e-3;
  double velocity = 1e-3;
};

class Simulation {
 public:
  explicit Simulation(Tolerance tolerance = {}) : tolerance_(tolerance) {}
  virtual ~Simulation() = default;
  virtual double x(double time) const = 0;
  virtual double dx(double time) const = 0;
  virtual bool isDone(double time) const = 0;
  const Tolerance& tolerance() const { return tolerance_; }

 private:
  Tolerance tolerance_;
};

struct SpringDescription {
  SpringDescription(double mass, double stiffness, double damping);
  // The damping from a ratio of critical damping (1: critical).
  static SpringDescription WithDampingRatio(double mass, double stiffness, double ratio = 1.0);
  double mass, stiffness, damping;
};

class SpringSimulation : public Simulation {
 public:
  enum class Kind { kCritical, kUnderDamped, kOverDamped };
  SpringSimulation(SpringDescription spring, double start, double end, double velocity, Tolerance tolerance = {});
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;
  Kind kind() const { return kind_; }
  double end() const { return end_; }

 private:
  double end_;
  Kind kind_;
  // The displacement from the end: critical (c1 + c2 t) e^(r t); over-damped
  // c1 e^(r t) + c2 e^(r2 t); under-damped e^(r t) (c1 cos wt + c2 sin wt).
  double r_ = 0, r2_ = 0, w_ = 0, c1_ = 0, c2_ = 0;
};

class FrictionSimulation : public Simulation {
 public:
  // `drag`: the fraction of velocity left after one second (0 < drag < 1).
  FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance = {});
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;
  double finalX() const;

 private:
  double drag_, logDrag_, position_, velocity_;
};

class BouncingScrollSimulation : public Simulation {
 public:
  BouncingScrollSimulation(double position, double velocity, double leadingExtent, double trailingExtent,
                           SpringDescription spring, Tolerance tolerance = {});
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;

 private:
  // Before `switchTime_` the first simulation runs (friction inside the
  // extents); from it the spring back to the nearer extent.
  double leading_, trailing_;
  SpringDescription spring_;
  std::unique_ptr<Simulation> first_, second_;
  double switchTime_ = 0;
};

class ClampingScrollSimulation : public Simulation {
 public:
  // `friction` slows the fling: it stops after about log(velocity) / friction-
  // scaled seconds (see the source for the decay law).
  ClampingScrollSimulation(double position, double velocity, double friction = 0.015, Tolerance tolerance = {});
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;

 private:
  double position_, velocity_, duration_, distance_;
};

// The scroll simulations' drag: velocity left after one second of a fling.
inline constexpr double kScrollFrictionDrag = 0.135;

}  // namespace toolkit
