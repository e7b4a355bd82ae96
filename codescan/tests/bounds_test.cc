// The readers' work and memory per recognition bounded by the picture's size,
// whatever the picture shows: crowded pictures, narrow pictures and many
// symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "codescan/driver/candidates.h"
#include "codescan/driver/linnwader.h"
#include "codescan/image/binarizer.h"
#include "codescan/pdf417/pdf417_reader.h"
#include "codescan/qrcode/detector.h"
#include "codescan/testing/crowded_pictures.h"
#include "codescan/testing/test_images.h"
#include "platform/log/log.h"
#include "testing/systest/child.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

namespace crowded = testing::crowded;

size_t CountContaining(const platform::log::CaptureSink& log, const std::string& needle) {
  const std::vector<std::string> texts = log.Texts(kLogTag);
  return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.find(needle) != std::string::npos;
  }));
}

BwImage Binarized(const crowded::Picture& picture) {
  BwImage image;
  EXPECT_TRUE(LocalBlockBinarizer::Binarize(picture.luminance(), &image));
  image.BuildRleImage();
  return image;
}

// ---- QR finder patterns ----------------------------------------------------

TEST(CrowdedPictures, FinderLikeSquaresMergeWithoutComparingEveryPair) {
  // Half a million finder-like squares: merging each sighting against every
  // pattern found so far took far longer than the test's time-out.
  const crowded::Picture picture = crowded::FinderSquares(8192, 4096);
  const BwImage image = Binarized(picture);
  std::vector<qrcode::FinderPattern> dark, light;
  qrcode::FinderPatternDetector::Detect(image, &dark, &light);
  // Equal squares: the most often seen 9 are kept, each seen on several rows
  // (the rows through its centre square).
  ASSERT_EQ(dark.size(), 9u);
  for (const qrcode::FinderPattern& p : dark) {
    EXPECT_GE(p.count, 2.0f);
    EXPECT_NEAR(p.moduleSize, 1.0f, 0.3f);
  }
}

// ---- PDF417 start and stop lines -------------------------------------------

TEST(CrowdedPictures, StartLinesPairOnlyWithTheNearestStopsThatCouldCloseThem) {
  // Bands of bare start and stop patterns, 32 of each across and 24 bands
  // down: every start paired with every stop made 300,000 outlines.
  const crowded::Picture picture = crowded::StartStopBands(1280, 960, 6);
  const BwImage image = Binarized(picture);
  const pdf417::PatternLines lines = Pdf417Reader::FindPatternLines(image);
  const size_t starts = lines.lists[0].size() + lines.lists[2].size();
  ASSERT_GE(lines.lists[0].size(), 500u);
  const std::vector<pdf417::SymbolQuad> quads = Pdf417Reader::FindSymbolQuads(image);
  EXPECT_GT(quads.size(), 0u);
  EXPECT_LE(quads.size(), 8 * starts) << "at most 8 stops per start line";
  for (const pdf417::SymbolQuad& q : quads) {
    // One of the 8 nearest stops (one every 40 pixels along a band, a band
    // every 40 rows), no further up or down than across.
    const float across = std::abs(q.p[2].x - q.p[0].x), down = std::abs(q.p[2].y - q.p[0].y);
    EXPECT_LT(across, 4 * 40 + 40);
    EXPECT_LE(down, across + 6);
  }
}

TEST(CrowdedPictures, BandsOfStartAndStopPatternsReadBoundedAndLoggedOnce) {
  // PDF417 alone, so every bound that cuts is the reader's; recognition of
  // this picture took 17 minutes when every pairing was read.
  platform::log::CaptureSink log;
  const crowded::Picture picture = crowded::StartStopBands(1280, 960, 6);
  RecognitionOptions options;
  options.barcodeFormats = kFormatPdf417;
  std::vector<Barcode> results;
  Linnwader::Recognize(picture.luminance(), options, &results);
  EXPECT_TRUE(results.empty());
  // The reader runs four times (two binarizations, each read both ways);
  // each bound that cut is logged once.
  EXPECT_EQ(CountContaining(log, "PDF417 outlines"), 1u) << "768 start lines, 512 outlines";
  EXPECT_LE(CountContaining(log, "PDF417 pattern lines"), 1u);
  for (const std::string& t : log.Texts(kLogTag)) {
    EXPECT_NE(t.find("the rest are not read"), std::string::npos) << t;
  }
}

TEST(CrowdedPictures, ASheetOfSixtySmallLabelsReadsEveryLabel) {
  systest::TempDir dir("codescan_bounds");
  constexpr int32_t kColumns = 6, kRows = 10;
  const int32_t width = 1280, height = 960;
  crowded::Picture sheet = crowded::Blank(width, height);
  std::set<std::string> texts;
  for (int32_t k = 0; k < kColumns * kRows; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "Label %02d of the sheet", k);
    texts.insert(text);
    const std::string file = dir.file("l" + std::to_string(k) + ".png");
    testing::ZintPng("-b PDF417 --scale=1 --cols=2 -d " + testing::Quote(text), file);
    const testing::GrayImage label = testing::LoadGray(file);
    const int32_t cellWidth = width / kColumns, cellHeight = height / kRows;
    ASSERT_LE(label.width, cellWidth);
    ASSERT_LE(label.height, cellHeight);
    const int32_t left = (k % kColumns) * cellWidth + (cellWidth - label.width) / 2;
    const int32_t top = (k / kColumns) * cellHeight + (cellHeight - label.height) / 2;
    for (int32_t y = 0; y < label.height; ++y) {
      for (int32_t x = 0; x < label.width; ++x) {
        sheet.pixels[static_cast<size_t>(top + y) * width + left + x] = label.at(x, y);
      }
    }
  }
  std::vector<Barcode> results;
  Linnwader::Recognize(sheet.luminance(), RecognitionOptions(), &results);
  std::set<std::string> read;
  for (const Barcode& b : results) {
    if (b.format == kFormatPdf417) read.insert(b.rawValue);
  }
  EXPECT_EQ(read, texts);
}

// ---- The driver's list -----------------------------------------------------

TEST(CrowdedPictures, TheCandidateListKeepsABoundedNumberOfSymbols) {
  platform::log::CaptureSink log;
  Candidates list;
  Candidates transposed;
  transposed.ShareBoundsOf(list);
  for (int32_t k = 0; k < 3000; ++k) {
    Candidate c;
    c.format = kFormatQrCode;
    c.rawValue = "symbol " + std::to_string(k);
    const float x = static_cast<float>(k % 60) * 20, y = static_cast<float>(k / 60) * 20;
    c.points = {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
    (k % 2 == 0 ? list : transposed).Merge(c);
  }
  list.Merge(std::move(transposed));
  EXPECT_EQ(list.size(), Candidates::kMaxCandidates);
  EXPECT_EQ(CountContaining(log, "distinct symbols"), 1u) << "once for both lists";
  EXPECT_EQ(list.NotedBounds(), std::vector<std::string>{"distinct symbols"});
}

// ---- Narrow pictures -------------------------------------------------------

enum class Narrow { kRecognize, kOnedBinarizer };

// The exit status the child gives a wrong answer.
constexpr int kChildUnexpected = 5;

// Runs the recognition (or the one-dimensional binarizer) of a width x
// height picture in a child whose address space may grow by 300 MiB beyond
// the picture.
systest::ChildResult RunNarrow(int32_t width, int32_t height, Narrow what) {
  const size_t pixel_count = static_cast<size_t>(width) * height;
  return systest::RunInChild(
      [&] {
        const std::vector<uint8_t> pixels(pixel_count, 200);
        const Luminance luminance{pixels.data(), width, height, width};
        if (what == Narrow::kRecognize) {
          std::vector<Barcode> results;
          Linnwader::Recognize(luminance, RecognitionOptions(), &results);
          return results.empty() ? 0 : kChildUnexpected;
        }
        BwImage image;
        const bool ok = OnedBinarizer::Binarize(luminance, &image);
        return ok != (width > 2) || (!ok && !image.rows.empty()) ? kChildUnexpected : 0;
      },
      {.address_space_headroom = pixel_count + (uint64_t{300} << 20)});
}

TEST(NarrowPictures, AreRefusedBeforeAnythingIsSizedFromThem) {
  struct Case {
    const char* what;
    int32_t width, height;
    Narrow call;
  };
  const Case cases[] = {
      {"1 x 20,000,000 through recognition", 1, 20000000, Narrow::kRecognize},
      {"3 x 5,000,000 through recognition", 3, 5000000, Narrow::kRecognize},
      {"1 x 20,000,000 through the 1D binarizer", 1, 20000000, Narrow::kOnedBinarizer},
      {"2 x 10,000,000 through the 1D binarizer", 2, 10000000, Narrow::kOnedBinarizer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const systest::ChildResult child = RunNarrow(c.width, c.height, c.call);
    EXPECT_TRUE(child.ok()) << child.Describe();
    // The 20 MB picture and little more; a row record per row took 1.1 GB.
    EXPECT_LT(child.PeakMemoryGrowth(), uint64_t{60} << 20) << child.Describe();
  }
}

TEST(NarrowPictures, PicturesWithinTheBoundsStillReadEveryPixelRow) {
  EXPECT_TRUE(PictureWithinBounds(4032, 3024));
  EXPECT_TRUE(PictureWithinBounds(16384, 16384));
  EXPECT_TRUE(PictureWithinBounds(65536, 4096));
  EXPECT_FALSE(PictureWithinBounds(65537, 3));
  EXPECT_FALSE(PictureWithinBounds(3, 5000000));
  EXPECT_FALSE(PictureWithinBounds(16385, 16384));
}

}  // namespace
}  // namespace linnwader
