// Pictures for the features' screen and road tests, each also written to the
// test's out folder under the name it is given, and a widget test on the
// device's 1280 × 800 window that forgets every decoded picture when it ends.
// Tests link dockui_features_testing_pictures.
//
// Example:
//   server.route("GET", "/photo.png", toolkit::testing::Answer{
//       .chunks = {features::testing::SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "photo.png")}});
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::testing {

// The bytes of the file at `path` (empty when it cannot be read).
inline std::string ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG of `width` × `height` in one colour, made by the toolkit's own encoder.
inline std::string SolidPng(int width, int height, toolkit::Color color, const std::string& name) {
  toolkit::Image image(width, height);
  image.fill(color);
  const std::string path = toolkit::testing::TestOutputPath(name);
  image.writePng(path);
  return ReadPicture(path);
}

// A PNG of `width` × `height`, a vertical gradient of `colours` ("#RRGGBB-#RRGGBB"),
// made by ImageMagick and written as <name>.png.
inline std::string GradientPng(const std::string& name, const std::string& colours, int width, int height) {
  const std::string path = toolkit::testing::TestOutputPath(name + ".png");
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " gradient:'" + colours + "' PNG32:" + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadPicture(path);
}

class PictureTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { setWindow({1280, 800}); }
  void TearDown() override {
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
};

}  // namespace dockui::features::testing
