/*
 * Checks the painting effects against two kinds of truth: numbers worked out by hand, and pictures
 * ImageMagick's `convert` makes from the same input. In the tests against ImageMagick, a picture
 * goes to the test output folder as a PNG, the operation under test changes the picture in memory,
 * Convert() runs the tool on the PNG and reads its result back, and ExpectClose() compares the two
 * pixel by pixel. The PNG has to be written before the operation, which works in place; otherwise
 * the tool would start from pixels already changed. Gradients, layers, stops and box fits are
 * checked against computed values instead.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/testing/image_testing.h"

namespace toolkit {
namespace {

// A 40 × 30 picture with a few colours, hard edges and a partly transparent band.
Image Pattern(bool opaque) {
  Image image(40, 30);
  cairo_t* cr = cairo_create(image.surface());
  Canvas canvas(cr);
  canvas.drawRect(Rect::FromLTWH(0, 0, 40, 30), Paint{Color(0xFF204080)});
  canvas.drawRect(Rect::FromLTWH(8, 5, 20, 12), Paint{Color(0xFFF0C010)});
  // kSrc lets the band replace the blue below it, alpha included. Blended over an opaque fill, a
  // half-opaque band would come out opaque and the picture would have no translucent rows.
  canvas.drawRect(Rect::FromLTWH(0, 20, 40, 4), Paint{Color(opaque ? 0xFF10E060 : 0x8010E060), PaintingStyle::kFill,
                                                      1.0, false, std::nullopt, BlendMode::kSrc});
  cairo_destroy(cr);
  return image;
}

// `inputs` and `ops` reach the shell as they stand, so a caller quotes what needs it, as the
// colour matrix test does. PNG32 makes the tool write an alpha channel even for an opaque result.
Image Convert(const std::string& inputs, const std::string& ops, const std::string& name) {
  std::string out = testing::TestOutputPath(name + ".magick.png");
  std::string cmd = "convert " + inputs + " " + ops + " PNG32:" + out;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return Image::ReadPng(out);
}

// The ASSERTs end this helper, not the calling test, which goes on with its next case.
void ExpectClose(const Image& ours, const Image& theirs, int tolerance, const std::string& what) {
  ASSERT_EQ(ours.width(), theirs.width());
  ASSERT_EQ(ours.height(), theirs.height());
  int worst = 0;
  for (int y = 0; y < ours.height(); ++y)
    for (int x = 0; x < ours.width(); ++x) {
      Color a = ours.pixel(x, y), b = theirs.pixel(x, y);
      // Colours are read free of their alpha, so rounding grows as alpha falls: at alpha 8, one
      // stored level is worth about 32 levels of colour (255 / 8).
      int d = std::abs(a.alpha() - b.alpha());
      // Colour means little where a pixel is (nearly) transparent.
      if (a.alpha() > 8 && b.alpha() > 8)
        d = std::max({d, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
      // Checking just a new worst difference misses nothing: an equal or smaller one has already
      // passed the same tolerance.
      if (d > worst) {
        worst = d;
        ASSERT_LE(d, tolerance) << what << " at " << x << "," << y << ": " << a.toString() << " vs " << b.toString();
      }
    }
}

TEST(BlendModeTest, ComposesAsImageMagickDoesWithTheSameOperator) {
  struct Case {
    BlendMode mode;
    const char* compose;
    // False gives both pictures translucent or empty areas. Between opaque pixels the operators
    // that only weigh alpha cannot be told apart: Src-In is then simply the source, and Xor is as
    // empty as Clear.
    bool opaque;
  } cases[] = {
      {BlendMode::kMultiply, "Multiply", true}, {BlendMode::kScreen, "Screen", true},
      {BlendMode::kOverlay, "Overlay", true},   {BlendMode::kDarken, "Darken", true},
      {BlendMode::kLighten, "Lighten", true},   {BlendMode::kDifference, "Difference", true},
      {BlendMode::kExclusion, "Exclusion", true}, {BlendMode::kHardLight, "HardLight", true},
      {BlendMode::kSrcIn, "Src-In", false},     {BlendMode::kDstATop, "Dst-Atop", false},
      {BlendMode::kXor, "Xor", false},          {BlendMode::kClear, "Clear", false},
      {BlendMode::kSrcOver, "Src-Over", false}, {BlendMode::kDstOut, "Dst-Out", false},
  };
  for (const auto& c : cases) {
    Image dst = Pattern(c.opaque);
    // The source: the pattern turned on its side, so edges cross.
    Image src(40, 30);
    {
      cairo_t* cr = cairo_create(src.surface());
      cairo_set_source_rgba(cr, 0.9, 0.3, 0.5, c.opaque ? 1.0 : 0.6);
      cairo_rectangle(cr, 15, 0, 25, 30);
      cairo_fill(cr);
      // At alpha 0 this leaves the left 15 columns empty. With the pattern's translucent rows 20
      // to 23, source alphas of 0 and 0.6 then each meet destination alphas of about 0.5 and 1.
      cairo_set_source_rgba(cr, 0.1, 0.7, 0.9, c.opaque ? 1.0 : 0.0);
      cairo_rectangle(cr, 0, 0, 15, 30);
      cairo_fill(cr);
      cairo_destroy(cr);
    }
    std::string base = std::string("blend_") + c.compose;
    std::string dstPath = testing::TestOutputPath(base + ".dst.png"), srcPath = testing::TestOutputPath(base + ".src.png");
    dst.writePng(dstPath);
    src.writePng(srcPath);
    cairo_t* cr = cairo_create(dst.surface());
    cairo_set_operator(cr, ToCairoOperator(c.mode));
    cairo_set_source_surface(cr, src.surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // -composite takes the destination first and the source second; swapped, one-sided operators
    // such as Dst-Out would give a different picture.
    Image theirs = Convert(dstPath + " " + srcPath, std::string("-compose ") + c.compose + " -composite", base);
    ExpectClose(dst, theirs, 3, c.compose);
  }
  // This mode is checked by its mapping alone, not by pixels.
  EXPECT_EQ(ToCairoOperator(BlendMode::kColor), CAIRO_OPERATOR_HSL_COLOR);
}

TEST(GaussianBlurTest, MatchesImageMagickWithEdgesClamped) {
  for (double sigma : {1.0, 2.5}) {
    // With an opaque picture alpha stays 255 everywhere, so it makes no difference whether the
    // blur weighs colours by alpha.
    Image image = Pattern(true);
    std::string in = testing::TestOutputPath("blur_in.png");
    image.writePng(in);
    GaussianBlur(image.surface(), sigma, sigma);
    // A radius of 0 lets ImageMagick choose a kernel size to suit the sigma; the edge setting
    // repeats the border pixels beyond the picture.
    Image theirs = Convert(in, "-virtual-pixel edge -gaussian-blur 0x" + std::to_string(sigma), "blur");
    ExpectClose(image, theirs, 3, "sigma " + std::to_string(sigma));
  }
}

TEST(GaussianBlurTest, SigmasThatAreNotFiniteOrNegativeBlurNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // One sigma that is not finite must stop the blur on both axes: {nan, 1} may not blur vertically
  // either.
  for (auto [sx, sy] : {std::pair{nan, 1.0}, std::pair{1.0, inf}, std::pair{-3.0, -1.0}}) {
    Image image = Pattern(false);
    GaussianBlur(image.surface(), sx, sy);
    ExpectClose(image, Pattern(false), 0, "unchanged");
  }
  // A negative sigma counts as 0 on its own axis only: rows stay sharp.
  Image image = Pattern(true);
  GaussianBlur(image.surface(), -2, 2);
  // Column 7 touches the yellow box's left side, so any blur along the row would tint it. Down the
  // column it is plain blue as far as row 19.
  EXPECT_EQ(image.pixel(7, 10), Color(0xFF204080));
  // Row 5 is the box's top row, so the vertical blur mixes in blue from above.
  EXPECT_NE(image.pixel(12, 5), Color(0xFFF0C010));
}

TEST(ColorFilterTest, MatrixMatchesImageMagickColorMatrix) {
  // Each row of five makes one output channel from red, green, blue, alpha and an offset in
  // 0..255. For the base colour (32, 64, 128) the new red is 0.393 * 32 + 0.769 * 64 + 0.189 * 128
  // + 10, about 96.
  const std::array<double, 20> m = {0.393, 0.769, 0.189, 0, 10,  0.349, 0.686, 0.168, 0, -20,
                                    0.272, 0.534, 0.131, 0, 40,  0,     0,     0,     1, 0};
  Image image = Pattern(true);
  std::string in = testing::TestOutputPath("matrix_in.png");
  image.writePng(in);
  ApplyColorFilter(image.surface(), ColorFilter::Matrix(m));
  // ImageMagick's 6 × 6 form: columns red, green, blue, black, alpha, offset
  // (offsets in 0..1), rows red, green, blue, black, alpha.
  std::string rows;
  // Widens a row of five to six: a 0 goes in for black, and the offset is divided by 255, so 10
  // becomes about 0.039.
  auto row = [&](int r) {
    const double* k = &m[size_t(r) * 5];
    for (double v : {k[0], k[1], k[2], 0.0, k[3], k[4] / 255}) rows += std::to_string(v) + " ";
  };
  row(0), row(1), row(2);
  // Black passes through unchanged. Its row has to stand before alpha's, which is row 3 of `m`.
  rows += "0 0 0 1 0 0 ";
  row(3);
  rows += "0 0 0 0 0 1";
  Image theirs = Convert(in, "-color-matrix '6x6: " + rows + "'", "matrix");
  ExpectClose(image, theirs, 2, "colour matrix");
}

TEST(ColorFilterTest, ModeFilterAndBadMatrices) {
  Image image = Pattern(false);
  ApplyColorFilter(image.surface(), ColorFilter::Mode(Color(0xFFFF0000), BlendMode::kSrcIn));
  EXPECT_EQ(image.pixel(1, 1), Color(0xFFFF0000));
  EXPECT_EQ(image.pixel(1, 21), Color(0x80FF0000));  // keeps the pixel's alpha
  std::array<double, 20> bad = kIdentityColorMatrix;
  // Index 7 is row 1, column 2: blue's share of the green output. All else is the identity, so
  // only the NaN could change the picture.
  bad[7] = std::numeric_limits<double>::quiet_NaN();
  Image kept = Pattern(false);
  ApplyColorFilter(kept.surface(), ColorFilter::Matrix(bad));
  ExpectClose(kept, Pattern(false), 0, "not-finite matrix");
}

// Each stop is held to 0..1 and to no less than the one before: in {0.5, 0.2, 1.5}, 0.2 rises to
// 0.5 and 1.5 drops to 1. A NaN takes the value of the stop before it.
TEST(GradientTest, StopsAreClampedIntoOrder) {
  std::vector<Color> three = {Color(0xFFFF0000), Color(0xFF00FF00), Color(0xFF0000FF)};
  struct Case {
    std::vector<double> stops, expected;
  } cases[] = {
      {{}, {0, 0.5, 1}},
      {{0.5, 0.2, 1.5}, {0.5, 0.5, 1}},
      {{-1, 0.3, std::numeric_limits<double>::quiet_NaN()}, {0, 0.3, 0.3}},
      {{0.1, 0.2}, {0, 0.5, 1}},  // a count that does not match: spread evenly
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveGradientStops(three, c.stops), c.expected);
}

Image Fill(const Gradient& g) {
  Image image(100, 40);
  cairo_t* cr = cairo_create(image.surface());
  Canvas canvas(cr);
  Paint paint;
  paint.shader = Shader{g, Rect::FromLTWH(0, 0, 100, 40)};
  canvas.drawRect(Rect::FromLTWH(0, 0, 100, 40), paint);
  cairo_destroy(cr);
  return image;
}

TEST(GradientTest, LinearAndRadialGradientsPlaceTheirStops) {
  const Color red(0xFFFF0000), blue(0xFF0000FF);
  Image lin = Fill(LinearGradient{.colors = {red, blue}, .stops = {0.2, 0.8}});
  EXPECT_EQ(lin.pixel(10, 20), red);    // clamped before the first stop
  EXPECT_EQ(lin.pixel(90, 20), blue);   // and after the last
  // The centre of pixel 50 lies at 0.505, which is 0.508 of the way from stop 0.2 to stop 0.8: red
  // is about 125 and blue about 130.
  Color mid = lin.pixel(50, 20);
  EXPECT_NEAR(mid.red(), 128, 4);
  EXPECT_NEAR(mid.blue(), 128, 4);
  // Turned a quarter clockwise about the centre, left-to-right runs top to bottom.
  Image turned = Fill(LinearGradient{.colors = {red, blue}, .rotation = M_PI / 2});
  EXPECT_EQ(turned.pixel(50, 0).red(), turned.pixel(10, 0).red());
  // The 100 px run now stands upright about the centre: y = 38 is 68 % along.
  EXPECT_NEAR(turned.pixel(50, 2).red(), 173, 4);
  EXPECT_NEAR(turned.pixel(50, 38).blue(), 173, 4);
  // The radius is a fraction of the shorter side (40): 0.5 reaches 20 px.
  Image rad = Fill(RadialGradient{.center = Alignment::Center(), .radius = 0.5, .colors = {red, blue}});
  // The pixel's centre is 0.7 px from the gradient's, 0.035 of the radius, so red is already down
  // to about 246.
  EXPECT_GT(rad.pixel(50, 20).red(), 245);
  EXPECT_NEAR(rad.pixel(60, 20).red(), 128, 8);
  EXPECT_EQ(rad.pixel(75, 20), blue);
  rad.writePng(testing::TestOutputPath("radial.png"));
}

TEST(CanvasEffectsTest, LayersFilterAndBlurTheirContentOnly) {
  Image image(40, 30);
  cairo_t* cr = cairo_create(image.surface());
  Canvas canvas(cr);
  canvas.drawRect(Rect::FromLTWH(0, 0, 40, 30), Paint{Color(0xFFFFFFFF)});
  canvas.saveLayer(LayerEffects{.colorFilter = ColorFilter::Mode(Color(0xFF00FF00), BlendMode::kSrcIn)});
  canvas.drawRect(Rect::FromLTWH(25, 10, 10, 10), Paint{Color(0x80FF0000)});
  canvas.restore();
  // A blurred layer at scale 2: its sharp edge spreads over device pixels on both sides.
  canvas.scale(2, 2);
  // The sigma is in logical units: 1 here is 2 device pixels. The box ends at device x = 10, so
  // pixels 10 and 12 lie 0.5 and 2.5 px past the edge, where red should be near 153 and 228.
  canvas.saveLayer(LayerEffects{.blurSigma = 1});
  canvas.drawRect(Rect::FromLTWH(0, 0, 5, 15), Paint{Color(0xFF000000)});
  canvas.restore();
  cairo_destroy(cr);
  // The image's corner is within the blur's reach, so this stays pure black only if the edge
  // pixels are repeated outwards instead of fading into transparency.
  EXPECT_EQ(image.pixel(2, 2), Color(0xFF000000));
  int edge = image.pixel(10, 10).red(), beyond = image.pixel(12, 10).red();
  EXPECT_GT(edge, 60);
  EXPECT_LT(edge, 200);
  EXPECT_GT(beyond, edge);
  EXPECT_LT(beyond, 255);
  Color inside = image.pixel(30, 15);  // half-opaque green over white
  EXPECT_EQ(inside.alpha(), 255);
  EXPECT_NEAR(inside.red(), 128, 1);
  EXPECT_EQ(inside.green(), 255);
  EXPECT_EQ(image.pixel(38, 2), Color(0xFFFFFFFF));
}

// The first size is the part of the input that is shown, the second the size it is drawn at.
// Contain halves the whole 200 x 100 to 100 x 50; cover keeps the scale and shows just a 100 x 100
// part.
TEST(BoxFitTest, FitsAnInputIntoAnOutput) {
  const Size in(200, 100), out(100, 100);
  struct Case {
    BoxFit fit;
    FittedSizes expected;
  } cases[] = {
      {BoxFit::kFill, {{200, 100}, {100, 100}}},    {BoxFit::kContain, {{200, 100}, {100, 50}}},
      {BoxFit::kCover, {{100, 100}, {100, 100}}},   {BoxFit::kFitWidth, {{200, 100}, {100, 50}}},
      {BoxFit::kFitHeight, {{100, 100}, {100, 100}}}, {BoxFit::kNone, {{100, 100}, {100, 100}}},
      {BoxFit::kScaleDown, {{200, 100}, {100, 50}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyBoxFit(c.fit, in, out), c.expected) << int(c.fit);
  // Scale down never enlarges; empty sizes fit nothing.
  EXPECT_EQ(ApplyBoxFit(BoxFit::kScaleDown, {20, 10}, {100, 100}), (FittedSizes{{20, 10}, {20, 10}}));
  EXPECT_EQ(ApplyBoxFit(BoxFit::kCover, {0, 10}, {100, 100}), FittedSizes{});
}

}  // namespace
}  // namespace toolkit
