// Float-grid utilities of the shading correction. Products and sums are rounded
// one by one in the order written (this unit is built without contraction), so
// the results are the same on every target.
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "cadmo/check.h"

namespace dimlo {
namespace {

// Carries grids from lens-shading to statistics resolution and gradients back again, and supplies
// the differences, weights, logarithms and integration used in between. The resamplers and
// integrators that take an output pointer build their result in a local grid and then move it out,
// and they do nothing when the pointer is null. The helpers that take an output reference write
// into a grid the caller has already sized. Gradients live between neighbouring cells, so a
// horizontal field has one column fewer and a vertical field one row fewer than its grid, except
// in the full variants, which hold one value per cell.
constexpr const char* kFile = "dimlo2/dimlo_resampling_utils";

using Eigen::ArrayXXf;
using Eigen::Index;

// Clamps a float index to [lo, hi] before it becomes an integer, so that a
// position far outside the grid (or not a number, which goes to lo) converts
// without overflow.
int ClampedIndex(float index, int lo, int hi) {
  if (!(index >= static_cast<float>(lo))) return lo;
  if (index > static_cast<float>(hi)) return hi;
  return static_cast<int>(index);
}

// The polynomial logarithm: exponent from the float's bits, mantissa m in [1, 2)
// through a quartic.
float FastLog(float p) {
  // Needs a positive, normal p: a sign bit would be read as part of the exponent. MultiplyAndLog
  // ensures this with its floor of 1e-8.
  const uint32_t bits = std::bit_cast<uint32_t>(p);
  const int e = static_cast<int>(bits >> 23) - 127;
  // Subtracting the exponent leaves it at the bias, which puts m in [1, 2). For p = 8, e is 3 and
  // m is 1, where the quartic gives about 0.00008, so the result is near 2.0795 against the exact
  // 2.0794.
  const float m = std::bit_cast<float>(bits - (static_cast<uint32_t>(e) << 23));
  return static_cast<float>(e) * 0.693147182f +
         ((((-0.0543709323f * m + 0.433932453f) * m - 1.44059217f) * m + 2.79283643f) * m -
          1.73172641f);
}

}  // namespace

// --- resampling ---------------------------------------------------------------

void BicubicKernel(int size, const std::vector<float>& coords, std::vector<int>* indices,
                   ArrayXXf* weights) {
  // Gives each coordinate a first tap and four cubic weights that sum to 1 up to rounding. The
  // size must be at least 4, so that four taps fit once the border cases are folded inwards.
  if (indices == nullptr || weights == nullptr) return;
  const Index n = static_cast<Index>(coords.size());
  weights->resize(n, 4);
  indices->resize(coords.size());
  for (Index i = 0; i < n; ++i) {
    const float x = coords[i];
    // The taps start one before the cell that holds x: x = 2.5 reads samples 1 to 4 with t = 0.5
    // and weights -0.0625, 0.5625, 0.5625, -0.0625. The limits let one tap at most fall outside
    // the grid.
    int i0 = ClampedIndex(std::floor(x) - 1.0f, -1, size - 3);
    // Measured from the clamped index, so a position beyond the grid gives t outside [0, 1] and
    // continues the border cubic instead of holding the edge value.
    const float t = (x - static_cast<float>(i0)) - 1.0f;
    float w0 = t * (t * (1.0f - 0.5f * t) - 0.5f);
    float w1 = t * (t * (1.5f * t - 2.5f)) + 1.0f;
    float w2 = t * (t * (2.0f - 1.5f * t) + 0.5f);
    float w3 = t * (t * (0.5f * t - 0.5f));
    if (i0 < 0) {
      // Tap -1 is missing: s(-1) = 2 s(0) - s(1).
      i0 = 0;
      // The weights move up one place because the taps now start at 0. For x = 0.5 they become
      // 0.4375, 0.625, -0.0625 and 0, which still sum to 1. The sums are formed first, as the
      // assignments overwrite their inputs.
      const float f0 = w0 + w0 + w1, f1 = w2 - w0, f2 = w3;
      w0 = f0, w1 = f1, w2 = f2, w3 = 0.0f;
    } else if (i0 > size - 4) {
      // Tap `size` is missing: s(size) = 2 s(size - 1) - s(size - 2).
      i0 = size - 4;
      // The mirror case: the taps move one sample back, so each weight shifts one place towards
      // the end and the missing tap's share is spread over the last two samples.
      const float f1 = w0, f2 = w1 - w3, f3 = w2 + (w3 + w3);
      w0 = 0.0f, w1 = f1, w2 = f2, w3 = f3;
    }
    (*indices)[i] = i0;
    (*weights)(i, 0) = w0;
    (*weights)(i, 1) = w1;
    (*weights)(i, 2) = w2;
    (*weights)(i, 3) = w3;
  }
}

void ResampleBicubic(const std::vector<float>& x_coords, const std::vector<float>& y_coords,
                     const ArrayXXf& in, ArrayXXf* out) {
  // An input too small for four taps leaves the output as it was.
  if (out == nullptr || in.cols() < 4 || in.rows() < 4) return;
  const Index ny = static_cast<Index>(y_coords.size());
  const Index nx = static_cast<Index>(x_coords.size());
  std::vector<int> index;
  ArrayXXf w;
  // Interpolates down the columns first, into a grid with the output's rows and the input's
  // columns. The index and weight buffers are reused for the second direction, so this pass must
  // be complete before they are refilled.
  BicubicKernel(static_cast<int>(in.rows()), y_coords, &index, &w);
  ArrayXXf t(ny, in.cols());
  for (Index c = 0; c < in.cols(); ++c) {
    for (Index i = 0; i < ny; ++i) {
      const int i0 = index[i];
      t(i, c) = w(i, 0) * in(i0, c) + w(i, 1) * in(i0 + 1, c) + w(i, 2) * in(i0 + 2, c) +
                w(i, 3) * in(i0 + 3, c);
    }
  }
  BicubicKernel(static_cast<int>(in.cols()), x_coords, &index, &w);
  // A separate result lets the output be the same grid as the input.
  ArrayXXf result(ny, nx);
  for (Index j = 0; j < nx; ++j) {
    const int j0 = index[j];
    for (Index i = 0; i < ny; ++i) {
      result(i, j) = w(j, 0) * t(i, j0) + w(j, 1) * t(i, j0 + 1) + w(j, 2) * t(i, j0 + 2) +
                     w(j, 3) * t(i, j0 + 3);
    }
  }
  *out = std::move(result);
}

void ResampleBilinear(const std::vector<float>& x_coords, const std::vector<float>& y_coords,
                      const ArrayXXf& in, ArrayXXf* out) {
  if (out == nullptr || in.cols() < 2 || in.rows() < 2) return;
  const Index rows = in.rows(), cols = in.cols();
  const Index nx = static_cast<Index>(x_coords.size());
  const Index ny = static_cast<Index>(y_coords.size());
  ArrayXXf t(rows, nx);
  for (Index j = 0; j < nx; ++j) {
    const float x = x_coords[j];
    // The start is held at the second-last column so that j0 + 1 exists. With 5 columns, x = 4
    // gives j0 = 3 and f = 1, the last sample itself; x = 4.5 gives f = 1.5 and extends the last
    // segment in a straight line.
    const int j0 = ClampedIndex(std::trunc(x), 0, static_cast<int>(cols - 2));
    const float f = x - static_cast<float>(j0);
    for (Index r = 0; r < rows; ++r) t(r, j) = in(r, j0) + f * (in(r, j0 + 1) - in(r, j0));
  }
  ArrayXXf result(ny, nx);
  for (Index i = 0; i < ny; ++i) {
    const float y = y_coords[i];
    // Rows follow the same border rule as columns.
    const int i0 = ClampedIndex(std::trunc(y), 0, static_cast<int>(rows - 2));
    const float g = y - static_cast<float>(i0);
    for (Index j = 0; j < nx; ++j) result(i, j) = t(i0, j) + g * (t(i0 + 1, j) - t(i0, j));
  }
  *out = std::move(result);
}

// --- mapping between the lens-shading and the statistics grids -----------------

void LscGridToStatsGrid(const ArrayXXf& lsc_grid, ArrayXXf* stats_grid) {
  if (stats_grid == nullptr) return;
  const Index h = lsc_grid.rows(), w = lsc_grid.cols();
  if (h < 2 || w < 2) {
    // At least one of these dimensions is 0, so the grid holds no elements that would need a
    // value.
    stats_grid->resize(std::max<Index>(2 * h - 2, 0), std::max<Index>(2 * w - 2, 0));
    return;
  }
  ArrayXXf out(2 * h - 2, 2 * w - 2);
  // Each lens-shading cell is sampled at a quarter and three quarters of its width and height,
  // which gives 2h - 2 by 2w - 2 samples. Between nodes 0 and 4 the samples are 1 and 3.
  constexpr float kQuarter[2] = {0.25f, 0.75f};
  for (Index j = 0; j + 1 < w; ++j) {
    for (int b = 0; b < 2; ++b) {
      for (Index i = 0; i + 1 < h; ++i) {
        const float top = lsc_grid(i, j) + (lsc_grid(i, j + 1) - lsc_grid(i, j)) * kQuarter[b];
        const float bottom =
            lsc_grid(i + 1, j) + (lsc_grid(i + 1, j + 1) - lsc_grid(i + 1, j)) * kQuarter[b];
        for (int a = 0; a < 2; ++a) out(2 * i + a, 2 * j + b) = top + (bottom - top) * kQuarter[a];
      }
    }
  }
  *stats_grid = std::move(out);
}

// Converts differences between statistics cells into differences between lens-shading nodes. A
// lens-shading step spans two statistics steps, so a constant input of 1 comes out as 2.
void StatsGradToLscGrad(const ArrayXXf& in_x, const ArrayXXf& in_y, ArrayXXf* out_x,
                        ArrayXXf* out_y) {
  if (out_x == nullptr || out_y == nullptr) return;
  const Index rx = in_x.rows(), cx = in_x.cols(), ry = in_y.rows(), cy = in_y.cols();
  ArrayXXf ox = ArrayXXf::Zero(rx / 2 + 1, (cx + 1) / 2);
  ArrayXXf oy = ArrayXXf::Zero((ry + 1) / 2, cy / 2 + 1);
  if (cx >= 1 && rx >= 2) {
    for (Index j = 0; j < ox.cols(); ++j) {
      // The differences around the middle of a lens-shading cell are summed with weights 1, 2, 1.
      // At the borders the missing neighbour is replaced by the nearest difference, which keeps
      // the weights' sum at 4.
      const Index km = std::max<Index>(2 * j - 1, 0), k = 2 * j, kp = std::min<Index>(2 * j + 1, cx - 1);
      for (Index p = 0; p < rx / 2; ++p) {
        float s[2];
        for (int d = 0; d < 2; ++d) {
          const Index r = 2 * p + d;
          s[d] = in_x(r, kp) + (in_x(r, km) + (in_x(r, k) + in_x(r, k)));
        }
        // The two rows lie at a quarter and three quarters between nodes p and p + 1, so (3 s0 -
        // s1) / 2 extends their line to node p. The factor 0.125 also covers the mean over 4, the
        // doubled step and the half share, because an inner node gets a second half from the next
        // pair.
        ox(p, j) += (3.0f * s[0] - s[1]) * 0.125f;
        ox(p + 1, j) += (3.0f * s[1] - s[0]) * 0.125f;
      }
    }
  }
  if (cy >= 2 && ry >= 1) {
    for (Index q = 0; q < cy / 2; ++q) {
      for (Index i = 0; i < oy.rows(); ++i) {
        // The vertical field is handled the same way with rows and columns exchanged.
        const Index km = std::max<Index>(2 * i - 1, 0), k = 2 * i, kp = std::min<Index>(2 * i + 1, ry - 1);
        float t[2];
        for (int d = 0; d < 2; ++d) {
          const Index c = 2 * q + d;
          t[d] = in_y(kp, c) + (in_y(km, c) + (in_y(k, c) + in_y(k, c)));
        }
        oy(i, q) += (3.0f * t[0] - t[1]) * 0.125f;
        oy(i, q + 1) += (3.0f * t[1] - t[0]) * 0.125f;
      }
    }
  }
  // The outermost grid rows (columns) received one half only.
  if (cx >= 1) {
    ox.row(0) *= 2.0f;
    // Without this test a grid with a single output row would be doubled twice.
    if (rx / 2 != 0) ox.row(rx / 2) *= 2.0f;
  }
  if (ry >= 1) {
    oy.col(0) *= 2.0f;
    if (cy / 2 != 0) oy.col(cy / 2) *= 2.0f;
  }
  *out_x = std::move(ox);
  *out_y = std::move(oy);
}

void FullStatsGradToLscGrad(const ArrayXXf& in_x, const ArrayXXf& in_y, ArrayXXf* out_x,
                            ArrayXXf* out_y) {
  const Index in_x_height = in_x.rows(), in_y_height = in_y.rows();
  const Index in_x_width = in_x.cols(), in_y_width = in_y.cols();
  CADMO_CHECK_EQ_AT(kFile, __LINE__, in_x_height, in_y_height);
  CADMO_CHECK_EQ_AT(kFile, __LINE__, in_x_width, in_y_width);
  if (out_x == nullptr || out_y == nullptr) return;
  const Index r = in_x_height, c = in_x_width;
  // The grids start at zero because the loops add to them, and because an unpaired last column of
  // the output receives nothing.
  ArrayXXf ox = ArrayXXf::Zero(r / 2 + 1, (c + 1) / 2);
  ArrayXXf oy = ArrayXXf::Zero((r + 1) / 2, c / 2 + 1);
  // Rows and columns are read in pairs; a trailing odd row or column has no pair
  // and is left out.
  if (c >= 1 && r >= 2) {
    for (Index j = 0; j < c / 2; ++j) {
      for (Index p = 0; p < r / 2; ++p) {
        // Both samples lie in the same lens-shading cell, so a plain sum of two replaces the 1, 2,
        // 1 sum above. The factor below is 0.25 because the weights add up to 2 instead of 4; a
        // constant 1 again comes out as 2.
        const float s0 = in_x(2 * p, 2 * j) + in_x(2 * p, 2 * j + 1);
        const float s1 = in_x(2 * p + 1, 2 * j) + in_x(2 * p + 1, 2 * j + 1);
        ox(p, j) += (3.0f * s0 - s1) * 0.25f;
        ox(p + 1, j) += (3.0f * s1 - s0) * 0.25f;
      }
    }
  }
  if (c >= 2 && r >= 1) {
    for (Index q = 0; q < c / 2; ++q) {
      for (Index i = 0; i < r / 2; ++i) {
        const float t0 = in_y(2 * i, 2 * q) + in_y(2 * i + 1, 2 * q);
        const float t1 = in_y(2 * i, 2 * q + 1) + in_y(2 * i + 1, 2 * q + 1);
        oy(i, q) += (3.0f * t0 - t1) * 0.25f;
        oy(i, q + 1) += (3.0f * t1 - t0) * 0.25f;
      }
    }
  }
  if (c >= 1) {
    ox.row(0) *= 2.0f;
    if (r / 2 != 0) ox.row(r / 2) *= 2.0f;
  }
  if (r >= 1) {
    oy.col(0) *= 2.0f;
    if (c / 2 != 0) oy.col(c / 2) *= 2.0f;
  }
  *out_x = std::move(ox);
  *out_y = std::move(oy);
}

// --- gradient fields ----------------------------------------------------------

void ComputeHorizontalGradient(const ArrayXXf& in, ArrayXXf& out) {
  // The ranges are cut to what both grids hold. A larger output keeps its former values outside
  // that range.
  const Index rows = std::min(in.rows(), out.rows());
  const Index cols = std::min(in.cols() - 1, out.cols());
  for (Index c = 0; c < cols; ++c) {
    for (Index r = 0; r < rows; ++r) out(r, c) = in(r, c + 1) - in(r, c);
  }
}

void ComputeVerticalGradient(const ArrayXXf& in, ArrayXXf& out) {
  const Index rows = std::min(in.rows() - 1, out.rows());
  const Index cols = std::min(in.cols(), out.cols());
  for (Index c = 0; c < cols; ++c) {
    for (Index r = 0; r < rows; ++r) out(r, c) = in(r + 1, c) - in(r, c);
  }
}

void ResampleToFullXGradient(const ArrayXXf& in, ArrayXXf& out) {
  CADMO_CHECK_EQ_AT(kFile, __LINE__, in.rows(), out.rows());
  const Index in_width = in.cols(), out_width = out.cols();
  CADMO_CHECK_EQ_AT(kFile, __LINE__, in_width + 1, out_width);
  // Guarantees at least one input column, which the border lines below read.
  CADMO_CHECK_GE_AT(kFile, __LINE__, out_width, 2);
  for (Index r = 0; r < in.rows(); ++r) {
    out(r, 0) = (in(r, 0) + in(r, 0)) * 0.5f;
    // A cell takes the mean of the differences on its two sides, and a border cell copies the one
    // it has: 2, 4 becomes 2, 3, 4.
    for (Index j = 1; j < in_width; ++j) out(r, j) = (in(r, j - 1) + in(r, j)) * 0.5f;
    out(r, in_width) = in(r, in_width - 1);
  }
}

void ResampleToFullYGradient(const ArrayXXf& in, ArrayXXf& out) {
  const Index in_width = in.cols(), out_width = out.cols();
  const Index in_height = in.rows(), out_height = out.rows();
  CADMO_CHECK_EQ_AT(kFile, __LINE__, in_width, out_width);
  CADMO_CHECK_EQ_AT(kFile, __LINE__, in_height + 1, out_height);
  CADMO_CHECK_GE_AT(kFile, __LINE__, out.rows(), 2);
  for (Index c = 0; c < in_width; ++c) {
    out(0, c) = in(0, c);
    // Same rule along the rows.
    for (Index r = 1; r < in_height; ++r) out(r, c) = (in(r - 1, c) + in(r, c)) * 0.5f;
    out(in_height, c) = in(in_height - 1, c);
  }
}

// Rebuilds a surface from its differences, with value 0 at column x0 and row y0. If the two fields
// do not agree with each other, the result depends on this anchor. An anchor outside the grid or a
// field that is too small leaves the output untouched.
void IntegrateGradients(int x0, int y0, const ArrayXXf& grad_x, const ArrayXXf& grad_y,
                        ArrayXXf* out) {
  if (out == nullptr) return;
  const Index rows = grad_x.rows(), cols = grad_y.cols();
  if (x0 < 0 || x0 >= cols || y0 < 0 || y0 >= rows || grad_x.cols() < cols - 1 ||
      grad_y.rows() < rows - 1) {
    return;
  }
  ArrayXXf s(rows, cols);
  s(y0, x0) = 0.0f;
  for (Index c = x0 + 1; c < cols; ++c) s(y0, c) = s(y0, c - 1) + grad_x(y0, c - 1);
  // grad_x(y0, c) is the step from c to c + 1, so walking left subtracts it.
  for (Index c = x0 - 1; c >= 0; --c) s(y0, c) = s(y0, c + 1) - grad_x(y0, c);
  for (Index r = y0 + 1; r < rows; ++r) s(r, x0) = s(r - 1, x0) + grad_y(r - 1, x0);
  for (Index r = y0 - 1; r >= 0; --r) s(r, x0) = s(r + 1, x0) - grad_y(r, x0);
  // Off the anchor's row and column: the mean of the prediction along the column
  // (from the neighbour towards the anchor row) and along the row.
  const auto fill_column = [&](Index c, float (*h_of)(const ArrayXXf&, const ArrayXXf&, Index, Index)) {
    for (Index r = y0 - 1; r >= 0; --r) {
      // Two predictions of 3 and 5 give 4. The row nearer the anchor and the neighbouring column
      // must already be filled, hence the walk outwards from y0.
      s(r, c) = 0.5f * ((s(r + 1, c) - grad_y(r, c)) + h_of(s, grad_x, r, c));
    }
    for (Index r = y0 + 1; r < rows; ++r) {
      s(r, c) = 0.5f * ((s(r - 1, c) + grad_y(r - 1, c)) + h_of(s, grad_x, r, c));
    }
  };
  // Columns are filled outwards from the anchor column, because each reads the finished column on
  // its anchor side.
  for (Index c = x0 + 1; c < cols; ++c) {
    fill_column(c, [](const ArrayXXf& v, const ArrayXXf& gx, Index r, Index col) {
      return v(r, col - 1) + gx(r, col - 1);
    });
  }
  for (Index c = x0 - 1; c >= 0; --c) {
    fill_column(c, [](const ArrayXXf& v, const ArrayXXf& gx, Index r, Index col) {
      return v(r, col + 1) - gx(r, col);
    });
  }
  *out = std::move(s);
}

// --- small filters ------------------------------------------------------------

void Gauss_3x3(ArrayXXf& grid) {
  // Smooths in place with weights 1, 2, 1 over 4, first along rows and then along columns. The
  // outer columns skip the first pass and the outer rows the second, so the four corners keep
  // their values.
  const Index h = grid.rows(), w = grid.cols();
  CADMO_CHECK_GE_AT(kFile, __LINE__, h, 4);
  CADMO_CHECK_GE_AT(kFile, __LINE__, w, 4);
  for (Index r = 0; r < h; ++r) {
    // Keeps the unsmoothed left neighbour, since the grid already holds its smoothed value: 0, 0,
    // 4, 0, 0 becomes 0, 1, 2, 1, 0.
    float previous = grid(r, 0);
    for (Index c = 1; c + 1 < w; ++c) {
      const float current = grid(r, c);
      grid(r, c) = ((previous + current) + (current + grid(r, c + 1))) * 0.25f;
      previous = current;
    }
  }
  for (Index c = 0; c < w; ++c) {
    float previous = grid(0, c);
    for (Index r = 1; r + 1 < h; ++r) {
      const float current = grid(r, c);
      grid(r, c) = ((previous + current) + (current + grid(r + 1, c))) * 0.25f;
      previous = current;
    }
  }
}

void FindNeighborMinVertical(const ArrayXXf& in, ArrayXXf& out) {
  const Index rows = std::min(in.rows() - 1, out.rows());
  const Index cols = std::min(in.cols(), out.cols());
  for (Index c = 0; c < cols; ++c) {
    // When a comparison involves a value that is not a number, the upper cell is taken.
    for (Index r = 0; r < rows; ++r) out(r, c) = in(r + 1, c) < in(r, c) ? in(r + 1, c) : in(r, c);
  }
}

void CalcGradientWeight(float threshold, const ArrayXXf& grad_a, const ArrayXXf& grad_b,
                        ArrayXXf& weight) {
  const float floor_threshold = std::isnan(threshold) ? 0.0f : threshold;
  const float inv = 1.0f / std::max(floor_threshold, 1.1920929e-7f);
  // The grids are walked as flat storage, so they need the same shape for their elements to belong
  // together.
  const Index n = std::min({weight.size(), grad_a.size(), grad_b.size()});
  float* w = weight.data();
  const float* a = grad_a.data();
  const float* b = grad_b.data();
  for (Index i = 0; i < n; ++i) {
    // The weight arrives holding a confidence and is replaced by the result, so a second call
    // would scale it again. A confidence of 0.8, a threshold of 0.1 and a summed difference of
    // 0.25 give 0.8 x 0.5 = 0.4.
    float v = w[i] * (3.0f - (std::abs(a[i]) + std::abs(b[i])) * inv);
    // Comes before the limits because std::max would let a not-a-number value through.
    if (std::isnan(v)) v = 0.0f;
    w[i] = std::min(std::max(v, 0.0005f), 1.0f);
  }
}

void MultiplyAndLog(const ArrayXXf& array, ArrayXXf& array_out) {
  CADMO_CHECK_EQ_AT(kFile, __LINE__, array.size(), array_out.size());
  const Index n = array.size();
  // Whole groups of four use the polynomial and the remainder uses std::log: of 10 elements, 8 and
  // 2. The two differ slightly, so an element's result depends on its position, and moving this
  // boundary changes output values.
  const Index vector_end = n / 4 * 4;
  const float* in = array.data();
  float* out = array_out.data();
  for (Index i = 0; i < n; ++i) {
    float p = in[i] * out[i];
    if (std::isnan(p)) p = 0.0f;
    // Keeps the logarithm finite for zero or negative products; the lowest result is about -18.4.
    p = std::max(p, 1e-8f);
    out[i] = i < vector_end ? FastLog(p) : std::log(p);
  }
}

}  // namespace dimlo
