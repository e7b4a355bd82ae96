// The first algorithm version: weights, tint projection, temporal filter,
// residue integration and table correction.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ispture/shading/dimlo2/testing/dimlo_test_frames.h"
#include "ispture/shading/dimlo2/tests/dimlo_test_peer.h"
#include "ispture/shading/dimlo2/dimlo_impl_bvq.h"
#include "platform/log/log.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::ConstantStats;
using testing::ConstantTables;
using testing::GridOf;

// Tests the steps of a frame one by one through DimloTestPeer and then whole frames through
// ComputeCorrectedTables(). The steps hand their results on in the fields of DimloCommon:
// gradients and weights go into the projection fit, its residuals are integrated into a log
// correction, and that becomes the multipliers for the tables. The gain set by the temporal filter
// also drives the smoothing of the residue. A test that enters midway therefore fills the fields
// its step reads, and a test that needs a remembered state sets it or runs a frame first.
constexpr int kBvqH = 25, kBvqW = 33, kBvqh = 48, kBvqw = 64;

TEST(BvqWeights, FlatStatisticsWeighByTheSmallerConfidenceAndZeroConfidenceFloors) {
  DimloImplBvq d(kBvqH, kBvqW);
  LscStats stats = ConstantStats(kBvqH, kBvqW, 1.0f, 1.0f);
  // The controller's confidences are 1 or 0; a partial one is tripled and capped
  // like the gradient factor it multiplies.
  stats.confidence = GridOf(kBvqh, kBvqw, [](int r, int c) { return (r * 7 + c * 3) % 11 == 0 ? 0.0f : 1.0f; });
  // The pattern gives this cell 1 ((70 + 60) % 11 = 9), so the zero has to be set by hand.
  stats.confidence(10, 20) = 0.0f;
  // With no gradient the factor is 3, so the edge between these two cells weighs 3 x 0.25 = 0.75,
  // below the cap of 1.
  stats.confidence(30, 40) = 0.25f;
  stats.confidence(30, 41) = 0.25f;
  DimloTestPeer::EstimateStatsGradients(d, ConstantTables(kBvqH, kBvqW, 1.5f), stats);
  const DimloCommon& c = DimloTestPeer::Common(d);
  const ArrayXXf& conf = stats.confidence;
  for (int r = 0; r < kBvqh; ++r) {
    for (int k = 0; k + 1 < kBvqw; ++k) {
      // Horizontal edges 39 to 41 are those touching the cells of 0.25; the formula below has no
      // factor of 3 and holds for confidences of 0 and 1 only. The vertical loop skips rows 29 and
      // 30 for the same reason.
      if (r == 30 && k >= 39 && k <= 41) continue;
      EXPECT_EQ(c.weight_x_(r, k), std::max(std::min(conf(r, k), conf(r, k + 1)), 0.0005f)) << r << ", " << k;
    }
  }
  for (int r = 0; r + 1 < kBvqh; ++r) {
    for (int k = 0; k < kBvqw; ++k) {
      if ((r == 29 || r == 30) && (k == 40 || k == 41)) continue;
      EXPECT_EQ(c.weight_y_(r, k), std::max(std::min(conf(r, k), conf(r + 1, k)), 0.0005f)) << r << ", " << k;
    }
  }
  EXPECT_EQ(c.weight_x_(30, 40), 0.75f);
  // One cell without confidence floors all four edges around it: left, right, above and below.
  EXPECT_EQ(c.weight_x_(10, 19), 0.0005f);
  EXPECT_EQ(c.weight_x_(10, 20), 0.0005f);
  EXPECT_EQ(c.weight_y_(9, 20), 0.0005f);
  EXPECT_EQ(c.weight_y_(10, 20), 0.0005f);
  EXPECT_TRUE((c.stats_grad_x_u_ == 0.0f).all());
  EXPECT_TRUE((c.stats_grad_y_v_ == 0.0f).all());
}

TEST(BvqWeights, StrongGradientsAreDampedAndCarryTheirWeightOnce) {
  DimloImplBvq d(kBvqH, kBvqW);
  LscStats stats = ConstantStats(kBvqH, kBvqW, 1.0f, 1.0f);
  // Horizontal log differences of 0.1 = 2.5 thresholds in u, none in v.
  stats.ratio_rg = GridOf(kBvqh, kBvqw, [](int, int c) { return std::exp(0.1f * c); });
  stats.confidence(0, 0) = 0.0f;
  DimloTestPeer::EstimateStatsGradients(d, ConstantTables(kBvqH, kBvqW, 1.0f), stats);
  const DimloCommon& c = DimloTestPeer::Common(d);
  // The factor is 3 - 0.1 / 0.04 = 0.5. The stored gradient is then 0.1 x 0.5 = 0.05; a weight
  // applied twice would give 0.025.
  EXPECT_NEAR(c.weight_x_(5, 5), 0.5f, 1e-4f);
  EXPECT_NEAR(c.stats_grad_x_u_(5, 5), 0.05f, 1e-5f) << "the difference times its weight";
  EXPECT_EQ(c.weight_y_(5, 5), 1.0f);
  // The gradient is multiplied by the weight before the floor: exactly 0 here, where the floored
  // weight would leave 0.1 x 0.0005 = 5e-5.
  EXPECT_EQ(c.stats_grad_x_u_(0, 0), 0.0f);
  EXPECT_EQ(c.weight_x_(0, 0), 0.0005f);

  // A threshold of zero or below acts as 1e-7: every such difference is cut.
  TuningParameters params;
  params.gradient_threshold = -1.0f;
  d.SetTuningParameters(params);
  DimloTestPeer::EstimateStatsGradients(d, ConstantTables(kBvqH, kBvqW, 1.0f), stats);
  // `c` refers to the instance's own fields, so it shows the second estimate. The difference is
  // now about a million thresholds and ends at the floor, while the vertical difference of 0 still
  // gets the full weight.
  EXPECT_EQ(c.weight_x_(5, 5), 0.0005f);
  EXPECT_EQ(c.weight_y_(5, 5), 1.0f);
}

TEST(BvqProjection, NoTintProfileGivesZeroAndAScaledProfileGivesItsScale) {
  DimloImplBvq d(kBvqH, kBvqW);
  const LscTables base = testing::VignettedTables(kBvqH, kBvqW);
  // The frame is tinted, but no profile has been set yet, so there is nothing to project on and
  // both results must be 0.
  d.ComputeCorrectedTables(base, testing::TintedStats(base, 0.5f, 0.5f));
  EXPECT_EQ(d.GetState().prj_u, 0.0f);
  EXPECT_EQ(d.GetState().prj_v, 0.0f);

  ASSERT_TRUE(d.SetDimloTablesAndCrop(testing::LinearTintTables(), testing::FullCrop()));
  DimloCommon& c = DimloTestPeer::Common(d);
  TuningParameters params;
  params.enable_temporal_filter = false;
  d.SetTuningParameters(params);
  const TintProfile& t = c.tint_profile_;
  // The gradients are set directly to multiples of the profile's own, so the exact answer is known
  // without the estimation step. Weights of 1 then leave the multiples as the best fit, with
  // nothing over for the residual.
  c.stats_grad_x_u_ = 0.7f * t.tint_u_grad_x;
  c.stats_grad_y_u_ = 0.7f * t.tint_u_grad_y;
  c.stats_grad_x_v_ = -1.5f * t.tint_v_grad_x;
  c.stats_grad_y_v_ = -1.5f * t.tint_v_grad_y;
  c.weight_x_.setOnes();
  c.weight_y_.setOnes();
  DimloTestPeer::FitLearnedTintProfile(d);
  EXPECT_NEAR(c.prj_u_, 0.7f, 1e-3f);
  EXPECT_NEAR(c.prj_v_, -1.5f, 1e-3f);
  EXPECT_EQ(c.temporal_update_gain_, 1.0f);
  EXPECT_LT(c.residual_x_u_.abs().maxCoeff(), 1e-5f);
}

// The state before the frame, the frame's raw projections and threshold, and the gain and filtered
// projections they must give.
struct FilterCase {
  const char* what;
  float prev_u, prev_v, prj_u, prj_v, threshold;
  float want_gain, want_u, want_v;
};

// The gain depends on |change of u| + |change of v|: 0.03 at one threshold, 0.15 from two
// thresholds on, and a straight line between. A change of 0.2 against 0.15 is a third of the way,
// so the gain is 0.03 + 0.12 / 3 = 0.07 and u moves to 0.07 x 0.2 = 0.014.
TEST(BvqTemporalFilter, GainFollowsTheSizeOfTheChange) {
  const FilterCase cases[] = {
      {"the worked example", 0.0f, 0.0f, 0.2f, 0.0f, 0.15f, 0.07f, 0.014f, 0.0f},
      {"two thresholds", 0.0f, 0.0f, 0.3f, 0.0f, 0.15f, 0.15f, 0.045f, 0.0f},
      {"one threshold", 0.0f, 0.0f, 0.1f, -0.05f, 0.15f, 0.03f, 0.003f, -0.0015f},
      {"a large change", 1.0f, 1.0f, -1.0f, 1.0f, 0.15f, 0.15f, 0.7f, 1.0f},
      {"no change", 0.4f, 0.4f, 0.4f, 0.4f, 0.15f, 0.03f, 0.4f, 0.4f},
      {"threshold 0 without change", 0.4f, 0.4f, 0.4f, 0.4f, 0.0f, 0.03f, 0.4f, 0.4f},
      {"threshold 0 with a change", 0.0f, 0.0f, 1e-3f, 0.0f, 0.0f, 0.15f, 1.5e-4f, 0.0f},
      {"negative threshold", 0.0f, 0.0f, 1e-3f, 0.0f, -1.0f, 0.15f, 1.5e-4f, 0.0f},
  };
  for (const FilterCase& c : cases) {
    DimloImplBvq d(kBvqH, kBvqW);
    TuningParameters params;
    params.prj_delta_threshold = c.threshold;
    d.SetTuningParameters(params);
    // Setting the state gives the filter a memory. Without it the first projections would be taken
    // whole, as the fresh instance below shows.
    d.SetState({c.prev_u, c.prev_v});
    d.TemporalFilter(c.prj_u, c.prj_v);
    const DimloCommon& common = DimloTestPeer::Common(d);
    EXPECT_NEAR(common.temporal_update_gain_, c.want_gain, 1e-6f) << c.what;
    EXPECT_NEAR(d.GetState().prj_u, c.want_u, 1e-6f) << c.what;
    EXPECT_NEAR(d.GetState().prj_v, c.want_v, 1e-6f) << c.what;
    // The filtered value, not the raw one, is what the next frame is compared with.
    EXPECT_EQ(common.prev_prj_u_, d.GetState().prj_u) << c.what;
  }
  DimloImplBvq fresh(kBvqH, kBvqW);
  fresh.TemporalFilter(0.3f, -0.2f);
  EXPECT_EQ(fresh.GetState().prj_u, 0.3f) << "the first filtered frame seeds the memory";
  EXPECT_EQ(DimloTestPeer::Common(fresh).temporal_update_gain_, 1.0f);
}

TEST(BvqTemporalFilter, TheDebugLineReportsTheFilteredProjectionsOfEachFrame) {
  DimloImplBvq d(kBvqH, kBvqW);
  d.MutableDebugSettings()->enable = true;
  const LscTables base = ConstantTables(kBvqH, kBvqW, 1.0f);
  const LscStats stats = ConstantStats(kBvqH, kBvqW, 1.0f, 1.0f);
  platform::log::CaptureSink sink;
  d.ComputeCorrectedTables(base, stats);
  d.ComputeCorrectedTables(base, stats);
  TuningParameters off;
  off.enable_temporal_filter = false;
  d.SetTuningParameters(off);
  d.ComputeCorrectedTables(base, stats);
  // Three frames give three lines. The gain is 1 on the first frame, which seeds the memory, 0.03
  // on the second, where nothing changed, and 1 again once the filter is off.
  ASSERT_EQ(sink.Lines().size(), 3u);
  EXPECT_EQ(sink.Lines()[0].priority, platform::log::Priority::kInfo);
  EXPECT_THAT(sink.Lines()[0].text, EndsWith(" PrjU=0; PrjV=0; temporal_update_gain_=1"));
  EXPECT_THAT(sink.Lines()[1].text, EndsWith(" PrjU=0; PrjV=0; temporal_update_gain_=0.03"));
  EXPECT_THAT(sink.Lines()[2].text, EndsWith(" PrjU=0; PrjV=0; temporal_update_gain_=1"));
}

TEST(BvqCorrection, NeutralFramesKeepTheBaseTablesUpToTheRenormalisation) {
  struct Case {
    const char* what;
    float smallest, scale;
  };
  // The scale lifts the smallest gain to 1 but is capped at 5: 0.8 needs 1.25, while 0.1 would
  // need 10 and ends at 0.5.
  for (const Case& c : {Case{"gains of 1 and more", 1.0f, 1.0f}, Case{"smallest gain 0.8", 0.8f, 1.25f},
                        Case{"smallest gain 0.1", 0.1f, 5.0f}}) {
    DimloImplBvq d(kBvqH, kBvqW);
    // The same field in all four channels: flat chroma under flat statistics.
    const ArrayXXf field = GridOf(kBvqH, kBvqW, [&](int i, int j) { return c.smallest + 0.05f * ((i + 2 * j) % 20); });
    const LscTables base{field, field, field, field};
    const LscTables out = d.ComputeCorrectedTables(base, ConstantStats(kBvqH, kBvqW, 1.3f, 1.0f));
    const DimloCommon& common = DimloTestPeer::Common(d);
    // The statistics are 1.3 throughout, yet the multipliers are exactly 1, because a constant
    // ratio has no differences to integrate.
    EXPECT_TRUE((common.correction_u_ == 1.0f).all()) << c.what;
    EXPECT_TRUE((common.correction_v_ == 1.0f).all()) << c.what;
    for (const ArrayXXf* g : {&out.gain_r, &out.gain_gr, &out.gain_gb, &out.gain_b}) {
      EXPECT_TRUE(((*g - field * c.scale).abs() < 1e-5f * c.scale).all()) << c.what;
    }
    EXPECT_FLOAT_EQ(out.gain_gb.minCoeff(), c.smallest * c.scale) << c.what;
  }

  // Exactly neutral: flat tables and statistics give multipliers of exactly 1.
  DimloImplBvq d(kBvqH, kBvqW);
  const LscTables base = ConstantTables(kBvqH, kBvqW, 1.5f);
  const LscTables& out = d.ComputeCorrectedTables(base, ConstantStats(kBvqH, kBvqW, 1.0f, 1.0f));
  EXPECT_TRUE((DimloTestPeer::Common(d).correction_u_ == 1.0f).all());
  EXPECT_TRUE((DimloTestPeer::Common(d).correction_v_ == 1.0f).all());
  EXPECT_TRUE((out.gain_r == base.gain_r).all() && (out.gain_b == base.gain_b).all());
}

TEST(BvqCorrection, LogToLinearNormalisesAndHonoursTheVisualisationGainOnlyWhenDebugging) {
  DimloImplBvq d(kBvqH, kBvqW);
  DimloCommon& c = DimloTestPeer::Common(d);
  // A constant gives exp(-0.3) in every cell, and dividing by the mean, the same number, leaves 1.
  c.correction_u_.setConstant(0.3f);
  c.correction_v_.setConstant(-2.0f);
  DimloTestPeer::LogToLinear(d);
  EXPECT_LT((c.correction_u_ - 1.0f).abs().maxCoeff(), 1e-6f) << "a constant estimate divides out";
  EXPECT_LT((c.correction_v_ - 1.0f).abs().maxCoeff(), 1e-6f);

  const ArrayXXf estimate = GridOf(kBvqH, kBvqW, [](int i, int j) { return 0.01f * i - 0.02f * j; });
  const auto linear = [&](float gain) {
    const ArrayXXf e = (-gain * estimate).exp();
    // The conversion evaluates the quotient before the lambda returns; an Eigen expression would
    // still refer to the local `e`.
    return ArrayXXf(e / e.mean());
  };
  for (bool enable : {false, true}) {
    d.MutableDebugSettings()->enable = enable;
    d.MutableDebugSettings()->tint_visualization_gain = 2.0f;
    // The step converts the fields in place, so the estimate has to be put back for each pass.
    c.correction_u_ = estimate;
    c.correction_v_ = estimate;
    DimloTestPeer::LogToLinear(d);
    EXPECT_TRUE(c.correction_u_.isApprox(linear(enable ? 2.0f : 1.0f), 1e-5f)) << enable;
    EXPECT_NEAR(c.correction_u_.mean(), 1.0f, 1e-5f);
  }
}

TEST(BvqCorrection, ResidueSmoothingAndTemporalFilterFollowTheTuning) {
  DimloImplBvq d(kBvqH, kBvqW);
  DimloCommon& c = DimloTestPeer::Common(d);
  const ArrayXXf gx = GridOf(kBvqH, kBvqW - 1, [](int i, int j) { return 0.001f * ((i * j) % 7); });
  const ArrayXXf gy = GridOf(kBvqH - 1, kBvqW, [](int i, int j) { return -0.002f * ((i + j) % 5); });
  // The expected result is the mean of nine surfaces, anchored at the first, middle and last row
  // and column. These gradients do not belong to one common surface, so the anchors give results
  // that differ by more than a constant, and each one counts in the mean.
  ArrayXXf average = ArrayXXf::Zero(kBvqH, kBvqW), t;
  for (int col : {0, 16, 32}) {
    for (int row : {0, 12, 24}) {
      IntegrateGradients(col, row, gx, gy, &t);
      average += t;
    }
  }
  average /= 9.0f;
  ArrayXXf smoothed = average;
  Gauss_3x3(smoothed);

  TuningParameters params;
  params.filter_residuals = false;
  params.enable_temporal_filter = false;
  d.SetTuningParameters(params);
  // A value that the integration would not produce by itself, so both ignoring it (filter off) and
  // blending from it (filter on) can be seen.
  c.filtered_residue_u_.setConstant(0.25f);
  c.lsc_grad_x_u_ = gx;
  c.lsc_grad_y_u_ = gy;
  c.lsc_grad_x_v_ = gx;
  c.lsc_grad_y_v_ = gy;
  DimloTestPeer::IntegrateGradientResidue(d);
  EXPECT_TRUE(c.correction_u_.isApprox(average, 1e-6f));
  EXPECT_TRUE((c.filtered_residue_u_ == 0.25f).all()) << "kept while the filter is off";

  params.filter_residuals = true;
  params.enable_temporal_filter = true;
  d.SetTuningParameters(params);
  c.temporal_update_gain_ = 0.5f;
  // The gradient fields are not filled again, so this relies on the first call having left them
  // unchanged.
  DimloTestPeer::IntegrateGradientResidue(d);
  // Spatial smoothing comes first, then the temporal step: with a gain of 0.5 the result lies
  // halfway between the remembered 0.25 and the smoothed average.
  const ArrayXXf want = 0.25f + 0.5f * (smoothed - 0.25f);
  EXPECT_TRUE(c.filtered_residue_u_.isApprox(want, 1e-5f));
  EXPECT_TRUE(c.correction_u_.isApprox(want, 1e-5f));
}

TEST(BvqFrames, ATintedFrameIsExplainedByTheProfileAndComesOutChromaFlat) {
  DimloImplBvq d(kBvqH, kBvqW);
  ASSERT_TRUE(d.SetDimloTablesAndCrop(testing::LinearTintTables(), testing::FullCrop()));
  const LscTables base = testing::VignettedTables(kBvqH, kBvqW);
  const LscStats stats = testing::TintedStats(base, 2.0f, -1.5f);
  const LscTables out = d.ComputeCorrectedTables(base, stats);
  // The log chroma was made as 2 and -1.5 times the profile, and a first frame takes its
  // projections unfiltered, so one frame is enough to reach them.
  EXPECT_NEAR(d.GetState().prj_u, 2.0f, 0.05f);
  EXPECT_NEAR(d.GetState().prj_v, -1.5f, 0.05f);
  const float before = testing::ChromaSpread(base, stats), after = testing::ChromaSpread(out, stats);
  // The u profile spans about 0.2 over the sensor, so twice that in the logarithm is a spread of
  // roughly 50 % before the correction.
  EXPECT_GT(before, 0.2f);
  EXPECT_LT(after, 0.01f) << "before " << before;
  // The correction goes to red and blue. Whatever factor the greens receive must be the same in
  // all cells, so their ratio to the base is constant.
  const ArrayXXf green_scale = out.gain_gr / base.gain_gr;
  EXPECT_LT(green_scale.maxCoeff() - green_scale.minCoeff(), 1e-6f) << "greens are only renormalised";
}

TEST(BvqFrames, ValuesThatAreNotFiniteOrPositiveGiveFiniteTables) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  DimloImplBvq d(kBvqH, kBvqW);
  ASSERT_TRUE(d.SetDimloTablesAndCrop(testing::LinearTintTables(), testing::FullCrop()));
  LscTables base = testing::VignettedTables(kBvqH, kBvqW);
  base.gain_r(0, 0) = nan;
  base.gain_gr(4, 4) = inf;
  base.gain_gb(5, 5) = 0.0f;
  base.gain_b(6, 6) = -3.0f;
  // Made from an untouched copy of the base tables; the damaged ones would carry their bad values
  // into the statistics before the chosen cells are set below.
  LscStats stats = testing::TintedStats(testing::VignettedTables(kBvqH, kBvqW), 1.0f, 1.0f);
  stats.ratio_rg(10, 10) = nan;
  stats.ratio_bg(11, 11) = inf;
  stats.ratio_rg(12, 12) = -1.0f;
  stats.confidence(13, 13) = nan;
  TuningParameters params;
  params.prj_delta_threshold = 0.0f;
  d.SetTuningParameters(params);
  // The instance is kept across the frames, so a value that is not finite and reached the filter's
  // memory in one frame would show in the next.
  for (int frame = 0; frame < 3; ++frame) {
    const LscTables& out = d.ComputeCorrectedTables(base, stats);
    for (const ArrayXXf* g : {&out.gain_r, &out.gain_gr, &out.gain_gb, &out.gain_b}) {
      EXPECT_TRUE(g->isFinite().all()) << frame;
      EXPECT_GE(g->minCoeff(), 0.0f);
    }
    EXPECT_TRUE(std::isfinite(d.GetState().prj_u) && std::isfinite(d.GetState().prj_v));
    stats.ratio_rg *= 1.5f;
  }
}

}  // namespace
}  // namespace dimlo
