/*
 * Checks how TLImageItem fits a picture into a box: the static scale and translation functions,
 * the choice between image and thumbnail, and the widget built on them. The table tests call the
 * static functions directly. The widget tests mount an item through showItem, then look at the
 * TLImage inside it: its rectangle, its provider or its pixels. Where a load has to fail, or where
 * only the sizes in the message matter, Broken supplies inline bytes that cannot be decoded.
 */
#include "dockui/presenter/widgets.image/tl_image_item.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "dockui/presenter/widgets.image/foreground_decoration_injector.h"
#include "dockui/presenter/widgets.image/tests/image_widget_test.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

// Fractions of the picture's width (left, right) and height (top, bottom) that may be cut away.
// Edges left out of the braces stay 0, so Crop{0, 0.4f} gives up 40 % on the right only.
struct Crop {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// The crop message is created only when a crop is passed, so the default yields an item with
// cropinfo unset, not one with four zeros.
ImageItem Item(int width, int height, std::optional<Crop> crop = std::nullopt) {
  ImageItem item;
  item.mutable_image()->set_sourceurl("https://img.example.test/a");
  item.mutable_image()->set_width(width);
  item.mutable_image()->set_height(height);
  if (crop) {
    auto* info = item.mutable_cropinfo();
    info->set_left(crop->left);
    info->set_right(crop->right);
    info->set_top(crop->top);
    info->set_bottom(crop->bottom);
  }
  return item;
}

TEST(ImageItemFitTest, TextFormNamesTheValue) {
  EXPECT_EQ(toString(ImageItemFit::containNonCroppableArea), "ImageItemFit.containNonCroppableArea");
  EXPECT_EQ(toString(ImageItemFit::cover), "ImageItemFit.cover");
}

// Cover takes the larger of the two box-to-picture ratios: 1000 × 500 in 300 × 300 gives max(0.3,
// 0.6) = 0.6. Contain takes the smaller ratio over the non-croppable part: with 0.4 cropped,
// min(300 / 600, 300 / 500) = 0.5. The translation is measured from the centred position, so a
// positive dx shows more of the left part, and it is limited to half the overflow, here (500 -
// 300) / 2 = 100.
TEST(ImageItemFitTest, ScaleAndTranslationFollowTheFitAndTheCrop) {
  struct Case {
    const char* name;
    ImageItem item;
    toolkit::Size box;
    ImageItemFit fit;
    double scale;
    toolkit::Offset translation;
  };
  const Case cases[] = {
      {"cover without crop stays centred", Item(1000, 500), {300, 300}, ImageItemFit::cover, 0.6, {0, 0}},
      // Non-croppable 600 × 500: scale 0.5, S 500, M 100, shift +100 (the left part shows).
      {"contain, crop only on the right", Item(1000, 500, Crop{0, 0.4f}), {300, 300},
       ImageItemFit::containNonCroppableArea, 0.5, {100, 0}},
      {"contain, crop only on the left moves the other way", Item(1000, 500, Crop{0.4f, 0}), {300, 300},
       ImageItemFit::containNonCroppableArea, 0.5, {-100, 0}},
      {"equal crop on both edges stays centred", Item(1000, 500, Crop{0.2f, 0.2f}), {300, 300},
       ImageItemFit::containNonCroppableArea, 300.0 / 600, {0, 0}},
      // Left + right above 1 counts as 1: a non-croppable width of 1 pixel,
      // so the height decides (300 / 500); the shift stops at the overflow.
      {"crop above one counts as one", Item(1000, 500, Crop{0.8f, 0.7f}), {300, 300},
       ImageItemFit::containNonCroppableArea, 0.6, {-150, 0}},
      // A wide box over a square picture: vertical; cover 2, S 200, M 50;
      // top crop 0.5 and bottom 0: the picture moves up (its bottom shows).
      {"vertical case shifts on the y axis", Item(100, 100, Crop{0, 0, 0.5f, 0}), {200, 100},
       ImageItemFit::cover, 2.0, {0, -50}},
      // S 600, M 150, a 0.25, b 0.15: T = 120 stays below the overflow.
      {"a small crop difference moves less than the overflow", Item(1000, 500, Crop{0, 0.1f}), {300, 300},
       ImageItemFit::cover, 0.6, {120, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(TLImageItem::calculateScale(c.item, c.box, c.fit), c.scale, 1e-6);  // the crop fractions are floats
    const auto t = TLImageItem::calculateTranslation(c.item, c.box, c.fit);
    EXPECT_NEAR(t.dx, c.translation.dx, 1e-4);
    EXPECT_NEAR(t.dy, c.translation.dy, 1e-4);
  }
}

// A width or height of zero or less leaves no usable ratio of box to picture. Both functions then
// fall back to fixed values, 1.0 and no shift, even with a crop set, so the comparison can be
// exact.
TEST(ImageItemFitTest, AMainImageWithoutSizeNeverGivesAnInfiniteScale) {
  for (const auto& [w, h] : {std::pair{0, 0}, {0, 500}, {1000, 0}, {-10, 20}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    for (auto fit : {ImageItemFit::cover, ImageItemFit::containNonCroppableArea}) {
      const auto item = Item(w, h, Crop{0.1f, 0.3f, 0.2f, 0});
      EXPECT_EQ(TLImageItem::calculateScale(item, {300, 300}, fit), 1.0);
      EXPECT_EQ(TLImageItem::calculateTranslation(item, {300, 300}, fit), toolkit::Offset());
    }
  }
  // An empty box gives finite values too.
  const auto item = Item(1000, 500, Crop{0, 0.4f});
  // For an empty box the results have to be finite, but their values are left open.
  for (auto fit : {ImageItemFit::cover, ImageItemFit::containNonCroppableArea}) {
    const auto t = TLImageItem::calculateTranslation(item, {0, 0}, fit);
    EXPECT_TRUE(std::isfinite(TLImageItem::calculateScale(item, {0, 0}, fit)));
    EXPECT_TRUE(std::isfinite(t.dx) && std::isfinite(t.dy));
  }
}

// The URL decides: an image with a non-empty sourceurl wins, and without one the thumbnail is
// taken. In these rows hasMainImage is true exactly when the chosen URL is non-empty.
TEST(ImageItemFitTest, TheMainImageIsTheImageWithAUrlElseTheThumbnail) {
  struct Case {
    const char* name;
    const char* imageUrl;      // nullptr: not set
    const char* thumbnailUrl;  // nullptr: not set
    const char* mainUrl;       // the chosen message's URL
    bool hasMain;
  };
  const Case cases[] = {
      {"image with URL", "https://a/i", "https://a/t", "https://a/i", true},
      {"image with empty URL, thumbnail set", "", "https://a/t", "https://a/t", true},
      {"image unset, thumbnail set", nullptr, "https://a/t", "https://a/t", true},
      {"both URLs empty", "", "", "", false},
      {"thumbnail set without URL", nullptr, "", "", false},
      {"nothing set", nullptr, nullptr, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageItem item;
    // A null entry skips the setter while an empty string calls it, so an unset message and one
    // with an empty URL are separate cases.
    if (c.imageUrl) item.mutable_image()->set_sourceurl(c.imageUrl);
    if (c.thumbnailUrl) {
      item.mutable_thumbnail()->set_sourceurl(c.thumbnailUrl);
      // The width marks the thumbnail; with both URLs empty, nothing else would tell which message
      // was returned.
      item.mutable_thumbnail()->set_width(7);
    }
    const auto main = TLImageItem::getMainImage(item);
    EXPECT_EQ(main.sourceurl(), c.mainUrl);
    EXPECT_EQ(TLImageItem::hasMainImage(item), c.hasMain);
    // The thumbnail is chosen whole (whatever its URL) when the image has none.
    if (c.thumbnailUrl && !(c.imageUrl && *c.imageUrl)) {
      EXPECT_EQ(main.width(), 7);
    }
  }
}

// A main image (the thumbnail, as the image has no URL) whose inline bytes
// cannot be decoded.
ImageItem Broken(int width, int height, std::optional<Crop> crop = std::nullopt) {
  ImageItem item = Item(width, height, crop);
  *item.mutable_thumbnail() = item.image();
  item.mutable_thumbnail()->clear_sourceurl();
  item.mutable_thumbnail()->set_content(std::string("\x01\x02\x03"));
  // Had the image kept its URL, getMainImage would choose it and the broken bytes would not be
  // used.
  item.mutable_image()->clear_sourceurl();
  return item;
}

// The crop fractions are floats: sizes agree to a thousandth of a pixel.
void expectNear(const toolkit::Rect& actual, const toolkit::Rect& expected) {
  EXPECT_NEAR(actual.left, expected.left, 1e-3);
  EXPECT_NEAR(actual.top, expected.top, 1e-3);
  EXPECT_NEAR(actual.right, expected.right, 1e-3);
  EXPECT_NEAR(actual.bottom, expected.bottom, 1e-3);
}

class TLImageItemTest : public testing::ImageWidgetTest {
 protected:
  // Aligned to the top left, the item takes its own size with its corner at the window's origin,
  // so the expected rectangles can be written in plain box coordinates.
  void showItem(ImageItem item, toolkit::Size box, TLImageItem::Args args = TLImageItem::Args{}) {
    show(toolkit::Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                       toolkit::Make<TLImageItem>(std::move(item), box, std::move(args))));
  }
  // Searches the current tree at each call, so a call after a pump sees the TLImage that has
  // replaced an earlier one.
  const TLImage& shownImage() {
    return static_cast<const TLImage&>(findOne(toolkit::testing::ByType<TLImage>()).component());
  }
};

// The slot is the item's own rectangle: on each axis the smaller of the drawn size and the box.
// The picture inside it may be larger and start at a negative coordinate. The sizes come from the
// message, so the bytes need not decode.
TEST_F(TLImageItemTest, ThePictureIsLaidOutAtItsDrawnSizeInASlotNoLargerThanTheBox) {
  struct Case {
    const char* name;
    ImageItem item;
    TLImageItem::Args args;
    toolkit::Rect slot, picture;
  };
  const Case cases[] = {
      // Drawn 600 × 300, centred at -150, moved by +120.
      {"cover with a crop", Broken(1000, 500, Crop{0, 0.1f}), {}, {0, 0, 300, 300}, {-30, 0, 570, 300}},
      // Contain 0.5: drawn 500 × 250, slot 300 × 250, centred at -100, +100.
      {"contain keeps the left part", Broken(1000, 500, Crop{0, 0.4f}),
       {.fit = ImageItemFit::containNonCroppableArea}, {0, 0, 300, 250}, {0, 0, 500, 250}},
      {"no size: the box size", Broken(0, 0), {}, {0, 0, 300, 300}, {0, 0, 300, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showItem(c.item, {300, 300}, c.args);
    expectNear(globalRect(toolkit::testing::ByType<TLImageItem>()), c.slot);
    expectNear(globalRect(toolkit::testing::ByType<TLImage>()), c.picture);
  }
}

// TLImageState calls its onError whenever it builds in the failed phase; the item has to turn that
// into a single report to its caller.
TEST_F(TLImageItemTest, AFailingPictureShowsTheErrorForOneFrameThenTheDefaultImageAndReportsOnce) {
  int errors = 0;
  showItem(Broken(1000, 500), {300, 300}, {.onError = [&] { ++errors; }});
  // Copied out now, as the TLImage it comes from is replaced during the pumps below.
  const auto broken = shownImage().args().image->image();
  for (int i = 0; i < 10; ++i) binding_.pump(toolkit::Milliseconds(50));
  EXPECT_EQ(errors, 1);
  // The default image: a TLImage that no longer loads the broken bytes.
  EXPECT_NE(shownImage().args().image->image(), broken);
  EXPECT_EQ(find(toolkit::testing::ByType<DefaultImage>()).size(), 1u);
  binding_.pump(toolkit::Seconds(1));
  for (int i = 0; i < 10; ++i) binding_.pump(toolkit::Milliseconds(50));
  EXPECT_EQ(errors, 1);
}

TEST_F(TLImageItemTest, WithoutOnErrorTheFailedPictureKeepsItsErrorElement) {
  showItem(Broken(1000, 500), {300, 300});
  const auto broken = shownImage().args().image->image();
  for (int i = 0; i < 10; ++i) binding_.pump(toolkit::Milliseconds(50));
  EXPECT_EQ(shownImage().args().image->image(), broken);
  // A replaced picture gives a count of one too, because TLImage's default error element also
  // holds a DefaultImage. The unchanged provider above is what tells the two outcomes apart.
  EXPECT_EQ(find(toolkit::testing::ByType<DefaultImage>()).size(), 1u);
}

// The bytes are not meant to decode: the test reads just the arguments of the built TLImage. The
// item has a URL as well, and the lent provider takes precedence over it. The lent view sets no
// drawing, yet the shown one must use cover.
TEST_F(TLImageItemTest, ALoadedImageLendsItsProvider) {
  auto provider = std::make_shared<const toolkit::MemoryImage>(
      std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9, 9, 9}));
  showItem(Item(1000, 500), {300, 300}, {.loadedImage = toolkit::ImageView::Make(provider)});
  EXPECT_EQ(shownImage().args().image->image(), provider);
  EXPECT_EQ(shownImage().args().image->args().drawing.fit, toolkit::BoxFit::kCover);
}

TEST_F(TLImageItemTest, NothingIsPaintedOverThePictureWithOrWithoutAnInjector) {
  constexpr uint32_t kPicture = 0xFF43A047;
  toolkit::Image source(8, 8);
  source.fill(toolkit::Color(kPicture));
  const std::string path = toolkit::testing::TestOutputPath("image_item_picture.png");
  source.writePng(path);
  std::ifstream in(path, std::ios::binary);
  auto provider = toolkit::MemoryImage::Make(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  // Decoded beforehand, so that the picture shows at once at full opacity.
  toolkit::ImageStream warm = provider->resolve({});
  bool loaded = false;
  toolkit::ImageStreamListener listener([&](const toolkit::ImageInfo&, bool) { loaded = true; });
  warm.addListener(listener);
  isolate_.runUntilIdle();
  // Without a finished load the pixels below would be those of a placeholder, so the test stops
  // here.
  ASSERT_TRUE(loaded);

  for (bool injector : {false, true}) {
    SCOPED_TRACE(injector ? "under an injector" : "no injector");
    // A picture of the box's own size: drawn at scale 1 over exactly the box.
    auto item = toolkit::Make<TLImageItem>(Item(60, 40), toolkit::Size{60, 40},
                                           TLImageItem::Args{.loadedImage = toolkit::ImageView::Make(provider)});
    toolkit::ComponentRef child = item;
    if (injector) child = toolkit::Make<ForegroundDecorationInjector>(item);
    show(toolkit::Make<toolkit::Align>(toolkit::Alignment::TopLeft(), child));
    binding_.pump();
    const toolkit::Image frame = binding_.renderImage();
    int covered = 0;
    for (int y = 0; y < 40; ++y) {
      // Counted and not asserted per pixel, so a failure gives one number out of 2400 instead of a
      // message for each wrong pixel.
      for (int x = 0; x < 60; ++x) covered += frame.pixel(x, y) != toolkit::Color(kPicture);
    }
    EXPECT_EQ(covered, 0);
    // Column 60 and row 40 are the first ones outside the 60 × 40 box; zero alpha there shows that
    // the picture does not spill over.
    EXPECT_EQ(frame.pixel(60, 20).alpha(), 0);
    EXPECT_EQ(frame.pixel(30, 40).alpha(), 0);
  }
  warm.removeListener(listener);
}

}  // namespace
}  // namespace dockui::presenter
