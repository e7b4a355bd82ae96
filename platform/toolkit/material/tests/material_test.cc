/*
 * Checks how a Material turns its type, theme, shape and elevation into the configuration of its
 * render object, and how the result looks and takes hits. showMaterial() places the material under
 * a fixed key, so tests can reach its RenderPhysicalShape through shape() and read the values
 * currently in force, including those halfway through an animation. Other tests render the window
 * and sample pixels around the known rectangle from (50, 50) to (250, 170). The last test uses
 * PhysicalModel directly, without the fixture's helpers.
 */
#include "platform/toolkit/material/material.h"

#include <gtest/gtest.h>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::Key;

class MaterialTest : public testing::WidgetTest {
 protected:
  // A material of `args` at (50, 50), 200 × 120, on a white page.
  // A change of shape or elevation animates; `settle` lets it finish.
  void showMaterial(Material::Args args, std::optional<ThemeData> theme = std::nullopt, bool settle = true) {
    // The caller's child goes inside the sized box, so the material measures 200 × 120 whatever
    // the child is.
    args.child = Make<SizedBox>(200.0, 120.0, args.child);
    // The same key on each call keeps the material's state, so a second call animates from the old
    // values instead of starting afresh.
    args.key = materialKey_;
    ComponentRef page = Container::Make(
        {.alignment = Alignment::TopLeft(), .padding = EdgeInsets::LTRB(50, 50, 0, 0), .color = Color::White(),
         .child = Material::Make(std::move(args))});
    show(theme ? Make<Theme>(*theme, page) : page);
    if (settle) pumpUntilSettled();
  }
  RenderPhysicalShape& shape() {
    RenderObject* r = materialKey_->currentRenderObject();
    return *dynamic_cast<RenderPhysicalShape*>(r);
  }
  double cornerRadius() {
    // Reads one corner only, which is enough for uniform radii. A shape that is not a rounded
    // rectangle gives -1, which no real radius equals.
    auto rr = std::dynamic_pointer_cast<const RoundedRectangleBorder>(shape().config().shape);
    return rr ? rr->borderRadius().topLeft.x : -1;
  }
  std::shared_ptr<const GlobalKey> materialKey_ = Key("material");
};

TEST_F(MaterialTest, TypesTakeTheirColourAndShapeFromTheTheme) {
  // Three different colours, so that taking the wrong one from the theme shows up. A circle shares
  // the canvas colour, and transparency has no colour at all.
  ThemeData theme = ThemeData::Light();
  theme.canvasColor = Color(0xFF111111);
  theme.cardColor = Color(0xFF222222);
  theme.shadowColor = Color(0xFF333333);
  struct Case {
    MaterialType type;
    std::optional<Color> color;
    bool circle;
  } cases[] = {{MaterialType::kCanvas, Color(0xFF111111), false},
               {MaterialType::kCard, Color(0xFF222222), false},
               {MaterialType::kCircle, Color(0xFF111111), true},
               {MaterialType::kTransparency, std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    showMaterial({.type = c.type}, theme);
    EXPECT_EQ(shape().config().color, c.color);
    EXPECT_EQ(shape().config().shadowColor, Color(0xFF333333));
    EXPECT_EQ(dynamic_cast<const CircleBorder*>(shape().config().shape.get()) != nullptr, c.circle);
  }
}

TEST_F(MaterialTest, ShapeAndElevationAnimateOver200Milliseconds) {
  showMaterial({.type = MaterialType::kCard, .elevation = 0, .borderRadius = BorderRadius::Zero()});
  EXPECT_EQ(cornerRadius(), 0);
  // Not settled, so that the pump below can stop in the middle of the animation.
  showMaterial({.type = MaterialType::kCard, .elevation = 8, .borderRadius = BorderRadius::Circular(20)}, {}, false);
  binding_.pump(Milliseconds(100));
  // One frame (16.7 ms) of slack either way.
  double lo = Curves::FastOutSlowIn()->transform(0.4), hi = Curves::FastOutSlowIn()->transform(0.6);
  // 100 of 200 ms is a fraction of 0.5, and one frame is about 0.08 of the whole, so 0.4 to 0.6
  // covers it. The bounds go through the same curve as the animated values.
  EXPECT_GT(cornerRadius(), 20 * lo);
  EXPECT_LT(cornerRadius(), 20 * hi);
  EXPECT_GT(shape().config().elevation, 8 * lo);
  EXPECT_LT(shape().config().elevation, 8 * hi);
  // 210 ms in all, just past the end.
  binding_.pump(Milliseconds(110));
  EXPECT_EQ(cornerRadius(), 20);
  EXPECT_EQ(shape().config().elevation, 8);
  // Leaves no frame pending; one left over would make the check at the end fail.
  pumpUntilSettled();

  // The same shape again starts nothing.
  showMaterial({.type = MaterialType::kCard, .elevation = 8, .borderRadius = BorderRadius::Circular(20)}, {}, false);
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
}

TEST_F(MaterialTest, ElevationCastsAShadowBelowTheShape) {
  // Samples two pixels below the bottom edge at y = 170, midway along it. The material stays shown
  // afterwards, so the last check of this test still renders elevation 8.
  auto below = [this](double elevation) {
    showMaterial({.type = MaterialType::kCard, .elevation = elevation, .color = Color(0xFF4285F4)});
    return binding_.renderImage(Color::White()).pixel(150, 50 + 120 + 2);
  };
  EXPECT_EQ(below(0), Color::White());
  Color shadow = below(8);
  EXPECT_LT(shadow.red(), 250);
  EXPECT_EQ(shadow.red(), shadow.blue());  // grey: the shadow colour is black
  // Further down the shadow is lighter.
  EXPECT_GT(binding_.renderImage(Color::White()).pixel(150, 50 + 120 + 9).red(), shadow.red());
}

TEST_F(MaterialTest, CardWithElevationAndBorderInFront) {
  auto border = std::make_shared<RoundedRectangleBorder>(BorderSide{Color(0xFFDADCE0), 3}, BorderRadius::Circular(16));
  showMaterial({.type = MaterialType::kCard,
                .elevation = 6,
                .color = Color(0xFFFFF8E1),
                .shape = border,
                .clipBehavior = Clip::kAntiAlias,
                // A child that would paint over the border and past the corners.
                .child = Container::Make({.color = Color(0xFF34A853)})});
  Image image = binding_.renderImage(Color(0xFFF1F3F4));
  EXPECT_TRUE(testing::MatchesGolden(image, "material_card", 3));
  // The border is drawn in front of the child; the corner is clipped.
  EXPECT_EQ(image.pixel(150, 51), Color(0xFFDADCE0));
  // Near the centre, far inside the 3 px border, so the child shows.
  EXPECT_EQ(image.pixel(151, 110), Color(0xFF34A853));
  // The corner arc has radius 16 around (66, 66), and this pixel is about 21 from there, hence
  // outside the shape.
  EXPECT_NE(image.pixel(51, 51), Color(0xFF34A853));
}

TEST_F(MaterialTest, PhysicalModelCircleIsHitOnlyInsideTheCircle) {
  int taps = 0;
  show(Make<Align>(Alignment::TopLeft(),
                    PhysicalModel::Make(
                        {.shape = BoxShape::kCircle,
                         .elevation = 2,
                         .color = Color(0xFFEA4335),
                         .child = GestureDetector::Make({.onTap = [&] { ++taps; },
                                                         .behavior = HitTestBehavior::kOpaque,
                                                         .child = Make<SizedBox>(100.0, 100.0)})})));
  // The circle has radius 50 around (50, 50). (3, 3) is about 66 away, so it misses, although it
  // lies within the child's opaque 100 × 100 square.
  binding_.tap({3, 3});
  binding_.pump();
  EXPECT_EQ(taps, 0);
  binding_.tap({50, 50});
  binding_.pump();
  EXPECT_EQ(taps, 1);
  // The child paints nothing, so the model's own colour shows through.
  EXPECT_EQ(binding_.renderImage().pixel(50, 50), Color(0xFFEA4335));
}

}  // namespace
}  // namespace toolkit
