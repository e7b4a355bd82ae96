// The learned tint profile carried onto the lens-shading and statistics grids.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ispture/shading/dimlo2/testing/grid_test_util.h"
#include "ispture/shading/dimlo2/tint_profile.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using testing::GridOf;

DimloTables TablesOf(const ArrayXXf& u, const ArrayXXf& v) { return DimloTables{u, v}; }

// Varies along both axes, so swapped rows and columns or a shifted sample would change the result.
const ArrayXXf kWavy = GridOf(13, 17, [](int n, int m) { return 0.1f * std::sin(0.4f * m) + 0.02f * n * n; });
// Each value is its own column number, so a resampled value reads directly as a horizontal
// position in the profile.
const ArrayXXf kRamp = GridOf(13, 17, [](int, int m) { return float(m); });

TEST(TintProfile, ZeroMarginsOnTheProfilesOwnGridGiveTheLearnedGrids) {
  TintProfile profile;
  // With no margins and 17 columns, point k lands at 4000 * k / 16 * 16 / 4000 = k, exactly on a
  // learned sample. The v table is the negated u table, so a mix-up of the two would show.
  ASSERT_TRUE(TintProfile::GetFromDimloTablesAndCrop(13, 17, SensorCrop{4000, 3000, 0, 0, 0, 0},
                                                     TablesOf(kWavy, -kWavy), &profile));
  // The tolerance covers rounding in the positions, which may move a point slightly off its
  // sample.
  EXPECT_TRUE(((profile.tint_u - kWavy).abs() < 1e-5f).all()) << profile.tint_u;
  EXPECT_TRUE(((profile.tint_v + kWavy).abs() < 1e-5f).all());
}

TEST(TintProfile, TheControllersGridSizes) {
  TintProfile profile;
  // The statistics grid has 2 * 25 - 2 = 48 rows and 2 * 33 - 2 = 64 columns, and a difference
  // along an axis takes one off that axis. Uneven margins move the points but leave these sizes
  // alone.
  ASSERT_TRUE(TintProfile::GetFromDimloTablesAndCrop(25, 33, SensorCrop{4000, 3000, 100, 50, 20, 80},
                                                     TablesOf(kWavy, kWavy), &profile));
  for (const ArrayXXf* g : {&profile.tint_u, &profile.tint_v}) {
    EXPECT_EQ(g->rows(), 25);
    EXPECT_EQ(g->cols(), 33);
  }
  for (const ArrayXXf* g : {&profile.tint_u_grad_x, &profile.tint_v_grad_x}) {
    EXPECT_EQ(g->rows(), 48);
    EXPECT_EQ(g->cols(), 63);
  }
  for (const ArrayXXf* g : {&profile.tint_u_grad_y, &profile.tint_v_grad_y}) {
    EXPECT_EQ(g->rows(), 47);
    EXPECT_EQ(g->cols(), 64);
  }
}

TEST(TintProfile, ConstantAndColumnRampProfiles) {
  TintProfile profile;
  const ArrayXXf constant = ArrayXXf::Constant(13, 17, 0.3f);
  ASSERT_TRUE(TintProfile::GetFromDimloTablesAndCrop(25, 33, SensorCrop{4000, 3000, 300, 200, 0, 100},
                                                     TablesOf(constant, constant), &profile));
  // A constant must survive resampling at whatever position the crop gives, and its differences
  // must vanish.
  EXPECT_TRUE(((profile.tint_u - 0.3f).abs() < 1e-6f).all());
  EXPECT_TRUE((profile.tint_v_grad_x.abs() < 1e-6f).all());
  EXPECT_TRUE((profile.tint_v_grad_y.abs() < 1e-6f).all());

  // Growing by c per profile column: every horizontal difference is
  // c * 16 * crop_width / (width * (2W - 2)), every vertical one 0.
  const float c = 0.02f;
  const SensorCrop crop{4000, 3000, 300, 200, 0, 100};
  ASSERT_TRUE(TintProfile::GetFromDimloTablesAndCrop(25, 33, crop, TablesOf(c * kRamp, kRamp), &profile));
  // The crop is 4000 - 300 - 200 = 3500 wide and 64 cells share it, so each difference is 0.02 *
  // 16 * 3500 / (4000 * 64) = 0.004375.
  const float want = c * 16 * 3500 / (4000.0f * 64);
  EXPECT_TRUE(((profile.tint_u_grad_x - want).abs() < 1e-6f).all()) << profile.tint_u_grad_x.row(0);
  EXPECT_TRUE((profile.tint_u_grad_y.abs() < 1e-6f).all());
}

TEST(TintProfile, EqualMarginsOfAWideSensorSpanTheMiddleColumns) {
  TintProfile profile;
  // The left edge lies at 500 * 16 / 4000 = 2 profile columns and the right edge at 3500 * 16 /
  // 4000 = 14, with the centre at 8. The ramp returns these numbers as values.
  ASSERT_TRUE(TintProfile::ValidateAndGenerateResampledTints(25, 33, SensorCrop{4000, 3000, 500, 500, 0, 0},
                                                             TablesOf(kRamp, kRamp), &profile));
  EXPECT_FLOAT_EQ(profile.tint_u(0, 0), 2.0f);
  EXPECT_FLOAT_EQ(profile.tint_u(24, 32), 14.0f);
  EXPECT_FLOAT_EQ(profile.tint_u(12, 16), 8.0f);
  EXPECT_EQ(profile.tint_u_grad_x.size(), 0) << "only the two tints are computed";
}

// The arguments of one refused call; what names the case in a failure message.
struct RejectCase {
  const char* what;
  int lsc_height, lsc_width;
  SensorCrop crop;
  DimloTables tables;
};

TEST(TintProfile, RefusedArgumentsLeaveTheProfileAsItWas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const SensorCrop good{4000, 3000, 0, 0, 0, 0};
  // One bad cell in an otherwise valid table must be enough for a refusal.
  ArrayXXf with_nan = kWavy;
  with_nan(3, 4) = nan;
  // Margins of 2000 and 2001 leave a crop of -1, while a left margin of -10 makes it 4010 on a
  // sensor of 4000. Width 0 gives a crop that is neither negative nor too large, so it needs the
  // test for a positive size. NaN makes comparisons false and needs the finite test.
  const RejectCase cases[] = {
      {"tables of 17 rows x 13 columns", 25, 33, good, TablesOf(kWavy.transpose(), kWavy.transpose())},
      {"a v table of another size", 25, 33, good, TablesOf(kWavy, ArrayXXf::Zero(13, 16))},
      {"a grid of one row", 1, 33, good, TablesOf(kWavy, kWavy)},
      {"a grid of one column", 25, 1, good, TablesOf(kWavy, kWavy)},
      {"a negative width", 25, 33, SensorCrop{-4000, 3000, 0, 0, 0, 0}, TablesOf(kWavy, kWavy)},
      {"a negative height", 25, 33, SensorCrop{4000, -3000, 0, 0, 0, 0}, TablesOf(kWavy, kWavy)},
      {"margins wider than the sensor", 25, 33, SensorCrop{4000, 3000, 2000, 2001, 0, 0}, TablesOf(kWavy, kWavy)},
      {"margins taller than the sensor", 25, 33, SensorCrop{4000, 3000, 0, 0, 3000, 1}, TablesOf(kWavy, kWavy)},
      {"a crop larger than the sensor", 25, 33, SensorCrop{4000, 3000, -10, 0, 0, 0}, TablesOf(kWavy, kWavy)},
      {"a sensor of width 0", 25, 33, SensorCrop{0, 3000, 0, 0, 0, 0}, TablesOf(kWavy, kWavy)},
      {"a margin that is not a number", 25, 33, SensorCrop{4000, 3000, nan, 0, 0, 0}, TablesOf(kWavy, kWavy)},
      {"an infinite height", 25, 33, SensorCrop{4000, inf, 0, 0, 0, 0}, TablesOf(kWavy, kWavy)},
      {"a learned value that is not a number", 25, 33, good, TablesOf(with_nan, kWavy)},
  };
  // All six grids get a size and value that no accepted call here would produce, so a partial
  // write is visible.
  TintProfile before;
  for (ArrayXXf* g : {&before.tint_u, &before.tint_v, &before.tint_u_grad_x, &before.tint_u_grad_y,
                      &before.tint_v_grad_x, &before.tint_v_grad_y}) {
    *g = ArrayXXf::Constant(2, 3, 42.0f);
  }
  for (const RejectCase& c : cases) {
    for (bool full : {true, false}) {
      // A fresh copy for each call keeps one case from hiding the damage of another.
      TintProfile profile = before;
      const bool ok = full ? TintProfile::GetFromDimloTablesAndCrop(c.lsc_height, c.lsc_width, c.crop, c.tables, &profile)
                           : TintProfile::ValidateAndGenerateResampledTints(c.lsc_height, c.lsc_width, c.crop,
                                                                            c.tables, &profile);
      EXPECT_FALSE(ok) << c.what;
      for (const ArrayXXf* g : {&profile.tint_u, &profile.tint_v, &profile.tint_u_grad_x, &profile.tint_u_grad_y,
                                &profile.tint_v_grad_x, &profile.tint_v_grad_y}) {
        // The size is part of the test because all() is true for an empty array, so a cleared grid
        // would pass on values alone.
        EXPECT_TRUE(g->rows() == 2 && g->cols() == 3 && (*g == 42.0f).all()) << c.what;
      }
    }
  }
  // The other arguments are valid, so the null profile alone causes the refusal.
  EXPECT_FALSE(TintProfile::GetFromDimloTablesAndCrop(25, 33, good, TablesOf(kWavy, kWavy), nullptr));
  EXPECT_FALSE(TintProfile::ValidateAndGenerateResampledTints(25, 33, good, TablesOf(kWavy, kWavy), nullptr));
}

}  // namespace
}  // namespace dimlo
