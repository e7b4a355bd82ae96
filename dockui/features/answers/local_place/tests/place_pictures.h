// Pictures for the place tests, made by ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/toolkit/painting/testing/image_testing.h"

namespace dockui::features::answers::local_place::testing {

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

}  // namespace dockui::features::answers::local_place::testing
