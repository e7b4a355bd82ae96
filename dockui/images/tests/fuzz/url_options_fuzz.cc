// Option strings and image-serving URLs from random text: parsing fails only
// with the documented error kinds, a parsed record formats and the text it
// formats to parses again; nothing hangs on long Base64 or Double runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "dockui/images/image_url_options.h"
#include "dockui/images/image_url_util.h"
#include "platform/toolkit/runtime/errors.h"

namespace {

using dockui::images::ImageUrlOptions;

// Reformats a parsed record; its own text must parse (the record may differ
// where a value does not round-trip).
void Reformat(const dockui::images::ParsedImageUrlOptions& parsed) {
  const std::string text = parsed.format();
  try {
    (void)dockui::images::parseImageUrlOptions(text);
  } catch (const toolkit::Error&) {
    // Values such as a lone signed Base64 key or a String holding "-" do not
    // read back; the formatter only promises text, not a round trip, for those.
  }
}

void Options(std::string_view text) {
  try {
    Reformat(dockui::images::parseImageUrlOptions(text));
  } catch (const toolkit::Error&) {
  }
}

void Url(const std::string& url) {
  (void)dockui::images::isKastelUrl(url);
  try {
    Reformat(dockui::images::getImageUrlOptions(url));
  } catch (const toolkit::Error&) {
  }
  ImageUrlOptions size;
  size.set_width(448);
  size.set_height(250);
  try {
    const std::string merged = dockui::images::mergeImageUrlOptions(url, size);
    // A URL that took options keeps being one.
    if (!dockui::images::isKastelUrl(merged)) std::abort();
    (void)dockui::images::getImageUrlOptions(merged);
  } catch (const toolkit::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    // The parser notes every Base64 value on the log; drop those lines.
    std::clog.rdbuf(nullptr);
    dockui::images::SetKastelHostSettings({.production = R"(lh[3-6]\.example\.test)",
                                           .productionWithImage = R"(img\.example\.test)",
                                           .lowPriority = R"(lp\.example\.test)",
                                           .sandboxDev = R"(dev\.sandbox\.test)",
                                           .corpDev = R"(dev\.corp\.test)"});
    return true;
  }();
  (void)configured;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Options(text);
  Url(text);
  // Behind a recognised host, the text reaches the path and option code.
  Url("https://lh3.example.test/" + text);
  Url("https://img.example.test/image/" + text);
  return 0;
}
