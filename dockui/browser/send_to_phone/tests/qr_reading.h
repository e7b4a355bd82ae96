// Reading a screen's QR code back with an outside tool, for the tests of the QR
// page: ReadQr() writes the image to a temporary PNG and decodes it with zbarimg.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "testing/systest/tool.h"
#include "platform/toolkit/painting/image.h"

namespace dockui::browser::send_to_phone::testing {

// What zbarimg reads from `image` ("<text>\n" per code), and whether it found one.
inline std::pair<std::string, bool> ReadQr(const toolkit::Image& image, const std::string& name) {
  const std::filesystem::path png = std::filesystem::temp_directory_path() / (name + ".png");
  image.writePng(png.string());
  const systest::ToolResult decoded = systest::RunTool({"zbarimg", "--quiet", "--raw", png.string()});
  std::filesystem::remove(png);
  return {decoded.out, decoded.ok()};
}

}  // namespace dockui::browser::send_to_phone::testing
