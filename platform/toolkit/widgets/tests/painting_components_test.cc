/*
 * Draws shape decorations, a clip, a shader mask, an image filter and custom painters side by
 * side, then checks the picture against a golden image and at single pixels. Screen() builds the
 * whole tree from one stripe colour. Showing it again with another colour therefore hands the new
 * painter the old one to compare with, and the clipped stripes must be drawn anew.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace toolkit {
namespace {

constexpr Color kBlue(0xFF1A73E8);
constexpr Color kRed(0xFFE8453C);

class PaintingComponentsTest : public testing::WidgetTest {};

class Stripes : public CustomPainter {
 public:
  explicit Stripes(Color color) : color_(color) {}
  void paint(Canvas& canvas, Size size) const override {
    // Stripes are 10 wide and start every 20, so a width of 80 gets four, at 0, 20, 40 and 60.
    for (double x = 0; x < size.width; x += 20) canvas.drawRect(Rect::FromLTWH(x, 0, 10, size.height), Paint{color_});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    // The cast relies on the old painter being a Stripes too, which holds here because both
    // screens have the same structure.
    return static_cast<const Stripes&>(old).color_ != color_;
  }

 private:
  Color color_;
};

ComponentRef Screen(Color stripes) {
  // White keeps the child and transparent removes it. On a box 120 high, the stops leave it whole
  // down to 96 and gone from 108.
  auto fade = [](const Rect& b) {
    return Shader{LinearGradient{.begin = Alignment::TopCenter(),
                                 .end = Alignment::BottomCenter(),
                                 .colors = {Color::White(), Color::Transparent()},
                                 .stops = {0.8, 0.9}},
                  b};
  };
  // With padding of 10 on each side the cells are 140, 100, 80 and 80 wide. The clipped square
  // thus starts at x = 150 and the masked box at x = 250.
  return Row::Make({.crossAxisAlignment = CrossAxisAlignment::kStart,
                    .children = {
                        Make<Padding>(EdgeInsets::All(10),
                                      Make<DecoratedShape>(
                                          ShapeDecoration{.gradient = RadialGradient{.colors = {kRed, kBlue}},
                                                          .shadows = {{Color(0x66000000), {0, 4}, 6}},
                                                          .shape = std::make_shared<StadiumBorder>(
                                                              BorderSide{Color(0xFF202124), 2})},
                                          Make<SizedBox>(120.0, 50.0))),
                        Make<Padding>(EdgeInsets::All(10),
                                      ClipPath::Shape(std::make_shared<CircleBorder>(),
                                                      Make<SizedBox>(80.0, 80.0,
                                                                     CustomPaint::Make({.painter = std::make_shared<Stripes>(stripes)})))),
                        Make<Padding>(EdgeInsets::All(10),
                                      Make<ShaderMask>(fade, Container::Make({.color = kBlue, .width = 60, .height = 120}))),
                        Make<Padding>(EdgeInsets::All(10),
                                      Make<ImageFiltered>(3.0, Make<SizedBox>(60.0, 60.0,
                                                                              CustomPaint::Make({.painter = std::make_shared<Stripes>(kRed)})))),
                    }});
}

TEST_F(PaintingComponentsTest, ShapesClipsMasksAndPaintersOnOneScreen) {
  setWindow({420, 150});
  show(Screen(kRed));
  Image image = binding_.renderImage(Color::White());
  EXPECT_TRUE(testing::MatchesGolden(image, "painting_components", 3));
  // The circle clip: stripes at the centre, none in the clipped corner.
  EXPECT_EQ(image.pixel(150 + 40 - 35, 50), kRed);
  // The circle has its centre at (190, 50) and radius 40; this point is about 54 away. It would
  // fall on the first stripe, so white here proves the clip.
  EXPECT_EQ(image.pixel(150 + 2, 12), Color::White());
  // The mask fades the bottom of the blue box out.
  EXPECT_EQ(image.pixel(260 + 30, 20), kBlue);
  // This is 115 down the box, past the 108 where the mask ends.
  EXPECT_EQ(image.pixel(260 + 30, 10 + 115), Color::White());

  // A rebuild with a painter that paints the same keeps the picture; another colour repaints.
  show(Screen(kBlue));
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(150 + 40 - 35, 50), kBlue);
}

}  // namespace
}  // namespace toolkit
