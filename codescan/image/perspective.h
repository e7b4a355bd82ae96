// codescan/image/perspective.h
//
// Mapping module grids onto images:
//  - linnwader::PerspectiveTransform: a 3x3 projective matrix, built from two
//    quadrilaterals, composed, inverted and applied to points;
//  - linnwader::TransformGrid: different transforms for different regions of a
//    module grid, the smallest containing region winning after SortTransforms;
//  - linnwader::GridSampler: one bit per module centre from a BwImage;
//  - Line, LineThroughPoints and LineXAtY for the line-fitting detectors.
//
// Example:
//   linnwader::PerspectiveTransform t;
//   linnwader::PerspectiveTransform::QuadrilateralToQuadrilateral(
//       0, 0, 21, 0, 21, 21, 0, 21,       // module corners
//       10, 10, 94, 10, 94, 94, 10, 94,   // image corners
//       &t);
//   float x, y;
//   t.TransformPoint(21, 21, &x, &y);     // (94, 94)
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "codescan/image/bw_image.h"

namespace linnwader {

class PerspectiveTransform {
 public:
  // c0 ... c8, the rows of the matrix; all 0 after construction.
  float c[9] = {};

  // False (outputs untouched) when the point maps to infinity.
  bool TransformPoint(float x, float y, float* outX, float* outY) const;
  // out = this x other (other applied first).
  void Multiply(const PerspectiveTransform& other, PerspectiveTransform* out) const;
  void BuildAdjugate(PerspectiveTransform* out) const;
  // False when the determinant is 0.
  bool Invert(PerspectiveTransform* out) const;

  static bool QuadrilateralToQuadrilateral(float x0, float y0, float x1, float y1, float x2,
                                           float y2, float x3, float y3, float x0p, float y0p,
                                           float x1p, float y1p, float x2p, float y2p,
                                           float x3p, float y3p, PerspectiveTransform* out);
};

// The transform taking (0,0), (1,0), (1,1), (0,1) to the four points; false when
// none exists.
bool SquareToQuadrilateral(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3, PerspectiveTransform* out);

// Transforms (x, y) pairs in place; false at the first pair that cannot be mapped.
bool TransformPoints(const PerspectiveTransform& transform,
                     std::vector<std::pair<float, float>>* points);

class TransformGrid {
 public:
  struct BoundedTransform {
    int32_t minX, minY, maxX, maxY;  // half-open region of module coordinates
    PerspectiveTransform transform;
  };

  explicit TransformGrid(const PerspectiveTransform* defaultTransform = nullptr)
      : defaultTransform_(defaultTransform) {}

  void SetDefault(const PerspectiveTransform* transform) { defaultTransform_ = transform; }
  void AddTransform(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY,
                    const PerspectiveTransform& transform);
  // Smallest area first.
  void SortTransforms();
  // The first region containing (x, y), else the default (null when none).
  const PerspectiveTransform* GetTransform(float x, float y) const;
  bool TransformPoint(float x, float y, float* outX, float* outY) const;
  const std::vector<BoundedTransform>& transforms() const { return transforms_; }

 private:
  std::vector<BoundedTransform> transforms_;
  const PerspectiveTransform* defaultTransform_;
};

class GridSampler {
 public:
  // One byte per module in row order, 1 where the image is dark at the module
  // centre (light outside the image); false when a centre cannot be mapped.
  static bool SampleGrid(const BwImage& image, int32_t columns, int32_t rows,
                         const TransformGrid& grid, std::vector<uint8_t>* bits);
  static bool SampleGrid(const BwImage& image, int32_t columns, int32_t rows,
                         const PerspectiveTransform& transform, std::vector<uint8_t>* bits);
};

struct Line {
  float A = 0, B = 0, C = 0;  // A x + B y + C = 0
  bool valid = false;
};

Line LineThroughPoints(float x0, float y0, float x1, float y1);
bool LineXAtY(const Line& line, float y, float* x);

}  // namespace linnwader
