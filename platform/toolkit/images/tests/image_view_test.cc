/*
 * Checks how an image view places, mirrors, tints, tiles and describes a picture, mostly by
 * rendering a test window and reading its pixels. A small picture drawn with cairo is encoded once
 * as PNG, given to the view as bytes in memory and shown in a box smaller than the window. The
 * placement and tint tests then compare the whole window with one that cairo draws without the
 * view. The image cache is shared by the whole process, so the fixture empties it around each of
 * its tests. The last test calls the paint function directly, with no widgets.
 */
#include "platform/toolkit/images/image_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/images/testing/test_files.h"

namespace toolkit {
namespace {

using testing::ReadBytes;

// A 20 × 10 picture: red on the left, blue on the right, with a green
// pixel column at x = 0 so that mirroring and cropping show.
Image TestPicture() {
  Image image(20, 10);
  cairo_t* cr = cairo_create(image.surface());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 10, 10);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 10, 0, 10, 10);
  cairo_fill(cr);
  // Painted last so that it covers the red: x = 0 and 1 end up green, 2 to 9 red and 10 to 19
  // blue.
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 0, 0, 2, 10);
  cairo_fill(cr);
  cairo_destroy(cr);
  return image;
}

ImageBytes TestPictureBytes() {
  // Both statics are set up on the first call, the folder first because the lambda writes into it.
  // Later calls hand out the same shared buffer without encoding again.
  static systest::TempDir folder("toolkit-images");
  static ImageBytes bytes = [] {
    TestPicture().writePng(folder.file("picture.png"));
    return std::make_shared<const std::vector<uint8_t>>(ReadBytes(folder.file("picture.png")));
  }();
  return bytes;
}

// The window with the part `source` (picture pixels) of the picture drawn
// into `target` by cairo directly, nearest-neighbour, flipped about the
// box's centre when `flip`.
Image Reference(Size window, Rect source, Rect target, bool flip = false, Rect box = {}) {
  Image picture = TestPicture();
  Image out(int(window.width), int(window.height));
  cairo_t* cr = cairo_create(out.surface());
  // With a box from 0 to 60 the centre is 30, so x goes to 60 - x. This is set before the clip and
  // the picture, so both the target and its content are mirrored.
  if (flip) {
    double centre = box.left + box.width() / 2;
    cairo_translate(cr, 2 * centre, 0);
    cairo_scale(cr, -1, 1);
  }
  cairo_rectangle(cr, target.left, target.top, target.width(), target.height());
  cairo_clip(cr);
  // Cairo applies the transform added last first: a picture point loses the source's origin, is
  // scaled, then moves to the target. For source 5 to 15 and target 0 to 60 the scale is 6, so x =
  // 5 lands on 0 and x = 15 on 60.
  cairo_translate(cr, target.left, target.top);
  cairo_scale(cr, target.width() / source.width(), target.height() / source.height());
  cairo_translate(cr, -source.left, -source.top);
  cairo_set_source_surface(cr, picture.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

// Fixture with a 100 × 80 window, larger than the 60 × 60 picture box, so that anything painted
// outside the box shows up in a comparison. Clearing both the cache and the live images keeps a
// picture loaded by one test from serving another.
class ImageViewTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({100, 80});
    ImageCache::Instance().clear();
    ImageCache::Instance().clearLiveImages();
  }
  void TearDown() override {
    ImageCache::Instance().clear();
    ImageCache::Instance().clearLiveImages();
  }
  // The picture in a 60 × 60 box at the window's top left.
  void showPicture(ImageDrawing drawing, TextDirection direction = TextDirection::kLtr, ImageView::Args args = {}) {
    // These three settings replace whatever the caller put in the drawing. Without filtering,
    // picture pixels keep hard edges like those of the nearest-neighbour reference, which allows a
    // tolerance of 0.
    drawing.width = 60;
    drawing.height = 60;
    drawing.filterQuality = FilterQuality::kNone;
    show(Make<Directionality>(direction,
                              Make<Align>(Alignment::TopLeft(), ImageView::Memory(TestPictureBytes(), drawing, {}, args))));
  }
};

TEST_F(ImageViewTest, EachFitAndAlignmentPlacesThePictureAsCairoDrawsIt) {
  struct Case {
    const char* name;
    std::optional<BoxFit> fit;
    Alignment alignment;
    Rect source;  // picture pixels
    Rect target;  // window pixels
  };
  // Rectangles are left, top, right, bottom. Contain scales by min(60/20, 60/10) = 3 to 60 × 30,
  // and centring puts half of the 30 spare rows above, so top is 15. Cover scales by 6, so only
  // 60/6 = 10 picture columns fit, from 5 to 15 when centred. None keeps 20 × 10 at ((60 - 20)/2,
  // (60 - 10)/2) = (20, 25), and scale down gives the same because the picture already fits.
  const Case cases[] = {
      {"fill", BoxFit::kFill, Alignment::Center(), {0, 0, 20, 10}, {0, 0, 60, 60}},
      {"contain", BoxFit::kContain, Alignment::Center(), {0, 0, 20, 10}, {0, 15, 60, 45}},
      {"contain top left", BoxFit::kContain, Alignment::TopLeft(), {0, 0, 20, 10}, {0, 0, 60, 30}},
      {"contain bottom right", BoxFit::kContain, Alignment::BottomRight(), {0, 0, 20, 10}, {0, 30, 60, 60}},
      {"cover", BoxFit::kCover, Alignment::Center(), {5, 0, 15, 10}, {0, 0, 60, 60}},
      {"cover left", BoxFit::kCover, Alignment::CenterLeft(), {0, 0, 10, 10}, {0, 0, 60, 60}},
      {"cover right", BoxFit::kCover, Alignment::CenterRight(), {10, 0, 20, 10}, {0, 0, 60, 60}},
      {"fit width", BoxFit::kFitWidth, Alignment::Center(), {0, 0, 20, 10}, {0, 15, 60, 45}},
      {"fit height", BoxFit::kFitHeight, Alignment::Center(), {5, 0, 15, 10}, {0, 0, 60, 60}},
      {"none", BoxFit::kNone, Alignment::Center(), {0, 0, 20, 10}, {20, 25, 40, 35}},
      {"none bottom left", BoxFit::kNone, Alignment::BottomLeft(), {0, 0, 20, 10}, {0, 50, 20, 60}},
      {"scale down (default)", std::nullopt, Alignment::Center(), {0, 0, 20, 10}, {20, 25, 40, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showPicture({.fit = c.fit, .alignment = c.alignment});
    auto difference = testing::CompareImages(binding_.renderImage(), Reference({100, 80}, c.source, c.target), 0);
    EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
  }
}

TEST_F(ImageViewTest, MatchTextDirectionMirrorsInRightToLeftOnly) {
  struct Case {
    bool match;
    TextDirection direction;
    bool flipped;
  };
  for (const Case& c : {Case{true, TextDirection::kRtl, true}, Case{true, TextDirection::kLtr, false},
                        Case{false, TextDirection::kRtl, false}}) {
    SCOPED_TRACE(std::to_string(c.match) + " " + std::to_string(int(c.direction)));
    showPicture({.fit = BoxFit::kContain, .alignment = Alignment::TopLeft(), .matchTextDirection = c.match},
                c.direction);
    // Mirrored, the alignment's left becomes the right, then the box flips back.
    Image expected = Reference({100, 80}, {0, 0, 20, 10}, {0, 0, 60, 30}, c.flipped, {0, 0, 60, 60});
    auto difference = testing::CompareImages(binding_.renderImage(), expected, 0);
    EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
    // Checks the direction without relying on the reference's own flip: the box's left edge shows
    // the picture's green edge normally and its blue right end when mirrored.
    EXPECT_EQ(binding_.renderImage().pixel(0, 5), c.flipped ? Color(0xFF0000FF) : Color(0xFF00FF00));
  }
}

// Each blend mode is paired with the cairo operator that should give the same result, with the
// tint as source and the picture as destination. The picture is opaque, so source-in turns the
// whole box grey, while destination-in with alpha 0x40 keeps about a quarter of the picture's
// opacity.
TEST_F(ImageViewTest, TintsBlendTheColourByTheirMode) {
  struct Case {
    const char* name;
    Color color;
    std::optional<BlendMode> mode;
    cairo_operator_t op;
  };
  const Case cases[] = {
      {"source-in (default)", Color(0xFF808080), std::nullopt, CAIRO_OPERATOR_IN},
      {"multiply", Color(0xFF808080), BlendMode::kMultiply, CAIRO_OPERATOR_MULTIPLY},
      {"screen", Color(0xFF00FF00), BlendMode::kScreen, CAIRO_OPERATOR_SCREEN},
      {"source-over, half alpha", Color(0x80FFFFFF), BlendMode::kSrcOver, CAIRO_OPERATOR_OVER},
      {"destination-in", Color(0x40000000), BlendMode::kDstIn, CAIRO_OPERATOR_DEST_IN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showPicture({.color = c.color, .colorBlendMode = c.mode, .fit = BoxFit::kFill});
    // The reference: the picture, then the colour composed onto it by cairo.
    Image picture = TestPicture();
    cairo_t* tint = cairo_create(picture.surface());
    cairo_set_operator(tint, c.op);
    cairo_set_source_rgba(tint, c.color.red() / 255.0, c.color.green() / 255.0, c.color.blue() / 255.0,
                          c.color.alpha() / 255.0);
    cairo_paint(tint);
    cairo_destroy(tint);
    Image expected(100, 80);
    cairo_t* cr = cairo_create(expected.surface());
    // The fill fit stretches 20 × 10 to 60 × 60, hence 3 across and 6 down.
    cairo_scale(cr, 3, 6);
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, 20, 10);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Tolerance 2 instead of 0, as blending rounds channel values.
    auto difference = testing::CompareImages(binding_.renderImage(), expected, 2);
    EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
  }
}

TEST_F(ImageViewTest, RepeatTilesThePictureAcrossTheBox) {
  showPicture({.fit = BoxFit::kNone, .alignment = Alignment::TopLeft(), .repeat = ImageRepeat::kRepeat});
  Image shown = binding_.renderImage();
  // Unscaled tiles are 20 × 10, so the box holds three across and six down. x = 25 is column 5 of
  // the second tile, red, and x = 55 is column 15 of the third, blue; y = 55 falls in the last row
  // of tiles.
  for (int y : {0, 15, 55}) {
    for (int x : {0, 20, 40}) EXPECT_EQ(shown.pixel(x, y), Color(0xFF00FF00)) << x << "," << y;  // each tile's left edge
    EXPECT_EQ(shown.pixel(25, y), Color(0xFFFF0000));
    EXPECT_EQ(shown.pixel(55, y), Color(0xFF0000FF));
  }
  EXPECT_EQ(shown.pixel(61, 5), Color::Transparent());  // clipped to the box
  EXPECT_TRUE(testing::MatchesGolden(shown, "image_repeat", 0));
}

TEST_F(ImageViewTest, SemanticLabelsErrorAndFrameBuilders) {
  showPicture({}, TextDirection::kLtr, {.semanticLabel = "A flag"});
  EXPECT_EQ(BuildSemanticsTree(binding_.renderView()).findByLabel("A flag").size(), 1u);
  // The exclusion wins even though a label is given.
  showPicture({}, TextDirection::kLtr, {.semanticLabel = "A flag", .excludeFromSemantics = true});
  EXPECT_TRUE(BuildSemanticsTree(binding_.renderView()).findByLabel("A flag").empty());

  // Bytes that are no picture reach the error builder.
  std::string seen;
  show(ImageView::Memory(std::make_shared<const std::vector<uint8_t>>(3, uint8_t(1)), {}, {},
                         {.errorBuilder = [&](BuildContext&, const AsyncError& error) -> ComponentRef {
                           seen = error.text();
                           return Make<Text>(Text::Args{.text = "broken"});
                         }}));
  binding_.pump();
  EXPECT_NE(seen.find("ImageDecodeException"), std::string::npos) << seen;
  EXPECT_EQ(find(testing::ByText("broken")).size(), 1u);

  // A picture at hand arrives synchronously, as frame 0.
  std::vector<std::pair<std::optional<int>, bool>> frames;
  show(ImageView::Memory(TestPictureBytes(), {}, {},
                         {.frameBuilder = [&](BuildContext&, ComponentRef child, std::optional<int> frame, bool sync) {
                           frames.emplace_back(frame, sync);
                           return child;
                         }}));
  // Must be an assertion that stops the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), std::make_pair(std::optional<int>(0), true));
}

TEST_F(ImageViewTest, ANewProviderClearsThePictureUnlessPlaybackIsGapless) {
  // A provider whose key never arrives: its picture never comes.
  struct NeverImage : MemoryImage {
    using MemoryImage::MemoryImage;
    Future<ImageKey> obtainKey(const ImageConfiguration&) const override { return Completer<ImageKey>().future(); }
  };
  // It holds the same valid bytes as the first provider, so only the pending key keeps its picture
  // from showing.
  auto never = std::make_shared<const NeverImage>(TestPictureBytes());
  for (bool gapless : {false, true}) {
    SCOPED_TRACE(gapless);
    ImageView::Args args{.drawing = {.width = 60, .height = 60, .fit = BoxFit::kFill}, .gaplessPlayback = gapless};
    // Both shows use the same key and the same tree shape, so the second is an update of the
    // existing view with a new provider, not a fresh view that would have no old picture to keep.
    auto key = testing::Key("image");
    args.key = key;
    show(Make<Align>(Alignment::TopLeft(), ImageView::Make(std::make_shared<const MemoryImage>(TestPictureBytes()), args)));
    // The fill fit maps window (15, 30) to picture pixel (15/3, 30/6) = (5, 5), which is red.
    EXPECT_EQ(binding_.renderImage().pixel(15, 30), Color(0xFFFF0000));
    show(Make<Align>(Alignment::TopLeft(), ImageView::Make(never, args)));
    EXPECT_EQ(binding_.renderImage().pixel(15, 30), gapless ? Color(0xFFFF0000) : Color::Transparent());
  }
}

// Three calls paint onto one target, each with a single disqualifying argument: a zero-width
// rectangle, a null picture and a zero scale. One pixel check at the end covers them together.
TEST(PaintImageTest, EmptyRectanglesAndMissingPicturesDrawNothing) {
  Image target(10, 10);
  Image picture = TestPicture();
  cairo_t* cr = cairo_create(target.surface());
  paintImage(cr, {.rect = {0, 0, 0, 10}, .image = &picture});
  paintImage(cr, {.rect = {0, 0, 10, 10}, .image = nullptr});
  paintImage(cr, {.rect = {0, 0, 10, 10}, .image = &picture, .scale = 0});
  cairo_destroy(cr);
  EXPECT_EQ(target.pixel(5, 5), Color::Transparent());
}

}  // namespace
}  // namespace toolkit
