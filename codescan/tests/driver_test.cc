// The candidate list (merge, duplicates, order), corner points and the
// recognition driver. Built against both builds' drivers: the QR-only build
// parses no values.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codescan/driver/candidates.h"
#include "codescan/driver/linnwader.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

Candidate Square(int32_t format, const std::string& value, float x, float y, float size) {
  Candidate c;
  c.format = format;
  c.rawValue = value;
  c.points = {{x, y + size}, {x, y}, {x + size, y}, {x + size, y + size}};
  c.lineCount = 5;
  return c;
}

Candidate Scan(int32_t format, const std::string& value, Point a, Point b, int32_t lines) {
  Candidate c;
  c.format = format;
  c.rawValue = value;
  c.points = {a, b};
  c.lineCount = lines;
  return c;
}

TEST(Candidates, BoundingBoxGrowsFlatBoxesByOne) {
  const BoundingBox box = Candidates::GetBoundingBox(Scan(kFormatCode128, "x", {4, 7}, {20, 7}, 1));
  EXPECT_EQ(box.minX, 4);
  EXPECT_EQ(box.maxX, 20);
  EXPECT_EQ(box.minY, 7);
  EXPECT_EQ(box.maxY, 8);
}

TEST(Candidates, MergeDropsOverlappingIdenticalSymbols) {
  Candidates list;
  list.Merge(Square(kFormatQrCode, "same", 10, 10, 50));
  list.Merge(Square(kFormatQrCode, "same", 12, 11, 50));   // found again in the second pass
  list.Merge(Square(kFormatQrCode, "same", 200, 10, 50));  // the same text elsewhere
  list.Merge(Square(kFormatDataMatrix, "same", 10, 10, 50));
  list.Merge(Square(kFormatQrCode, "other", 10, 10, 50));
  list.Merge(Square(kFormatQrCode, "same", 60, 60, 5));  // touching counts as meeting
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.list()[1].points[1].x, 200);
}

TEST(Candidates, MergeAddsUpOnedReadsOfOneValueAndOrientation) {
  Candidates list;
  list.Merge(Scan(kFormatEan13, "123", {0, 5}, {90, 5}, 2));
  list.Merge(Scan(kFormatEan13, "123", {300, 200}, {390, 201}, 3));  // position is not compared
  list.Merge(Scan(kFormatEan13, "123", {40, 0}, {40, 90}, 1));       // vertical: a new entry
  list.Merge(Square(kFormatQrCode, "123", 0, 0, 10));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.list()[0].lineCount, 5);
  EXPECT_EQ(list.list()[0].points.size(), 4u);
  EXPECT_EQ(list.list()[0].points[2].x, 300);
}

TEST(Candidates, DedupKeepsDifferentOverlappingQrCodesAndTheLongerOnedRead) {
  Candidates list;
  list.list().push_back(Square(kFormatQrCode, "a", 0, 0, 100));
  list.list().push_back(Square(kFormatQrCode, "b", 10, 10, 100));  // > 0.7 overlap, other text
  list.list().push_back(Square(kFormatQrCode, "a", 5, 5, 100));    // identical: removed
  list.list().push_back(Scan(kFormatCode39, "X", {0, 300}, {100, 300}, 2));
  list.list().push_back(Scan(kFormatCode39, "Y", {0, 300}, {100, 300}, 5));  // more lines wins
  list.list().push_back(Scan(kFormatCode39, "Z", {0, 300}, {100, 300}, 1));
  list.list().push_back(Scan(kFormatCode93, "far", {0, 500}, {100, 500}, 1));
  list.Dedup();
  std::vector<std::string> values;
  for (const Candidate& c : list.list()) values.push_back(c.rawValue);
  EXPECT_EQ(values, (std::vector<std::string>{"a", "b", "Y", "far"}));

  Candidates equal;
  equal.list().push_back(Scan(kFormatCode39, "first", {0, 0}, {100, 0}, 3));
  equal.list().push_back(Scan(kFormatCode39, "later", {0, 0}, {100, 0}, 3));
  equal.Dedup();
  ASSERT_EQ(equal.size(), 1u);
  EXPECT_EQ(equal.list()[0].rawValue, "later");  // the later one on equal counts
}

TEST(Candidates, LinearReadsInsideAMatrixSymbolAreDropped) {
  // A symbol turned by 45 degrees: its box holds points its quadrilateral does not.
  Candidate diamond;
  diamond.format = kFormatAztec;
  diamond.rawValue = "diamond";
  diamond.points = {{200, 100}, {300, 200}, {200, 300}, {100, 200}};
  const struct {
    const char* name;
    Candidate matrix;
    std::vector<Point> scan;  // the linear read's points
    bool kept;
  } cases[] = {
      {"inside", Square(kFormatAztec, "m", 10, 10, 220),
       {{10, 200}, {220, 200}, {10, 203}, {220, 203}}, false},
      {"inside a QR code", Square(kFormatQrCode, "m", 10, 10, 220), {{20, 50}, {200, 50}}, false},
      {"inside PDF417", Square(kFormatPdf417, "m", 10, 10, 220), {{20, 50}, {200, 50}}, false},
      {"one line reaching out", Square(kFormatAztec, "m", 10, 10, 220),
       {{10, 200}, {220, 200}, {10, 203}, {300, 203}}, true},
      {"beside", Square(kFormatDataMatrix, "m", 10, 10, 100), {{150, 50}, {250, 50}}, true},
      {"in the box but outside the turned quadrilateral", diamond, {{110, 110}, {150, 110}}, true},
      {"inside the turned quadrilateral", diamond, {{160, 200}, {240, 200}}, false},
      {"the token code has no quadrilateral", Square(kFormatTokenCode, "m", 10, 10, 220),
       {{20, 50}, {200, 50}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Candidates list;
    list.list().push_back(c.matrix);
    Candidate linear = Scan(kFormatUpcE, "16644779", c.scan[0], c.scan[1], 1);
    linear.points = c.scan;
    list.list().push_back(linear);
    list.DropLinearInsideMatrix();
    ASSERT_EQ(list.size(), c.kept ? 2u : 1u);
    EXPECT_EQ(list.list()[0].rawValue, c.matrix.rawValue);
  }
}

TEST(Candidates, SortPutsQrFirstThenNearestToTheCentre) {
  Candidates list;
  list.list().push_back(Scan(kFormatCode128, "near 1D", {95, 95}, {105, 96}, 1));
  list.list().push_back(Square(kFormatQrCode, "far QR", 0, 0, 10));
  list.list().push_back(Square(kFormatDataMatrix, "mid DM", 60, 60, 20));
  list.list().push_back(Square(kFormatQrCode, "near QR", 90, 90, 20));
  list.Sort(200, 200);
  std::vector<std::string> values;
  for (const Candidate& c : list.list()) values.push_back(c.rawValue);
  EXPECT_EQ(values, (std::vector<std::string>{"near QR", "far QR", "near 1D", "mid DM"}));
  EXPECT_EQ(Candidates::CentreDistance(list.list()[0], 200, 200), 0);
}

TEST(Candidates, SortIsAValidOrderingOnManyMixedCandidates) {
  // Many QR and non-QR candidates with interleaved distances: a comparison
  // that is not a strict weak ordering would leave this unsorted (or worse).
  std::mt19937 random(5);
  Candidates list;
  for (int i = 0; i < 500; ++i) {
    const int32_t format = random() % 2 ? kFormatQrCode : kFormatDataMatrix;
    list.list().push_back(Square(format, std::to_string(i), random() % 600, random() % 400, 10));
  }
  list.Sort(640, 480);
  for (size_t i = 1; i < list.size(); ++i) {
    const Candidate &a = list.list()[i - 1], &b = list.list()[i];
    const bool qrA = a.format == kFormatQrCode, qrB = b.format == kFormatQrCode;
    ASSERT_TRUE(qrA >= qrB) << i;
    if (qrA == qrB) {
      ASSERT_LE(Candidates::CentreDistance(a, 640, 480), Candidates::CentreDistance(b, 640, 480));
    }
  }
}

TEST(Candidates, CandidatesWithoutPointsDoNotBreakTheList) {
  Candidates list;
  Candidate empty;
  empty.rawValue = "nowhere";
  list.Merge(empty);
  list.Merge(Square(kFormatQrCode, "x", 0, 0, 10));
  list.Dedup();
  list.Sort(100, 100);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(Linnwader::CornerPoints(empty).empty());
}

#ifndef LINNWADER_QR_ONLY
// One candidate per format survives by variant: the first kept one for its
// format stays unless a later one without variant, or with a larger one, comes;
// two without variant are both kept. Each row: the variants of candidates of one
// format in list order (named by their text), then the texts that remain.
TEST(Candidates, FilterSameFormatKeepsOneCandidatePerFormatByVariant) {
  struct Case {
    std::vector<int32_t> variants;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {{0, 0}, {"c0", "c1"}},         // neither has a variant: both stay
      {{0, 3}, {"c0"}},               // the kept one has none: the new one goes
      {{3, 0}, {"c1"}},               // the new one has none: it takes the kept place
      {{3, 2}, {"c0"}},               // a smaller variant goes
      {{3, 3}, {"c0"}},               // an equal one goes too
      {{2, 3}, {"c1"}},               // a larger one takes the kept place
      {{2, 5, 4, 7}, {"c3"}},         // each new one meets the one kept so far
      {{0, 0, 4}, {"c0", "c1"}},      // compared with the first kept, which has none
      {{5, 0, 0}, {"c1", "c2"}},      // the first without variant takes the place; the next joins it
  };
  for (const Case& c : cases) {
    Candidates list;
    for (size_t i = 0; i < c.variants.size(); ++i) {
      Candidate candidate = Square(kFormatTokenCode, "c" + std::to_string(i), 10, 10, 20);
      candidate.variant = c.variants[i];
      list.list().push_back(candidate);
    }
    list.FilterSameFormat();
    std::vector<std::string> kept;
    for (const Candidate& candidate : list.list()) kept.push_back(candidate.rawValue);
    EXPECT_EQ(kept, c.kept) << ::testing::PrintToString(c.variants);
  }
}

TEST(Candidates, FilterSameFormatComparesOnlyCandidatesOfOneFormat) {
  Candidates list;
  for (auto [format, variant, text] :
       {std::tuple{kFormatTokenCode, 2, "t2"}, std::tuple{kFormatQrCode, 9, "q9"},
        std::tuple{kFormatTokenCode, 5, "t5"}, std::tuple{kFormatQrCode, 1, "q1"},
        std::tuple{kFormatEan13, 0, "e0"}}) {
    Candidate candidate = Square(format, text, 10, 10, 20);
    candidate.variant = variant;
    list.list().push_back(candidate);
  }
  list.FilterSameFormat();
  std::vector<std::string> kept;
  for (const Candidate& candidate : list.list()) kept.push_back(candidate.rawValue);
  // The larger token variant is copied into the first token's place.
  EXPECT_EQ(kept, (std::vector<std::string>{"t5", "q9", "e0"}));
}
#endif

TEST(Linnwader, CornerPointsComeTopLeftTopRightBottomRightBottomLeft) {
  // The QR detector reports bottom-left, top-left, top-right, bottom-right.
  const Candidate qr = Square(kFormatQrCode, "q", 10, 20, 30);
  const std::vector<Point> corners = Linnwader::CornerPoints(qr);
  ASSERT_EQ(corners.size(), 4u);
  const float expected[4][2] = {{10, 20}, {40, 20}, {40, 50}, {10, 50}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(corners[i].x, expected[i][0]);
    EXPECT_EQ(corners[i].y, expected[i][1]);
  }
  // A single scan line becomes a band 3 pixels either side of it.
  const std::vector<Point> band =
      Linnwader::CornerPoints(Scan(kFormatEan8, "8", {10, 50}, {110, 50}, 1));
  ASSERT_EQ(band.size(), 4u);
  EXPECT_FLOAT_EQ(band[0].x, 10);
  EXPECT_FLOAT_EQ(band[0].y, 47);
  EXPECT_FLOAT_EQ(band[1].x, 110);
  EXPECT_FLOAT_EQ(band[1].y, 47);
  EXPECT_FLOAT_EQ(band[2].y, 53);
  EXPECT_FLOAT_EQ(band[3].y, 53);
  // Merged reads: the first two and the last two points.
  Candidate merged = Scan(kFormatCode128, "m", {10, 10}, {90, 11}, 1);
  merged.points.insert(merged.points.end(), {{50, 50}, {60, 60}, {12, 80}, {88, 81}});
  const std::vector<Point> m = Linnwader::CornerPoints(merged);
  EXPECT_EQ(m[0].x, 10);
  EXPECT_EQ(m[1].x, 90);
  EXPECT_EQ(m[2].x, 88);
  EXPECT_EQ(m[3].x, 12);
}

TEST(Linnwader, TinyEmptyAndOnePixelImagesGiveNoResult) {
  const uint8_t pixel = 0;
  std::vector<uint8_t> small(39 * 39, 0);
  for (const Luminance& l :
       {Luminance{nullptr, 0, 0, 0}, Luminance{&pixel, 1, 1, 1}, Luminance{&pixel, 0, 1, 0},
        Luminance{small.data(), 39, 39, 39}, Luminance{small.data(), 39, 39, 10},
        Luminance{&pixel, -5, 1, 1}}) {
    std::vector<Barcode> results;
    Linnwader::Recognize(l, RecognitionOptions(), &results);
    EXPECT_TRUE(results.empty());
  }
}

TEST(Linnwader, ResultsCarryTheirTextFormatAndCorners) {
  systest::TempDir dir("codescan_driver");
  testing::QrencodePng("-s 6 -m 2", "driver result", dir.file("a.png"));
  testing::GrayImage image = testing::LoadGray(dir.file("a.png"), "-bordercolor white -border 40");
  std::vector<Barcode> results;
  RecognitionOptions options;
  options.barcodeFormats = kFormatQrCode;
  Linnwader::Recognize(image.luminance(), options, &results);
  ASSERT_EQ(results.size(), 1u);  // found by both passes, returned once
  const Barcode& b = results[0];
  EXPECT_EQ(b.format, kFormatQrCode);
  EXPECT_EQ(b.rawValue, "driver result");
  EXPECT_EQ(b.rawBytes, "driver result");
  EXPECT_TRUE(b.isRecognized);
  EXPECT_EQ(b.confidenceScore, 0);
  EXPECT_EQ(b.valueFormat, kValueText);
  EXPECT_EQ(b.displayValue, "driver result");  // both builds: text is shown as it is
  ASSERT_EQ(b.cornerPoints.size(), 4u);
  // qrencode: 6 pixels per module, 2 modules margin, then a 40-pixel border.
  const float lo = 40 + 12, hi = image.width - 40 - 12;
  const float expected[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(b.cornerPoints[i].x, expected[i][0], 6) << i;
    EXPECT_NEAR(b.cornerPoints[i].y, expected[i][1], 6) << i;
  }

  // Formats that exclude QR find nothing in it.
  results.clear();
  options.barcodeFormats = kFormatDataMatrix;
  Linnwader::Recognize(image.luminance(), options, &results);
  EXPECT_TRUE(results.empty());
  options.barcodeFormats = kFormatTokenCode;
  Linnwader::Recognize(image.luminance(), options, &results);
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace linnwader
