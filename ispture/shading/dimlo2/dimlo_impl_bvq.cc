// The first version of the shading correction.
#include "ispture/shading/dimlo2/dimlo_impl_bvq.h"

#include <algorithm>
#include <cmath>

#include "cadmo/log.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

// Corrects lens-shading tables one frame at a time, working on the logarithm of the red and blue
// gains relative to green. ComputeCorrectedTables runs the private steps in a fixed order: log
// differences and their weights, the fit of a projection onto the tint profile, then residual
// gradients that are clamped, integrated, added to the tint and turned back into gains. The steps
// hand their grids on through the members of common_, so each relies on what the earlier ones left
// there. The tint gradients come from SetDimloTablesAndCrop, and the projections are the state
// that SetState and GetState exchange.
constexpr const char* kFile = "dimlo2/dimlo_impl_bvq";

using Eigen::ArrayXXf;
using Eigen::Index;

// x becomes max(x, 1e-7); a not-a-number element counts as 0 first.
void FloorAt(ArrayXXf& grid, float floor) {
  grid = grid.unaryExpr([floor](float v) { return std::max(std::isnan(v) ? 0.0f : v, floor); });
}

float Log(float v) { return std::log(v); }

// The weight of each difference between two neighbouring cells (confidence a and
// b, differences du and dv of the two chromas): the smaller confidence, falling
// linearly to 0 between two and three gradient thresholds. The differences carry
// the weight before it is floored; a difference that is not finite has weight 0
// and carries nothing.
float WeighDifference(float a, float b, float inv_threshold, float& du, float& dv) {
  // With both confidences 1, a threshold of 0.1 and |du| + |dv| = 0.25, this gives 3 - 2.5 = 0.5.
  // The factor reaches 3 for equal neighbours, so a confidence of 0.2 yields 0.6 there and the
  // clamp below caps larger products at 1.
  float weight = std::min(a, b) * (3.0f - inv_threshold * (std::abs(du) + std::abs(dv)));
  // A zero confidence times an infinite difference is not a number, and std::max would pass that
  // on, so it is replaced before the clamp.
  if (std::isnan(weight)) weight = 0.0f;
  weight = std::min(std::max(weight, 0.0f), 1.0f);
  du = std::isfinite(du) ? du * weight : 0.0f;
  dv = std::isfinite(dv) ? dv * weight : 0.0f;
  // The floor keeps a little of the tint profile's energy in the fit's denominator even where a
  // difference was rejected.
  return std::max(weight, 0.0005f);
}

}  // namespace

DimloImplBvq::DimloImplBvq(int lsc_height, int lsc_width) : common_(lsc_height, lsc_width) {}

DimloImplBvq::~DimloImplBvq() = default;

void DimloImplBvq::SetTuningParameters(const TuningParameters& params) {
  common_.params_ = params;
  // The flag is stored with the other parameters but has no effect here, since LogToLinear passes
  // false to the common step.
  if (params.enable_central_normalization) {
    cadmo::LogLine(cadmo::LogSeverity::kWarning, kFile, __LINE__,
                   "'enable_central_normalization' is an unsupported feature of this Dimlo version.");
  }
}

const TuningParameters& DimloImplBvq::GetTuningParameters() const { return common_.params_; }

DebugSettings* DimloImplBvq::MutableDebugSettings() { return &common_.debug_settings_; }

bool DimloImplBvq::SetDimloTablesAndCrop(const DimloTables& tables, const SensorCrop& crop) {
  return TintProfile::GetFromDimloTablesAndCrop(common_.lsc_height_, common_.lsc_width_, crop,
                                                tables, &common_.tint_profile_);
}

Version DimloImplBvq::GetVersion() { return Version::kBvq; }

// Seeds the previous projections for the temporal filter. GetState reads the current pair instead,
// so it returns the seeded values only once they have passed through a frame's filter.
void DimloImplBvq::SetState(const DimloState& state) {
  common_.prev_prj_u_ = state.prj_u;
  common_.prev_prj_v_ = state.prj_v;
  common_.has_prev_prj_ = true;
}

DimloState DimloImplBvq::GetState() { return {common_.prj_u_, common_.prj_v_}; }

void DimloImplBvq::TemporalFilter(float prj_u, float prj_v) { common_.TemporalFilter(prj_u, prj_v); }

// Both inputs are taken by value because they are zeroed, floored and smoothed in place. The
// returned reference points into common_, and a later frame overwrites what it refers to.
const LscTables& DimloImplBvq::ComputeCorrectedTables(LscTables base_tables, LscStats lsc_stats) {
  DimloCommon& c = common_;
  if (!c.AcceptFrame(base_tables, lsc_stats)) return c.corrected_tables_;
  DimloCommon::ZeroNonFinite(base_tables);
  DimloCommon::ZeroNonFinite(lsc_stats);
  FloorAt(base_tables.gain_r, 1e-7f);
  FloorAt(base_tables.gain_gr, 1e-7f);
  FloorAt(base_tables.gain_gb, 1e-7f);
  FloorAt(base_tables.gain_b, 1e-7f);
  FloorAt(lsc_stats.ratio_rg, 1e-7f);
  FloorAt(lsc_stats.ratio_bg, 1e-7f);
  // Smoothing follows the floors, so the ratios stay positive and their logarithm exists.
  Gauss_3x3(lsc_stats.ratio_rg);
  Gauss_3x3(lsc_stats.ratio_bg);
  EstimateStatsGradients(base_tables, lsc_stats);
  FitLearnedTintProfile();
  const float limit = c.params_.limiter_threshold;
  DimloCommon::ClampToLimit(c.residual_x_u_, limit);
  DimloCommon::ClampToLimit(c.residual_y_u_, limit);
  DimloCommon::ClampToLimit(c.residual_x_v_, limit);
  DimloCommon::ClampToLimit(c.residual_y_v_, limit);
  StatsGradToLscGrad(c.residual_x_u_, c.residual_y_u_, &c.lsc_grad_x_u_, &c.lsc_grad_y_u_);
  StatsGradToLscGrad(c.residual_x_v_, c.residual_y_v_, &c.lsc_grad_x_v_, &c.lsc_grad_y_v_);
  IntegrateGradientResidue();
  LogToLinear();
  RemoveColorShading(base_tables);
  return c.corrected_tables_;
}

// The logarithm turns shading factors into sums, so a constant factor over the frame drops out of
// the neighbour differences.
void DimloImplBvq::EstimateStatsGradients(const LscTables& base_tables, const LscStats& lsc_stats) {
  DimloCommon& c = common_;
  const ArrayXXf green = (base_tables.gain_gr + base_tables.gain_gb) * 0.5f;
  LscGridToStatsGrid(base_tables.gain_r / green, &c.stats_u_);
  c.stats_u_ = (c.stats_u_ * lsc_stats.ratio_rg).unaryExpr(&Log);
  LscGridToStatsGrid(base_tables.gain_b / green, &c.stats_v_);
  c.stats_v_ = (c.stats_v_ * lsc_stats.ratio_bg).unaryExpr(&Log);
  ComputeHorizontalGradient(c.stats_u_, c.stats_grad_x_u_);
  ComputeVerticalGradient(c.stats_u_, c.stats_grad_y_u_);
  ComputeHorizontalGradient(c.stats_v_, c.stats_grad_x_v_);
  ComputeVerticalGradient(c.stats_v_, c.stats_grad_y_v_);
  const float threshold = c.params_.gradient_threshold;
  // A threshold that is zero, negative or not a number becomes 1e-7. Then a summed difference of
  // 1e-6 already gives 3 - 10 < 0, hence weight 0.
  const float s = 1.0f / std::max(std::isnan(threshold) ? 0.0f : threshold, 1e-7f);
  const ArrayXXf& confidence = lsc_stats.confidence;
  for (Index col = 0; col < c.weight_x_.cols(); ++col) {
    for (Index r = 0; r < c.weight_x_.rows(); ++r) {
      c.weight_x_(r, col) = WeighDifference(confidence(r, col), confidence(r, col + 1), s,
                                            c.stats_grad_x_u_(r, col), c.stats_grad_x_v_(r, col));
    }
  }
  for (Index col = 0; col < c.weight_y_.cols(); ++col) {
    for (Index r = 0; r < c.weight_y_.rows(); ++r) {
      c.weight_y_(r, col) = WeighDifference(confidence(r, col), confidence(r + 1, col), s,
                                            c.stats_grad_y_u_(r, col), c.stats_grad_y_v_(r, col));
    }
  }
}

// Fits one factor per chroma, using the horizontal and vertical differences together. The 1e-7 in
// the denominator makes a flat tint profile yield projection 0 instead of a division by zero.
void DimloImplBvq::FitLearnedTintProfile() {
  DimloCommon& c = common_;
  const TintProfile& t = c.tint_profile_;
  // The differences already carry the unfloored weight, so the numerator weighs
  // each by the raw times the floored weight and the denominator by the floored
  // weight only.
  c.prj_u_ = ((t.tint_u_grad_x * c.stats_grad_x_u_ * c.weight_x_).sum() +
              (t.tint_u_grad_y * c.stats_grad_y_u_ * c.weight_y_).sum()) /
             ((t.tint_u_grad_x * t.tint_u_grad_x * c.weight_x_).sum() +
              (t.tint_u_grad_y * t.tint_u_grad_y * c.weight_y_).sum() + 1e-7f);
  c.prj_v_ = ((t.tint_v_grad_x * c.stats_grad_x_v_ * c.weight_x_).sum() +
              (t.tint_v_grad_y * c.stats_grad_y_v_ * c.weight_y_).sum()) /
             ((t.tint_v_grad_x * t.tint_v_grad_x * c.weight_x_).sum() +
              (t.tint_v_grad_y * t.tint_v_grad_y * c.weight_y_).sum() + 1e-7f);
  // Filtering comes before the residuals, so whatever part of the tint the filter holds back stays
  // in them.
  c.FilterProjections();
  // The measured part is weighted a second time, the tint part once: a raw difference of 0.4 at
  // weight 0.5 is carried as 0.2, and with a tint part of 0.1 the residual is 0.05.
  c.residual_x_u_ = (c.stats_grad_x_u_ - c.prj_u_ * t.tint_u_grad_x) * c.weight_x_;
  c.residual_y_u_ = (c.stats_grad_y_u_ - c.prj_u_ * t.tint_u_grad_y) * c.weight_y_;
  c.residual_x_v_ = (c.stats_grad_x_v_ - c.prj_v_ * t.tint_v_grad_x) * c.weight_x_;
  c.residual_y_v_ = (c.stats_grad_y_v_ - c.prj_v_ * t.tint_v_grad_y) * c.weight_y_;
}

void DimloImplBvq::IntegrateGradientResidue() {
  DimloCommon& c = common_;
  c.IntegrateGradientResidue(c.lsc_grad_x_u_, c.lsc_grad_y_u_, c.correction_u_, c.filtered_residue_u_);
  c.IntegrateGradientResidue(c.lsc_grad_x_v_, c.lsc_grad_y_v_, c.correction_v_, c.filtered_residue_v_);
  // Adds onto correction_u_ and correction_v_, so both integrations must have written them first.
  c.AddTintProfile();
}

void DimloImplBvq::LogToLinear() { common_.LogToLinear(false); }

void DimloImplBvq::RemoveColorShading(const LscTables& base_tables) {
  common_.RemoveColorShading(base_tables);
}

}  // namespace dimlo
