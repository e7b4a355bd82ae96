// Forward differences, full gradients and the integration of a gradient field.
#include <cmath>

#include <gtest/gtest.h>

#include "ispture/shading/dimlo2/testing/grid_test_util.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using testing::GridOf;
using testing::Literal;

// Holds a surface with its forward differences, so that tests can differentiate a known grid and
// integrate it back. FieldOf fills it, and the tests compare resampled gradients and integrated
// surfaces with values worked out by hand or with the surface itself. Anchors are passed as column
// then row, while grids are indexed by row then column.
struct Field {
  ArrayXXf s, gx, gy;
};

// The differences are one column or one row smaller than the surface. They need their size before
// the calls, since the gradient functions fill only the cells that exist in the output.
Field FieldOf(const ArrayXXf& s) {
  Field f{s, ArrayXXf(s.rows(), s.cols() - 1), ArrayXXf(s.rows() - 1, s.cols())};
  ComputeHorizontalGradient(s, f.gx);
  ComputeVerticalGradient(s, f.gy);
  return f;
}

TEST(Gradients, ForwardDifferencesAndFullGradients) {
  // The rows are 0, 1, 4, 9 and 10, 11, 14, 19.
  const ArrayXXf s = GridOf(2, 4, [](int r, int c) { return float(r * 10 + c * c); });
  const Field f = FieldOf(s);
  ArrayXXf want_x(2, 3), want_y(1, 4);
  want_x << 1, 3, 5, 1, 3, 5;
  want_y << 10, 10, 10, 10;
  EXPECT_TRUE((f.gx == want_x).all()) << f.gx;
  EXPECT_TRUE((f.gy == want_y).all()) << f.gy;

  ArrayXXf full_x(2, 4), full_y(2, 4);
  ResampleToFullXGradient(f.gx, full_x);
  ResampleToFullYGradient(f.gy, full_y);
  ArrayXXf want_full_x(2, 4);
  // Inner cells average the differences on both sides, (1 + 3) / 2 = 2 and (3 + 5) / 2 = 4, while
  // the edge cells copy their only one.
  want_full_x << 1, 2, 4, 5, 1, 2, 4, 5;
  EXPECT_TRUE((full_x == want_full_x).all()) << full_x;
  EXPECT_TRUE((full_y == 10.0f).all()) << full_y;

  // Only the cells both grids have are written.
  ArrayXXf small = ArrayXXf::Constant(1, 1, -1.0f);
  ComputeHorizontalGradient(s, small);
  EXPECT_EQ(small(0, 0), 1.0f);
}

TEST(Integration, ExactGradientsGiveTheSurfaceLessItsAnchorValueFromEveryAnchor) {
  const Field f = FieldOf(GridOf(6, 8, [](int r, int c) { return std::sin(0.9f * r) * 3.0f + 0.3f * c * c - r * c; }));
  for (int y0 = 0; y0 < 6; ++y0) {
    for (int x0 = 0; x0 < 8; ++x0) {
      // Left empty on purpose: the integration sizes its output itself.
      ArrayXXf out;
      IntegrateGradients(x0, y0, f.gx, f.gy, &out);
      ASSERT_EQ(out.rows(), 6);
      ASSERT_EQ(out.cols(), 8);
      EXPECT_EQ(out(y0, x0), 0.0f);
      // Exact differences add up to the same value along any path, so the anchor only shifts the
      // surface by a constant.
      EXPECT_TRUE(((out - (f.s - f.s(y0, x0))).abs() < 2e-5f).all()) << "anchor " << y0 << ", " << x0 << "\n" << out;
    }
  }
}

TEST(Integration, OneUnitGradientSpreadsAsTheSweepAveragesIt) {
  ArrayXXf gx = ArrayXXf::Zero(5, 6), gy = ArrayXXf::Zero(4, 7);
  gx(2, 3) = 1.0f;
  ArrayXXf out;
  IntegrateGradients(3, 2, gx, gy, &out);
  // Away from the anchor's row and column, a cell averages the values reached from its vertical
  // and horizontal neighbours. In row 3 that gives (1 + 0) / 2 = 0.5, then (1 + 0.5) / 2 = 0.75
  // and 0.875. These fractions are exact in binary, so the grids are compared with ==.
  ArrayXXf want(5, 7);
  want << 0, 0, 0, 0, 0.25f, 0.5f, 0.6875f,
          0, 0, 0, 0, 0.5f, 0.75f, 0.875f,
          0, 0, 0, 0, 1, 1, 1,
          0, 0, 0, 0, 0.5f, 0.75f, 0.875f,
          0, 0, 0, 0, 0.25f, 0.5f, 0.6875f;
  EXPECT_TRUE((out == want).all()) << out;
}

TEST(Integration, SingleRowAndSingleColumnFieldsAndBadAnchors) {
  ArrayXXf row_gx(1, 4), row_gy(0, 5);
  row_gx << 1, 2, 3, 4;
  ArrayXXf out;
  IntegrateGradients(2, 0, row_gx, row_gy, &out);
  ArrayXXf want_row(1, 5);
  // Differences are added to the right of column 2, 3 and 3 + 4, and subtracted to its left, -2
  // and -2 - 1.
  want_row << -3, -2, 0, 3, 7;
  EXPECT_TRUE((out == want_row).all()) << out;

  ArrayXXf col_gx(4, 0), col_gy(3, 1);
  col_gy << 1, -1, 2;
  IntegrateGradients(0, 3, col_gx, col_gy, &out);
  ArrayXXf want_col(4, 1);
  want_col << -2, -1, -2, 0;
  EXPECT_TRUE((out == want_col).all()) << out;

  const ArrayXXf untouched = ArrayXXf::Constant(1, 1, 5.0f);
  out = untouched;
  // Column 5 lies just past the five columns, row -1 before the first, and nine columns of
  // vertical differences do not match five. Each call must leave the output as it was.
  IntegrateGradients(5, 0, row_gx, row_gy, &out);
  IntegrateGradients(0, -1, row_gx, row_gy, &out);
  IntegrateGradients(0, 0, row_gx, ArrayXXf::Zero(0, 9), &out);
  EXPECT_TRUE((out == untouched).all());
  // Passes if it returns without a crash.
  IntegrateGradients(0, 0, row_gx, row_gy, nullptr);
}

TEST(GradientsDeathTest, FullGradientOutputsOfTheWrongSizeStopTheProcess) {
  ArrayXXf out(24, 31);
  // EXPECT_DEATH reads its pattern as a regular expression, and these messages contain parentheses
  // and plus signs, hence Literal.
  EXPECT_DEATH(ResampleToFullXGradient(ArrayXXf::Zero(24, 31), out),
               Literal("Check failed: in_width + 1 == out_width (in_width + 1=32, out_width=31) "));
  ArrayXXf fewer_rows(23, 32);
  EXPECT_DEATH(ResampleToFullXGradient(ArrayXXf::Zero(24, 31), fewer_rows),
               Literal("Check failed: in.rows() == out.rows() (in.rows()=24, out.rows()=23) "));
  ArrayXXf y_out(23, 32);
  EXPECT_DEATH(ResampleToFullYGradient(ArrayXXf::Zero(23, 32), y_out),
               Literal("Check failed: in_height + 1 == out_height (in_height + 1=24, out_height=23) "));
  // The height of 24 is right here, so the width check is the one that stops the process.
  ArrayXXf narrow(24, 31);
  EXPECT_DEATH(ResampleToFullYGradient(ArrayXXf::Zero(23, 32), narrow),
               Literal("Check failed: in_width == out_width (in_width=32, out_width=31) "));
}

}  // namespace
}  // namespace dimlo
