/*
 * Tests the drawing stack from plain geometry up to the golden-image helper, mostly by drawing
 * into a small image in memory and reading single pixels back. A Drawing ties together the image,
 * its cairo context and a Canvas: tests draw through the canvas and read through the image.
 * Expected values come from coordinates worked out by hand, from ImageMagick's `identify`, or from
 * an exact Gaussian reference. The golden helper's tests drive it through files in the test output
 * folder and through environment variables, which ScopedEnv sets and puts back so that later tests
 * see the old values.
 */
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/text.h"

namespace toolkit {
namespace {

// Runs a command and returns what it printed on standard output.
std::string RunCommand(const std::string& command) { return systest::RunShell(command).out; }

struct Drawing {
  // The order of these members matters: they are initialised as declared, the context from the
  // image's surface and the canvas from the context.
  Image image;
  cairo_t* cr;
  Canvas canvas;
  explicit Drawing(int w, int h, double scale = 1.0)
      : image(w, h), cr(cairo_create(image.surface())), canvas(cr) {
    // The width and height count device pixels, while drawing uses logical ones: a 100 x 60 scene
    // at scale 2 needs Drawing(200, 120, 2).
    cairo_scale(cr, scale, scale);
  }
  // The destructor's body runs before the members go, so the context is released while the image
  // still exists.
  ~Drawing() { cairo_destroy(cr); }
};

TEST(GeometryTest, RoundedRectanglesContainOnlyWhatTheirCornersCover) {
  // The first corner's arc is centred on (20, 20): (1, 1) is 26.9 away and outside, (6, 6) is 19.8
  // away and inside. The left edge belongs to the shape and the right edge does not, hence (0, 25)
  // but not (100, 25).
  RRect r = RRect::FromRectAndRadius(Rect::FromLTWH(0, 0, 100, 50), Radius::Circular(20));
  struct Case {
    Offset p;
    bool inside;
  } cases[] = {
      {{50, 25}, true},   {{1, 1}, false},    {{6, 6}, true},     {{99.5, 49.5}, false},
      {{20, 0.5}, true},  {{100, 25}, false}, {{0, 25}, true},    {{94, 44}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.toString();
  // Radii larger than the sides are scaled down together: a stadium.
  RRect stadium = RRect::FromRectAndRadius(Rect::FromLTWH(0, 0, 40, 20), Radius::Circular(1000)).scaleRadii();
  // Two radii of 1000 have to share a side of 20, so all shrink by 20 / 2000 to 10.
  EXPECT_DOUBLE_EQ(stadium.tl.x, 10);
  EXPECT_DOUBLE_EQ(stadium.tl.y, 10);
}

TEST(GeometryTest, MatricesComposeAndInvert) {
  // The matrix multiplied in last is applied to the point first, so this chain reads from right to
  // left.
  Matrix m = Matrix::Translation(10, 5).multiply(Matrix::Rotation(M_PI / 2)).multiply(Matrix::Scale(2, 2));
  Offset p = m.transformPoint({1, 0});  // scaled to (2,0), rotated to (0,2), moved
  EXPECT_NEAR(p.dx, 10, 1e-9);
  EXPECT_NEAR(p.dy, 7, 1e-9);
  auto inv = m.inverted();
  ASSERT_TRUE(inv);
  Offset back = inv->transformPoint(p);
  EXPECT_NEAR(back.dx, 1, 1e-9);
  EXPECT_NEAR(back.dy, 0, 1e-9);
  // A scale of 0 flattens one axis, which cannot be undone, so there is no inverse.
  EXPECT_FALSE(Matrix::Scale(0, 1).inverted());
  // The alignment shares out the room left over, 90 x 40: all of it goes before the box for bottom
  // right, half for the centre.
  EXPECT_EQ(Alignment::BottomRight().inscribe({10, 10}, {100, 50}), Offset(90, 40));
  EXPECT_EQ(Alignment::Center().inscribe({10, 10}, {100, 50}), Offset(45, 20));
}

TEST(ImageTest, WritesPngThatAnOutsideToolReadsBack) {
  Drawing d(40, 30);
  d.canvas.drawRect(Rect::FromLTWH(0, 0, 40, 30), Paint{Color(0xFF102030)});
  d.canvas.drawRect(Rect::FromLTWH(10, 10, 5, 5), Paint{Color(0x80FF0000)});
  std::string path = testing::TestOutputPath("painting_image.png");
  d.image.writePng(path);

  // The single quotes keep the shell away from the spaces, brackets and braces of the format.
  EXPECT_EQ(RunCommand("identify -format '%w %h %m' '" + path + "'"), "40 30 PNG");
  EXPECT_EQ(RunCommand("identify -format '%[pixel:p{1,1}]' '" + path + "'"), "srgb(16,32,48)");

  Image back = Image::ReadPng(path);
  EXPECT_EQ(back.width(), 40);
  EXPECT_EQ(back.pixel(1, 1), Color(0xFF102030));
  // Red at half strength over the dark blue.
  Color mixed = back.pixel(12, 12);
  EXPECT_EQ(mixed.alpha(), 255);
  // 0x80 is 128 / 255, so red is 0.502 * 255 + 0.498 * 16, about 136; the integer average is 135,
  // hence the tolerance of 1.
  EXPECT_NEAR(mixed.red(), (255 + 16) / 2, 1);
  // Reading outside the image gives transparent on either side; 39 is the last column.
  EXPECT_EQ(back.pixel(-1, 0), Color::Transparent());
  EXPECT_EQ(back.pixel(40, 0), Color::Transparent());
}

TEST(ImageTest, BadFilesFailWithTheFileNamed) {
  std::string notPng = testing::TestOutputPath("not_a_png.txt");
  { std::FILE* f = std::fopen(notPng.c_str(), "w"); std::fputs("hello", f); std::fclose(f); }
  // Caught by hand, since the message has to be examined as well as the type.
  try {
    Image::ReadPng(notPng);
    FAIL() << "expected a FormatException";
  } catch (const FormatException& e) {
    EXPECT_NE(e.message().find(notPng), std::string::npos) << e.message();
  }
  EXPECT_THROW(Image(4, 4).writePng("/nonexistent-folder/x.png"), StateError);
}

TEST(CanvasTest, HardEdgeClipsLeaveNoPartialPixels) {
  for (bool antiAlias : {false, true}) {
    Drawing d(20, 20);
    d.canvas.save();
    d.canvas.clipRect(Rect::FromLTRB(2.5, 2.5, 17.5, 17.5), antiAlias);
    d.canvas.drawPaint(Paint{Color::Black()});
    d.canvas.restore();
    // The clip's left edge at 2.5 cuts pixel 2 in half. A hard edge may round it either way, so
    // both 0 and 255 pass; an antialiased one must leave something between.
    int alpha = d.image.pixel(2, 10).alpha();
    if (antiAlias) {
      EXPECT_GT(alpha, 0);
      EXPECT_LT(alpha, 255);
    } else {
      EXPECT_TRUE(alpha == 0 || alpha == 255) << alpha;
    }
    EXPECT_EQ(d.image.pixel(10, 10).alpha(), 255);
    EXPECT_EQ(d.image.pixel(0, 0).alpha(), 0);
  }
}

TEST(CanvasTest, LayersCompositeTheirContentAtTheirOpacity) {
  Drawing d(10, 10);
  // The opacity applies once, to the finished layer. Two separate fills at half opacity would
  // reach an alpha of about 191 in columns 4 and 5, where they overlap.
  d.canvas.saveLayer(0.5);
  // Two overlapping opaque fills inside one layer: the overlap is not darker.
  d.canvas.drawRect(Rect::FromLTWH(0, 0, 6, 10), Paint{Color::Black()});
  d.canvas.drawRect(Rect::FromLTWH(4, 0, 6, 10), Paint{Color::Black()});
  d.canvas.restore();
  EXPECT_NEAR(d.image.pixel(1, 5).alpha(), 128, 1);
  EXPECT_NEAR(d.image.pixel(5, 5).alpha(), 128, 1);
  d.canvas.restore();  // unmatched: ignored
}

TEST(CanvasTest, BoxBlurShadowMatchesAnExactGaussian) {
  struct Case {
    double scale;
    double blurRadius;
    // The last case asks for corners of 30 on a shape 50 high, more than two of them can fit.
    double corner;
  } cases[] = {{1.0, 4, 16}, {2.0, 4, 16}, {1.0, 12, 0}, {1.5, 8, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + " blur " + std::to_string(c.blurRadius));
    // The shape lies at least 30 logical pixels from every side, which leaves the blur room to
    // fade out.
    int side = int(120 * c.scale);
    RRect shape = RRect::FromRectAndRadius(Rect::FromLTWH(30, 30, 60, 50), Radius::Circular(c.corner));
    Color color(0xFF3C4043);
    double sigma = BlurRadiusToSigma(c.blurRadius);
    Drawing d(side, side, c.scale);
    d.canvas.drawShadow(shape, color, sigma);
    Image expected(side, side);
    // The reference image has no transform of its own, so it is given the scale that `d` carries
    // in its context.
    testing::GaussianShadowReference(expected, c.scale, shape, color, sigma);
    auto diff = testing::CompareImages(d.image, expected, 6);
    EXPECT_EQ(diff.pixelsOver, 0) << diff.toString();
    // The middle is fully covered, the far corner untouched.
    EXPECT_EQ(d.image.pixel(int(60 * c.scale), int(55 * c.scale)).alpha(), 255);
    EXPECT_EQ(d.image.pixel(1, 1).alpha(), 0);
  }
}

TEST(DecorationTest, PaintsShadowThenFillThenBorderInsideTheBox) {
  Drawing d(100, 100);
  BoxDecoration deco{.color = Color(0xFFFFFFFF),
                     .border = Border::All(Color(0xFF0000FF), 4),
                     .borderRadius = BorderRadius::Circular(10),
                     .boxShadow = {{Color(0xFF000000), {0, 20}, 0, 0}}};
  d.canvas.drawPaint(Paint{Color(0xFF808080)});
  deco.paint(d.canvas, Rect::FromLTWH(20, 20, 60, 40));
  EXPECT_EQ(d.image.pixel(50, 40), Color(0xFFFFFFFF));  // fill
  EXPECT_EQ(d.image.pixel(50, 21), Color(0xFF0000FF));  // border, inside the top edge
  EXPECT_EQ(d.image.pixel(50, 19), Color(0xFF808080));  // nothing outside
  EXPECT_EQ(d.image.pixel(50, 70), Color(0xFF000000));  // the sharp shadow below
  EXPECT_EQ(d.image.pixel(20, 20), Color(0xFF808080));  // rounded corner left out
  // The padding equals the border's width, which keeps content clear of the border.
  EXPECT_EQ(deco.padding(), EdgeInsets::All(4));
  EXPECT_TRUE(deco.hitTest({60, 40}, {30, 20}));
  // Points are relative to the box. This one is 13.4 from the corner arc's centre at (10, 10),
  // beyond the radius of 10.
  EXPECT_FALSE(deco.hitTest({60, 40}, {0.5, 0.5}));

  BoxDecoration circle{.color = Color(0xFF00FF00), .shape = BoxShape::kCircle};
  Drawing c(40, 20);
  circle.paint(c.canvas, Rect::FromLTWH(0, 0, 40, 20));
  EXPECT_EQ(c.image.pixel(20, 10), Color(0xFF00FF00));
  EXPECT_EQ(c.image.pixel(2, 10).alpha(), 0);  // the circle is 20 wide, centred
}

TEST(TextTest, WrapsLimitsLinesAndEllipsizes) {
  std::string words = "The quick brown fox jumps over the lazy dog again and again";
  TextLayout free(words, {.fontSize = 20});
  // With no limit on the width the text stays on one line, which gives the line height used below.
  free.layout(0, kInfinity);
  EXPECT_EQ(free.lineCount(), 1);
  double oneLine = free.size().height;
  EXPECT_NEAR(free.size().width, free.maxIntrinsicWidth(), 0.01);
  EXPECT_LT(free.minIntrinsicWidth(), free.maxIntrinsicWidth());
  EXPECT_GT(free.minIntrinsicWidth(), 20);  // "again" is wider than one glyph

  TextLayout wrapped(words, {.fontSize = 20});
  wrapped.layout(0, 150);
  EXPECT_GT(wrapped.lineCount(), 2);
  EXPECT_LE(wrapped.size().width, 150);
  EXPECT_FALSE(wrapped.didExceedMaxLines());

  // Both ways of cutting text off must keep two lines and report the overflow.
  for (TextOverflow overflow : {TextOverflow::kEllipsis, TextOverflow::kClip}) {
    TextLayout limited(words, {.fontSize = 20}, TextAlign::kStart, 2, overflow);
    limited.layout(0, 150);
    EXPECT_EQ(limited.lineCount(), 2);
    EXPECT_TRUE(limited.didExceedMaxLines());
    EXPECT_NEAR(limited.size().height, 2 * oneLine, 1.0);
  }
  TextLayout fits("Short", {.fontSize = 20}, TextAlign::kStart, 2, TextOverflow::kEllipsis);
  fits.layout(0, 150);
  EXPECT_FALSE(fits.didExceedMaxLines());

  TextLayout tall("a\nb", {.fontSize = 20, .height = 2.0});
  tall.layout(0, kInfinity);
  // Two lines of 20 times the height factor 2.0 make 80.
  EXPECT_NEAR(tall.size().height, 80, 1.0);
}

TEST(TextTest, DrawsInItsColourAtAnyScale) {
  int lines = 0;
  for (double scale : {1.0, 2.0, 1.5}) {
    TextLayout text("Hello world, wrapped", {.color = Color(0xFFFF0000), .fontSize = 16});
    text.layout(0, 80);
    // The first pass, at scale 1, sets the line count that the other scales must repeat.
    if (lines == 0) lines = text.lineCount();
    EXPECT_GT(lines, 1);
    EXPECT_EQ(text.lineCount(), lines);  // same breaks whatever the target's scale
    Drawing d(int(100 * scale), int(60 * scale), scale);
    text.paint(d.canvas, {0, 0});
    int red = 0, other = 0;
    for (int y = 0; y < d.image.height(); ++y)
      for (int x = 0; x < d.image.width(); ++x) {
        Color p = d.image.pixel(x, y);
        // Colours are read free of their alpha, so the soft edges of a glyph still count as pure
        // red; coloured fringes would land in `other`.
        if (p.alpha() == 0) continue;
        (p.red() == 255 && p.green() == 0 ? red : other)++;
      }
    // Without this, a drawing that stayed empty would pass the check below.
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);
  }
}

// An 8 × 8 image of one colour, with the pixel at (3, 4) replaced by `spot`.
Image ProbeSquare(Color spot = Color(0xFF3060C0)) {
  Image image(8, 8);
  image.fill(Color(0xFF3060C0));
  cairo_t* cr = cairo_create(image.surface());
  // SOURCE replaces the pixel, so a translucent `spot` would be stored as given and not blended
  // with the fill.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, spot.red() / 255.0, spot.green() / 255.0, spot.blue() / 255.0, spot.alpha() / 255.0);
  cairo_rectangle(cr, 3, 4, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  return image;
}

// Sets an environment variable for the scope's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    if (old) previous_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again, not left as an empty string, which
    // getenv would report as set.
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(GoldenHelperTest, ComparesWithTheCommittedGoldenWithinItsTolerance) {
  // Files left by an earlier run would upset the check below that a passing comparison writes
  // none.
  std::filesystem::remove(testing::TestOutputPath("probe_square.actual.png"));
  std::filesystem::remove(testing::TestOutputPath("probe_square.diff.png"));
  EXPECT_TRUE(testing::MatchesGolden(ProbeSquare(), "probe_square", 0));
  // Two steps off in one channel: within a tolerance of 2, beyond one of 1.
  EXPECT_TRUE(testing::MatchesGolden(ProbeSquare(Color(0xFF3062C0)), "probe_square", 2));
  EXPECT_FALSE(std::filesystem::exists(testing::TestOutputPath("probe_square.actual.png")));
  ::testing::AssertionResult beyond = testing::MatchesGolden(ProbeSquare(Color(0xFF3063C0)), "probe_square", 2);
  // 0x63 is 3 steps from the golden's 0x60, one more than the tolerance of 2.
  EXPECT_FALSE(beyond);
  EXPECT_THAT(beyond.message(), ::testing::HasSubstr("1 pixels over tolerance"));
  EXPECT_THAT(beyond.message(), ::testing::HasSubstr("(3, 4)"));
  Image actual = Image::ReadPng(testing::TestOutputPath("probe_square.actual.png"));
  EXPECT_EQ(actual.pixel(3, 4), Color(0xFF3063C0));
  Image diff = Image::ReadPng(testing::TestOutputPath("probe_square.diff.png"));
  // The difference picture paints the pixel over tolerance pure red, and matching pixels must not
  // look like it.
  EXPECT_EQ(diff.pixel(3, 4), Color(0xFFFF0000));
  EXPECT_NE(diff.pixel(0, 0), Color(0xFFFF0000));
  // Another size never matches.
  EXPECT_FALSE(testing::MatchesGolden(Image(8, 9), "probe_square", 255));
}

TEST(GoldenHelperTest, AMissingGoldenFailsAndUpdateModeWritesIt) {
  // A source folder without testdata/.
  const systest::TempDir folder("golden-helper");
  const std::filesystem::path dir(folder.path());
  // Points the helper at the empty folder, so neither reading nor updating touches the committed
  // goldens.
  ScopedEnv source("SYS_TEST_SOURCE_DIR", dir.string());
  ::testing::AssertionResult missing = testing::MatchesGolden(ProbeSquare(), "fresh", 0);
  EXPECT_FALSE(missing);
  EXPECT_THAT(missing.message(), ::testing::HasSubstr("no golden"));
  EXPECT_TRUE(std::filesystem::exists(testing::TestOutputPath("fresh.actual.png")));
  {
    // The inner scope ends update mode before the last comparisons; left on, it would rewrite the
    // golden and pass whatever the image.
    ScopedEnv update("TOOLKIT_UPDATE_GOLDENS", "1");
    EXPECT_TRUE(testing::MatchesGolden(ProbeSquare(), "fresh", 0));
    // An existing golden is rewritten too.
    EXPECT_TRUE(testing::MatchesGolden(ProbeSquare(Color(0xFFFFFFFF)), "fresh", 0));
  }
  EXPECT_EQ(testing::GoldenPath("fresh"), (dir / "testdata" / "fresh.png").string());
  // White shows that the second update replaced the first.
  EXPECT_EQ(Image::ReadPng(testing::GoldenPath("fresh")).pixel(3, 4), Color(0xFFFFFFFF));
  EXPECT_TRUE(testing::MatchesGolden(ProbeSquare(Color(0xFFFFFFFF)), "fresh", 0));
  EXPECT_FALSE(testing::MatchesGolden(ProbeSquare(), "fresh", 0));
}

}  // namespace
}  // namespace toolkit
