/*
 * Maps module coordinates to image coordinates through 3x3 projective matrices and reads one pixel
 * per module centre. A matrix between two quadrilaterals goes by way of the unit square: undo the
 * first square mapping, then apply the second. The region grid picks a matrix for each point and
 * falls back to a default it only points to, so that matrix must outlive its use. Regions are
 * searched in vector order, so sort them after adding if the smallest is to win. The line helpers
 * stand apart from the matrices.
 */
#include "codescan/image/perspective.h"

#include <algorithm>

namespace linnwader {

bool PerspectiveTransform::TransformPoint(float x, float y, float* outX, float* outY) const {
  const float w = c[6] * x + c[7] * y + c[8];
  // Returning before either write is what leaves the outputs untouched.
  if (w == 0) return false;
  *outX = (c[0] * x + c[1] * y + c[2]) / w;
  *outY = (c[3] * x + c[4] * y + c[5]) / w;
  return true;
}

void PerspectiveTransform::Multiply(const PerspectiveTransform& other,
                                    PerspectiveTransform* out) const {
  // The product is gathered in a local matrix, so `out` may be this matrix or `other`.
  PerspectiveTransform result;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += c[i * 3 + k] * other.c[k * 3 + j];
      result.c[i * 3 + j] = sum;
    }
  }
  *out = result;
}

// The adjugate equals the inverse times the determinant. Dividing by w cancels that factor, so it
// maps points as the inverse does without a division here.
void PerspectiveTransform::BuildAdjugate(PerspectiveTransform* out) const {
  const float* m = c;
  PerspectiveTransform a;
  a.c[0] = m[4] * m[8] - m[5] * m[7];
  a.c[1] = m[2] * m[7] - m[1] * m[8];
  a.c[2] = m[1] * m[5] - m[2] * m[4];
  a.c[3] = m[5] * m[6] - m[3] * m[8];
  a.c[4] = m[0] * m[8] - m[2] * m[6];
  a.c[5] = m[2] * m[3] - m[0] * m[5];
  a.c[6] = m[3] * m[7] - m[4] * m[6];
  a.c[7] = m[1] * m[6] - m[0] * m[7];
  a.c[8] = m[0] * m[4] - m[1] * m[3];
  *out = a;
}

bool PerspectiveTransform::Invert(PerspectiveTransform* out) const {
  const float* m = c;
  const float det = m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[2] * m[3] * m[7] -
                    m[0] * m[5] * m[7] - m[6] * m[4] * m[2] - m[8] * m[1] * m[3];
  // `out` is not written for a singular matrix, so it keeps its earlier values.
  if (det == 0) return false;
  PerspectiveTransform adjugate;
  BuildAdjugate(&adjugate);
  for (int i = 0; i < 9; ++i) out->c[i] = adjugate.c[i] / det;
  return true;
}

bool SquareToQuadrilateral(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3, PerspectiveTransform* out) {
  const float dx3 = x0 - x1 + x2 - x3;
  const float dy3 = y0 - y1 + y2 - y3;
  float* c = out->c;
  // x0 + x2 == x1 + x3, and likewise for y, means a parallelogram: the mapping is affine and w
  // stays 1. Then x2 - x1 equals x3 - x0, so either gives the second column.
  if (dx3 == 0 && dy3 == 0) {
    c[0] = x1 - x0;
    c[1] = x2 - x1;
    c[2] = x0;
    c[3] = y1 - y0;
    c[4] = y2 - y1;
    c[5] = y0;
    c[6] = 0;
    c[7] = 0;
    c[8] = 1;
    return true;
  }
  const float dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const float den = dx1 * dy2 - dx2 * dy1;
  // Zero when corners 1, 2 and 3 lie on one line; g and h would then divide by zero.
  if (den == 0) return false;
  const float g = (dx3 * dy2 - dx2 * dy3) / den;
  const float h = (dx1 * dy3 - dx3 * dy1) / den;
  // With c[8] = 1, corner (1,0) has w = 1 + g, so this makes its x come out as x1; the column
  // below does the same for (0,1) with h.
  c[0] = x1 - x0 + g * x1;
  c[1] = x3 - x0 + h * x3;
  c[2] = x0;
  c[3] = y1 - y0 + g * y1;
  c[4] = y3 - y0 + h * y3;
  c[5] = y0;
  c[6] = g;
  c[7] = h;
  c[8] = 1;
  return true;
}

bool PerspectiveTransform::QuadrilateralToQuadrilateral(float x0, float y0, float x1, float y1,
                                                        float x2, float y2, float x3, float y3,
                                                        float x0p, float y0p, float x1p,
                                                        float y1p, float x2p, float y2p,
                                                        float x3p, float y3p,
                                                        PerspectiveTransform* out) {
  PerspectiveTransform a, b, adjugate;
  if (!SquareToQuadrilateral(x0, y0, x1, y1, x2, y2, x3, y3, &a)) return false;
  if (!SquareToQuadrilateral(x0p, y0p, x1p, y1p, x2p, y2p, x3p, y3p, &b)) return false;
  a.BuildAdjugate(&adjugate);
  // The right-hand matrix acts first: source quadrilateral to square, then square to target. The
  // unscaled adjugate is enough because a common factor drops out.
  b.Multiply(adjugate, out);
  return true;
}

bool TransformPoints(const PerspectiveTransform& transform,
                     std::vector<std::pair<float, float>>* points) {
  for (auto& [x, y] : *points) {
    // x and y are passed by value, so writing the new x does not disturb the computation of y.
    if (!transform.TransformPoint(x, y, &x, &y)) return false;
  }
  return true;
}

void TransformGrid::AddTransform(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY,
                                 const PerspectiveTransform& transform) {
  transforms_.push_back({minX, minY, maxX, maxY, transform});
}

void TransformGrid::SortTransforms() {
  // Regions of equal area keep the order in which they were added. One factor is widened so that
  // the area is multiplied in 64 bits.
  std::stable_sort(transforms_.begin(), transforms_.end(),
                   [](const BoundedTransform& a, const BoundedTransform& b) {
                     return static_cast<int64_t>(a.maxX - a.minX) * (a.maxY - a.minY) <
                            static_cast<int64_t>(b.maxX - b.minX) * (b.maxY - b.minY);
                   });
}

const PerspectiveTransform* TransformGrid::GetTransform(float x, float y) const {
  for (const BoundedTransform& t : transforms_) {
    if (static_cast<float>(t.minX) <= x && x < static_cast<float>(t.maxX) &&
        static_cast<float>(t.minY) <= y && y < static_cast<float>(t.maxY)) {
      return &t.transform;
    }
  }
  return defaultTransform_;
}

bool TransformGrid::TransformPoint(float x, float y, float* outX, float* outY) const {
  const PerspectiveTransform* t = GetTransform(x, y);
  return t != nullptr && t->TransformPoint(x, y, outX, outY);
}

bool GridSampler::SampleGrid(const BwImage& image, int32_t columns, int32_t rows,
                             const TransformGrid& grid, std::vector<uint8_t>* bits) {
  if (columns <= 0 || rows <= 0) return false;
  // Starting from all light lets points outside the image simply be skipped below.
  bits->assign(static_cast<size_t>(columns) * rows, 0);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t col = 0; col < columns; ++col) {
      float x, y;
      // Half a module is added to hit the centre. A failure here leaves `bits` sized but only
      // partly filled.
      if (!grid.TransformPoint(col + 0.5f, r + 0.5f, &x, &y)) return false;
      // The negated comparisons also reject NaN.
      if (!(x >= 0 && x < image.width && y >= 0 && y < image.height)) continue;
      if (image.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
        (*bits)[static_cast<size_t>(r) * columns + col] = 1;
      }
    }
  }
  return true;
}

bool GridSampler::SampleGrid(const BwImage& image, int32_t columns, int32_t rows,
                             const PerspectiveTransform& transform, std::vector<uint8_t>* bits) {
  // The temporary grid has no regions, so each point uses `transform` as the default; it only
  // needs to last for this call.
  return SampleGrid(image, columns, rows, TransformGrid(&transform), bits);
}

Line LineThroughPoints(float x0, float y0, float x1, float y1) {
  Line line;
  const float dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) return line;
  // (dy, -dx) is perpendicular to the line's direction, and C makes the first point satisfy the
  // equation.
  line.A = dy;
  line.B = -dx;
  line.C = dx * y0 - dy * x0;
  line.valid = true;
  return line;
}

bool LineXAtY(const Line& line, float y, float* x) {
  // A horizontal line has no single x: the result is true only if it lies at height y, and x is
  // then 0.
  if (line.A == 0) {
    *x = 0;
    return line.B * y + line.C == 0;
  }
  *x = (-line.B * y - line.C) / line.A;
  return true;
}

}  // namespace linnwader
