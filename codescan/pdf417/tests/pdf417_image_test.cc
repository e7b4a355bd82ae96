// PDF417 symbols made by zint, read through the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"
#include "codescan/testing/recognition.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

using testing::GrayImage;
using testing::LoadGray;
using testing::Quote;
using systest::TempDir;
using testing::ZintPng;
using testing::Texts;

// Limits recognition to PDF417 by default, so no other format can add results to the counts
// checked below.
std::vector<Barcode> RecognizePdf417(const GrayImage& image, int32_t formats = kFormatPdf417) {
  return testing::RecognizeImage(image, formats);
}

TEST(Pdf417Image, ReadsAPlainSymbol) {
  TempDir dir("codescan_pdf417");
  const std::string file = dir.file("p.png");
  ZintPng("-b PDF417 --scale=2 -d " + Quote("Hello PDF417 world 12345"), file);
  // The border puts a light margin around the symbol.
  const GrayImage image = LoadGray(file, "-bordercolor white -border 20");
  const std::vector<Barcode> results = RecognizePdf417(image);
  ASSERT_EQ(results.size(), 1u) << Texts(results);
  EXPECT_EQ(results[0].rawValue, "Hello PDF417 world 12345");
}

TEST(Pdf417Image, ReadsSymbolsSlantedByPerspective) {
  // A pull of a few per cent of a wide symbol's width slants its short start
  // and stop edges by 10 to 30 degrees against the rows.
  TempDir dir("codescan_pdf417");
  const std::string file = dir.file("p.png");
  const std::string text = "PDF417 three columns 31229";
  ZintPng("-b PDF417 --scale=2 --cols=3 -d " + Quote(text), file);
  // Loaded without a border, because the corner coordinates below refer to the bare symbol.
  const GrayImage plain = LoadGray(file);
  const int32_t w = plain.width, h = plain.height;
  for (const int pull : {5, 10}) {
    SCOPED_TRACE(pull);
    const int32_t d = w * pull / 100, e = h * pull / 100;
    // Pairs of source and target corners. With w = 300 and a pull of 10, d is 30: the top left
    // corner moves right by 30 and the bottom right one left by 15, while the other two move
    // vertically.
    const std::string corners = "0,0 " + std::to_string(d) + ",0  " + std::to_string(w) + ",0 " +
                                std::to_string(w) + "," + std::to_string(e / 2) + "  " +
                                std::to_string(w) + "," + std::to_string(h) + " " +
                                std::to_string(w - d / 2) + "," + std::to_string(h) + "  0," +
                                std::to_string(h) + " 0," + std::to_string(h - e);
    // The border is added after the distortion, since adding it first would shift the corners.
    // White virtual pixels fill the area the warped symbol no longer covers.
    const std::vector<Barcode> results = RecognizePdf417(
        LoadGray(file, "-virtual-pixel white -distort Perspective '" + corners +
                           "' -bordercolor white -border 40"));
    ASSERT_EQ(results.size(), 1u) << Texts(results);
    EXPECT_EQ(results[0].rawValue, text);
  }
}

TEST(Pdf417Image, SymbolsSideBySideEachKeepTheirOwnCorners) {
  TempDir dir("codescan_pdf417");
  // Symbols of different heights whose rows overlap, in both orders: a start
  // pattern also pairs with the other symbol's stop pattern.
  ZintPng("-b PDF417 --scale=2 --secure=4 --cols=4 -d " + Quote("PDF417 level 4, 123"),
          dir.file("a.png"));
  ZintPng("-b PDF417 --scale=2 --rows=12 -d " + Quote("PDF417 rows 456"), dir.file("b.png"));
  // Swapping the order puts the taller symbol once on each side of the seam.
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "taller symbol first" : "taller symbol second");
    const std::string first = dir.file(aFirst ? "a.png" : "b.png");
    const std::string second = dir.file(aFirst ? "b.png" : "a.png");
    // The images are joined left to right and centred vertically, so the rows of the shorter
    // symbol lie within those of the taller one.
    const GrayImage image = LoadGray(
        first, "-bordercolor white -border 40 -gravity center \\( " + Quote(second) +
                   " -bordercolor white -border 40 \\) -background white +append");
    const std::vector<Barcode> results = RecognizePdf417(image);
    // Exactly two results: a quad made of one symbol's start and the other's stop must not add a
    // third.
    ASSERT_EQ(results.size(), 2u) << Texts(results);
    // The first symbol with its border is its own width plus 80 pixels wide.
    const std::string firstText = aFirst ? "PDF417 level 4, 123" : "PDF417 rows 456";
    const int32_t firstWidth = LoadGray(first, "-bordercolor white -border 40").width;
    for (const Barcode& b : results) {
      SCOPED_TRACE(b.rawValue);
      ASSERT_EQ(b.cornerPoints.size(), 4u);
      // All four corners must be on the symbol's own side of the seam. Corners taken from a mixed
      // pair would lie on both sides.
      for (const Point& p : b.cornerPoints) {
        if (b.rawValue == firstText) {
          EXPECT_LT(p.x, firstWidth);
        } else {
          EXPECT_GT(p.x, firstWidth);
        }
      }
    }
  }
}

}  // namespace
}  // namespace linnwader
