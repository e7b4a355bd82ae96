#include <gtest/gtest.h>

#include "codescan/driver/linnwader.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

using testing::GrayImage;
using systest::TempDir;

TEST(QrImages, AGeneratedSymbolDecodes) {
  TempDir dir("codescan_qr");
  testing::QrencodePng("-s 4 -m 4", "Hello, world", dir.file("a.png"));
  GrayImage image = testing::LoadGray(dir.file("a.png"));
  std::vector<Barcode> results;
  Linnwader::Recognize(image.luminance(), RecognitionOptions(), &results);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].rawValue, "Hello, world");
}


// From version 7 up, the alignment grid samples each region between alignment
// patterns through its own transform: symbols bent too far for the one
// transform of the finder patterns are read with it, and only with it.
TEST(QrImages, TheAlignmentGridReadsBentSymbolsOfVersionSevenAndUp) {
  struct Case {
    const char* version;
    const char* bend;
  };
  const Case cases[] = {
      {"7", "-distort Barrel '0 0 0.1'"},
      {"10", "-distort Barrel '0 0 0.05'"},
      {"15", "-wave 3x400"},
  };
  TempDir dir("codescan_qr");
  for (const Case& c : cases) {
    testing::QrencodePng(std::string("-s 4 -m 4 -v ") + c.version, "alignment grid", dir.file("g.png"));
    const GrayImage image = testing::LoadGray(dir.file("g.png"), c.bend);
    for (bool grid : {false, true}) {
      RecognitionOptions options;
      options.barcodeFormats = kFormatQrCode;
      options.enableQrAlignmentGrid = grid;
      std::vector<Barcode> results;
      Linnwader::Recognize(image.luminance(), options, &results);
      if (!grid) {
        EXPECT_TRUE(results.empty()) << "version " << c.version << " " << c.bend;
        continue;
      }
      ASSERT_EQ(results.size(), 1u) << "version " << c.version << " " << c.bend;
      EXPECT_EQ(results[0].rawValue, "alignment grid");
    }
  }
}

}  // namespace
}  // namespace linnwader
