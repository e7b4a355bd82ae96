// Prints, for each sample URL (or each URL given on the command line), its
// options and the URL rewritten for a 448 × 250 box at ratios 1.0 and 1.5.
// The host sets are the sample deployment's; a URL that fails prints its error.
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "dockui/images/image_url_options.h"
#include "dockui/images/image_url_util.h"
#include "platform/toolkit/runtime/errors.h"

namespace {

using dockui::images::ImageUrlOptions;

std::string Describe(const dockui::images::ParsedImageUrlOptions& parsed) {
  std::string fields = parsed.options.ShortDebugString();
  return "\"" + parsed.format() + "\"" + (fields.empty() ? "" : "  {" + fields + "}");
}

int Check(const std::string& url) {
  std::cout << url << "\n";
  try {
    std::cout << "  kastel url: " << (dockui::images::isKastelUrl(url) ? "yes" : "no") << "\n";
    const std::string options = Describe(dockui::images::getImageUrlOptions(url));
    std::cout << "  options:    " << options << "\n";
    for (double ratio : {1.0, 1.5}) {
      ImageUrlOptions size;
      size.set_width(int(std::lround(448 * ratio)));
      size.set_height(int(std::lround(250 * ratio)));
      std::cout << "  at " << dockui::images::FormatDouble(ratio) << ":     "
                << dockui::images::mergeImageUrlOptions(url, size) << "\n";
    }
  } catch (const toolkit::Error& e) {
    std::cout << "  error:      " << e.toString() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  dockui::images::SetKastelHostSettings({.production = R"(lh[3-6]\.example\.test)",
                                         .productionWithImage = R"(img\.example\.test)"});
  std::vector<std::string> urls(argv + 1, argv + argc);
  bool samples = urls.empty();
  if (samples) {
    urls = {"https://lh3.example.test/AF1QipNm7photo",
            "https://lh4.example.test/AF1QipNm7photo=s0-c?authuser=1#top",
            "https://lh5.example.test/p/AF1QipNm7photo=w100-h80-Ic42",
            "https://img.example.test/image/AF1QipNm7photo=w96",
            "https://lh6.example.test/-aBcD/AAAAAAAAAAI/AAAAAAAAAAA/xyz/s64-c/photo.jpg",
            "https://lh3.example.test/-aBcD/AAAAAAAAAAI/AAAAAAAAAAA/xyz/photo.jpg",
            "https://lh3.example.test/AF1QipNm7photo=w100-zz9",
            "https://elsewhere.example.test/photo=w100"};
  }
  int failures = 0;
  for (const auto& url : urls) failures += Check(url);
  // The samples end with two URLs that must fail.
  return samples ? (failures == 2 ? 0 : 1) : (failures == 0 ? 0 : 1);
}
