// Reading a screen's QR code back with an outside tool, for the tests of the QR
// page: ReadQr() writes the image to a PNG in a temporary folder of its own
// and decodes it with zbarimg.
#pragma once

#include <string>
#include <utility>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "platform/toolkit/painting/image.h"

namespace dockui::browser::send_to_phone::testing {

// What zbarimg reads from `image` ("<text>\n" per code), and whether it found one.
inline std::pair<std::string, bool> ReadQr(const toolkit::Image& image, const std::string& name) {
  const systest::TempDir folder("qr_reading");
  const std::string png = folder.file(name + ".png");
  image.writePng(png);
  const systest::ToolResult decoded = systest::RunTool({"zbarimg", "--quiet", "--raw", png});
  return {decoded.out, decoded.ok()};
}

}  // namespace dockui::browser::send_to_phone::testing
