/*
 * Paints small images with known colours, extracts palettes from them and checks the swatches,
 * their populations and which target gets which swatch. FromHsl picks colours by the terms targets
 * use, FillRect lays them out, and TotalPopulation shows how many sampled pixels survived. One
 * test skips images and feeds hand-made swatches to Palette::FromSwatches, so that target
 * selection is checked alone.
 */
#include "platform/toolkit/palette/palette.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "platform/toolkit/painting/image.h"

namespace toolkit {
namespace {

// Standard HSL conversion: `c` is the spread between the largest and smallest channel, `x` the
// middle one, and `m` lifts all three to the lightness. For (200, 0.9, 0.5), c = 0.9, x = 0.6 and
// m = 0.05, which gives red 13, green 166, blue 242.
Color FromHsl(double hue, double s, double l) {
  double c = (1 - std::fabs(2 * l - 1)) * s;
  double hp = hue / 60;
  double x = c * (1 - std::fabs(std::fmod(hp, 2) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) { r = c; g = x; }
  else if (hp < 2) { r = x; g = c; }
  else if (hp < 3) { g = c; b = x; }
  else if (hp < 4) { g = x; b = c; }
  else if (hp < 5) { r = x; b = c; }
  else { r = c; b = x; }
  double m = l - c / 2;
  auto to = [m](double v) { return int(std::lround((v + m) * 255)); };
  return Color::FromARGB(255, to(r), to(g), to(b));
}

void FillRect(Image& image, int x, int y, int w, int h, Color color) {
  cairo_t* cr = cairo_create(image.surface());
  // Replaces the pixels, alpha included, instead of blending, so a later rectangle fully overrides
  // an earlier one. Whole-pixel edges also keep antialiasing from adding mixed colours that could
  // become extra swatches.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                        color.alpha() / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(image.surface());
}

// Counts only pixels behind kept swatches: skipped transparent pixels and dropped near-black or
// near-white swatches are not in the sum.
int TotalPopulation(const Palette& palette) {
  int total = 0;
  for (const Swatch& s : palette.swatches()) total += s.population;
  return total;
}

TEST(PaletteTest, SixIdealRegionsGiveEachTargetItsOwnColour) {
  struct Region {
    PaletteTarget target;
    Color color;
  };
  const std::vector<Region> regions = {
      {PaletteTarget::Vibrant(), FromHsl(200, 0.9, 0.5)},
      {PaletteTarget::LightVibrant(), FromHsl(50, 0.9, 0.78)},
      {PaletteTarget::DarkVibrant(), FromHsl(120, 0.9, 0.25)},
      {PaletteTarget::Muted(), FromHsl(280, 0.2, 0.5)},
      {PaletteTarget::LightMuted(), FromHsl(20, 0.2, 0.78)},
      {PaletteTarget::DarkMuted(), FromHsl(240, 0.2, 0.25)},
  };
  Image image(60, 40);
  for (size_t i = 0; i < regions.size(); ++i) {
    // Unequal areas, so populations differ and cannot decide alone.
    FillRect(image, int(i % 3) * 20, int(i / 3) * 20, 20, 20, regions[i].color);
  }
  // Takes 16 pixels from region 0, leaving it 384, while regions 1 to 4 keep 400 and region 5
  // reaches 416, which makes it the dominant one.
  FillRect(image, 0, 0, 4, 4, regions[5].color);
  Palette palette = Palette::FromImage(image);
  ASSERT_EQ(palette.swatches().size(), 6u);
  // 2,400 pixels are below the sampling limit, so each one must be counted.
  EXPECT_EQ(TotalPopulation(palette), 60 * 40);
  for (const Region& region : regions) {
    auto swatch = palette.swatch(region.target);
    ASSERT_TRUE(swatch.has_value()) << region.color.toString();
    // Exact equality holds because the mean of a box with a single colour is that colour, not its
    // 5-bit quantised form.
    EXPECT_EQ(swatch->color, region.color);
  }
  EXPECT_EQ(palette.dominant()->color, regions[5].color);
}

TEST(PaletteTest, DarkSaturatedRedIsTheDarkVibrantSwatch) {
  Image image(50, 50);
  image.fill(Color(0xFF9E9E9E));
  FillRect(image, 10, 10, 20, 30, Color(0xFF8B0000));
  Palette palette = Palette::FromImage(image);
  auto dark = palette.swatch(PaletteTarget::DarkVibrant());
  ASSERT_TRUE(dark.has_value());
  Hsl hsl = ToHsl(dark->color);
  // Hue wraps at 360, so 355 must count as 5 degrees from red, not 355.
  EXPECT_LT(std::min(hsl.hue, 360 - hsl.hue), 10);
  EXPECT_GT(hsl.saturation, 0.9);
  EXPECT_EQ(dark->population, 600);
  // Vibrant chooses before DarkVibrant, so its missing answer means that the red is out of its
  // range, not that it was already taken.
  EXPECT_FALSE(palette.swatch(PaletteTarget::Vibrant()).has_value());
}

TEST(PaletteTest, GreyImageHasNoVibrantTarget) {
  Image image(30, 30);
  image.fill(Color(0xFF808080));
  Palette palette = Palette::FromImage(image);
  for (const auto& target :
       {PaletteTarget::Vibrant(), PaletteTarget::LightVibrant(), PaletteTarget::DarkVibrant()}) {
    EXPECT_FALSE(palette.swatch(target).has_value());
  }
  ASSERT_TRUE(palette.swatch(PaletteTarget::Muted()).has_value());
  EXPECT_EQ(palette.swatch(PaletteTarget::Muted())->color, Color(0xFF808080));
}

// The images fail for different reasons: no pixels, alpha too low to be sampled, or swatches
// dropped for their lightness.
TEST(PaletteTest, ImagesWithoutUsablePixelsGiveNoSwatch) {
  Image empty(0, 0);
  // Never filled, so this relies on a new Image starting out transparent.
  Image transparent(40, 40);
  Image faint(40, 40);
  faint.fill(Color::FromARGB(100, 200, 30, 30));  // alpha below 128
  Image black(10, 10);
  black.fill(Color::Black());  // lightness below 0.05
  Image white(10, 10);
  white.fill(Color::White());  // lightness above 0.95
  for (const Image* image : {&empty, &transparent, &faint, &black, &white}) {
    Palette palette = Palette::FromImage(*image, {PaletteTarget::DarkVibrant()});
    EXPECT_TRUE(palette.swatches().empty());
    EXPECT_FALSE(palette.dominant().has_value());
    for (const auto& target : PaletteTarget::Standard()) {
      EXPECT_FALSE(palette.swatch(target).has_value());
    }
  }
}

TEST(PaletteTest, SamplingStaysWithinTheBoundForAnyShape) {
  struct Case {
    int width, height;
  };
  // Covers an area far above the limit, two one-pixel-thin strips, 9,999 pixels and exactly
  // 10,000.
  for (Case c : {Case{300, 300}, Case{20000, 1}, Case{1, 20000}, Case{101, 99}, Case{100, 100}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Image image(c.width, c.height);
    image.fill(Color(0xFF336699));
    // The + 1 keeps the rectangle from being empty when a side is 1 pixel long, as 1 / 2 is 0.
    FillRect(image, 0, 0, c.width / 2 + 1, c.height / 2 + 1, Color(0xFFCC8844));
    Palette palette = Palette::FromImage(image);
    int total = TotalPopulation(palette);
    EXPECT_LE(total, 10000);
    // Sampling may not fall far short of the limit either: 300 x 300 must yield 9,000 to 10,000
    // samples.
    EXPECT_GE(total, std::min(c.width * c.height, 10000) * 9 / 10);
    EXPECT_EQ(palette.swatches().size(), 2u);  // both colours are sampled
  }
}

TEST(PaletteTest, ManyColoursGiveAtMostSixteenSwatchesByPopulation) {
  Image image(256, 64);
  // Makes 64 stripes of different hue, well over 16 colours. Lightness runs from 0.3 to 0.675, so
  // no stripe is near enough to black or white to be dropped.
  for (int x = 0; x < 256; x += 4) {
    FillRect(image, x, 0, 4, 64, FromHsl(x * 360.0 / 256, 0.7, 0.3 + (x % 64) / 160.0));
  }
  Palette palette = Palette::FromImage(image);
  ASSERT_LE(palette.swatches().size(), 16u);
  EXPECT_GE(palette.swatches().size(), 10u);
  for (size_t i = 1; i < palette.swatches().size(); ++i) {
    EXPECT_GE(palette.swatches()[i - 1].population, palette.swatches()[i].population);
  }
}

TEST(PaletteTest, ExtraTargets) {
  std::vector<Swatch> swatches = {
      {FromHsl(0, 0.9, 0.25), 50},   // dark vibrant
      {FromHsl(90, 0.8, 0.2), 40},   // a second dark vibrant candidate
      {FromHsl(200, 0.1, 0.5), 10},  // muted
  };
  PaletteTarget deepDark = PaletteTarget::DarkVibrant();
  // Targets compare by all their fields, so changing one ideal makes this a separate target that
  // has to find its own swatch.
  deepDark.targetLightness = 0.1;
  PaletteTarget standardCopy = PaletteTarget::DarkVibrant();
  PaletteTarget nothing;
  // The range becomes 0.99 to 1, and the lightest swatch here is at 0.5.
  nothing.minLightness = 0.99;
  Palette palette = Palette::FromSwatches(swatches, {standardCopy, deepDark, nothing});
  // The copy of a standard target gets the standard answer; the new one takes
  // the best swatch still free.
  EXPECT_EQ(palette.swatch(standardCopy)->color, swatches[0].color);
  EXPECT_EQ(palette.swatch(deepDark)->color, swatches[1].color);
  EXPECT_FALSE(palette.swatch(nothing).has_value());
  EXPECT_EQ(palette.swatch(PaletteTarget::Muted())->color, swatches[2].color);
  PaletteTarget unasked = PaletteTarget::Muted();
  // Differs from Muted only in one ideal and was never passed in, so it gets no answer even though
  // Muted has one.
  unasked.targetSaturation = 0.3;
  EXPECT_FALSE(palette.swatch(unasked).has_value());
}

}  // namespace
}  // namespace toolkit
