// Recognition of a test picture through the driver, for the readers' image
// tests: the symbols found with the given formats, and their texts for a
// failure message. Header-only, so that a test of either build takes it with
// the core it links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"
#include "codescan/testing/test_images.h"

namespace linnwader::testing {

inline std::vector<Barcode> RecognizeImage(const GrayImage& image, int32_t formats) {
  RecognitionOptions options;
  options.barcodeFormats = formats;
  std::vector<Barcode> out;
  Linnwader::Recognize(image.luminance(), options, &out);
  return out;
}

// "[text] [text] ": what a recognition found.
inline std::string Texts(const std::vector<Barcode>& results) {
  std::string s;
  for (const Barcode& b : results) s += "[" + b.rawValue + "] ";
  return s;
}

}  // namespace linnwader::testing
