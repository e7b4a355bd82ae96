// The second algorithm version: weights, the tint-direction constraint, central
// normalisation and whole frames.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ispture/shading/dimlo2/testing/dimlo_test_frames.h"
#include "ispture/shading/dimlo2/tests/dimlo_test_peer.h"
#include "ispture/shading/dimlo2/dimlo_impl_bvqpro.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using testing::ConstantStats;
using testing::ConstantTables;
using testing::GridOf;

// Drives the second algorithm version on 25x33 gain tables with 48x64 statistics, first in single
// steps and then in whole frames. The step tests reach private grids and methods through
// DimloTestPeer. The frame tests install a profile with SetDimloTablesAndCrop, run
// ComputeCorrectedTables and check the kept projections, the correction grids or the returned
// gains. What one frame leaves in the instance feeds the next, so some tests repeat a frame, and
// each test case builds a fresh instance.
constexpr int kBvqProH = 25, kBvqProW = 33, kBvqProh = 48, kBvqProw = 64;

// Constant tables and statistics have no gradients, so confidence alone decides the weight. Zero
// confidence gives 0.0005 instead of 0, which leaves every difference a small weight even in a
// frame without one confident cell.
TEST(BvqProWeights, FullConfidenceWithoutGradientsIsOneAndNoConfidenceIsTheFloor) {
  for (float confidence : {1.0f, 0.0f}) {
    DimloImplBvqPro d(kBvqProH, kBvqProW);
    const LscStats stats = ConstantStats(kBvqProH, kBvqProW, 1.0f, confidence);
    DimloTestPeer::EstimateStatsGradients(d, ConstantTables(kBvqProH, kBvqProW, 1.2f), stats);
    d.CalcGradientWeights(stats);
    const DimloCommon& c = DimloTestPeer::Common(d);
    const float want = confidence == 1.0f ? 1.0f : 0.0005f;
    EXPECT_EQ(c.weight_x_.rows(), kBvqProh);
    // A weight belongs to the step between two neighbouring columns, so 64 cells in a row have 63
    // weights.
    EXPECT_EQ(c.weight_x_.cols(), kBvqProw - 1);
    EXPECT_TRUE((c.weight_x_ == want).all()) << confidence;
    EXPECT_TRUE((c.weight_y_ == want).all()) << confidence;
    EXPECT_TRUE((c.stats_grad_x_u_.abs() < 1e-6f).all()) << "plain, unweighted differences";
  }
}

// The residue is projected on the unit direction (0.6, 0.8): their dot product scales the
// direction. Perpendicular gives 0.8 * 0.6 - 0.6 * 0.8 = 0, parallel gives 0.5 and so (0.3, 0.4)
// again, mixed gives 0.6 and so (0.36, 0.48).
TEST(BvqProConstraint, ResidueAcrossTheTintDirectionIsDroppedAndAlongItKept) {
  DimloImplBvqPro d(kBvqProH, kBvqProW);
  const ArrayXXf ux = ArrayXXf::Constant(kBvqProh, kBvqProw, 0.6f), uy = ArrayXXf::Constant(kBvqProh, kBvqProw, 0.8f);
  ArrayXXf fx(kBvqProh, kBvqProw), fy(kBvqProh, kBvqProw);
  struct Case {
    const char* what;
    float rx, ry, want_x, want_y;
  };
  for (const Case& c : {Case{"perpendicular", 0.8f, -0.6f, 0.0f, 0.0f},
                        Case{"parallel", 0.3f, 0.4f, 0.3f, 0.4f},
                        Case{"mixed", 1.0f, 0.0f, 0.36f, 0.48f}}) {
    // The residues have forward-difference sizes, 48x63 and 47x64, while directions and outputs
    // are full 48x64 grids. A constant residue keeps its value when brought to full size, so one
    // number can be expected in every cell.
    DimloTestPeer::ConstrainTintGradientResidual(d, ux, uy, ArrayXXf::Constant(kBvqProh, kBvqProw - 1, c.rx),
                                                 ArrayXXf::Constant(kBvqProh - 1, kBvqProw, c.ry), fx, fy);
    EXPECT_TRUE(((fx - c.want_x).abs() < 1e-6f).all()) << c.what;
    EXPECT_TRUE(((fy - c.want_y).abs() < 1e-6f).all()) << c.what;
  }
}

TEST(BvqProConstraint, UnitDirectionsComeFromTheInstalledProfile) {
  DimloImplBvqPro d(kBvqProH, kBvqProW);
  EXPECT_TRUE((DimloTestPeer::UnitTintXU(d) == 0.0f).all()) << "zero before any profile";
  // u grows to the right only: its direction is +x everywhere.
  DimloTables tables = testing::LinearTintTables();
  tables.tint_profile_u = GridOf(13, 17, [](int, int m) { return 0.02f * m; });
  ASSERT_TRUE(d.SetDimloTablesAndCrop(tables, testing::FullCrop()));
  EXPECT_TRUE(((DimloTestPeer::UnitTintXU(d) - 1.0f).abs() < 1e-5f).all());
  EXPECT_TRUE((DimloTestPeer::UnitTintYU(d).abs() < 1e-5f).all());
  // A refused profile keeps the directions.
  DimloTables bad = tables;
  bad.tint_profile_u = ArrayXXf::Zero(12, 17);
  // The size has to be checked before anything is replaced: 12 rows do not fit the 13 expected,
  // and taking over this all-zero profile would wipe out the +x direction.
  EXPECT_FALSE(d.SetDimloTablesAndCrop(bad, testing::FullCrop()));
  EXPECT_TRUE(((DimloTestPeer::UnitTintXU(d) - 1.0f).abs() < 1e-5f).all());
}

TEST(BvqProNormalisation, CentralOrWholeGridMeanOfEachMultiplierIsOne) {
  // The log estimate averages 0.02 * 12 - 0.015 * 16 + 0.001 * 12 * 16 = 0.192 over the central
  // block and over the whole grid alike. The two means differ only after the conversion to linear,
  // which is curved.
  const ArrayXXf estimate =
      GridOf(kBvqProH, kBvqProW, [](int i, int j) { return 0.02f * i - 0.015f * j + 0.001f * i * j; });
  for (bool central : {true, false}) {
    DimloImplBvqPro d(kBvqProH, kBvqProW);
    TuningParameters params;
    params.enable_central_normalization = central;
    d.SetTuningParameters(params);
    DimloCommon& c = DimloTestPeer::Common(d);
    c.correction_u_ = estimate;
    c.correction_v_ = -estimate;
    // The step works in place: the grids hold log corrections before the call and normalised
    // multipliers after it.
    DimloTestPeer::LogToLinear(d);
    for (const ArrayXXf* m : {&c.correction_u_, &c.correction_v_}) {
      // Rows 10 to 14 and columns 14 to 18, centred on cell (12, 16), the middle of the 25x33
      // grid.
      const float centre = m->block(10, 14, 5, 5).mean();
      if (central) {
        EXPECT_NEAR(centre, 1.0f, 1e-5f);
        // The other mean must miss 1 clearly, otherwise the test could not tell which of the two
        // was normalised.
        EXPECT_GT(std::abs(m->mean() - 1.0f), 1e-3f);
      } else {
        EXPECT_NEAR(m->mean(), 1.0f, 1e-5f);
        EXPECT_GT(std::abs(centre - 1.0f), 1e-3f);
      }
    }
  }
}

// With a zero profile there is nothing to project on and no direction to keep residue along, so
// both corrections must be exactly 1 and the gains come back bit for bit. Hence the exact
// comparisons.
TEST(BvqProFrames, AFlatProfileCorrectsNothingWhateverTheStatistics) {
  DimloImplBvqPro d(kBvqProH, kBvqProW);
  // All differences exactly zero (a constant other than 0 resamples with rounding
  // noise in the last bits, whose direction the unit fields would pick up).
  const ArrayXXf flat = ArrayXXf::Zero(13, 17);
  ASSERT_TRUE(d.SetDimloTablesAndCrop(DimloTables{flat, flat}, testing::FullCrop()));
  const LscTables base = testing::VignettedTables(kBvqProH, kBvqProW);
  LscStats stats = testing::TintedStats(base, 3.0f, -2.0f);
  stats.ratio_rg *= GridOf(kBvqProh, kBvqProw, [](int r, int c) { return 1.0f + 0.3f * std::sin(0.3f * r * c); });
  // Confidence is 0 on every third diagonal and 1 elsewhere, so the weights jump between
  // neighbouring cells.
  stats.confidence = GridOf(kBvqProh, kBvqProw, [](int r, int c) { return float((r + c) % 3 != 0); });
  // The second frame starts from the state the first one left, which must not bring in a
  // correction either.
  for (int frame = 0; frame < 2; ++frame) {
    const LscTables& out = d.ComputeCorrectedTables(base, stats);
    const DimloCommon& c = DimloTestPeer::Common(d);
    EXPECT_EQ(d.GetState().prj_u, 0.0f);
    EXPECT_EQ(d.GetState().prj_v, 0.0f);
    EXPECT_TRUE((c.correction_u_ == 1.0f).all());
    EXPECT_TRUE((c.correction_v_ == 1.0f).all());
    EXPECT_TRUE((out.gain_r == base.gain_r).all() && (out.gain_b == base.gain_b).all());
  }
}

TEST(BvqProFrames, ATintedFrameIsExplainedByTheProfileAndComesOutChromaFlat) {
  for (bool central : {false, true}) {
    DimloImplBvqPro d(kBvqProH, kBvqProW);
    TuningParameters params;
    params.enable_central_normalization = central;
    d.SetTuningParameters(params);
    ASSERT_TRUE(d.SetDimloTablesAndCrop(testing::LinearTintTables(), testing::FullCrop()));
    const LscTables base = testing::VignettedTables(kBvqProH, kBvqProW);
    const LscStats stats = testing::TintedStats(base, 2.0f, -1.5f);
    const LscTables out = d.ComputeCorrectedTables(base, stats);
    // The polynomial logarithm shifts every log chroma by its own error; the fit
    // stays close.
    EXPECT_NEAR(d.GetState().prj_u, 2.0f, 0.1f) << central;
    EXPECT_NEAR(d.GetState().prj_v, -1.5f, 0.1f) << central;
    const float before = testing::ChromaSpread(base, stats), after = testing::ChromaSpread(out, stats);
    // Makes sure that the input really is tinted, since a small spread afterwards would otherwise
    // prove nothing.
    EXPECT_GT(before, 0.2f);
    EXPECT_LT(after, 0.02f) << "before " << before << (central ? ", central" : "");
  }
}

TEST(BvqProFrames, ZeroGreensAndValuesThatAreNotFiniteGiveFiniteTables) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  DimloImplBvqPro d(kBvqProH, kBvqProW);
  ASSERT_TRUE(d.SetDimloTablesAndCrop(testing::LinearTintTables(), testing::FullCrop()));
  LscTables base = testing::VignettedTables(kBvqProH, kBvqProW);
  // Both greens are zero in the same row, so neither can stand in for the other there.
  base.gain_gr.row(3).setZero();
  base.gain_gb.row(3).setZero();
  base.gain_r(7, 7) = inf;
  base.gain_b(8, 8) = nan;
  base.gain_gr(9, 9) = -1.0f;
  // Built from clean tables and not from base, so that the bad gains cannot spread into the
  // statistics and only the three cells set below are bad.
  LscStats stats = testing::TintedStats(testing::VignettedTables(kBvqProH, kBvqProW), 1.0f, 1.0f);
  stats.ratio_rg(20, 20) = inf;
  stats.ratio_bg(21, 21) = nan;
  stats.confidence(22, 22) = -inf;
  // A projection that is not finite would be kept and carried into the following frame, so the
  // same input runs three times.
  for (int frame = 0; frame < 3; ++frame) {
    const LscTables& out = d.ComputeCorrectedTables(base, stats);
    for (const ArrayXXf* g : {&out.gain_r, &out.gain_gr, &out.gain_gb, &out.gain_b}) {
      EXPECT_TRUE(g->isFinite().all()) << frame;
    }
    EXPECT_TRUE(std::isfinite(d.GetState().prj_u) && std::isfinite(d.GetState().prj_v));
  }
}

}  // namespace
}  // namespace dimlo
