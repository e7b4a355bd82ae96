/*
 * Checks layout, painting and tree dumps of the basic components by building small trees and
 * measuring what comes out. The fixture's tests pass a tree to show(), then read sizes and window
 * offsets through the global keys placed in it, or pixels from the image that binding_ renders;
 * their numbers rest on a window of 400 × 300. The last test does without the fixture: it renders
 * Card() in a window of its own at two pixel ratios and compares it with ReferenceCard(), which
 * draws the same shape by hand. The measures and colours in those two functions must therefore
 * change together.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::Key;

class BasicTest : public testing::WidgetTest {};

// A childless box that paints nothing and is there to be measured through its key. A null width or
// height sets no size on that axis, so the parent's constraints decide it; the expanded and filled
// boxes below rely on this.
ComponentRef Box(std::shared_ptr<const GlobalKey> key, std::optional<double> w, std::optional<double> h) {
  return Make<SizedBox>(w, h, nullptr, key);
}

TEST_F(BasicTest, BoxesPaddingAndAlignmentPlaceChildren) {
  auto a = Key(), b = Key(), c = Key(), d = Key();
  // The stack lays out each child against the whole window, so the four cases share one tree
  // without disturbing each other.
  show(Make<Stack>(Stack::Args{.children = {
      Make<Center>(Box(a, 100, 50)),
      Make<Align>(Alignment::BottomRight(), Make<Padding>(EdgeInsets::LTRB(0, 0, 10, 20), Box(b, 30, 30))),
      Make<ConstrainedBox>(BoxConstraints{60, kInfinity, 40, kInfinity}, Box(c, 10, 10)),
      Make<Center>(Make<Align>(Alignment::TopLeft(), Box(d, 10, 10), 2.0, 3.0)),
  }}));
  EXPECT_EQ(globalOf(a), Offset(150, 125));
  EXPECT_EQ(renderOf(a).size(), Size(100, 50));
  // The padding turns b into a 40 × 50 box ending at (400, 300). It lies to the right and below
  // only, so b starts where that box starts.
  EXPECT_EQ(globalOf(b), Offset(360, 250));
  EXPECT_EQ(renderOf(c).size(), Size(60, 40));  // the minimum wins over the smaller child
  EXPECT_EQ(globalOf(d), Offset(190, 135));      // a 20 × 30 box centred, child at its top left
}

TEST_F(BasicTest, RowsAndColumnsShareSpaceWithExpandedAndFlexibleChildren) {
  auto fixed = Key(), expanded = Key(), flexible = Key(), doubled = Key(), bottom = Key();
  show(Make<Column>(Column::Args{
      .crossAxisAlignment = CrossAxisAlignment::kStretch,
      .children = {
          Make<Row>(Row::Args{.children = {
              Box(fixed, 40, 20),
              Make<Expanded>(Box(expanded, std::nullopt, 20)),
              Make<Flexible>(Box(flexible, 30, 20)),
              Make<Expanded>(Make<SizedBox>(std::nullopt, 20.0, nullptr, doubled), 2),
          }}),
          Make<Expanded>(Make<Align>(Alignment::BottomCenter(), Box(bottom, 10, 10))),
      }}));
  // 360 left after the fixed 40: 90 per flex unit; the loose child keeps 30 of its 90.
  EXPECT_EQ(renderOf(expanded).size().width, 90);
  EXPECT_EQ(globalOf(expanded), Offset(40, 0));
  EXPECT_EQ(renderOf(flexible).size().width, 30);
  EXPECT_EQ(globalOf(flexible), Offset(130, 0));
  // The 60 px that the loose child leaves unused go to no one: this box still gets 2 × 90, and
  // starts right after the loose child at 40 + 90 + 30 = 160.
  EXPECT_EQ(renderOf(doubled).size().width, 180);
  EXPECT_EQ(globalOf(doubled), Offset(160, 0));
  // The row is 20 high, so the expanded Align gets the 280 below it: x is (400 - 10) / 2 and y is
  // 300 - 10.
  EXPECT_EQ(globalOf(bottom), Offset(195, 290));
}

TEST_F(BasicTest, StacksPlacePositionedChildren) {
  auto fill = Key(), corner = Key(), wide = Key();
  // Center puts the 200 × 100 stack at (100, 100), and the offsets expected below are that origin
  // plus the place inside the stack.
  show(Make<Center>(Make<SizedBox>(200.0, 100.0, Make<Stack>(Stack::Args{.children = {
      Positioned::Fill(Box(fill, std::nullopt, std::nullopt)),
      Positioned::Make({.right = 8, .bottom = 4, .child = Box(corner, 20, 10)}),
      Positioned::Make({.left = 10, .top = 10, .right = 10, .height = 5, .child = Make<SizedBox>(std::nullopt, std::nullopt, nullptr, wide)}),
  }}))));
  EXPECT_EQ(renderOf(fill).size(), Size(200, 100));
  EXPECT_EQ(globalOf(fill), Offset(100, 100));
  // Only right and bottom are given, so the child keeps its own size and is placed back from the
  // far edges: 200 - 8 - 20 = 172 and 100 - 4 - 10 = 86.
  EXPECT_EQ(globalOf(corner), Offset(272, 186));
  // Two opposite edges fix the width, 200 - 10 - 10 = 180, for a child that has none itself.
  EXPECT_EQ(renderOf(wide).size(), Size(180, 5));
  EXPECT_EQ(globalOf(wide), Offset(110, 110));
}

TEST_F(BasicTest, ContainersComposeMarginDecorationSizeAndPadding) {
  auto inner = Key();
  // Width and height include the border and padding but not the margin. With 12 taken from each
  // side of 100 × 60, the child is centred in 76 × 36 and starts at 12 + 33 = 45 and 12 + 13 = 25
  // inside the box.
  show(Make<Align>(Alignment::TopLeft(), Container::Make({
      .alignment = Alignment::Center(),
      .padding = EdgeInsets::All(10),
      .decoration = BoxDecoration{.color = Color(0xFF00FF00), .border = Border::All(Color(0xFF0000FF), 2)},
      .width = 100,
      .height = 60,
      .margin = EdgeInsets::LTRB(5, 7, 0, 0),
      .child = Box(inner, 10, 10)})));
  // Margin 5,7; the border's 2 adds to the padding of 10; the child is centred.
  EXPECT_EQ(globalOf(inner), Offset(5 + 45, 7 + 25));
  Image img = binding_.renderImage();
  // The decorated box spans x 5 to 105 and y 7 to 67. The four probes hit its border, its fill,
  // the margin and the first pixels past its right edge.
  EXPECT_EQ(img.pixel(6, 8), Color(0xFF0000FF));
  EXPECT_EQ(img.pixel(20, 20), Color(0xFF00FF00));
  EXPECT_EQ(img.pixel(3, 3).alpha(), 0);
  EXPECT_EQ(img.pixel(106, 20).alpha(), 0);
}

TEST_F(BasicTest, TextHonoursMaxLinesEllipsisAndTheDefaultStyle) {
  auto key = Key();
  std::string longText = "A long line of text that certainly does not fit into one hundred pixels";
  // The key sits on the empty Padding, not on the text, so the paragraph is reached as the only
  // child of a known render box.
  show(Make<DefaultTextStyle>(TextStyle{.color = Color(0xFF123456), .fontSize = 16},
                              Make<Align>(Alignment::TopLeft(), Make<SizedBox>(100.0, std::nullopt,
                                  Make<Padding>(EdgeInsets{}, Text::Make({.text = longText, .maxLines = 2,
                                                                          .overflow = TextOverflow::kEllipsis}), key)))));
  auto* paragraph = dynamic_cast<RenderParagraph*>(static_cast<RenderPadding&>(renderOf(key)).child());
  ASSERT_NE(paragraph, nullptr);
  EXPECT_EQ(paragraph->lineCount(), 2);
  EXPECT_TRUE(paragraph->didExceedMaxLines());
  EXPECT_LE(paragraph->size().width, 100);
  // Two lines of 16 px at about 1.17 line height give 37.4; the tolerance leaves room for the
  // font's own metrics.
  EXPECT_NEAR(paragraph->size().height, 2 * 16 * 1.17, 4.0);
  // Renders anew on each call and looks for an exact match. Blended glyph edges don't count, so at
  // least one pixel must be fully covered by a glyph.
  auto painted = [&](Color color) {
    Image img = binding_.renderImage();
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x)
        if (img.pixel(x, y) == color) return true;
    return false;
  };
  // The default style's colour reached the glyphs; a new colour alone repaints them.
  EXPECT_TRUE(painted(Color(0xFF123456)));
  // Text, size and width stay as they were, so layout has nothing to change; the new colour must
  // reach the paragraph by itself.
  show(Make<DefaultTextStyle>(TextStyle{.color = Color(0xFF654321), .fontSize = 16},
                              Make<Align>(Alignment::TopLeft(), Make<SizedBox>(100.0, std::nullopt,
                                  Make<Padding>(EdgeInsets{}, Text::Make({.text = longText, .maxLines = 2,
                                                                          .overflow = TextOverflow::kEllipsis}), key)))));
  EXPECT_TRUE(painted(Color(0xFF654321)));
  EXPECT_FALSE(painted(Color(0xFF123456)));
}

TEST_F(BasicTest, OpacityOffstageAndRepaintBoundariesChangeWhatIsPainted) {
  struct Case {
    std::string name;
    ComponentRef component;
    Color expected;
  } cases[] = {
      {"opaque", Make<Opacity>(1.0, Container::Make({.color = Color(0xFF0000FF)})), Color(0xFF0000FF)},
      {"half", Make<Opacity>(0.5, Container::Make({.color = Color(0xFF0000FF)})), Color(0x800000FF)},
      {"invisible", Make<Opacity>(0.0, Container::Make({.color = Color(0xFF0000FF)})), Color(0)},
      {"offstage", Make<Offstage>(true, Container::Make({.color = Color(0xFF0000FF)})), Color(0)},
      {"boundary", Make<RepaintBoundary>(Container::Make({.color = Color(0xFF00FF00)})), Color(0xFF00FF00)},
      {"clipped oval corner", Make<ClipOval>(Container::Make({.color = Color(0xFF00FF00)})), Color(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.component);
    // The oval touches the edges of the window only at their middles, so (2, 2) lies outside it.
    // The other cases are probed at the centre.
    Offset probe = c.name == "clipped oval corner" ? Offset(2, 2) : Offset(200, 150);
    Color p = binding_.renderImage().pixel(int(probe.dx), int(probe.dy));
    EXPECT_NEAR(p.alpha(), c.expected.alpha(), 1);
    // A fully transparent pixel has no colour worth comparing. Otherwise both alphas are set to
    // 255, since alpha has already been checked with its rounding tolerance.
    if (c.expected.alpha()) {
      EXPECT_EQ(p.withAlpha(255), c.expected.withAlpha(255));
    }
  }
}

TEST_F(BasicTest, TreeDumpsShowComponentsAndRenderBoxes) {
  show(Make<Padding>(EdgeInsets::All(4), Make<Row>(Row::Args{.children = {Text::Make("Hi"), Make<SizedBox>(8.0, 8.0, nullptr, MakeValueKey("k"))}})));
  std::string elements = binding_.dumpElementTree();
  // The leading spaces are part of the match: they pin the depth of each component and that
  // RichText is nested under the Text that builds it.
  EXPECT_NE(elements.find("      Padding\n        Row\n          Text \"Hi\"\n            RichText \"Hi\"\n          SizedBox [<'k'>]\n"),
            std::string::npos)
      << elements;
  std::string render = binding_.dumpRenderTree();
  EXPECT_NE(render.find("RenderView repaint-boundary size: Size(400.0, 300.0)"), std::string::npos) << render;
  // A padding of 4 on each side leaves 392 × 292, and the row fills it although its children are
  // smaller.
  EXPECT_NE(render.find("    RenderFlex offset: Offset(4.0, 4.0) size: Size(392.0, 292.0)"), std::string::npos) << render;
}

// The card of the kit's screens: a rounded rectangle with a border and a soft
// shadow, holding padded text.
ComponentRef Card(const std::string& text) {
  // Align lets the container keep its 200 × 80 instead of being stretched to the window; the
  // padding puts its corner at (20, 20).
  return Make<Padding>(EdgeInsets::All(20), Make<Align>(Alignment::TopLeft(), Container::Make({
      .padding = EdgeInsets::All(16),
      .decoration = BoxDecoration{.color = Color(0xFFFFFFFF),
                                  .border = Border::All(Color(0xFFDADCE0), 1),
                                  .borderRadius = BorderRadius::Circular(16),
                                  .boxShadow = {BoxShadow{Color(0x263C4043), {4, 4}, 4, 0}}},
      .width = 200,
      .height = 80,
      .child = Text::Make(text, TextStyle{.color = Color(0xFF3C4043), .fontSize = 18})})));
}

// The same card drawn straight with cairo and pango, its shadow blurred by an
// exact Gaussian.
Image ReferenceCard(const std::string& text, double dpr) {
  // The image is sized in physical pixels, while the drawing below uses logical units that
  // cairo_scale() multiplies by dpr.
  Image image(int(240 * dpr), int(120 * dpr));
  image.fill(Color(0xFFF1F3F4));
  RRect card = RRect::FromRectAndRadius(Rect::FromLTWH(20, 20, 200, 80), Radius::Circular(16));
  // The shadow goes first because the opaque card must cover the part beneath it.
  testing::GaussianShadowReference(image, dpr, card.shift({4, 4}), Color(0x263C4043), BlurRadiusToSigma(4));
  cairo_t* cr = cairo_create(image.surface());
  cairo_scale(cr, dpr, dpr);
  cairo_new_path(cr);
  Canvas::AddRRectPath(cr, card);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  // Under the even-odd rule the area inside both outlines is left out, so the fill paints just the
  // 1 px ring between them. The default winding rule would cover the white card if both outlines
  // run the same way.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  Canvas::AddRRectPath(cr, card);
  Canvas::AddRRectPath(cr, card.deflate(1));
  cairo_set_source_rgb(cr, 0xDA / 255.0, 0xDC / 255.0, 0xE0 / 255.0);
  cairo_fill(cr);
  // Text at the border (1) plus padding (16) inside the card.
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting and rounded glyph positions would fit the text to the pixel grid, differently at each
  // scale. With them off, the glyphs keep their fractional places at both ratios.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  pango_cairo_context_set_resolution(context, 96);
  pango_context_set_round_glyph_positions(context, FALSE);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  // An absolute size is in device units rather than points, so the resolution set above does not
  // enlarge the 18 px text.
  pango_font_description_set_absolute_size(font, 18 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  // The wrapping width is what Card() leaves its text: 200 less 17 of border and padding on each
  // side.
  pango_layout_set_width(layout, int((200 - 34) * PANGO_SCALE));
  cairo_move_to(cr, 20 + 17, 20 + 17);
  cairo_set_source_rgb(cr, 0x3C / 255.0, 0x40 / 255.0, 0x43 / 255.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  return image;
}

TEST(GoldenTest, ACardRendersLikeItsReferenceDrawing) {
  auto clock = std::make_shared<VirtualClock>();
  Isolate isolate(clock);
  for (double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    // The window takes physical pixels, so its logical size stays 240 × 120 at both ratios and the
    // card's layout does not change.
    Binding binding(Window({240 * dpr, 120 * dpr}, dpr));
    std::string text = "Shopping list";
    binding.attachRoot(Container::Make({.color = Color(0xFFF1F3F4), .child = Card(text)}));
    binding.pump();
    Image rendered = binding.renderImage();
    std::string name = "card_golden_" + std::to_string(int(dpr)) + "x.png";
    // Both images are written before they are compared, so a failed run leaves the pair to look
    // at.
    rendered.writePng(testing::TestOutputPath(name));
    Image expected = ReferenceCard(text, dpr);
    expected.writePng(testing::TestOutputPath("card_reference_" + std::to_string(int(dpr)) + "x.png"));
    auto diff = testing::CompareImages(rendered, expected, 8);
    EXPECT_EQ(diff.pixelsOver, 0) << diff.toString();
    EXPECT_LE(diff.maxChannelDelta, 12) << diff.toString();
    // The PNG on disk holds the same pixels.
    auto fromDisk = testing::CompareImages(Image::ReadPng(testing::TestOutputPath(name)), rendered, 0);
    EXPECT_EQ(fromDisk.maxChannelDelta, 0);
  }
}

}  // namespace
}  // namespace toolkit
