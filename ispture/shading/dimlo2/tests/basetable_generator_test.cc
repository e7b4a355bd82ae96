// The base-table generator: basis tables, the weighted fit, its temporal
// smoothing and the rewritten tables.
#include "ispture/shading/dimlo2/basetable_generator.h"

#include <gtest/gtest.h>

#include <vector>

#include "ispture/shading/dimlo2/testing/dimlo_test_frames.h"
#include "ispture/shading/dimlo2/testing/grid_test_util.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using testing::ConstantTables;
using testing::GridOf;
using testing::Literal;

// Checks the generator against statistics whose answer is known beforehand: a blend of two basis
// sets is chosen, statistics are made that this blend turns flat, and the fit has to find the
// blend again. The fit tests call ComputeTableParameter() directly, without basis tables. The
// frame tests follow the order of real use, SetBasisTables() and then GenerateTablesForStats(),
// and read the smoothed parameters in between. The remaining tests cover refused input and calls
// made before any basis was set.
constexpr int kH = 25, kW = 33, kh = 48, kw = 64;

// Two basis sets over a 25 x 33 grid whose red and blue ratios rise gently to the
// right (set 1 twice as steeply as set 0), with greens that vary too.
std::vector<LscTables> BasisTables() {
  std::vector<LscTables> basis(2);
  for (int k = 0; k < 2; ++k) {
    // At the right edge red over green reaches 1.05 in set 0 and 1.1 in set 1, from 1 at the left.
    // Blue over green falls from 1.2 in the top row to 1.15 or 1.1 in the bottom row.
    const float slope = 0.05f * (k + 1);
    basis[k].gain_gr = GridOf(kH, kW, [](int r, int c) { return 1.0f + 0.01f * r + 0.02f * c; });
    basis[k].gain_gb = basis[k].gain_gr + 0.02f;
    // Red and blue are a ratio ramp times this mean, so dividing by the same mean gives the plain
    // ramp back although the greens vary.
    const ArrayXXf green = (basis[k].gain_gr + basis[k].gain_gb) * 0.5f;
    basis[k].gain_r = GridOf(kH, kW, [=](int, int c) { return 1.0f + slope * c / (kW - 1); }) * green;
    basis[k].gain_b = GridOf(kH, kW, [=](int r, int) { return 1.2f - slope * r / (kH - 1); }) * green;
  }
  return basis;
}

// Statistics that the blend with parameters (p_rg, p_bg) makes exactly flat.
LscStats StatsFlatAt(const std::vector<LscTables>& basis, float p_rg, float p_bg) {
  ArrayXXf ratio[2][2];
  for (int k = 0; k < 2; ++k) {
    const ArrayXXf green = (basis[k].gain_gr + basis[k].gain_gb) * 0.5f;
    LscGridToStatsGrid(basis[k].gain_r / green, &ratio[k][0]);
    LscGridToStatsGrid(basis[k].gain_b / green, &ratio[k][1]);
  }
  // Bilinear sampling is linear, so blending the two sampled ratios equals sampling the blended
  // one. Statistics times blend is then 0.8 (red) or 0.6 (blue) in every cell; these levels are
  // constant factors, which vanish from differences of logarithms.
  LscStats s;
  s.ratio_rg = 0.8f / (ratio[0][0] + p_rg * (ratio[1][0] - ratio[0][0]));
  s.ratio_bg = 0.6f / (ratio[0][1] + p_bg * (ratio[1][1] - ratio[0][1]));
  s.confidence = ArrayXXf::Ones(kh, kw);
  return s;
}

// Starts at 1 and grows by `step` per column and half of it per row. With 0.0002 the last cell is
// 1 + 0.0002 x (63 + 23.5) = 1.0173, so neighbouring cells differ far less than the 0.001 used in
// the fits.
ArrayXXf Ramp(float step) {
  return GridOf(kh, kw, [=](int r, int c) { return 1.0f + step * (c + 0.5f * r); });
}

TEST(BaseTableGeneratorFit, StatisticsFlatThroughTheBaseFitZeroFromAnyStart) {
  BaseTableGenerator g(kh, kw);
  const ArrayXXf base = Ramp(0.0003f);
  const ArrayXXf delta = GridOf(kh, kw, [](int r, int c) { return 0.0002f * c - 0.0001f * r; });
  // The product with the base is 1.5 everywhere, so a parameter of 0 is already flat and any share
  // of delta would only add slope.
  const ArrayXXf stats = 1.5f / base;
  for (float start : {0.0f, 3.0f, -2.0f}) {
    EXPECT_NEAR(g.ComputeTableParameter(stats, base, delta, {0.001f, start}), 0.0f, 1e-3f) << start;
  }
}

TEST(BaseTableGeneratorFit, FitsBeyondTheLimitsAreClamped) {
  BaseTableGenerator g(kh, kw);
  const ArrayXXf delta = Ramp(0.0002f) - 1.0f;
  // For 7, delta peaks near 0.0173, so the base falls from 2 to about 1.88 and stays positive; the
  // flat point lies at 7 and the result must be 5. The case of 2 shows that a fit inside the
  // limits passes unchanged.
  const struct {
    float unclamped;
    float expected;
  } cases[] = {{7.0f, 5.0f}, {-7.0f, -5.0f}, {2.0f, 2.0f}};
  for (const auto& c : cases) {
    // stats x (base + p x delta) is flat at p = unclamped.
    const ArrayXXf base = 2.0f - c.unclamped * delta;
    const ArrayXXf stats = ArrayXXf::Ones(kh, kw);
    EXPECT_NEAR(g.ComputeTableParameter(stats, base, delta, {0.001f, 0.0f}), c.expected, 1e-3f) << c.unclamped;
  }
}

TEST(BaseTableGeneratorFit, StrongEdgesEverywhereWeighNothingAndGiveZero) {
  BaseTableGenerator g(kh, kw);
  // A checkerboard of 1 and 2: every log-gradient is ln 2, far beyond 3 x 0.001.
  const ArrayXXf stats = GridOf(kh, kw, [](int r, int c) { return (r + c) % 2 ? 2.0f : 1.0f; });
  const ArrayXXf base = ArrayXXf::Ones(kh, kw);
  const ArrayXXf delta = Ramp(0.0001f) - 1.0f;
  // The start of 2 tells the two possible outcomes apart: with nothing to weigh the result is
  // exactly 0, not the value the fit began from.
  EXPECT_EQ(g.ComputeTableParameter(stats, base, delta, {0.001f, 2.0f}), 0.0f);
}

TEST(BaseTableGenerator, RecoversTheParametersTheStatisticsWereMadeWith) {
  const std::vector<LscTables> basis = BasisTables();
  BaseTableGenerator g(kh, kw);
  ASSERT_TRUE(g.SetBasisTables(basis).ok());
  // The greens are 1.1 times those of set 0, which makes a rewrite that used the basis greens
  // instead of the tables' own visible.
  LscTables tables = ConstantTables(kH, kW, 1.0f);
  tables.gain_gr = basis[0].gain_gr * 1.1f;
  tables.gain_gb = basis[0].gain_gb * 1.1f;
  // Both parameters lie outside 0 to 1, so the blend extrapolates: red over green at the right
  // edge is 1.05 + 1.6 x 0.05 = 1.13, and blue at the bottom is 1.15 + 0.7 x 0.05 = 1.185.
  ASSERT_TRUE(g.GenerateTablesForStats(StatsFlatAt(basis, 1.6f, -0.7f), &tables).ok());
  EXPECT_NEAR(g.rg_parameter(), 1.6f, 0.02f);
  EXPECT_NEAR(g.bg_parameter(), -0.7f, 0.02f);

  // The rewritten red and blue gains are the blend times the tables' own green.
  const ArrayXXf green = (tables.gain_gr + tables.gain_gb) / 2.0f;
  const ArrayXXf green0 = (basis[0].gain_gr + basis[0].gain_gb) * 0.5f;
  const ArrayXXf green1 = (basis[1].gain_gr + basis[1].gain_gb) * 0.5f;
  const ArrayXXf rg0 = basis[0].gain_r / green0, rg1 = basis[1].gain_r / green1;
  const ArrayXXf expected_r = (rg0 + g.rg_parameter() * (rg1 - rg0)) * green;
  EXPECT_LT((tables.gain_r - expected_r).abs().maxCoeff(), 1e-5f);
  EXPECT_TRUE((tables.gain_gr == basis[0].gain_gr * 1.1f).all());
}

TEST(BaseTableGenerator, TheFirstFrameTakesTheFitAndLaterFramesMoveOnePercent) {
  const std::vector<LscTables> basis = BasisTables();
  BaseTableGenerator g(kh, kw);
  ASSERT_TRUE(g.SetBasisTables(basis).ok());
  LscTables tables = basis[0];
  ASSERT_TRUE(g.GenerateTablesForStats(StatsFlatAt(basis, 1.0f, 0.5f), &tables).ok());
  const float rg1 = g.rg_parameter(), bg1 = g.bg_parameter();
  EXPECT_NEAR(rg1, 1.0f, 0.02f);

  // The second frame's fit (from the smoothed start) is 3 and -1: 1 % of the way.
  const LscStats second = StatsFlatAt(basis, 3.0f, -1.0f);
  ASSERT_TRUE(g.GenerateTablesForStats(second, &tables).ok());
  // With rg1 near 1 this expects about 1 + 0.01 x 2 = 1.02, and for blue, from 0.5 towards -1,
  // about 0.485. The tolerance is far below the step of 0.02, so a frame that did not move would
  // fail.
  EXPECT_NEAR(g.rg_parameter(), rg1 + 0.01f * (3.0f - rg1), 2e-4f);
  EXPECT_NEAR(g.bg_parameter(), bg1 + 0.01f * (-1.0f - bg1), 2e-4f);

  // New basis tables restart the smoothing: the next frame takes its fit again.
  ASSERT_TRUE(g.SetBasisTables(basis).ok());
  EXPECT_EQ(g.rg_parameter(), 0.0f);
  ASSERT_TRUE(g.GenerateTablesForStats(second, &tables).ok());
  EXPECT_NEAR(g.rg_parameter(), 3.0f, 0.03f);
}

TEST(BaseTableGenerator, RefusedBasisTables) {
  const std::vector<LscTables> basis = BasisTables();
  std::vector<LscTables> three = {basis[0], basis[1], basis[0]};
  std::vector<LscTables> mixed = basis;
  mixed[1].gain_gb = ArrayXXf::Ones(kH, kW - 1);
  std::vector<LscTables> zero_green = basis;
  // Both greens have to be 0 in the same cell, since it is their mean that divides red and blue.
  zero_green[1].gain_gr(3, 4) = 0.0f;
  zero_green[1].gain_gb(3, 4) = 0.0f;
  const struct {
    const char* name;
    const std::vector<LscTables>* tables;
    const char* message;
    bool restarts;  // the smoothing restarts although the tables are refused
  } cases[] = {
      {"three sets", &three, "Only two basis tables expected.", false},
      {"one set", nullptr, "Only two basis tables expected.", false},
      {"unequal sizes", &mixed, "Table of wrong size was provided.", true},
      {"zero green", &zero_green, "Basis tables need positive green gains.", true},
  };
  for (const auto& c : cases) {
    BaseTableGenerator g(kh, kw);
    ASSERT_TRUE(g.SetBasisTables(basis).ok());
    LscTables tables = basis[0];
    ASSERT_TRUE(g.GenerateTablesForStats(StatsFlatAt(basis, 1.0f, 0.5f), &tables).ok());
    const float rg = g.rg_parameter();
    // The null entry is the one-set case, passed as a view of the first element of `basis`.
    const cadmo::Status s = c.tables ? g.SetBasisTables(*c.tables) : g.SetBasisTables({basis.data(), 1});
    EXPECT_EQ(s.code(), cadmo::StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    EXPECT_TRUE(g.IsInitialized()) << c.name;
    // A wrong number of sets leaves the smoothed parameter alone, while the other two refusals
    // have already put it back to 0.
    EXPECT_EQ(g.rg_parameter(), c.restarts ? 0.0f : rg) << c.name;
    // The previous basis stays in force: the same frame gives the same tables.
    LscTables again = basis[0];
    ASSERT_TRUE(g.GenerateTablesForStats(StatsFlatAt(basis, 1.0f, 0.5f), &again).ok()) << c.name;
    // Both paths end at the same tables: a restarted smoothing takes the fit whole, and a kept one
    // moves 1 % towards the fit it already holds. The two fits may start from different values,
    // hence a tolerance instead of equality.
    EXPECT_LT((again.gain_r - tables.gain_r).abs().maxCoeff(), 1e-3f) << c.name;
  }
}

TEST(BaseTableGenerator, FramesItCannotUseAreRefusedUntouched) {
  BaseTableGenerator fresh(kh, kw);
  LscTables tables = ConstantTables(kH, kW, 1.0f);
  const LscStats stats = testing::ConstantStats(kH, kW, 1.0f, 1.0f);
  cadmo::Status s = fresh.GenerateTablesForStats(stats, &tables);
  EXPECT_EQ(s.code(), cadmo::StatusCode::kFailedPrecondition);
  EXPECT_EQ(s.message(), "BaseTableGenerator is not initialized.");

  BaseTableGenerator g(kh, kw);
  ASSERT_TRUE(g.SetBasisTables(BasisTables()).ok());
  LscTables small = ConstantTables(kH - 2, kW - 2, 1.0f);
  // The statistics fit here and the tables do not; the next call turns this round, so either
  // message has a single cause.
  s = g.GenerateTablesForStats(stats, &small);
  EXPECT_EQ(s.message(), "Table of wrong size was provided.");
  EXPECT_TRUE((small.gain_r == 1.0f).all());
  s = g.GenerateTablesForStats(testing::ConstantStats(kH - 2, kW - 2, 1.0f, 1.0f), &tables);
  EXPECT_EQ(s.message(), "Statistics of wrong size were provided.");
  // Neither refused frame may have moved the smoothing, or the first usable frame would no longer
  // start afresh.
  EXPECT_EQ(g.rg_parameter(), 0.0f);
  EXPECT_TRUE((tables.gain_r == 1.0f).all());
}

// Without a basis GenerateTablesForStats() returns an error, but these three steps end the
// process. A death test runs its statement in a child process, so the temporary generators leave
// nothing behind.
TEST(BaseTableGeneratorDeathTest, TheFitAndTheApplicationNeedBasisTables) {
  const ArrayXXf grid = ArrayXXf::Ones(kh, kw);
  LscTables tables = ConstantTables(kH, kW, 1.0f);
  EXPECT_DEATH(BaseTableGenerator(kh, kw).ComputeRgTableParameter(grid),
               Literal("ComputeRgTableParameter called on uninitialized Generator."));
  EXPECT_DEATH(BaseTableGenerator(kh, kw).ComputeBgTableParameter(grid),
               Literal("ComputeBgTableParameter called on uninitialized Generator."));
  EXPECT_DEATH(BaseTableGenerator(kh, kw).ApplyBaseTableCorrection(1.0f, 1.0f, &tables).IgnoreError(),
               Literal("ApplyBaseTableCorrection called on uninitialized Generator."));
}

}  // namespace
}  // namespace dimlo
