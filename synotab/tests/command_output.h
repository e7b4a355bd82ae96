// synotab/tests/command_output.h
//
// CommandOutput(): runs a shell command and returns its standard output; a
// non-zero exit fails the calling test.
#pragma once

#include <cstdio>
#include <string>

#include "gtest/gtest.h"

namespace synotab::test_support {

inline std::string CommandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

}  // namespace synotab::test_support
