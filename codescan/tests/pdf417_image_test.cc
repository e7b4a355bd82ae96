// PDF417 symbols made by zint, read through the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"
#include "codescan/tests/test_images.h"

namespace linnwader {
namespace {

using testing::GrayImage;
using testing::LoadGray;
using testing::Quote;
using testing::TempDir;
using testing::ZintPng;

// Runs the driver on the loaded image and returns what it found, limited to PDF417 unless the
// caller passes other formats, so that no other reader's result enters the count a test checks.
std::vector<Barcode> RecognizePdf417(const GrayImage& image, int32_t formats = kFormatPdf417) {
  RecognitionOptions options;
  options.barcodeFormats = formats;
  std::vector<Barcode> out;
  Linnwader::Recognize(image.luminance(), options, &out);
  return out;
}

// Brackets each value so that an empty one or stray spaces show in a failure message; no results
// give an empty string.
std::string Texts(const std::vector<Barcode>& results) {
  std::string s;
  for (const Barcode& b : results) s += "[" + b.rawValue + "] ";
  return s;
}

TEST(Pdf417Image, ReadsAPlainSymbol) {
  TempDir dir;
  const std::string file = dir.path("p.png");
  ZintPng("-b PDF417 --scale=2 -d " + Quote("Hello PDF417 world 12345"), file);
  const GrayImage image = LoadGray(file, "-bordercolor white -border 20");
  const std::vector<Barcode> results = RecognizePdf417(image);
  // Must be an ASSERT: it ends the test before results[0] is read from an empty list.
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, "Hello PDF417 world 12345");
}

}  // namespace
}  // namespace linnwader
