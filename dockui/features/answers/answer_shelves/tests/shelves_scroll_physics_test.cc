#include "dockui/features/answers/answer_shelves/shelves_scroll_physics.h"

#include <gtest/gtest.h>

#include <memory>

namespace dockui::features::answers::answer_shelves {
namespace {

constexpr double kScreen = 800;
constexpr double kShelf = 584;

toolkit::ScrollMetrics MetricsAt(double pixels) {
  toolkit::ScrollMetrics metrics;
  metrics.pixels = pixels;
  metrics.maxScrollExtent = 5000;
  metrics.viewportDimension = kScreen;
  return metrics;
}

// Where a ballistic motion from `pixels` ends; the offset itself without motion.
double SettlesAt(const toolkit::ScrollPhysics& physics, double pixels, double velocity) {
  auto motion = physics.createBallisticSimulation(MetricsAt(pixels), velocity);
  return motion ? motion->x(100.0) : pixels;
}

TEST(ShelvesScrollPhysics, ShownShelvesSnapToTheAnswerAndEachShelf) {
  auto hidden = std::make_shared<toolkit::ValueNotifier<bool>>(false);
  const ShelvesScrollPhysics physics(kShelf, kScreen, 300, 1200, hidden);
  const struct {
    double pixels, velocity, target;
  } rows[] = {
      {500, 0, 300},     // page about 1.34
      {700, 0, 884},     // page about 1.68
      {400, 2000, 884},  // page about 1.17, a fling on
      {400, -2000, 300}, // page about 0.67: back to the first shelf's top
      {100, 0, 0},       // inside the answer
      {884, 0, 884},     // already on a page: no motion
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.pixels << " at " << row.velocity);
    EXPECT_NEAR(physics.targetPixels(row.pixels, row.velocity), row.target, 1e-9);
    EXPECT_NEAR(SettlesAt(physics, row.pixels, row.velocity), row.target, 0.5);
  }
  EXPECT_EQ(physics.createBallisticSimulation(MetricsAt(884), 0), nullptr);
  EXPECT_NEAR(physics.page(500), 1 + 200.0 / kShelf, 1e-12);
  EXPECT_EQ(physics.pixels(0.5), 0);
}

TEST(ShelvesScrollPhysics, HiddenShelvesLetTheLongAnswerScrollFreelyForItsFirstPart) {
  auto hidden = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  const ShelvesScrollPhysics physics(kShelf, kScreen, 300, 1200, hidden);
  const struct {
    double pixels, target;
  } rows[] = {
      {0.5, 0.5}, {150, 150}, {399.9, 399.9},
      {400, 0},     // page 0 of a 1200 answer
      {1300, 1200}, // page about 1.17
      {1700, 1784}, // page about 1.86
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pixels);
    EXPECT_NEAR(physics.targetPixels(row.pixels, 0), row.target, 1e-9);
    EXPECT_NEAR(SettlesAt(physics, row.pixels, 0), row.target, 0.5);
  }
  // The notifier is read at each release: shown again, the shown answer height counts.
  hidden->setValue(false);
  EXPECT_NEAR(physics.targetPixels(150, 0), 0, 1e-9);
  EXPECT_NEAR(physics.targetPixels(700, 0), 884, 1e-9);
}

TEST(ShelvesScrollPhysics, WithoutNotifierOrHiddenHeightTheDefaultsHold) {
  const ShelvesScrollPhysics shown(kShelf, kScreen, 300, std::nullopt, nullptr);
  EXPECT_NEAR(shown.targetPixels(700, 0), 884, 1e-9) << "no notifier: shown";
  auto hidden = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  const ShelvesScrollPhysics screenTall(kShelf, kScreen, 300, std::nullopt, hidden);
  EXPECT_NEAR(screenTall.targetPixels(1000, 0), 800, 1e-9) << "the screen height stands for the hidden height";
  EXPECT_NEAR(screenTall.targetPixels(10, 0), 0, 1e-9) << "nothing beyond one screen scrolls freely";
}

TEST(ShelvesScrollPhysics, TheEndsAndACopyOverAnotherParentBehaveAsBefore) {
  auto hidden = std::make_shared<toolkit::ValueNotifier<bool>>(false);
  const auto physics = std::make_shared<const ShelvesScrollPhysics>(kShelf, kScreen, 300, 1200, hidden);
  // At the start moving back and at the end moving on, the underlying physics decide.
  EXPECT_NEAR(SettlesAt(*physics, 0, -100), 0, 0.5);
  EXPECT_NEAR(SettlesAt(*physics, 5000, 0), 5000, 0.5) << "not pulled back to a page from the end";

  auto copy = physics->applyTo(toolkit::ClampingScrollPhysics::Make());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->parent(), nullptr);
  EXPECT_NEAR(SettlesAt(*copy, 700, 0), 884, 0.5);
  EXPECT_NEAR(SettlesAt(*copy, 400, 2000), 884, 0.5);
}

}  // namespace
}  // namespace dockui::features::answers::answer_shelves
