// Reading a screen's QR code back with outside tools, for the tests of the QR
// page: RunCommand() runs a shell command, ReadQr() writes the image to a
// temporary PNG and decodes it with zbarimg.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/toolkit/painting/image.h"

namespace dockui::browser::send_to_phone::testing {

// The standard output of `command`, and whether it exited with 0.
inline std::pair<std::string, bool> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", false};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return {out, pclose(pipe) == 0};
}

// What zbarimg reads from `image` ("<text>\n" per code), and whether it found one.
inline std::pair<std::string, bool> ReadQr(const toolkit::Image& image, const std::string& name) {
  const std::filesystem::path png = std::filesystem::temp_directory_path() / (name + ".png");
  image.writePng(png.string());
  auto decoded = RunCommand("zbarimg --quiet --raw '" + png.string() + "'");
  std::filesystem::remove(png);
  return decoded;
}

}  // namespace dockui::browser::send_to_phone::testing
