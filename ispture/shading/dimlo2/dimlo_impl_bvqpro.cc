// The second version of the shading correction.
#include "ispture/shading/dimlo2/dimlo_impl_bvqpro.h"

#include <algorithm>
#include <cmath>

#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

using Eigen::ArrayXXf;
using Eigen::Index;

}  // namespace

// Corrects lens-shading tables one frame at a time in the log domain, keeping just the part of the
// residue that runs along the tint profile's own gradient. SetDimloTablesAndCrop stores the
// profile and derives a unit direction for each statistics cell, which later frames read.
// ComputeCorrectedTables then estimates log differences, weighs them, fits and subtracts the tint,
// smooths and projects the residue, integrates it and converts the sum back to gains. Its steps
// communicate through common_ and the full_residual grids, so their order is fixed. The grids
// sized here must keep their size, because the resampling helpers check it.
DimloImplBvqPro::DimloImplBvqPro(int lsc_height, int lsc_width) : common_(lsc_height, lsc_width) {
  // The utilities below write into grids sized here, without resizing.
  const int h = common_.stats_height_, w = common_.stats_width_;
  for (ArrayXXf* grid : {&unit_tint_x_u_, &unit_tint_y_u_, &unit_tint_x_v_, &unit_tint_y_v_,
                         &full_residual_x_u_, &full_residual_y_u_, &full_residual_x_v_,
                         &full_residual_y_v_}) {
    grid->setZero(h, w);
  }
  residual_dot_.resize(h, w);
}

DimloImplBvqPro::~DimloImplBvqPro() = default;

void DimloImplBvqPro::SetTuningParameters(const TuningParameters& params) { common_.params_ = params; }

const TuningParameters& DimloImplBvqPro::GetTuningParameters() const { return common_.params_; }

DebugSettings* DimloImplBvqPro::MutableDebugSettings() { return &common_.debug_settings_; }

bool DimloImplBvqPro::SetDimloTablesAndCrop(const DimloTables& tables, const SensorCrop& crop) {
  TintProfile& t = common_.tint_profile_;
  if (!TintProfile::GetFromDimloTablesAndCrop(common_.lsc_height_, common_.lsc_width_, crop, tables,
                                              &t)) {
    // The unit directions keep their former values when the tables are refused.
    return false;
  }
  CreateUnitTintProfile(t.tint_u_grad_x, t.tint_u_grad_y, unit_tint_x_u_, unit_tint_y_u_);
  CreateUnitTintProfile(t.tint_v_grad_x, t.tint_v_grad_y, unit_tint_x_v_, unit_tint_y_v_);
  return true;
}

Version DimloImplBvqPro::GetVersion() { return Version::kBvqPro; }

void DimloImplBvqPro::SetState(const DimloState& state) {
  common_.prev_prj_u_ = state.prj_u;
  common_.prev_prj_v_ = state.prj_v;
  common_.has_prev_prj_ = true;
}

DimloState DimloImplBvqPro::GetState() { return {common_.prj_u_, common_.prj_v_}; }

void DimloImplBvqPro::TemporalFilter(float prj_u, float prj_v) {
  common_.TemporalFilter(prj_u, prj_v);
}

// Moves the edge gradients of the profile onto the cells, where both components meet, and scales
// each pair to length 1: a gradient of (3, 4) becomes (0.6, 0.8).
void DimloImplBvqPro::CreateUnitTintProfile(const ArrayXXf& gx, const ArrayXXf& gy, ArrayXXf& ux,
                                            ArrayXXf& uy) {
  ResampleToFullYGradient(gy, uy);
  ResampleToFullXGradient(gx, ux);
  // Held in its own grid because both components are divided by it and ux changes first. The floor
  // turns a zero gradient into a zero vector, which removes the residue in that cell; a gradient
  // of length 1e-9 ends up with length 0.1.
  const ArrayXXf length = (ux * ux + uy * uy).sqrt().max(1e-8f);
  ux /= length;
  uy /= length;
}

// The inputs are copies, since the frame zeroes their non-finite values in place. The result is a
// reference to a member that a later frame overwrites.
const LscTables& DimloImplBvqPro::ComputeCorrectedTables(LscTables base_tables, LscStats lsc_stats) {
  DimloCommon& c = common_;
  if (!c.AcceptFrame(base_tables, lsc_stats)) return c.corrected_tables_;
  DimloCommon::ZeroNonFinite(base_tables);
  DimloCommon::ZeroNonFinite(lsc_stats);
  EstimateStatsGradients(base_tables, lsc_stats);
  // Weights are taken before the differences are zeroed. A difference already set to 0 would pass
  // for a flat area and could get full weight instead of the floor.
  CalcGradientWeights(lsc_stats);
  // Differences that are not finite carry nothing (their weights are already at
  // the floor).
  DimloCommon::ZeroNonFinite(c.stats_grad_x_u_);
  DimloCommon::ZeroNonFinite(c.stats_grad_x_v_);
  DimloCommon::ZeroNonFinite(c.stats_grad_y_u_);
  DimloCommon::ZeroNonFinite(c.stats_grad_y_v_);
  FitLearnedTintProfile();
  // The residual is smoothed before it is weighted, so what an unreliable difference borrows from
  // its neighbours is still damped by its own low weight.
  Gauss_3x3(c.residual_x_u_);
  c.residual_x_u_ *= c.weight_x_;
  Gauss_3x3(c.residual_x_v_);
  c.residual_x_v_ *= c.weight_x_;
  Gauss_3x3(c.residual_y_u_);
  c.residual_y_u_ *= c.weight_y_;
  Gauss_3x3(c.residual_y_v_);
  c.residual_y_v_ *= c.weight_y_;
  ConstrainGradientResiduals();
  // The limit applies to each component alone, so it can turn the vector away from the tint
  // direction: with a limit of 0.1, (0.3, 0.05) becomes (0.1, 0.05).
  const float limit = c.params_.limiter_threshold;
  for (ArrayXXf* grid : {&full_residual_x_u_, &full_residual_y_u_, &full_residual_x_v_,
                         &full_residual_y_v_}) {
    DimloCommon::ClampToLimit(*grid, limit);
  }
  // The residue now sits on cells instead of between them, hence the variant that takes two grids
  // of equal size.
  FullStatsGradToLscGrad(full_residual_x_u_, full_residual_y_u_, &c.lsc_grad_x_u_, &c.lsc_grad_y_u_);
  FullStatsGradToLscGrad(full_residual_x_v_, full_residual_y_v_, &c.lsc_grad_x_v_, &c.lsc_grad_y_v_);
  IntegrateGradientResidue(c.lsc_grad_x_u_, c.lsc_grad_y_u_, c.correction_u_, c.filtered_residue_u_);
  IntegrateGradientResidue(c.lsc_grad_x_v_, c.lsc_grad_y_v_, c.correction_v_, c.filtered_residue_v_);
  // Adds to both corrections, so it has to follow both integrations.
  c.AddTintProfile();
  LogToLinear();
  RemoveColorShading(base_tables);
  return c.corrected_tables_;
}

void DimloImplBvqPro::EstimateStatsGradients(const LscTables& base_tables,
                                             const LscStats& lsc_stats) {
  DimloCommon& c = common_;
  // The green average is floored like the algorithm's other divisors, so that a
  // zero green gain cannot make the tables infinite.
  const ArrayXXf inverse_green =
      1.0f / ((base_tables.gain_gr + base_tables.gain_gb) * 0.5f).max(1e-7f);
  LscGridToStatsGrid(base_tables.gain_r * inverse_green, &c.stats_u_);
  // Multiplies and takes the logarithm in place, with the product floored at 1e-8. A zeroed ratio
  // therefore gives about -18.4, and its large step to a valid neighbour is what pushes the weight
  // down.
  MultiplyAndLog(lsc_stats.ratio_rg, c.stats_u_);
  LscGridToStatsGrid(base_tables.gain_b * inverse_green, &c.stats_v_);
  MultiplyAndLog(lsc_stats.ratio_bg, c.stats_v_);
  ComputeVerticalGradient(c.stats_u_, c.stats_grad_y_u_);
  ComputeHorizontalGradient(c.stats_u_, c.stats_grad_x_u_);
  ComputeVerticalGradient(c.stats_v_, c.stats_grad_y_v_);
  ComputeHorizontalGradient(c.stats_v_, c.stats_grad_x_v_);
}

// Each weight grid is first filled with the smaller confidence of two neighbours and then scaled
// in place by the gradient test, so the fill must come first. weight_x_ takes its size from the
// assignment, while weight_y_ must already have one row fewer than the confidence grid.
void DimloImplBvqPro::CalcGradientWeights(const LscStats& lsc_stats) {
  DimloCommon& c = common_;
  const ArrayXXf& confidence = lsc_stats.confidence;
  const Index w = confidence.cols();
  c.weight_x_ = confidence.rightCols(w - 1).min(confidence.leftCols(w - 1));
  CalcGradientWeight(c.params_.gradient_threshold, c.stats_grad_x_u_, c.stats_grad_x_v_, c.weight_x_);
  FindNeighborMinVertical(confidence, c.weight_y_);
  CalcGradientWeight(c.params_.gradient_threshold, c.stats_grad_y_u_, c.stats_grad_y_v_, c.weight_y_);
}

void DimloImplBvqPro::FitLearnedTintProfile() {
  DimloCommon& c = common_;
  const TintProfile& t = c.tint_profile_;
  // The squared weight enters the numerator and the plain weight the denominator, so doubtful data
  // shrink the projection: at a uniform weight of 0.5 a perfect match yields half its true factor.
  const ArrayXXf wx2 = c.weight_x_ * c.weight_x_;
  const ArrayXXf wy2 = c.weight_y_ * c.weight_y_;
  c.prj_u_ = ((t.tint_u_grad_x * c.stats_grad_x_u_ * wx2).sum() +
              (t.tint_u_grad_y * c.stats_grad_y_u_ * wy2).sum()) /
             ((t.tint_u_grad_x * t.tint_u_grad_x * c.weight_x_).sum() +
              (t.tint_u_grad_y * t.tint_u_grad_y * c.weight_y_).sum() + 1e-7f);
  c.prj_v_ = ((t.tint_v_grad_x * c.stats_grad_x_v_ * wx2).sum() +
              (t.tint_v_grad_y * c.stats_grad_y_v_ * wy2).sum()) /
             ((t.tint_v_grad_x * t.tint_v_grad_x * c.weight_x_).sum() +
              (t.tint_v_grad_y * t.tint_v_grad_y * c.weight_y_).sum() + 1e-7f);
  // The residuals below must use the filtered projections, the same ones that AddTintProfile
  // multiplies with the tint later.
  c.FilterProjections();
  // Left unweighted here, because the weights are applied after smoothing.
  c.residual_x_u_ = c.stats_grad_x_u_ - c.prj_u_ * t.tint_u_grad_x;
  c.residual_y_u_ = c.stats_grad_y_u_ - c.prj_u_ * t.tint_u_grad_y;
  c.residual_x_v_ = c.stats_grad_x_v_ - c.prj_v_ * t.tint_v_grad_x;
  c.residual_y_v_ = c.stats_grad_y_v_ - c.prj_v_ * t.tint_v_grad_y;
}

void DimloImplBvqPro::ConstrainGradientResiduals() {
  DimloCommon& c = common_;
  ConstrainTintGradientResidual(unit_tint_x_u_, unit_tint_y_u_, c.residual_x_u_, c.residual_y_u_,
                                full_residual_x_u_, full_residual_y_u_);
  ConstrainTintGradientResidual(unit_tint_x_v_, unit_tint_y_v_, c.residual_x_v_, c.residual_y_v_,
                                full_residual_x_v_, full_residual_y_v_);
}

// Projects the residue vector of each cell onto the unit direction. With direction (0.6, 0.8) and
// residue (1, 0) the dot product is 0.6 and (0.36, 0.48) remains.
void DimloImplBvqPro::ConstrainTintGradientResidual(const ArrayXXf& ux, const ArrayXXf& uy,
                                                    const ArrayXXf& rx, const ArrayXXf& ry,
                                                    ArrayXXf& fx, ArrayXXf& fy) {
  ResampleToFullYGradient(ry, fy);
  ResampleToFullXGradient(rx, fx);
  // Only the part of the residue along the tint profile's gradient is kept.
  residual_dot_ = fx * ux + fy * uy;
  // The dot product has to be finished in its own grid, since this line overwrites one of its
  // inputs.
  fx = residual_dot_ * ux;
  fy = residual_dot_ * uy;
}

void DimloImplBvqPro::IntegrateGradientResidue(const ArrayXXf& gx, const ArrayXXf& gy,
                                               ArrayXXf& correction, ArrayXXf& filtered_residue) {
  common_.IntegrateGradientResidue(gx, gy, correction, filtered_residue);
}

// The tuning flag picks the central block or the whole grid as the reference for mean 1.
void DimloImplBvqPro::LogToLinear() {
  common_.LogToLinear(common_.params_.enable_central_normalization);
}

void DimloImplBvqPro::RemoveColorShading(const LscTables& base_tables) {
  common_.RemoveColorShading(base_tables);
}

}  // namespace dimlo
