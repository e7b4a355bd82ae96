/*
 * Covers the sizing of image URLs at three levels: the rewriting of the text, the provider that
 * turns a layout size into a cache key, and a widget that fetches a picture from a loopback server
 * and paints it. The image-serving pattern and the map host are settings shared by the whole
 * process, so the fixtures set them before their tests. The lookup of the map host needs a process
 * in which it has not been read yet, so its test does its work in child processes.
 */
#include "dockui/presenter/widgets.image/image_url_sizing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "dockui/images/image_url_util.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Size;

class ImageUrlSizingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This pattern is a regular expression with escaped dots, while the map host is given as plain
    // text. Both are set because adaptUrl() treats the two kinds of URL differently.
    images::SetKastelHostSettings({.production = R"(img\.example\.test)"});
    SetMapImageHost("maps.example.test");
  }
  void TearDown() override { images::SetKastelHostSettings({}); }
};

TEST(MapImageHost, TheSystemPropertyGivesTheHostOnFirstUseAndTheStandInsHostWithout) {
  // The threadsafe style starts the program anew for each death test. The fast style would only
  // fork and so inherit a host that an earlier test had already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // fresh processes: nothing read yet
  EXPECT_EXIT(
      {
        std::exit(MapImageHost() == kDefaultMapImageHost && isMapImage("https://maps.example.test/maps/vt/x") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        platform::properties::Set(kMapImageHostProperty, "tiles.example.test");
        std::exit(isMapImage("https://tiles.example.test/maps/vt/x") && !isMapImage("https://maps.example.test/maps/vt/x")
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ImageUrlSizingTest, AdaptUrlSizesImageServingAndMapUrlsAndLeavesOthers) {
  struct Case {
    const char* url;
    std::optional<double> ratio;
    Size size;
    const char* expected;
  };
  // Sizes are logical pixels: 200 × 100 at 1.5 becomes w300-h150, and an absent ratio counts as
  // 1.0. Fractions are cut, not rounded, so 0.9 × 10.7 gives w0-h10. Map URLs carry half the
  // device pixels with a fixed `s=2.0`: 801 × 601 at 1.0 gives 400 and 300, and 100 × 50 at 2.0
  // gives 100 and 50.
  const Case cases[] = {
      // Width and height replaced, the other options kept.
      {"https://img.example.test/abc=w10-h10-c", 1.5, {200, 100}, "https://img.example.test/abc=w300-h150-c"},
      {"https://img.example.test/abc=s0", std::nullopt, {200, 100}, "https://img.example.test/abc=s0-w200-h100"},
      {"https://img.example.test/abc", 1.0, {0.9, 10.7}, "https://img.example.test/abc=w0-h10"},
      // The map query: exactly w, h and s, in this order; the old query goes.
      {"https://maps.example.test/maps/vt/data?x=1&w=9", 1.0, {801, 601},
       "https://maps.example.test/maps/vt/data?w=400&h=300&s=2.0"},
      {"http://maps.example.test/maps/vt/pb#top", 2.0, {100, 50}, "http://maps.example.test/maps/vt/pb?w=100&h=50&s=2.0#top"},
      // The host's dots match any character (the pattern keeps them unescaped).
      {"https://mapsxexample.test/maps/vt/a", 1.0, {10, 10}, "https://mapsxexample.test/maps/vt/a?w=5&h=5&s=2.0"},
      // Another path, another host, or the pattern not at the start: unchanged.
      {"https://maps.example.test/maps/other/a?x=1", 2.0, {10, 10}, "https://maps.example.test/maps/other/a?x=1"},
      {"https://example.org/cat.png", 2.0, {10, 10}, "https://example.org/cat.png"},
      {"see https://maps.example.test/maps/vt/a", 2.0, {10, 10}, "see https://maps.example.test/maps/vt/a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adaptUrl(c.url, c.ratio, c.size), c.expected) << c.url;
  }
  EXPECT_TRUE(isMapImage("http://maps.example.test/maps/vt/"));
  // The scheme is part of the match: http and https pass, ftp does not.
  EXPECT_FALSE(isMapImage("ftp://maps.example.test/maps/vt/"));
}

TEST_F(ImageUrlSizingTest, APixelSizeThatIsNotFiniteIsAnArgumentError) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(adaptUrl("https://img.example.test/abc", 1.0, {inf, 10}), toolkit::ArgumentError);
  EXPECT_THROW(adaptUrl("https://maps.example.test/maps/vt/a", 1.0, {10, inf}), toolkit::ArgumentError);
  // 3e9 is finite but does not fit a signed 32-bit integer (at most 2147483647), so it is refused
  // like infinity.
  EXPECT_THROW(adaptUrl("https://img.example.test/abc", 1.0, {3e9, 10}), toolkit::ArgumentError);
  // A URL that takes no size does not care.
  EXPECT_EQ(adaptUrl("https://example.org/a.png", 1.0, {inf, inf}), "https://example.org/a.png");
}

TEST_F(ImageUrlSizingTest, TheKeyIsTheNetworkKeyOfTheAdaptedUrlAndTheProviderEqualsOnlyItself) {
  // This fixture has no widget binding, so the test supplies the isolate itself.
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  // Two providers for one URL are unequal, yet the keys they give for the same size are equal. The
  // cache therefore shares the picture by key, not by provider.
  auto a = KastelNetworkImage::Make("https://img.example.test/abc");
  auto b = KastelNetworkImage::Make("https://img.example.test/abc");
  EXPECT_TRUE(toolkit::ProvidersEqual(a, a));
  EXPECT_FALSE(toolkit::ProvidersEqual(a, b));

  toolkit::Future<toolkit::ImageKey> key = a->obtainKey({.size = Size(200, 100), .devicePixelRatio = 1.5});
  ASSERT_TRUE(key.isCompleted());  // synchronously, so cached pictures arrive at once
  // The key is that of a plain NetworkImage on the adapted URL, so the picture is cached as if
  // that URL had been asked for directly.
  EXPECT_EQ(key.value(), toolkit::ImageKey(toolkit::NetworkImage::Make("https://img.example.test/abc=w300-h150")));
  EXPECT_EQ(b->obtainKey({.size = Size(200, 100), .devicePixelRatio = 1.5}).value(), key.value());

  // Without a size, or with an unbounded one, the key fails.
  for (const toolkit::ImageConfiguration& bad :
       {toolkit::ImageConfiguration{.devicePixelRatio = 1.0},
        toolkit::ImageConfiguration{.size = Size(std::numeric_limits<double>::infinity(), 10)}}) {
    // The error arrives inside the future and is not thrown by obtainKey() itself.
    toolkit::Future<toolkit::ImageKey> failed = a->obtainKey(bad);
    ASSERT_TRUE(failed.hasError()) << bad.toString();
    EXPECT_THROW(failed.error().rethrow(), toolkit::ArgumentError);
  }
}

// Makes a one-colour PNG with ImageMagick's `convert`, which must be installed, and returns its
// bytes. `color` must begin with '#': the first character is skipped for the file name, so two
// sizes of one colour write to the same file.
std::string MakePng(int width, int height, const char* color) {
  const std::string file = toolkit::testing::TestOutputPath(std::string("served_") + (color + 1) + ".png");
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:'" +
                              color + "' PNG32:" + file;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AutoSizeImageTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    toolkit::ImageCache::Instance().clear();
    images::SetKastelHostSettings({.production = R"(127\.0\.0\.1:)" + std::to_string(server_.port())});
  }
  void TearDown() override {
    images::SetKastelHostSettings({});
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
  toolkit::testing::LoopbackServer server_;
};

TEST_F(AutoSizeImageTest, ThePictureIsRequestedAtTheLaidOutPixelSize) {
  setWindow({600, 450}, 1.5);
  // Only the adapted path has a route, and it is set before the widget is shown. A request at
  // another size would get no picture.
  server_.route("GET", "/AF1photo=s0-w300-h150",
                {.headers = {{"Content-Type", "image/png"}}, .chunks = {MakePng(300, 150, "#43A047")}});
  show(toolkit::Make<toolkit::Center>(toolkit::Make<toolkit::SizedBox>(
      200, 100, TLImage::autoSizeImage(server_.url("/AF1photo=s0"), toolkit::BoxFit::kCover))));
  // The request travels in real time, which pumping the test clock does not advance.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] { return server_.requests().size() >= 1; }));
  EXPECT_EQ(server_.requests()[0].path(), "/AF1photo=s0-w300-h150");
  // The picture arrives, then fades in over 350 ms.
  // (The pulsing placeholder is grey: its channels differ by a few steps.)
  toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    toolkit::Color pixel = binding_.renderImage().pixel(300, 225);
    // The finished colour has green 160 and red 67, a gap of 93, so a gap above 20 means the
    // picture has begun to show.
    return pixel.green() - pixel.red() > 20;
  });
  // 400 ms outlasts the fade, so the colour can be compared exactly; before that it is mixed with
  // what lies below.
  binding_.pump(toolkit::Milliseconds(400));
  EXPECT_EQ(binding_.renderImage().pixel(300, 225), toolkit::Color(0xFF43A047));
}

}  // namespace
}  // namespace dockui::presenter
