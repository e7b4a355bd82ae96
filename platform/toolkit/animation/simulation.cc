/*
 * Computes motion in closed form, so position, velocity and completion can be asked for at a given
 * time in seconds without stepping through earlier ones. Constructors do the work: they check the
 * input, pick the formula and solve its constants from the starting position and velocity. The
 * bouncing scroll is put together from the friction and spring simulations, joined at the moment
 * the fling meets an extent. The clamping scroll has a decay law of its own with a fixed end time.
 */
#include "platform/toolkit/animation/simulation.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {
namespace {

void RequirePositive(double value, const char* name) {
  // Written as !(value > 0) so that NaN is refused too.
  if (!(value > 0) || !std::isfinite(value)) throw ArgumentError("must be finite and above 0", name, FormatDouble(value));
}

void RequireFinite(double value, const char* name) {
  if (!std::isfinite(value)) throw ArgumentError("must be finite", name, FormatDouble(value));
}

double FiniteOrZero(double velocity) { return std::isfinite(velocity) ? velocity : 0.0; }

// The comparison is strict, so with a tolerance of 0 even an exact 0 does not count as near.
bool NearZero(double value, double tolerance) { return std::abs(value) < tolerance; }

}  // namespace

// ---------------------------------------------------------------- spring

SpringDescription::SpringDescription(double mass, double stiffness, double damping)
    : mass(mass), stiffness(stiffness), damping(damping) {
  RequirePositive(mass, "mass");
  RequirePositive(stiffness, "stiffness");
  RequireFinite(damping, "damping");
  if (damping < 0) throw ArgumentError("must not be negative", "damping", FormatDouble(damping));
}

SpringDescription SpringDescription::WithDampingRatio(double mass, double stiffness, double ratio) {
  // Checked before the square root, so that a bad mass or stiffness is reported by its own name
  // instead of turning up as a NaN damping.
  RequirePositive(mass, "mass");
  RequirePositive(stiffness, "stiffness");
  // Critical damping is 2·sqrt(mass · stiffness). Mass 1, stiffness 100 and ratio 0.5 give 0.5 · 2
  // · 10 = 10.
  return SpringDescription(mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness));
}

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                                   Tolerance tolerance)
    : Simulation(tolerance), end_(end) {
  RequireFinite(start, "start");
  RequireFinite(end, "end");
  velocity = FiniteOrZero(velocity);
  double m = spring.mass, k = spring.stiffness, c = spring.damping;
  double distance = start - end;
  // The discriminant of m·r² + c·r + k = 0, whose roots are the decay rates; its sign picks the
  // form of the solution.
  double cmk = c * c - 4 * m * k;
  // Within a relative hair of critical damping the two other forms lose
  // precision (their roots meet); the critical form is exact there.
  if (std::abs(cmk) <= 1e-12 * (c * c + 4 * m * k)) {
    kind_ = Kind::kCritical;
    r_ = -c / (2 * m);
    c1_ = distance;
    // Chosen so that dx(0) = r·c1 + c2 equals the initial velocity.
    c2_ = velocity - r_ * distance;
  } else if (cmk > 0) {
    kind_ = Kind::kOverDamped;
    r_ = (-c - std::sqrt(cmk)) / (2 * m);
    r2_ = (-c + std::sqrt(cmk)) / (2 * m);
    // Solves c1 + c2 = distance and r·c1 + r2·c2 = velocity. Spring (1, 200, 30) from 0 to 1 at
    // rest has cmk = 100, r = -20 and r2 = -10, so c2 = -20 / 10 = -2 and c1 = -1 + 2 = 1; x(0) =
    // 1 + 1 - 2 = 0.
    c2_ = (velocity - r_ * distance) / (r2_ - r_);
    c1_ = distance - c2_;
  } else {
    kind_ = Kind::kUnderDamped;
    // Spring (1, 100, 10) has cmk = -300, which gives w = sqrt(300) / 2, about 8.66, and r = -5.
    w_ = std::sqrt(4 * m * k - c * c) / (2 * m);
    r_ = -c / (2 * m);
    c1_ = distance;
    c2_ = (velocity - r_ * distance) / w_;
  }
}

double SpringSimulation::x(double t) const {
  switch (kind_) {
    case Kind::kCritical: return end_ + (c1_ + c2_ * t) * std::exp(r_ * t);
    case Kind::kOverDamped: return end_ + c1_ * std::exp(r_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::kUnderDamped:
      return end_ + std::exp(r_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
  }
  return end_;
}

double SpringSimulation::dx(double t) const {
  switch (kind_) {
    case Kind::kCritical: {
      double power = std::exp(r_ * t);
      return r_ * (c1_ + c2_ * t) * power + c2_ * power;
    }
    case Kind::kOverDamped: return c1_ * r_ * std::exp(r_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::kUnderDamped: {
      double power = std::exp(r_ * t);
      double cosine = std::cos(w_ * t), sine = std::sin(w_ * t);
      return power * (c2_ * w_ * cosine - c1_ * w_ * sine) + r_ * power * (c2_ * sine + c1_ * cosine);
    }
  }
  return 0;
}

bool SpringSimulation::isDone(double t) const {
  // Both tests are needed: an under-damped spring passes the end at speed, and stands still for an
  // instant at its turning points away from it.
  return NearZero(x(t) - end_, tolerance().distance) && NearZero(dx(t), tolerance().velocity);
}

// ---------------------------------------------------------------- friction

FrictionSimulation::FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance)
    : Simulation(tolerance), drag_(drag), position_(position), velocity_(FiniteOrZero(velocity)) {
  if (!(drag > 0 && drag < 1)) throw ArgumentError("must be within (0, 1)", "drag", FormatDouble(drag));
  RequireFinite(position, "position");
  // Negative and not zero for a drag within (0, 1), which the divisions by logDrag_ rely on.
  logDrag_ = std::log(drag);
}

double FrictionSimulation::x(double t) const {
  // The integral of dx from 0 to t, plus the start; at t = 0 the two velocity terms cancel.
  return position_ + velocity_ * std::pow(drag_, t) / logDrag_ - velocity_ / logDrag_;
}

double FrictionSimulation::dx(double t) const { return velocity_ * std::pow(drag_, t); }

bool FrictionSimulation::isDone(double t) const { return std::abs(dx(t)) < tolerance().velocity; }

// The limit of x(t), as drag^t goes to 0. From 0 at velocity 1000 with drag 0.135 it is about 499.
double FrictionSimulation::finalX() const { return position_ - velocity_ / logDrag_; }

// ---------------------------------------------------------------- bouncing

BouncingScrollSimulation::BouncingScrollSimulation(double position, double velocity, double leadingExtent,
                                                   double trailingExtent, SpringDescription spring,
                                                   Tolerance tolerance)
    : Simulation(tolerance), leading_(leadingExtent), trailing_(trailingExtent), spring_(spring) {
  RequireFinite(position, "position");
  RequireFinite(leadingExtent, "leadingExtent");
  RequireFinite(trailingExtent, "trailingExtent");
  if (leadingExtent > trailingExtent) throw ArgumentError("leading extent above trailing extent", "leadingExtent");
  velocity = FiniteOrZero(velocity);
  if (position > trailing_) {
    // Already past the extent, so the spring runs from the start. std::min drops a velocity that
    // points further out and keeps one that leads back.
    first_ = std::make_unique<SpringSimulation>(spring, position, trailing_, std::min(0.0, velocity), tolerance);
    // Finite times lie below INFINITY, so the first simulation serves them and second_ stays null.
    switchTime_ = INFINITY;
    return;
  }
  if (position < leading_) {
    first_ = std::make_unique<SpringSimulation>(spring, position, leading_, std::max(0.0, velocity), tolerance);
    switchTime_ = INFINITY;
    return;
  }
  auto friction = std::make_unique<FrictionSimulation>(kScrollFrictionDrag, position, velocity, tolerance);
  double final = friction->finalX();
  // NAN stands for no extent being passed; a fling that ends exactly on one also counts as that.
  double edge = final > trailing_ ? trailing_ : final < leading_ ? leading_ : NAN;
  if (!std::isnan(edge) && velocity != 0) {
    // When the friction run reaches the edge, the spring takes over there with
    // the velocity it has then.
    double logDrag = std::log(kScrollFrictionDrag);
    // Solves x(t) = edge for drag^t. From 0 at velocity 1000 with the edge at 200, the ratio is
    // about 0.6, the switch comes after about 0.256 s, and the velocity left is about 600.
    double ratio = 1 + (edge - position) * logDrag / velocity;
    switchTime_ = ratio > 0 ? std::log(ratio) / logDrag : 0;
    // Start and end are both the edge, so the remaining velocity alone carries the spring out
    // before it returns.
    second_ = std::make_unique<SpringSimulation>(spring, edge, edge, friction->dx(switchTime_), tolerance);
  } else {
    switchTime_ = INFINITY;
  }
  // Moved last, because finalX() and dx() above still read the local pointer.
  first_ = std::move(friction);
}

double BouncingScrollSimulation::x(double t) const {
  // The second simulation counts time from the switch, hence the subtraction.
  return t < switchTime_ ? first_->x(t) : second_->x(t - switchTime_);
}

double BouncingScrollSimulation::dx(double t) const {
  return t < switchTime_ ? first_->dx(t) : second_->dx(t - switchTime_);
}

bool BouncingScrollSimulation::isDone(double t) const {
  return t < switchTime_ ? first_->isDone(t) : second_->isDone(t - switchTime_);
}

// ---------------------------------------------------------------- clamping

// The velocity falls as (1 - t/T)² to 0 at T, so the fling covers v·T/3. T grows
// with the logarithm of the speed: 0.25 s · ln(1 + |v| / 50) at the default
// friction, scaled by 0.015 / friction.
ClampingScrollSimulation::ClampingScrollSimulation(double position, double velocity, double friction,
                                                   Tolerance tolerance)
    : Simulation(tolerance), position_(position), velocity_(FiniteOrZero(velocity)) {
  RequireFinite(position, "position");
  RequirePositive(friction, "friction");
  // Velocity 1000 at the default friction gives 0.25 · ln(21), about 0.761 s, and so a distance of
  // about 254. The sign of the velocity reaches the distance but not the duration.
  duration_ = 0.25 * (0.015 / friction) * std::log1p(std::abs(velocity_) / 50.0);
  distance_ = velocity_ * duration_ / 3.0;
}

double ClampingScrollSimulation::x(double t) const {
  // A zero velocity gives a zero duration; returning here avoids dividing 0 by 0.
  if (duration_ <= 0 || t >= duration_) return position_ + distance_;
  double u = 1 - t / duration_;
  return position_ + distance_ * (1 - u * u * u);
}

double ClampingScrollSimulation::dx(double t) const {
  if (duration_ <= 0 || t >= duration_) return 0;
  double u = 1 - t / duration_;
  return velocity_ * u * u;
}

// Time alone decides; the tolerance is not consulted.
bool ClampingScrollSimulation::isDone(double t) const { return t >= duration_; }

}  // namespace toolkit
