// Bicubic and bilinear resampling of float grids.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/shading/dimlo2/testing/grid_test_util.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using testing::GridOf;

// One position and its expected result: index is the first of four consecutive samples, and w0 to
// w3 are their weights.
struct KernelCase {
  const char* what;
  float x;
  int index;
  float w0, w1, w2, w3;
};

// Half a step in, the plain cubic weights are -1/16, 9/16, 9/16, -1/16 on samples -1 to 2. Sample
// -1 is replaced by 2 * s0 - s1, so s0 gets 9/16 - 2/16 = 0.4375 and s1 gets 9/16 + 1/16 = 0.625.
// At the last sample the taps start at 1, so weight w3 belongs to sample 4.
TEST(BicubicKernel, TapsAndWeightsWithTheBorderFold) {
  // Five samples: taps start at most at sample 1, and beyond the border the missing
  // tap folds into its neighbours (linear extrapolation).
  const KernelCase cases[] = {
      {"first sample", 0.0f, 0, 1.0f, 0.0f, 0.0f, 0.0f},
      {"last sample", 4.0f, 1, 0.0f, 0.0f, 0.0f, 1.0f},
      {"inner sample", 2.0f, 1, 0.0f, 1.0f, 0.0f, 0.0f},
      {"half a step after the first", 0.5f, 0, 0.4375f, 0.625f, -0.0625f, 0.0f},
      {"half a step before the first", -0.5f, 0, 1.3125f, -0.125f, -0.1875f, 0.0f},
      {"half a step after the last", 4.5f, 1, 0.0f, -0.1875f, -0.125f, 1.3125f},
      {"far outside on the left", -1e9f, 0, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const KernelCase& c : cases) {
    std::vector<int> index;
    ArrayXXf weights;
    BicubicKernel(5, {c.x}, &index, &weights);
    ASSERT_EQ(index.size(), 1u) << c.what;
    ASSERT_EQ(weights.rows(), 1) << c.what;
    ASSERT_EQ(weights.cols(), 4) << c.what;
    EXPECT_EQ(index[0], c.index) << c.what;
    // The four zero weights in the table for this case are fillers and are not compared.
    if (c.x < -1e8f) {
      // Only the taps matter this far out: no overflow in the index.
      continue;
    }
    // Exact comparison works because the expected weights are multiples of 1/16, which float holds
    // without rounding.
    EXPECT_EQ(weights(0, 0), c.w0) << c.what;
    EXPECT_EQ(weights(0, 1), c.w1) << c.what;
    EXPECT_EQ(weights(0, 2), c.w2) << c.what;
    EXPECT_EQ(weights(0, 3), c.w3) << c.what;
  }
  // With a null weights output the index list must keep its old content, here the 7.
  std::vector<int> index{7};
  BicubicKernel(5, {1.0f}, &index, nullptr);
  EXPECT_EQ(index, std::vector<int>{7});
}

TEST(ResampleBicubic, SamplesAtIntegerPositionsAndAQuadraticInside) {
  const ArrayXXf in = GridOf(5, 6, [](int r, int c) { return std::sin(1.3f * r + 0.7f * c) + r * c; });
  ArrayXXf out;
  // Column positions come first and row positions second, the reverse of the (row, column) order
  // used to read the result.
  ResampleBicubic({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, in, &out);
  ASSERT_EQ(out.rows(), 5);
  ASSERT_EQ(out.cols(), 6);
  EXPECT_TRUE((out == in).all());

  // Cubic convolution reproduces a quadratic away from the border.
  const ArrayXXf square = GridOf(6, 6, [](int r, int c) { return float(r * r + c * c); });
  // The taps for 1.25 are samples 0 to 3 and those for 2.5 are 1 to 4. Both sets lie inside the
  // six samples, so no border fold disturbs the quadratic: 2.5 * 2.5 + 1.25 * 1.25 = 7.8125.
  ResampleBicubic({2.5f, 1.25f}, {2.5f}, square, &out);
  EXPECT_FLOAT_EQ(out(0, 0), 12.5f);
  EXPECT_FLOAT_EQ(out(0, 1), 6.25f + 1.5625f);
}

TEST(Resampling, LinearFieldsAreReproducedEverywhereByBothKernels) {
  const ArrayXXf in = GridOf(6, 7, [](int r, int c) { return 1.0f + 2.0f * r + 3.0f * c; });
  // The columns run from 0 to 6 and the rows from 0 to 5, so the outer positions in both lists ask
  // for extrapolation beyond the grid.
  const std::vector<float> x = {-1.5f, -0.25f, 0.0f, 0.75f, 3.5f, 6.0f, 7.25f};
  const std::vector<float> y = {-2.0f, 0.5f, 2.25f, 5.0f, 6.5f};
  for (bool bicubic : {true, false}) {
    ArrayXXf out;
    (bicubic ? ResampleBicubic : ResampleBilinear)(x, y, in, &out);
    ASSERT_EQ(out.rows(), 5);
    ASSERT_EQ(out.cols(), 7);
    for (size_t i = 0; i < y.size(); ++i) {
      for (size_t j = 0; j < x.size(); ++j) {
        // At the first pair, y = -2 and x = -1.5, the expected value is 1 - 4 - 4.5 = -7.5.
        EXPECT_FLOAT_EQ(out(i, j), 1.0f + 2.0f * y[i] + 3.0f * x[j])
            << (bicubic ? "bicubic" : "bilinear") << " at " << y[i] << ", " << x[j];
      }
    }
  }
}

TEST(Resampling, SmallGridsNullOutputsAndCoordinateCounts) {
  const ArrayXXf three_rows = GridOf(3, 5, [](int r, int c) { return float(r + c); });
  const ArrayXXf untouched = ArrayXXf::Constant(2, 2, 7.0f);
  // The 2 x 2 block of sevens shows whether a refused call wrote anything or changed the size.
  ArrayXXf out = untouched;
  ResampleBicubic({0, 1}, {0, 1}, three_rows, &out);
  EXPECT_TRUE((out == untouched).all()) << "bicubic needs four rows";
  ResampleBicubic({0, 1}, {0, 1}, three_rows.transpose(), &out);
  EXPECT_TRUE((out == untouched).all()) << "bicubic needs four columns";
  // Three rows are enough for the bilinear kernel, and r + c at row 1.5, column 0.5 is 2.
  ResampleBilinear({0.5f}, {1.5f}, three_rows, &out);
  ASSERT_EQ(out.size(), 1);
  EXPECT_FLOAT_EQ(out(0, 0), 2.0f);
  // The accepted call above resized the output to 1 x 1, so the marker is put back.
  out = untouched;
  ResampleBilinear({0}, {0}, ArrayXXf::Ones(1, 4), &out);
  EXPECT_TRUE((out == untouched).all()) << "bilinear needs two rows";
  ResampleBicubic({0}, {0}, three_rows, nullptr);
  ResampleBilinear({0}, {0}, three_rows, nullptr);

  const ArrayXXf grid = ArrayXXf::Ones(5, 5);
  ResampleBicubic({0, 1, 2, 3}, {0, 1}, grid, &out);
  EXPECT_EQ(out.rows(), 2);
  EXPECT_EQ(out.cols(), 4);
  // An empty position list is not a refusal: the output is resized to 0 x 4.
  ResampleBilinear({0, 1, 2, 3}, {}, grid, &out);
  EXPECT_EQ(out.rows(), 0);
  EXPECT_EQ(out.cols(), 4);
}

TEST(Resampling, PositionsThatAreNotNumbersStayInsideTheGrid) {
  const ArrayXXf grid = ArrayXXf::Ones(5, 5);
  ArrayXXf out;
  // Converting NaN or 1e30 to int is undefined in C++, so such positions must be bounded before
  // they become an index. The values have no useful meaning, hence the check on the shape alone.
  ResampleBicubic({std::nanf(""), 1e30f}, {-1e30f}, grid, &out);
  EXPECT_EQ(out.cols(), 2);
  ResampleBilinear({std::nanf(""), 1e30f}, {-1e30f}, grid, &out);
  EXPECT_EQ(out.cols(), 2);
}

}  // namespace
}  // namespace dimlo
