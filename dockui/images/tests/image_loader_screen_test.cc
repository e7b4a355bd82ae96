// A network picture on an image-serving content URL, asked for at its box's
// size times the pixel ratio, served over loopback, faded in and rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dockui/images/image_loader.h"
#include "dockui/images/image_url_util.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::images {
namespace {

using internal::ImageLoaderState;
using internal::ImageLoadingState;
using toolkit::testing::LoopbackServer;

// The box in logical pixels. showAt multiplies it by the pixel ratio to get the size it asks for:
// 448 × 250 at 1.0, 672 × 375 at 1.5.
constexpr double kBoxWidth = 448, kBoxHeight = 250;

// A picture drawn by ImageMagick at `width` × `height`: a diagonal gradient
// with a white disc in the middle and a dark bar along the bottom.
std::string MakePicture(int width, int height) {
  const std::string file = toolkit::testing::TestOutputPath("served_" + std::to_string(width) + ".png");
  // The circle primitive takes the centre and a point on the edge, so the disc's edge point lies r
  // to the right of the centre: 62 pixels for a height of 250.
  const int r = height / 4;
  // The command goes through a shell, so colours and drawing primitives stay in single quotes; a
  // bare #202020 would start a shell comment and cut off the output file.
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " -define gradient:direction=southeast gradient:'#1f5fbf'-'#f2a33a'" +
                              " -fill white -draw 'circle " + std::to_string(width / 2) + "," +
                              std::to_string(height / 2) + " " + std::to_string(width / 2 + r) + "," +
                              std::to_string(height / 2) + "'" + " -fill '#202020' -draw 'rectangle 0," +
                              std::to_string(height * 9 / 10) + " " + std::to_string(width) + "," +
                              std::to_string(height) + "' PNG32:" + file;
  // An ASSERT cannot be used in a function that returns a value, so a failed command is recorded
  // and the function still returns what it can read.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImageLoaderScreenTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
    const std::string host = server_.url("/");  // "http://127.0.0.1:PORT/"
    const std::string hostPort = host.substr(7, host.size() - 8);
    std::string pattern;
    // The host setting is a regular expression, so each dot is escaped; a bare dot would match any
    // character.
    for (char c : hostPort) {
      if (c == '.') pattern += '\\';
      pattern += c;
    }
    SetKastelHostSettings({.production = pattern});
  }
  void TearDown() override {
    // The loader leaves the tree before the host settings and image cache, which outlive the test,
    // are reset under it.
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    SetKastelHostSettings({});
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }

  ImageLoaderState& state() {
    auto& element = static_cast<toolkit::StatefulElement&>(findOne(toolkit::testing::ByType<ImageLoader>()));
    return static_cast<ImageLoaderState&>(element.state());
  }

  // Shows the content URL's picture in a 448 × 250 box at `ratio`; returns the
  // path the server was asked for.
  std::string showAt(double ratio) {
    setWindow({480 * ratio, 290 * ratio}, ratio);
    ImageUrlOptions size;
    // The same rounded size goes into the URL and into the served picture, so the reply has
    // exactly the pixels that were asked for.
    size.set_width(int(std::lround(kBoxWidth * ratio)));
    size.set_height(int(std::lround(kBoxHeight * ratio)));
    const std::string url = mergeImageUrlOptions(server_.url("/AF1QipNm7photo"), size);
    // The route is keyed from "/AF1" on, options included, because the port changes between runs.
    // Holding the reply keeps the loader in kLoading until release() below.
    server_.route("GET", url.substr(url.find("/AF1")),
                  {.headers = {{"Content-Type", "image/png"}},
                   .chunks = {MakePicture(size.width(), size.height())},
                   .hold = true});

    show(toolkit::Make<toolkit::Directionality>(
        toolkit::TextDirection::kLtr,
        toolkit::Make<toolkit::Container>(toolkit::Container::Args{
            .color = toolkit::Color(0xFFFFFFFF),
            .child = toolkit::Make<toolkit::Center>(ImageLoader::Make(
                {.image = toolkit::ImageView::Network(
                     url, {.width = kBoxWidth, .height = kBoxHeight, .fit = toolkit::BoxFit::kCover}, {.scale = ratio}),
                 .maxFadeDuration = toolkit::Milliseconds(300)}))})));
    EXPECT_EQ(state().phase(), ImageLoadingState::kLoading);
    // The request crosses a real socket, so this waits in real time. Without a request the empty
    // path fails the caller's suffix check.
    if (!toolkit::testing::AwaitRealCondition([&] { return server_.requests().size() >= 1; })) return {};
    // The picture takes 200 ms of the app's clock to arrive.
    isolate_.advance(toolkit::Milliseconds(200));
    // Released only after the clock has moved: a load measured as zero would skip the fade and
    // never show kTransitioning.
    server_.release();
    toolkit::testing::AwaitRealCondition([&] { return state().phase() != ImageLoadingState::kLoading; });
    EXPECT_EQ(state().phase(), ImageLoadingState::kTransitioning);
    pumpUntilSettled();
    EXPECT_EQ(state().phase(), ImageLoadingState::kDone);
    return server_.requests()[0].path();
  }

  LoopbackServer server_;
};

TEST_F(ImageLoaderScreenTest, ContentUrlSizedForTheBoxFadesInAndRenders) {
  const std::string path = showAt(1.0);
  EXPECT_TRUE(path.ends_with("=w448-h250")) << path;
  const toolkit::Image screen = binding_.renderImage(toolkit::Color(0xFFFFFFFF));
  screen.writePng(toolkit::testing::TestOutputPath("image_loader_screen.png"));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(screen, "image_loader_screen", 2));
}

TEST_F(ImageLoaderScreenTest, APixelRatioOfOneAndAHalfAsksForMorePixels) {
  const std::string path = showAt(1.5);
  EXPECT_TRUE(path.ends_with("=w672-h375")) << path;
  const toolkit::Image screen = binding_.renderImage(toolkit::Color(0xFFFFFFFF));
  // The window is 480 logical pixels wide, and 480 × 1.5 = 720, so the rendering is in device
  // pixels.
  EXPECT_EQ(screen.width(), 720);
  screen.writePng(toolkit::testing::TestOutputPath("image_loader_screen_1.5.png"));
  // The disc's centre is white and the bar along the bottom is dark.
  EXPECT_EQ(screen.pixel(360, 217).red(), 255);
  // The picture fills rows 30 to 405 of 435 and its bar starts 337 rows down, at 367. The sampled
  // row is 217 + 168 = 385, inside the bar.
  EXPECT_LT(screen.pixel(360, 217 + int(250 * 1.5 * 0.45)).red(), 64);
}

}  // namespace
}  // namespace dockui::images
