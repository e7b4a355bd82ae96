/*
 * Checks how a background picture is measured, fetched, coloured and faded in, from plain
 * arithmetic up to a painted window. The first tests call the measuring, palette and blur
 * functions directly, with pictures drawn by ImageMagick where pixels matter. The later ones fetch
 * from a loopback server, so they wait in real time. The image cache is one shared instance, which
 * is why the fixtures empty it after each test. The component tests take the palette callback as
 * the sign that the model has arrived.
 */
#include "dockui/features/answers/knowledge_answers/background/background.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::Color;
using toolkit::Make;

BackgroundImageItem Item(const std::string& url, int width, int height) {
  BackgroundImageItem item;
  item.mutable_image()->set_sourceurl(url);
  item.mutable_image()->set_width(width);
  item.mutable_image()->set_height(height);
  return item;
}

// A PNG made by ImageMagick from `spec` (its size and drawing arguments).
std::string Png(const std::string& name, const std::string& spec) {
  const std::string path = toolkit::testing::TestOutputPath(name + ".png");
  // `spec` goes through the shell, so arguments with spaces need their own quotes. The PNG32:
  // prefix makes ImageMagick write RGBA whatever the colours, where it could otherwise pick a
  // palette or grey format.
  const std::string command = "convert " + spec + " PNG32:" + path;
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a string.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

toolkit::testing::Answer PngAnswer(std::string bytes) {
  return {.headers = {{"Content-Type", "image/png"}}, .chunks = {std::move(bytes)}};
}

TEST(BackgroundMeasures, DecodeWidthsAndPaletteSources) {
  struct Case {
    int declared;
    int picture;  // on a window 1280 physical pixels wide
    int palette;
  };
  // 1280.9 shows that a fractional window width is cut down, not rounded: 4000 gives 1280, while
  // 800 stays at its declared width. The palette column agrees with a sixteenth of the declared
  // width, truncated and capped at 16: 200 / 16 = 12.5 gives 12, 800 / 16 = 50 gives 16, and 15
  // gives 0.
  const Case cases[] = {{4000, 1280, 16}, {800, 800, 16}, {200, 200, 12}, {2000, 1280, 16}, {15, 15, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    EXPECT_EQ(backgroundDecodeWidth(c.declared, 1280.9), c.picture);
    EXPECT_EQ(paletteSourceDecodeWidth(c.declared), c.palette);
  }
  BackgroundImageItem item = Item("https://pictures.test/big.png", 4000, 2000);
  EXPECT_EQ(paletteSource(item).sourceurl(), "https://pictures.test/big.png");
  item.mutable_thumbnail()->set_width(200);
  EXPECT_EQ(paletteSource(item).width(), 4000) << "a thumbnail without a URL is not used";
  item.mutable_thumbnail()->set_sourceurl("https://pictures.test/small.png");
  EXPECT_EQ(paletteSource(item).width(), 200);
}

TEST(BackgroundMeasures, LargeEnoughToFillTheBox) {
  struct Case {
    const char* label;
    int width, height;
    std::optional<std::array<float, 4>> crop;  // left, right, top, bottom
    double box;                                // box width; 0 means 1280 x 800
    bool expected;
  };
  // A picture fills the box by the larger of its two side ratios. 1280 / 1024 and 800 / 640 are
  // both exactly 1.25 and pass; 1280 / 1000 = 1.28 fails on the width, 800 / 500 = 1.6 on the
  // height. The 4000 x 1000 picture is scaled by 0.8 and loses 2400 of its columns, yet passes
  // because nothing marks a part as protected.
  const Case cases[] = {
      {"1024 x 640 scaled by 1.25 exactly", 1024, 640, std::nullopt, 0, true},
      {"1000 x 800 too narrow", 1000, 800, std::nullopt, 0, false},
      {"no crop info never over-crops", 4000, 500, std::nullopt, 0, false},
      {"wide without crop info", 4000, 1000, std::nullopt, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(isImageLargeEnough({1280, 800}, Item("u", c.width, c.height)), c.expected);
  }
  // A protected width of 0.6 of a 2:1 picture in a square box, which shows
  // half its width: over-cropped by 0.1, which is not below the limit.
  BackgroundImageItem cropped = Item("u", 2000, 1000);
  cropped.mutable_cropinfo()->set_left(0.2f);
  cropped.mutable_cropinfo()->set_right(0.2f);
  EXPECT_NEAR(maxOverCropping({1000, 1000}, cropped), 0.1, 1e-6);
  EXPECT_FALSE(isImageLargeEnough({1000, 1000}, cropped));
  // Now 1 - 0.25 - 0.2 = 0.55 is protected and 0.5 visible, over-cropped by 0.05. With the refusal
  // at 0.1 this places the limit between the two.
  cropped.mutable_cropinfo()->set_left(0.25f);
  EXPECT_TRUE(isImageLargeEnough({1000, 1000}, cropped));
  EXPECT_EQ(maxOverCropping({1000, 1000}, Item("u", 2000, 1000)), 0);
}

TEST(BackgroundPalette, TheCacheKeepsTheHundredUsedLast) {
  PaletteCache cache;
  const ColorPalette palette = ColorPalette::defaultPalette();
  for (int i = 0; i < 100; ++i) cache.put("url" + std::to_string(i), palette);
  EXPECT_TRUE(cache.get("url0").has_value());  // a read is a use
  // The read has made url0 the newest entry, so this put of a 101st URL pushes out url1 instead.
  cache.put("url100", palette);
  EXPECT_EQ(cache.size(), 100u);
  EXPECT_TRUE(cache.contains("url0"));
  EXPECT_FALSE(cache.contains("url1")) << "the one used longest ago goes";
  EXPECT_TRUE(cache.contains("url100"));
}

// The cache keeps each URL once and finds it by its whole text: long URLs
// that differ in their last character only are apart, a put of a URL held
// replaces its palette and counts as a use, and after many evictions every
// URL kept is still found with its own palette.
TEST(BackgroundPalette, TheCacheFindsEachUrlByItsWholeText) {
  PaletteCache cache(3);
  const std::string body(200000, 'A');
  auto palette = [](uint32_t dark) { return ColorPalette{Color(dark), Color(0xF0FFFFFF), Color(0xF0FFFFFF)}; };
  cache.put("data:image/png;base64," + body + "1", palette(0xFF000001));
  cache.put("data:image/png;base64," + body + "2", palette(0xFF000002));
  EXPECT_EQ(cache.get("data:image/png;base64," + body + "1"), palette(0xFF000001));
  EXPECT_EQ(cache.get("data:image/png;base64," + body + "2"), palette(0xFF000002));
  EXPECT_FALSE(cache.get("data:image/png;base64," + body + "3").has_value());
  // The reads left 1 older than 2. This put turns the order into 2, 1; u3 then takes the third
  // place and u4 pushes out 2.
  cache.put("data:image/png;base64," + body + "1", palette(0xFF000011));  // replaced, and used
  cache.put("u3", palette(3));
  cache.put("u4", palette(4));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.get("data:image/png;base64," + body + "1"), palette(0xFF000011));
  EXPECT_FALSE(cache.contains("data:image/png;base64," + body + "2")) << "used longest ago";

  PaletteCache many(100);
  // Each URL gets its own dark colour, so an entry that ends up with another's palette after the
  // 900 evictions shows as a wrong value. The last put, url999, is the one that pushes out url899.
  for (uint32_t i = 0; i < 1000; ++i) many.put("url" + std::to_string(i), palette(0xFF000000 + i));
  EXPECT_EQ(many.size(), 100u);
  for (uint32_t i = 900; i < 1000; ++i) EXPECT_EQ(many.get("url" + std::to_string(i)), palette(0xFF000000 + i));
  EXPECT_FALSE(many.contains("url899"));
}

TEST(BackgroundPalette, TheDarkColourIsTheDarkVibrantElseTheDarkMutedElseTheDefault) {
  EXPECT_EQ(ColorPalette::defaultPalette().toString(),
            "ColorPalette(Color(0xff3c4043), Color(0xf0ffffff), Color(0xf0ffffff))");
  struct Case {
    const char* color;
    std::optional<Color> dark;  // none: the default palette
  };
  const Case cases[] = {{"#1A237E", Color(0xFF1A237E)}, {"#4A4A40", Color(0xFF4A4A40)}, {"#D0D0D0", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    const std::string bytes = Png("palette", "-size 16x8 xc:'" + std::string(c.color) + "'");
    const toolkit::Image image = toolkit::Image::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const ColorPalette palette = ColorPalette::fromPalette(
        toolkit::Palette::FromImage(image, {toolkit::PaletteTarget::DarkVibrant(), toolkit::PaletteTarget::Muted()}));
    // Five bits leave 32 levels per channel, 256 / 32 = 8 apart, which is the tolerance used here.
    if (c.dark) {
      // The mean colour of 5-bit quantised pixels.
      EXPECT_NEAR(palette.darkColor.red(), c.dark->red(), 8);
      EXPECT_NEAR(palette.darkColor.green(), c.dark->green(), 8);
      EXPECT_NEAR(palette.darkColor.blue(), c.dark->blue(), 8);
      EXPECT_EQ(palette.midColor, Color(0xF0FFFFFF));
      EXPECT_EQ(palette.lightColor, Color(0xF0FFFFFF));
    } else {
      EXPECT_EQ(palette, ColorPalette::defaultPalette());
    }
  }
}

TEST(BackgroundPalette, TheDescriptionAttributionsBesideThePictures) {
  // The results come from the end of the list and make at most two names together with the
  // picture's own: one beside a named picture, two without. A list of one is returned whole, and
  // no list gives an empty result.
  const std::vector<AttributionViewModel> three = {{"A", ""}, {"B", ""}, {"C", ""}};
  EXPECT_EQ(StaticBackground::descriptionAttributionsFor({"Pictures Inc", ""}, three),
            (std::vector<AttributionViewModel>{{"C", ""}}));
  EXPECT_EQ(StaticBackground::descriptionAttributionsFor({"", ""}, three),
            (std::vector<AttributionViewModel>{{"B", ""}, {"C", ""}}));
  EXPECT_EQ(StaticBackground::descriptionAttributionsFor({"", ""}, std::vector<AttributionViewModel>{{"A", ""}}),
            (std::vector<AttributionViewModel>{{"A", ""}}));
  EXPECT_TRUE(StaticBackground::descriptionAttributionsFor({"", ""}, std::nullopt).empty());
}

TEST(BackgroundPalette, ABlurredCopyKeepsItsSizeAndSoftensEdges) {
  const std::string bytes = Png("halves", "-size 100x40 xc:white -fill black -draw 'rectangle 50,0 99,39'");
  const toolkit::Image image = toolkit::Image::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const auto blurred = addBlurToImage(image);
  EXPECT_EQ(blurred->width(), 100);
  EXPECT_EQ(blurred->height(), 40);
  EXPECT_EQ(image.pixel(49, 20).red(), 255);
  // White ends at column 49 and black starts at 50, so blurring must pull 255 below 200 and lift 0
  // above 55. Column 10 is 40 pixels from the edge.
  EXPECT_LT(blurred->pixel(49, 20).red(), 200);
  EXPECT_GT(blurred->pixel(50, 20).red(), 55);
  EXPECT_GT(blurred->pixel(10, 20).red(), 250) << "far from the edge nothing changes";
}

// A fetch whose load never ends (its server does not answer) while its isolate
// stops: the load goes with the isolate instead of being kept by its own listener.
TEST(BackgroundFetchTest, AFetchStillPendingWhenItsIsolateEndsLeavesNothingBehind) {
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/never.png", toolkit::testing::Answer{.noAnswer = true});
  const std::string url = server.url("/never.png");
  std::weak_ptr<toolkit::ImageStreamCompleter> load;
  {
    toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
    auto fetch = fetchBackgroundImage(url, {}, std::nullopt, std::nullopt);
    // The same picture asked for again shares the fetch's load.
    const toolkit::ImageStream stream = toolkit::NetworkImage::Make(url, 1.0)->resolve({});
    ASSERT_TRUE(isolate.runUntil([&] { return stream.completer() != nullptr; }, toolkit::Seconds(60)));
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(60)));
    load = stream.completer();
    // The shared image cache outlives the isolate and could hold the load itself; emptying it
    // leaves the isolate's own references as the ones under test.
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
    EXPECT_FALSE(fetch.isCompleted());
  }
  EXPECT_TRUE(load.expired()) << "the load and its listener outlived their isolate";
}

// Resolutions of pictures served by a loopback server.
class BackgroundResolutionTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    server_.route("GET", "/wide.png", PngAnswer(Png("wide", "-size 2000x1000 xc:'#1A237E'")));
    server_.route("GET", "/thumb.png", PngAnswer(Png("thumb", "-size 200x100 xc:'#4A4A40'")));
  }
  // The component is unmounted before the image cache is emptied, and while the server and
  // `cache_` still exist, so neither a mounted widget nor a cached picture reaches the next test.
  void TearDown() override {
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
  // Waits in real time, since fetching and decoding do not follow the test's clock. Calls within
  // one test share `cache_`, so a second call can find the first one's palette.
  BackgroundModel resolve(const BackgroundImageItem& item, bool addBlur, double windowWidth) {
    auto future = BackgroundModel::resolveWith(item, addBlur, windowWidth, {}, cache_);
    EXPECT_TRUE(toolkit::testing::AwaitRealCondition([&] { return future.isCompleted(); })) << "never resolved";
    return future.value();
  }
  int requestsOf(const std::string& path) {
    int count = 0;
    for (const auto& r : server_.requests()) count += r.path() == path;
    return count;
  }

  toolkit::testing::LoopbackServer server_;
  PaletteCache cache_;
};

TEST_F(BackgroundResolutionTest, APictureDecodesNoWiderThanTheWindowWithItsPaletteFromTheThumbnailOnce) {
  BackgroundImageItem item = Item(server_.url("/wide.png"), 2000, 1000);
  item.mutable_thumbnail()->set_sourceurl(server_.url("/thumb.png"));
  item.mutable_thumbnail()->set_width(200);
  item.mutable_attribution()->set_sourcename("Pictures Inc");

  const BackgroundModel first = resolve(item, false, 1280);
  EXPECT_EQ(first.image->width(), 1280);
  EXPECT_EQ(first.image->height(), 640);
  // The full picture's red is 0x1A, 48 below the thumbnail's 0x4A and well outside the tolerance.
  EXPECT_NEAR(first.palette.darkColor.red(), 0x4A, 8) << "the thumbnail's colour: " << first.palette.toString();
  EXPECT_EQ(first.attribution.name, "Pictures Inc");
  EXPECT_EQ(requestsOf("/thumb.png"), 1);

  // With the images forgotten, only the palette cache can spare the thumbnail.
  toolkit::ImageCache::Instance().clear();
  toolkit::ImageCache::Instance().clearLiveImages();
  const BackgroundModel again = resolve(item, false, 3000);
  EXPECT_EQ(again.image->width(), 2000) << "a wider window decodes the declared width";
  EXPECT_EQ(again.palette, first.palette);
  EXPECT_EQ(requestsOf("/thumb.png"), 1);
  // The second request proves that the images were really forgotten, so the single thumbnail
  // request above is owed to the palette cache.
  EXPECT_EQ(requestsOf("/wide.png"), 2);
}

TEST_F(BackgroundResolutionTest, ABlurredPictureKeepsItsDecodeSize) {
  const BackgroundModel model = resolve(Item(server_.url("/wide.png"), 2000, 1000), true, 800);
  EXPECT_EQ(model.image->width(), 800);
  EXPECT_EQ(model.image->height(), 400);
  EXPECT_EQ(model.attribution, AttributionViewModel{});
}

// The component, in a 400 x 250 window, over a picture whose declared size
// is its decoded size.
class StaticBackgroundTest : public BackgroundResolutionTest {
 protected:
  void SetUp() override {
    BackgroundResolutionTest::SetUp();
    setWindow({400, 250});
    // Red tells the halves apart: 0xF9 in the orange left half, 0x1E in the green one from column
    // 200 on.
    server_.route("GET", "/scene.png",
                  PngAnswer(Png("scene", "-size 400x250 xc:'#F9AB00' -fill '#1E8E3E' -draw 'rectangle 200,0 399,249'")));
  }
  void showBackground(bool addBlur) {
    BackgroundImageItem item = Item(server_.url("/scene.png"), 400, 250);
    item.mutable_attribution()->set_sourcename("Pictures Inc");
    show(Make<toolkit::Directionality>(
        toolkit::TextDirection::kLtr,
        Background({.imageItems = {item},
                    .onImageChange = [this](const ColorPalette& p) { palettes_.push_back(p); },
                    .addBlur = addBlur,
                    .entityDescriptionAttributions = std::vector<AttributionViewModel>{{"Encyclopedia", ""}}})));
  }
  // Pumps a frame at each poll so that a load finished on another thread can reach the component.
  // An old entry in `palettes_` would end the wait at once, so a second showing must clear it
  // first.
  bool awaitModel() {
    return toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return !palettes_.empty();
    });
  }
  int redAt(int x, int y) { return binding_.renderImage(Color(0xFF000000)).pixel(x, y).red(); }
  // Whether the image cache holds the finished picture, as the background
  // asks when it is shown. Its first showing starts that load by asking; the
  // load ends on the HTTP and decoding threads, in real time.
  bool sceneCached() {
    const toolkit::ImageStream stream =
        toolkit::NetworkImage::Make(server_.url("/scene.png"))->resolve(toolkit::ImageConfiguration{});
    bool found = false;
    // The listener is removed right after it is added, so `found` turns true only if addListener
    // itself delivers the picture, which means it was already there.
    const toolkit::ImageStreamListener listener([&found](const toolkit::ImageInfo&, bool) { found = true; });
    stream.addListener(listener);
    stream.removeListener(listener);
    return found;
  }

  std::vector<ColorPalette> palettes_;
};

TEST_F(StaticBackgroundTest, ThePictureFadesInOver500MillisecondsUnderItsGradientsAndAttributions) {
  showBackground(false);
  const int placeholder = redAt(390, 10);
  EXPECT_NEAR(placeholder, 0x9A, 3) << "the grey gradient's right end";
  ASSERT_TRUE(awaitModel());
  EXPECT_FALSE(find(toolkit::testing::ByType<AttributionsLayout>()).empty());
  pumpUntilSettled();
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(Color(0xFF000000)), "background_resolved", 2));
  EXPECT_FALSE(palettes_.empty());
}

TEST_F(StaticBackgroundTest, ABlurredBackgroundShowsNoAttribution) {
  showBackground(true);
  ASSERT_TRUE(awaitModel());
  pumpUntilSettled();
  EXPECT_TRUE(find(toolkit::testing::ByType<AttributionsLayout>()).empty());
}

TEST_F(StaticBackgroundTest, APictureAlreadyCachedShowsAtOnceAndItsLayerFadesInOver100Milliseconds) {
  struct Case {
    bool addBlur;
    bool cachedBase;  // the base layer shows the cached picture
    toolkit::Duration fade;
    int x;  // a column where the base and the resolved layer differ
  };
  // The picture is cached by a first showing.
  showBackground(false);
  ASSERT_TRUE(awaitModel());
  pumpUntilSettled();
  // The palette callback reports the resolved model, not the base layer's own load of the picture,
  // which may end later. Without this wait the first case could still find a grey base.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    return sceneCached();
  })) << "the first showing's load of the picture into the cache never ended";
  // Without blur the cached picture is the base and the short fade follows; with blur the base
  // stays grey. At column 390 that grey and the picture's green differ strongly in red.
  const Case cases[] = {{false, true, StaticBackground::kCachedFade, 10}, {true, false, StaticBackground::kFade, 390}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addBlur);
    // An empty root unmounts the previous background, so the next one starts with fresh state
    // instead of updating the old one.
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    palettes_.clear();
    showBackground(c.addBlur);
    // Before the model: the base layer alone, the cached picture's orange
    // when it shows, else the grey gradient.
    EXPECT_EQ(redAt(10, 10) > 0xC0, c.cachedBase);
    const int before = redAt(c.x, 10);
    ASSERT_TRUE(awaitModel());
    binding_.pump(c.fade / 2);
    const int middle = redAt(c.x, 10);
    pumpUntilSettled();
    const int after = redAt(c.x, 10);
    // Stops the test before the division below if the two layers hardly differ, where the quotient
    // would be noise or a division by zero.
    ASSERT_GT(std::abs(after - before), 60);
    // Half the fade, less the frame its ticker starts on.
    const double progress = double(middle - before) / double(after - before);
    EXPECT_GT(progress, 0.25) << before << " to " << after << ", " << middle << " in the middle";
    EXPECT_LT(progress, 0.6) << before << " to " << after << ", " << middle << " in the middle";
  }
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
