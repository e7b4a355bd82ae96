// The 3 x 3 smoothing, the neighbour minimum, the gradient weight and the
// multiply-and-log filter.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ispture/shading/dimlo2/testing/grid_test_util.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using testing::GridOf;
using testing::Literal;

// In one dimension a border sample keeps its own value and passes a quarter on to its inner
// neighbour. In two dimensions the corner therefore stays 16, (0, 1) gets 16 / 4 = 4 and (1, 1)
// gets 16 / 16 = 1.
TEST(Gauss3x3, OneCornerValueSpreadsByTheKernelAndTheCornerStays) {
  ArrayXXf grid = ArrayXXf::Zero(4, 4);
  grid(0, 0) = 16.0f;
  Gauss_3x3(grid);
  ArrayXXf want(4, 4);
  want << 16, 4, 0, 0,
          4, 1, 0, 0,
          0, 0, 0, 0,
          0, 0, 0, 0;
  EXPECT_TRUE((grid == want).all()) << grid;

  // An inner impulse gets the full 1-2-1 by 1-2-1 kernel over 16.
  ArrayXXf impulse = ArrayXXf::Zero(5, 5);
  // 16 equals the kernel sum, so the result shows the integer weights directly, and a centre two
  // cells from the border keeps the border rule out of it.
  impulse(2, 2) = 16.0f;
  Gauss_3x3(impulse);
  ArrayXXf want_impulse(5, 5);
  want_impulse << 0, 0, 0, 0, 0,
                  0, 1, 2, 1, 0,
                  0, 2, 4, 2, 0,
                  0, 1, 2, 1, 0,
                  0, 0, 0, 0, 0;
  EXPECT_TRUE((impulse == want_impulse).all()) << impulse;

  // A linear field is kept everywhere, borders included.
  const ArrayXXf linear = GridOf(6, 5, [](int r, int c) { return 2.0f * r - 0.5f * c; });
  // The filter overwrites its argument, so it works on a copy and the original remains for
  // comparison. The values are multiples of 0.5, which keeps the sums exact.
  ArrayXXf smoothed = linear;
  Gauss_3x3(smoothed);
  EXPECT_TRUE((smoothed == linear).all()) << smoothed;
}

TEST(Gauss3x3DeathTest, GridsBelowFourByFourStopTheProcess) {
  // This grid is too small in height alone and the next in width alone, so each message identifies
  // its own check.
  ArrayXXf three_rows = ArrayXXf::Zero(3, 5);
  EXPECT_DEATH(Gauss_3x3(three_rows), Literal("Check failed: h >= 4 (h=3, 4=4) "));
  ArrayXXf three_columns = ArrayXXf::Zero(5, 3);
  EXPECT_DEATH(Gauss_3x3(three_columns), Literal("Check failed: w >= 4 (w=3, 4=4) "));
}

TEST(FindNeighborMinVertical, TakesTheSmallerOfEachVerticalPair) {
  // The output is sized by the caller with one row fewer than the input. The second column gives
  // min(5, -2) = -2 and min(-2, 4) = -2.
  ArrayXXf in(3, 2), out(2, 2);
  in << 1, 5,
        3, -2,
        0, 4;
  FindNeighborMinVertical(in, out);
  ArrayXXf want(2, 2);
  want << 1, -2,
          0, -2;
  EXPECT_TRUE((out == want).all()) << out;
}

// weight is the confidence before the call and want is the value that replaces it.
struct WeightCase {
  const char* what;
  float threshold, weight, a, b, want;
};

// The measure is |a| + |b|. For 0.06 and 0.04 it is 0.10, or 2.5 times the threshold 0.04, halfway
// down from 1 at twice to the floor at three times. A confidence of 0.5 is tripled to 1.5 and
// capped at 1. NaN and infinite gradients must also end at the floor 0.0005.
TEST(CalcGradientWeight, FullUpToTwiceTheThresholdThenLinearToTheFloor) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float eps = std::numeric_limits<float>::epsilon();
  const WeightCase cases[] = {
      {"no gradient", 0.04f, 1.0f, 0.0f, 0.0f, 1.0f},
      {"twice the threshold", 0.04f, 1.0f, 0.05f, -0.03f, 1.0f},
      {"2.5 times the threshold", 0.04f, 1.0f, 0.06f, 0.04f, 0.5f},
      {"three times the threshold", 0.04f, 1.0f, -0.12f, 0.0f, 0.0005f},
      {"far above", 0.04f, 1.0f, 5.0f, 5.0f, 0.0005f},
      {"a small confidence is tripled and capped", 0.04f, 0.5f, 0.0f, 0.0f, 1.0f},
      {"zero confidence", 0.04f, 0.0f, 0.0f, 0.0f, 0.0005f},
      {"threshold 0 with no gradient", 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
      {"threshold 0 above three epsilons", 0.0f, 1.0f, 4.0f * eps, 0.0f, 0.0005f},
      {"negative threshold", -1.0f, 1.0f, 1e-6f, 0.0f, 0.0005f},
      {"gradient not a number", 0.04f, 1.0f, nan, 0.0f, 0.0005f},
      {"infinite gradient on zero confidence", 0.04f, 0.0f, INFINITY, 0.0f, 0.0005f},
  };
  for (const WeightCase& c : cases) {
    // Needs a variable, because the call reads the confidence from it and writes the result back
    // into it.
    ArrayXXf weight = ArrayXXf::Constant(1, 1, c.weight);
    CalcGradientWeight(c.threshold, ArrayXXf::Constant(1, 1, c.a), ArrayXXf::Constant(1, 1, c.b), weight);
    EXPECT_NEAR(weight(0, 0), c.want, 1e-6f) << c.what;
  }
}

TEST(MultiplyAndLog, PolynomialForWholeGroupsOfFourAndTheFullLogForTheRest) {
  // Six elements make one group of four and a rest of two. The product 1.5 stands at positions 0
  // and 4, so both paths are seen on the same value.
  ArrayXXf a(1, 6), b(1, 6);
  a << 1.5f, 0.0f, 3.0f, 1e-3f, 1.5f, -2.0f;
  b << 1.0f, 7.0f, 20.0f, 1.0f, 1.0f, 2.0f;
  MultiplyAndLog(a, b);
  // Elements 0 to 3: the polynomial, close to ln; 4 and 5: the full logarithm.
  EXPECT_NE(b(0), std::log(1.5f));
  // The inequality above proves that the polynomial ran; this bound limits its error.
  EXPECT_NEAR(b(0), std::log(1.5f), 8e-5f);
  EXPECT_NEAR(b(1), std::log(1e-8f), 8e-5f) << "a product of 0 is floored";
  EXPECT_NEAR(b(2), std::log(60.0f), 8e-5f);
  EXPECT_NEAR(b(3), std::log(1e-3f), 8e-5f);
  EXPECT_EQ(b(4), std::log(1.5f));
  EXPECT_EQ(b(5), std::log(1e-8f)) << "a negative product is floored";
  EXPECT_NEAR(b(5), -18.420681f, 1e-5f);

  // The polynomial stays within 8e-5 of ln over a whole octave and beyond.
  ArrayXXf p(1, 4096), ones = ArrayXXf::Ones(1, 4096);
  // The mantissa sweeps 1 to 2 in 4096 steps while the exponent cycles through -20 to 20. The
  // smallest product, 2^-20 or about 9.5e-7, stays above the floor of 1e-8, and 4096 is a multiple
  // of four, so no element takes the full logarithm.
  for (int i = 0; i < 4096; ++i) p(i) = std::ldexp(1.0f + i / 4096.0f, (i % 41) - 20);
  ArrayXXf logs = ones;
  MultiplyAndLog(p, logs);
  EXPECT_LT((logs - p.log()).abs().maxCoeff(), 8e-5f);

  // A single element belongs to the rest after the groups of four, so this tests the full
  // logarithm's path and can compare exactly.
  ArrayXXf nan_product = ArrayXXf::Constant(1, 1, std::nanf(""));
  MultiplyAndLog(ArrayXXf::Ones(1, 1), nan_product);
  EXPECT_EQ(nan_product(0), std::log(1e-8f)) << "a product that is not a number counts as 0";
}

TEST(MultiplyAndLogDeathTest, ArraysOfDifferentSizesStopTheProcess) {
  // Five elements against six: the message gives the input size first and the output size second.
  ArrayXXf out = ArrayXXf::Ones(1, 5);
  EXPECT_DEATH(MultiplyAndLog(ArrayXXf::Ones(1, 6), out),
               Literal("Check failed: array.size() == array_out.size() (array.size()=6, array_out.size()=5) "));
}

}  // namespace
}  // namespace dimlo
