// codescan/qrcode/detector.h
//
// Finding QR symbols in a binarized image:
//  - FinderPatternDetector: finder patterns (1:1:3:1:1 cross-sections) of both
//    colours from the run-length rows, confirmed vertically and horizontally;
//  - Detector: for one ordered triple of patterns, the module size, the
//    dimension, a module-to-image transform refined by alignment patterns, and
//    the sampled module grid with the symbol's corners;
//  - AlignmentPatternDetector: an alignment pattern near an expected position.
//
// Module coordinates put the symbol's top-left corner at (0, 0) and its
// bottom-right corner at (dimension, dimension).
#pragma once

#include <cstdint>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/image/bw_image.h"
#include "codescan/image/perspective.h"

namespace linnwader::qrcode {

struct FinderPattern {
  float x = 0;
  float y = 0;
  float moduleSize = 0;
  float count = 1;  // row sightings merged into this pattern
};

struct FinderPatterns {
  FinderPattern bottomLeft;
  FinderPattern topLeft;
  FinderPattern topRight;
  float fourthCorner[2] = {0, 0};  // topRight - topLeft + bottomLeft
  bool isDark = true;
};

struct AlignmentPattern {
  float x = 0;
  float y = 0;
  float moduleSize = 0;
};

struct AlignedPattern {
  float x = -1;
  float y = -1;
  float moduleSize = -1;
  float moduleX = 0;
  float moduleY = 0;
};

struct DetectorResult {
  int32_t dimension = 0;
  std::vector<uint8_t> bits;
  std::vector<Point> points;  // bottom-left, top-left, top-right, bottom-right
};

class FinderPatternDetector {
 public:
  static void Detect(const BwImage& image, std::vector<FinderPattern>* darkList,
                     std::vector<FinderPattern>* lightList);
  static void AddCandidate(const FinderPattern& pattern, std::vector<FinderPattern>* list);
  // The five-run ratio test: centre run about 3/7 of the total, outer and
  // inner pairs symmetric.
  static bool CheckPattern(const int32_t runs[5]);
  // Cuts a list of more than 9 patterns down to the 9 best.
  static void SelectBestCandidates(std::vector<FinderPattern>* list);
};

class AlignmentPatternDetector {
 public:
  // Searches the rectangle; `dark` is the pixel value of the pattern's centre.
  static bool Detect(const BwImage& image, int32_t left, int32_t top, int32_t width,
                     int32_t height, int dark, AlignmentPattern* out, float moduleSize);
};

class Detector {
 public:
  static bool Detect(const BwImage& image, const FinderPatterns& patterns,
                     bool enableAlignmentGrid, DetectorResult* result);
  // Modules per side for the estimated distances; false outside versions 1-40.
  static bool ComputeDimension(const FinderPatterns& patterns, float moduleSize,
                               int32_t* dimension);
  static float CalculateModuleSize(const BwImage& image, const FinderPatterns& patterns);
  // The distance from (x, y) towards (tx, ty) to the end of the second run
  // change (dark-light-dark or the inverse); -1 when the start is outside.
  static float BlackWhiteBlackRunSize(const BwImage& image, int32_t x, int32_t y, int32_t tx,
                                      int32_t ty);
  // The width of the pattern at (x, y) along the line towards (tx, ty): the
  // run walk both ways from the centre; -1 when either walk fails.
  static float EstimateFinderPatternSize(const BwImage& image, int32_t x, int32_t y, int32_t tx,
                                         int32_t ty);
  // The module size from the widths of p and q measured towards each other.
  static float CalculateModuleSizeOneWay(const BwImage& image, const FinderPattern& p,
                                         const FinderPattern& q);
};

// The distance between two pattern centres.
float PatternDistance(const FinderPattern& a, const FinderPattern& b);

// Puts three patterns in reading orientation: the one opposite the longest
// side is the top-left; the sign of the cross product tells the other two
// apart. `fourthCorner` and `isDark` are left at their defaults.
FinderPatterns OrderPatterns(const FinderPattern& a, const FinderPattern& b,
                             const FinderPattern& c);

}  // namespace linnwader::qrcode
