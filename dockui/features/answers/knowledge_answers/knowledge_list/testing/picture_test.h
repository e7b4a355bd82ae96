// Shared by the answers' screen tests (the knowledge cards and pages, the place
// pages): pictures made by ImageMagick, and a widget test on a 1280 × 800 window
// that forgets every decoded picture when it ends. Tests link
// dockui_features_answers_knowledge_answers_knowledge_list_testing.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers::testing {

// A PNG of `width` × `height`, a vertical gradient of `colours` ("#RRGGBB-#RRGGBB"),
// also written to the test's out folder as <name>.png.
inline std::string GradientPng(const std::string& name, const std::string& colours, int width, int height) {
  const std::string path = toolkit::testing::TestOutputPath(name + ".png");
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " gradient:'" + colours + "' PNG32:" + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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

}  // namespace dockui::features::answers::knowledge_answers::testing
