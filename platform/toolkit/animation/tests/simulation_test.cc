/*
 * Checks spring, friction and scroll motions as functions of time, asking for position, velocity
 * and whether the motion is done. Springs are compared with a step-by-step numeric integration of
 * the same equation, while friction and scrolling are compared with closed formulas and with the
 * shape of the motion. The simulations are queried at chosen times, whereas the numeric reference
 * must be stepped forward in order from its start. Non-finite input is covered too: it is refused
 * for spring constants and positions, but counts as zero for a velocity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/toolkit/animation/simulation.h"
#include "platform/toolkit/runtime/errors.h"

namespace toolkit {
namespace {

// Integrates m x'' = -k (x - end) - c x' with classic Runge-Kutta.
struct Rk4Spring {
  // The first four values stay fixed; x and v are the moving state. The struct is filled by
  // position, with end before x, the reverse of the start and end order SpringSimulation takes.
  double m, k, c, end, x, v;
  void step(double h) {
    auto accel = [&](double px, double pv) { return (-k * (px - end) - c * pv) / m; };
    double k1x = v, k1v = accel(x, v);
    // Every stage probes from the x and v at the start of the step, so neither may be changed
    // until the four stages are computed. The k..x values are velocities and the k..v values
    // accelerations.
    double k2x = v + h / 2 * k1v, k2v = accel(x + h / 2 * k1x, v + h / 2 * k1v);
    double k3x = v + h / 2 * k2v, k3v = accel(x + h / 2 * k2x, v + h / 2 * k2v);
    double k4x = v + h * k3v, k4v = accel(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
};

TEST(SpringTest, TheClosedFormAgreesWithANumericIntegration) {
  struct Case {
    const char* name;
    double mass, stiffness, damping, start, end, velocity, seconds;
    SpringSimulation::Kind kind;
  };
  // The kind follows from c² against 4mk: 1 < 800 and 16 < 400 are under-damped, 400 = 400 is
  // critical, and 1600 > 400 is over-damped.
  std::vector<Case> cases = {
      {"under-damped, slow (period ~8.9 s)", 20, 10, 1, 0, 1, 0, 30, SpringSimulation::Kind::kUnderDamped},
      {"under-damped with a push", 1, 100, 4, 10, -5, 30, 4, SpringSimulation::Kind::kUnderDamped},
      {"critically damped", 1, 100, 20, 0, 300, -200, 3, SpringSimulation::Kind::kCritical},
      {"over-damped", 2, 50, 40, 5, 0, 10, 5, SpringSimulation::Kind::kOverDamped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpringSimulation spring(SpringDescription(c.mass, c.stiffness, c.damping), c.start, c.end, c.velocity);
    EXPECT_EQ(spring.kind(), c.kind);
    Rk4Spring reference{c.mass, c.stiffness, c.damping, c.end, c.start, c.velocity};
    double h = 1e-4;
    // Makes the tolerance grow with the size of the motion. The pushed spring has |10 + 5| + 30 =
    // 45, so it may differ by 4.5e-5; the floor of 1 keeps small motions from getting too tight a
    // bound.
    double scale = std::max(1.0, std::abs(c.start - c.end) + std::abs(c.velocity));
    for (int i = 1; i * h <= c.seconds; ++i) {
      reference.step(h);
      // Compares every 1000 steps, which is every 0.1 s, while the reference still advances in
      // fine steps.
      if (i % 1000 == 0) {
        double t = i * h;
        ASSERT_NEAR(spring.x(t), reference.x, 1e-6 * scale) << "t=" << t;
        ASSERT_NEAR(spring.dx(t), reference.v, 1e-6 * scale) << "t=" << t;
      }
    }
    EXPECT_DOUBLE_EQ(spring.x(0), c.start);
    EXPECT_NEAR(spring.dx(0), c.velocity, 1e-9 * scale);
  }
}

TEST(SpringTest, TheSlowSpringSwingsWithItsPeriodAndIsDoneOnlyWithinTolerance) {
  SpringSimulation spring(SpringDescription(20, 10, 1), 0, 1, 0);
  // ω = √(4mk − c²) / 2m; the first return to the start is one period later.
  double period = 2 * M_PI / (std::sqrt(4 * 20 * 10 - 1) / 40);
  EXPECT_NEAR(period, 8.89, 0.01);
  EXPECT_NEAR(spring.dx(period), 0, 1e-9);
  // The swing shrinks by e^(-ct/2m). After one period that is e^(-8.89/40) ≈ 0.801, leaving x ≈
  // 0.199; after half a period x ≈ 1 + 0.895 on the far side.
  EXPECT_LT(spring.x(period), 0.2);
  EXPECT_GT(spring.x(period / 2), 1.8);
  // Done when position and velocity are both within the tolerance, not before.
  double doneAt = 0;
  // The upper limit only ends the loop if the spring never settles; doneAt then stays 0 and the
  // assertion below fails. The swing needs about 40 · ln 1000 ≈ 276 s to shrink to 1e-3.
  for (double t = 0; t < 2000; t += 0.01) {
    if (spring.isDone(t)) {
      doneAt = t;
      break;
    }
  }
  ASSERT_GT(doneAt, 0);
  EXPECT_LT(std::abs(spring.x(doneAt) - 1), 1e-3);
  EXPECT_LT(std::abs(spring.dx(doneAt)), 1e-3);
  EXPECT_FALSE(spring.isDone(doneAt - 0.01));
  // At the end with no speed it is done at once; a looser tolerance ends earlier.
  EXPECT_TRUE(SpringSimulation(SpringDescription(20, 10, 1), 1, 1, 0).isDone(0));
  SpringSimulation loose(SpringDescription(20, 10, 1), 0, 1, 0, Tolerance{.distance = 0.1, .velocity = 0.1});
  // The swing is below 0.1 after about 40 · ln 10 ≈ 92 s, well before this time.
  EXPECT_TRUE(loose.isDone(doneAt * 0.8));
}

TEST(SpringTest, BadSpringsAreRefusedAndABadVelocityCountsAsZero) {
  double inf = std::numeric_limits<double>::infinity();
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(SpringDescription(0, 10, 1), ArgumentError);
  EXPECT_THROW(SpringDescription(-1, 10, 1), ArgumentError);
  EXPECT_THROW(SpringDescription(1, 0, 1), ArgumentError);
  EXPECT_THROW(SpringDescription(1, -5, 1), ArgumentError);
  EXPECT_THROW(SpringDescription(nan, 1, 1), ArgumentError);
  EXPECT_THROW(SpringDescription(1, 1, inf), ArgumentError);
  EXPECT_THROW(SpringSimulation(SpringDescription(1, 1, 1), nan, 0, 0), ArgumentError);
  // An infinite velocity does not throw, unlike the NaN start position above; the spring begins at
  // rest.
  SpringSimulation pushed(SpringDescription(1, 100, 20), 0, 1, inf);
  EXPECT_EQ(pushed.dx(0), 0);
  // Critical damping is 2√(mk) = 2√100 = 20, so leaving out the ratio means a ratio of 1.
  EXPECT_NEAR(SpringDescription::WithDampingRatio(1, 100).damping, 20, 1e-12);
}

TEST(FrictionTest, VelocityDecaysByDragPerSecondToItsFinalPosition) {
  FrictionSimulation friction(0.135, 100, 1000);
  EXPECT_DOUBLE_EQ(friction.x(0), 100);
  // The velocity is 1000 · 0.135^t, which gives 135 after one second.
  EXPECT_NEAR(friction.dx(1), 135, 1e-9);
  EXPECT_NEAR(friction.dx(2), 1000 * 0.135 * 0.135, 1e-9);
  EXPECT_NEAR(friction.x(100), friction.finalX(), 1e-6);
  // Adding up that velocity over all time gives 1000 / -ln 0.135 ≈ 499.4, so the motion ends near
  // 599.4.
  EXPECT_NEAR(friction.finalX(), 100 + 1000 / -std::log(0.135), 1e-9);
  EXPECT_FALSE(friction.isDone(1));
  EXPECT_TRUE(friction.isDone(20));
  EXPECT_THROW(FrictionSimulation(1.5, 0, 1), ArgumentError);
  // The NaN velocity counts as zero, so the position stays at 3.
  EXPECT_EQ(FrictionSimulation(0.5, 3, std::numeric_limits<double>::quiet_NaN()).x(5), 3);
}

TEST(ScrollSimulationTest, ABouncingFlingOverscrollsThenSpringsBack) {
  // A damping ratio above 1 makes the spring over-damped, so it returns without oscillating.
  SpringDescription spring = SpringDescription::WithDampingRatio(0.5, 100, 1.1);
  BouncingScrollSimulation fling(900, 3000, 0, 1000, spring);
  double furthest = 0, doneAt = 0;
  for (double t = 0; t < 10; t += 0.004) {
    // Recorded before the done check, so the last sample counts as well.
    furthest = std::max(furthest, fling.x(t));
    if (fling.isDone(t)) {
      doneAt = t;
      break;
    }
  }
  EXPECT_GT(furthest, 1000);  // past the end
  ASSERT_GT(doneAt, 0);
  EXPECT_NEAR(fling.x(doneAt), 1000, 1e-3);
  // Starting beyond an end, it goes straight back.
  BouncingScrollSimulation back(-50, 0, 0, 1000, spring);
  EXPECT_LT(back.x(0), 0);
  EXPECT_GT(back.dx(0.05), 0);
  // A fling that stays inside just slows down.
  BouncingScrollSimulation inside(100, 200, 0, 1000, spring);
  // The glide ends where plain friction would, so the spring must not have taken part.
  EXPECT_NEAR(inside.x(30), 100 + 200 / -std::log(kScrollFrictionDrag), 1e-3);
}

TEST(ScrollSimulationTest, AClampingFlingSlowsDownAndStops) {
  ClampingScrollSimulation fling(0, 2000);
  double last = 0;
  for (double t = 0.05; t < 2; t += 0.05) {
    // Position may not step back and velocity may not change sign between samples, since each x is
    // held against the previous one.
    EXPECT_GE(fling.x(t), last);
    EXPECT_GE(fling.dx(t), 0);
    last = fling.x(t);
  }
  EXPECT_TRUE(fling.isDone(2));
  EXPECT_EQ(fling.dx(2), 0);
  EXPECT_NEAR(fling.dx(0), 2000, 1e-9);
  EXPECT_LT(ClampingScrollSimulation(0, -2000).x(1), 0);
  // The infinite velocity counts as zero, leaving nothing to animate.
  EXPECT_TRUE(ClampingScrollSimulation(0, std::numeric_limits<double>::infinity()).isDone(0));
}

}  // namespace
}  // namespace toolkit
