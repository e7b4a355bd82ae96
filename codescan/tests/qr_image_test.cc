#include <gtest/gtest.h>

#include "codescan/driver/linnwader.h"
#include "codescan/tests/test_images.h"

namespace linnwader {
namespace {

using testing::GrayImage;
using testing::TempDir;

TEST(QrImages, AGeneratedSymbolDecodes) {
  TempDir dir;
  testing::QrencodePng("-s 4 -m 4", "Hello, world", dir.path("a.png"));
  GrayImage image = testing::LoadGray(dir.path("a.png"));
  std::vector<Barcode> results;
  Linnwader::Recognize(image.luminance(), RecognitionOptions(), &results);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].rawValue, "Hello, world");
}

}  // namespace
}  // namespace linnwader
