// platform/toolkit/images/testing/test_files.h
//
// Helpers of the image and picture tests: pictures made with ImageMagick (and
// the other image tools) into a systest::TempDir, and file bytes.
//
// Example:
//   systest::TempDir folder("toolkit-images");
//   RunCommand("convert -size 8x8 xc:red " + folder.file("red.png"));
//   std::vector<uint8_t> bytes = ReadBytes(folder.file("red.png"));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"

namespace toolkit::testing {

// Runs a shell command line; fails the test, with what the command wrote on its
// standard error, when it does not succeed.
inline void RunCommand(const std::string& command) {
  const systest::ToolResult result = systest::RunShell(command);
  ASSERT_TRUE(result.ok()) << command << " (exit " << result.exitCode << "): " << result.err;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace toolkit::testing
