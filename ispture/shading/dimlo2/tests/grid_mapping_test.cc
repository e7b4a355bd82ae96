// Mapping between the lens-shading grid and the statistics grid.
#include <gtest/gtest.h>

#include "ispture/shading/dimlo2/testing/grid_test_util.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using testing::GridOf;
using testing::Literal;

// The caller's array is sized before the call: n columns have n - 1 neighbouring pairs, so 32
// columns give 31 differences.
ArrayXXf HorizontalDifferences(const ArrayXXf& g) {
  ArrayXXf out(g.rows(), g.cols() - 1);
  ComputeHorizontalGradient(g, out);
  return out;
}

// Same as above along the other axis, with one row fewer: 24 rows give 23 differences.
ArrayXXf VerticalDifferences(const ArrayXXf& g) {
  ArrayXXf out(g.rows() - 1, g.cols());
  ComputeVerticalGradient(g, out);
  return out;
}

TEST(GridMapping, ALinearFieldMapsToQuarterPositionsAndBackToItsSlopes) {
  // a + b i + c j on a 13 x 17 grid.
  const float a = 1.0f, b = 0.5f, c = 0.25f;
  // The coefficients are sums of powers of two, so grid values, samples and differences are exact
  // in float. The later comparisons with == depend on that.
  const ArrayXXf lsc = GridOf(13, 17, [&](int i, int j) { return a + b * i + c * j; });
  ArrayXXf stats;
  LscGridToStatsGrid(lsc, &stats);
  // Two cells fall between neighbouring grid points: 2 * 13 - 2 = 24 rows and 2 * 17 - 2 = 32
  // columns.
  ASSERT_EQ(stats.rows(), 24);
  ASSERT_EQ(stats.cols(), 32);
  for (int r = 0; r < 24; ++r) {
    for (int k = 0; k < 32; ++k) {
      // Integer division picks the grid interval and the parity picks the quarter: r = 5 gives 2 +
      // 0.25 + 0.5 = 2.75.
      EXPECT_FLOAT_EQ(stats(r, k), a + b * (r / 2 + 0.25f + 0.5f * (r % 2)) + c * (k / 2 + 0.25f + 0.5f * (k % 2)));
    }
  }
  const ArrayXXf gx = HorizontalDifferences(stats), gy = VerticalDifferences(stats);
  ASSERT_EQ(gx.rows(), 24);
  ASSERT_EQ(gx.cols(), 31);
  ASSERT_EQ(gy.rows(), 23);
  ASSERT_EQ(gy.cols(), 32);
  // Neighbouring cells lie half a grid step apart, so each difference is half the slope: 0.125 for
  // c = 0.25.
  EXPECT_TRUE((gx == c / 2).all());
  EXPECT_TRUE((gy == b / 2).all());

  ArrayXXf out_x, out_y;
  StatsGradToLscGrad(gx, gy, &out_x, &out_y);
  ASSERT_EQ(out_x.rows(), 13);
  ASSERT_EQ(out_x.cols(), 16);
  ASSERT_EQ(out_y.rows(), 12);
  ASSERT_EQ(out_y.cols(), 17);
  // Mapping back restores whole grid steps, so 0.125 between cells becomes 0.25 between grid
  // points again.
  EXPECT_TRUE((out_x == c).all()) << out_x;
  EXPECT_TRUE((out_y == b).all()) << out_y;
}

TEST(GridMapping, TheProductFieldComesBackAsItsExactDifferencesByBothPaths) {
  // i * j: bilinear sampling is exact for it, and so are both gradient mappings.
  const ArrayXXf lsc = GridOf(13, 17, [](int i, int j) { return float(i * j); });
  ArrayXXf stats;
  LscGridToStatsGrid(lsc, &stats);
  const ArrayXXf gx = HorizontalDifferences(stats), gy = VerticalDifferences(stats);
  // Both arrays have the full size of the statistics grid, since FullStatsGradToLscGrad insists on
  // equal widths and heights.
  ArrayXXf full_x(24, 32), full_y(24, 32);
  ResampleToFullXGradient(gx, full_x);
  ResampleToFullYGradient(gy, full_y);

  // Along a row, i * (j + 1) - i * j = i, which leaves 16 differences for 17 columns.
  const ArrayXXf want_x = GridOf(13, 16, [](int i, int) { return float(i); });
  const ArrayXXf want_y = GridOf(12, 17, [](int, int j) { return float(j); });
  ArrayXXf edge_x, edge_y, from_full_x, from_full_y;
  StatsGradToLscGrad(gx, gy, &edge_x, &edge_y);
  FullStatsGradToLscGrad(full_x, full_y, &from_full_x, &from_full_y);
  // isApprox compares norms, not single elements, so the row whose expected value is 0 may carry a
  // tiny rounding error.
  EXPECT_TRUE(edge_x.isApprox(want_x, 1e-6f)) << edge_x;
  EXPECT_TRUE(edge_y.isApprox(want_y, 1e-6f)) << edge_y;
  EXPECT_TRUE(from_full_x.isApprox(want_x, 1e-6f)) << from_full_x;
  EXPECT_TRUE(from_full_y.isApprox(want_y, 1e-6f)) << from_full_y;
}

TEST(GridMapping, SmallInputsAndNullOutputs) {
  // Starts non-empty, so that size 0 afterwards proves the output was cleared for a one-row grid.
  ArrayXXf stats = ArrayXXf::Ones(3, 3);
  LscGridToStatsGrid(ArrayXXf::Ones(1, 5), &stats);
  EXPECT_EQ(stats.size(), 0);
  LscGridToStatsGrid(ArrayXXf::Ones(5, 5), nullptr);

  // The 9 is a marker: with one output null, the other must stay unwritten too.
  ArrayXXf out_x = ArrayXXf::Constant(1, 1, 9.0f);
  StatsGradToLscGrad(ArrayXXf::Ones(8, 7), ArrayXXf::Ones(7, 8), &out_x, nullptr);
  FullStatsGradToLscGrad(ArrayXXf::Ones(8, 8), ArrayXXf::Ones(8, 8), &out_x, nullptr);
  EXPECT_EQ(out_x(0, 0), 9.0f);
}

TEST(GridMappingDeathTest, FullGradientsOfDifferentSizesStopTheProcess) {
  ArrayXXf out_x, out_y;
  EXPECT_DEATH(FullStatsGradToLscGrad(ArrayXXf::Zero(24, 32), ArrayXXf::Zero(24, 30), &out_x, &out_y),
               Literal("Check failed: in_x_width == in_y_width (in_x_width=32, in_y_width=30) "));
  // Width and height both differ here, and the message names the height, so the height is compared
  // first.
  EXPECT_DEATH(FullStatsGradToLscGrad(ArrayXXf::Zero(24, 32), ArrayXXf::Zero(22, 30), &out_x, &out_y),
               Literal("Check failed: in_x_height == in_y_height (in_x_height=24, in_y_height=22) "));
}

}  // namespace
}  // namespace dimlo
