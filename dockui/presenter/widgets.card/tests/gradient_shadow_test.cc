/*
 * Checks the shadow in two ways: the numbers from geometryFor() on bare components, and pixels of
 * a rendered frame. The geometry tests go from a large card through boxes too small for a full
 * corner to cases with no shadow. The paint test uses opaque black on white, so a pixel's red
 * value shows directly how strong the shadow is there.
 */
#include "dockui/presenter/widgets.card/gradient_shadow.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::Make;

// Needs no child and no shared_ptr, because geometryFor() reads only the arguments.
GradientShadow Card(double radius = 16, toolkit::Offset offset = {4, 4}, double blur = 4) {
  return GradientShadow({.cornerRadius = radius, .color = Color(0x263C4043), .offset = offset, .blurRadius = blur});
}

TEST(GradientShadowTest, ALargeCardFadesOverItsCornerWithTheFourStops) {
  auto geometry = Card().geometryFor({300, 200});
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->corner, 24.0);
  // The box moved by (4, 4) spans 4..304 by 4..204, and the blur of 4 grows it on each side. The
  // corner is 2 × 4 + 16 = 24, well below half of either side.
  EXPECT_EQ(geometry->outer, (toolkit::Rect{0, 0, 308, 208}));
  EXPECT_EQ(geometry->inner, (toolkit::Rect{24, 24, 284, 184}));
  std::vector<double> expected = {16.0 / 24, 20.0 / 24, 44.0 / 48, 1.0};
  ASSERT_EQ(geometry->stops.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(geometry->stops[i], expected[i], 1e-12) << i;
  EXPECT_NEAR(geometry->stops[0], 0.667, 1e-3);
  EXPECT_NEAR(geometry->stops[2], 0.917, 1e-3);
}

TEST(GradientShadowTest, OnSmallBoxesTheCornerIsHalfTheBoxAndTheStopsStayValid) {
  auto small = Card().geometryFor({20, 20});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->outer.width(), 28.0);
  EXPECT_EQ(small->outer.height(), 28.0);
  EXPECT_EQ(small->corner, 14.0);
  // Unclamped the third stop would be (16 + 4 + 14) / 28 ≈ 1.21.
  EXPECT_EQ(small->stops[2], 1.0);
  // These sizes drive the raw stops out of range at both ends: for 1 × 1 with radius 40, o = 4.5
  // and the first stop would be (40 - 43.5) / 4.5, below zero.
  for (toolkit::Size size : {toolkit::Size{20, 20}, {2, 40}, {1, 1}, {60, 8}, {0.5, 0.5}}) {
    for (double radius : {0.0, 16.0, 40.0}) {
      auto geometry = Card(radius).geometryFor(size);
      ASSERT_TRUE(geometry) << size.width << "x" << size.height;
      double previous = 0;
      for (double stop : geometry->stops) {
        EXPECT_GE(stop, previous) << size.width << "x" << size.height << " r" << radius;
        EXPECT_LE(stop, 1.0);
        previous = stop;
      }
    }
  }
}

TEST(GradientShadowTest, NoOffsetAndNoBlurOrNoCornerPaintsNoShadow) {
  EXPECT_FALSE(Card(16, {0, 0}, 0).geometryFor({100, 60}));
  // A negative blur without an offset counts as no blur.
  EXPECT_FALSE(Card(16, {0, 0}, -2).geometryFor({100, 60}));
  EXPECT_FALSE(Card(0, {4, 4}, 0).geometryFor({0, 0}));  // o = 0: no division by zero
  EXPECT_TRUE(Card(16, {0, 0}, 4).geometryFor({100, 60}));
  // An offset alone is enough. With blur 0, o equals the radius of 16 and all four stops come to
  // 1, which gives a hard edge.
  EXPECT_TRUE(Card(16, {4, 4}, 0).geometryFor({100, 60}));
}

class GradientShadowPaintTest : public toolkit::testing::WidgetTest {
 protected:
  // The child is an empty SizedBox that paints nothing, so the shadow beneath it stays visible in
  // the image.
  toolkit::Image paint(double blur, toolkit::Offset offset) {
    show(Make<toolkit::Center>(Make<GradientShadow>(GradientShadow::Args{
        .cornerRadius = 16,
        .color = Color(0xFF000000),
        .offset = offset,
        .blurRadius = blur,
        .child = Make<toolkit::SizedBox>(100.0, 60.0)})));
    return binding_.renderImage(Color(0xFFFFFFFF));
  }
};

TEST_F(GradientShadowPaintTest, TheShadowIsSolidInsideAndFadesOutsideTheBox) {
  // The box lies at (150, 120)–(250, 180) of the 400 × 300 window.
  auto image = paint(4, {4, 4});
  // R is (150, 120)–(258, 188) and o is 24, so the solid part is (174, 144)–(234, 164), with this
  // pixel at its centre.
  EXPECT_EQ(image.pixel(204, 154), Color(0xFF000000));  // the solid centre
  // The right band runs from x = 234 to 258; this pixel lies about 0.9 of the way out, between the
  // second and third stops.
  Color edge = image.pixel(255, 154);                     // in the right band
  EXPECT_GT(edge.red(), 0);
  EXPECT_LT(edge.red(), 255);
  EXPECT_EQ(image.pixel(300, 154), Color(0xFFFFFFFF));  // beyond the shadow
  // On the left the offset of 4 and the blur of 4 cancel, so R starts at 150, the box's own edge.
  EXPECT_EQ(image.pixel(140, 154), Color(0xFFFFFFFF));  // the offset side has none past the box
  auto none = paint(0, {0, 0});
  EXPECT_EQ(none.pixel(200, 150), Color(0xFFFFFFFF));
  // The render object is a pass-through: the child's size.
  EXPECT_EQ(globalRect(toolkit::testing::ByType<GradientShadow>()).width(), 100.0);
}

}  // namespace
}  // namespace dockui::presenter
