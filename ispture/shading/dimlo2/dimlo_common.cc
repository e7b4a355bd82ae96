// The state and the frame steps both versions of the shading correction share.
#include "ispture/shading/dimlo2/dimlo_common.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "cadmo/check.h"
#include "cadmo/log.h"
#include "ispture/framework/rate_limit.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

// Holds the frame steps that work on the members shared by both versions: projections, corrections
// in the log domain, filter history and output tables. AcceptFrame gates the frame.
// FilterProjections must run before IntegrateGradientResidue and AddTintProfile, because it sets
// the update gain that the first reads and the projections that the second reads. The integration
// clears its correction grid, so the tint profile is added after it. LogToLinear then makes
// multipliers of the sums, and RemoveColorShading applies them to the base tables.
constexpr const char* kFile = "dimlo2/dimlo_common";

using Eigen::ArrayXXf;

std::string SizeText(const ArrayXXf& grid) {
  std::ostringstream os;
  os << grid.rows() << "x" << grid.cols();
  return os.str();
}

bool HasSize(const ArrayXXf& grid, int rows, int columns) {
  return grid.cols() == columns && grid.rows() == rows;
}

// std::max and std::min return a NaN first argument unchanged, so clamps in this code pass values
// through here first.
float NanAsZero(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace

DimloCommon::DimloCommon(int lsc_height, int lsc_width)
    : lsc_height_(lsc_height),
      lsc_width_(lsc_width),
      stats_height_(2 * lsc_height - 2),
      stats_width_(2 * lsc_width - 2) {
  // The central normalisation reads a 5 x 5 block starting at size / 2 - 2; at the smallest size
  // of 5 that is cells 0 to 4.
  CADMO_CHECK_AT(kFile, __LINE__, lsc_height > 4, "lsc_height should be greater than 4");
  CADMO_CHECK_AT(kFile, __LINE__, lsc_width > 4, "lsc_width should be greater than 4");
  const int h = stats_height_, w = stats_width_;
  // Before any tint profile is installed the frame sees no tint.
  tint_profile_.tint_u = ArrayXXf::Zero(lsc_height, lsc_width);
  tint_profile_.tint_v = ArrayXXf::Zero(lsc_height, lsc_width);
  // A gradient grid is one cell shorter than the statistics grid along its own direction.
  tint_profile_.tint_u_grad_x = ArrayXXf::Zero(h, w - 1);
  tint_profile_.tint_v_grad_x = ArrayXXf::Zero(h, w - 1);
  tint_profile_.tint_u_grad_y = ArrayXXf::Zero(h - 1, w);
  tint_profile_.tint_v_grad_y = ArrayXXf::Zero(h - 1, w);
  filtered_residue_u_ = ArrayXXf::Zero(lsc_height, lsc_width);
  filtered_residue_v_ = ArrayXXf::Zero(lsc_height, lsc_width);
  stats_grad_x_u_.resize(h, w - 1);
  stats_grad_x_v_.resize(h, w - 1);
  stats_grad_y_u_.resize(h - 1, w);
  stats_grad_y_v_.resize(h - 1, w);
  weight_x_.resize(h, w - 1);
  weight_y_.resize(h - 1, w);
  correction_u_.resize(lsc_height, lsc_width);
  correction_v_.resize(lsc_height, lsc_width);
}

bool DimloCommon::AcceptFrame(const LscTables& base_tables, const LscStats& lsc_stats) {
  const int H = lsc_height_, W = lsc_width_, h = stats_height_, w = stats_width_;
  const bool fits = HasSize(base_tables.gain_r, H, W) && HasSize(base_tables.gain_gr, H, W) &&
                    HasSize(base_tables.gain_gb, H, W) && HasSize(base_tables.gain_b, H, W) &&
                    HasSize(lsc_stats.ratio_rg, h, w) && HasSize(lsc_stats.ratio_bg, h, w) &&
                    HasSize(lsc_stats.confidence, h, w);
  if (fits) return true;
  // The limiter is static, so all instances share it and a stream of misfit frames cannot flood
  // the log.
  static cadmo::LogRateLimiter limiter(1);
  if (limiter.ShouldLog()) {
    std::ostringstream os;
    os << "Frame not corrected: base tables " << SizeText(base_tables.gain_r) << ", "
       << SizeText(base_tables.gain_gr) << ", " << SizeText(base_tables.gain_gb) << ", "
       << SizeText(base_tables.gain_b) << " and statistics " << SizeText(lsc_stats.ratio_rg) << ", "
       << SizeText(lsc_stats.ratio_bg) << ", " << SizeText(lsc_stats.confidence) << " do not fit "
       << H << "x" << W << " tables and " << h << "x" << w << " statistics.";
    cadmo::LogLine(cadmo::LogSeverity::kError, kFile, __LINE__, os.str());
  }
  // The output becomes a copy of the input, so a caller can return corrected_tables_ whether or
  // not the frame was accepted.
  corrected_tables_ = base_tables;
  return false;
}

void DimloCommon::ZeroNonFinite(ArrayXXf& grid) {
  // Infinities become 0 just as NaN does.
  grid = grid.isFinite().select(grid, 0.0f);
}

void DimloCommon::ZeroNonFinite(LscTables& tables) {
  ZeroNonFinite(tables.gain_r);
  ZeroNonFinite(tables.gain_gr);
  ZeroNonFinite(tables.gain_gb);
  ZeroNonFinite(tables.gain_b);
}

void DimloCommon::ZeroNonFinite(LscStats& stats) {
  ZeroNonFinite(stats.ratio_rg);
  ZeroNonFinite(stats.ratio_bg);
  ZeroNonFinite(stats.confidence);
}

void DimloCommon::ClampToLimit(ArrayXXf& grid, float limit) {
  // With a limit of 0.01, a value of 0.03 becomes 0.01, an infinity becomes the limit of its sign
  // and a NaN becomes 0.
  grid = grid.unaryExpr([limit](float v) { return std::min(std::max(NanAsZero(v), -limit), limit); });
}

void DimloCommon::TemporalFilter(float prj_u, float prj_v) {
  if (!has_prev_prj_) {
    prev_prj_u_ = prj_u;
    prev_prj_v_ = prj_v;
    has_prev_prj_ = true;
    // A gain of 1 makes the residue filter take this frame's residue whole as well, so the zeros
    // it starts from do not damp the result.
    temporal_update_gain_ = 1.0f;
    prj_u_ = prj_u;
    prj_v_ = prj_v;
    return;
  }
  // A threshold of 0 or below would divide 0 by 0: it is floored like every other
  // divisor of the algorithm.
  const float threshold = std::max(NanAsZero(params_.prj_delta_threshold), 1e-7f);
  const float d = (std::abs(prj_u - prev_prj_u_) + std::abs(prj_v - prev_prj_v_)) / threshold;
  const float s = NanAsZero(2.0f - d);
  // The gain rises with the projection change. At a threshold of 0.15, a change up to 0.15 (d = 1)
  // gives k = 0.2, 0.225 (d = 1.5) gives 0.6, and 0.3 or more gives 1. With tint_update_gain at
  // 0.15 the resulting gains are 0.03, 0.09 and 0.15.
  const float k = s < 0.0f ? 1.0f : 1.0f - 0.8f * std::min(s, 1.0f);
  const float g = params_.tint_update_gain * k;
  temporal_update_gain_ = g;
  // The history stores the filtered value, so the next change is measured against the smoothed
  // projection and not the last raw one.
  prev_prj_u_ = prev_prj_u_ + (prj_u - prev_prj_u_) * g;
  prev_prj_v_ = prev_prj_v_ + (prj_v - prev_prj_v_) * g;
  prj_u_ = prev_prj_u_;
  prj_v_ = prev_prj_v_;
}

void DimloCommon::FilterProjections() {
  if (params_.enable_temporal_filter) {
    TemporalFilter(prj_u_, prj_v_);
  } else {
    // The projections stay as measured and the filter history is not touched.
    temporal_update_gain_ = 1.0f;
  }
  if (debug_settings_.enable) {
    std::ostringstream os;
    os << "PrjU=" << prj_u_ << "; PrjV=" << prj_v_ << "; temporal_update_gain_="
       << temporal_update_gain_;
    cadmo::LogLine(cadmo::LogSeverity::kInfo, kFile, __LINE__, os.str());
  }
}

void DimloCommon::IntegrateGradientResidue(const ArrayXXf& gx, const ArrayXXf& gy,
                                           ArrayXXf& correction, ArrayXXf& filtered_residue) {
  const int H = lsc_height_, W = lsc_width_;
  correction.setZero(H, W);
  // Integrating inexact gradients gives a result that depends on the starting cell, so nine starts
  // are averaged: for 25 x 33, rows 0, 12, 24 and columns 0, 16, 32.
  const int columns[] = {0, W / 2, W - 1};
  const int rows[] = {0, H / 2, H - 1};
  for (int column : columns) {
    for (int row : rows) {
      IntegrateGradients(column, row, gx, gy, &integration_scratch_);
      correction += integration_scratch_;
    }
  }
  correction /= 9.0f;
  // Smoothing comes before the temporal filter, so the history holds smoothed residues.
  if (params_.filter_residuals) Gauss_3x3(correction);
  if (params_.enable_temporal_filter) {
    // Uses the gain that FilterProjections chose for this frame, so tint and residue follow a
    // scene change at the same pace. At 0.03, a history of 0.1 and a new 0.2 give 0.103.
    filtered_residue = filtered_residue + temporal_update_gain_ * (correction - filtered_residue);
    correction = filtered_residue;
  }
}

void DimloCommon::AddTintProfile() {
  // Until a profile is installed the tint grids are zero and this adds nothing.
  correction_u_ += prj_u_ * tint_profile_.tint_u;
  correction_v_ += prj_v_ * tint_profile_.tint_v;
}

void DimloCommon::LogToLinear(bool central_normalization) {
  if (debug_settings_.enable && debug_settings_.tint_visualization_gain != 1.0f) {
    // Scaling in the log domain raises the multiplier to a power: a gain of 2 squares it before
    // normalisation.
    correction_u_ *= debug_settings_.tint_visualization_gain;
    correction_v_ *= debug_settings_.tint_visualization_gain;
  }
  const auto to_linear = [&](ArrayXXf& correction) {
    const auto divisor = [&](const ArrayXXf& m) {
      // For 25 x 33 this covers rows 10 to 14 and columns 14 to 18, and makes the mean multiplier
      // of the centre 1.
      if (central_normalization) {
        return m.block(lsc_height_ / 2 - 2, lsc_width_ / 2 - 2, 5, 5).sum() / 25.0f;
      }
      return m.sum() / static_cast<float>(lsc_height_ * lsc_width_);
    };
    // Kept because the next statement overwrites the estimate, which the fallback below needs
    // again.
    log_estimate_ = correction;
    // The estimate is the shading to remove, hence the minus. Estimates of 0 and 0.693 give 1 and
    // 0.5; divided by their mean of 0.75 they become 1.33 and 0.67.
    correction = (-correction).unaryExpr([](float v) { return std::exp(v); });
    correction /= divisor(correction);
    if (correction.isFinite().all()) return;
    // An estimate spread wider than the float exponent's range: shifting it by its
    // least value gives the same multipliers without overflowing. What still is
    // not finite (an estimate that was not) corrects nothing.
    const float least = log_estimate_.minCoeff();
    // The shift multiplies every cell by one factor, which the division cancels. Estimates of -100
    // and -99 would overflow as exp(100); shifted, they give 1 and 0.37.
    correction = (-(log_estimate_ - least)).unaryExpr([](float v) { return std::exp(v); });
    correction /= divisor(correction);
    // The central block can still underflow to a sum of 0 when the least estimate lies far below
    // the centre's.
    if (!correction.isFinite().all()) correction.setOnes();
  };
  to_linear(correction_u_);
  to_linear(correction_v_);
}

void DimloCommon::RemoveColorShading(const LscTables& base_tables) {
  corrected_tables_.gain_r = base_tables.gain_r * correction_u_;
  corrected_tables_.gain_gr = base_tables.gain_gr;
  corrected_tables_.gain_gb = base_tables.gain_gb;
  corrected_tables_.gain_b = base_tables.gain_b * correction_v_;
  float m = std::min({corrected_tables_.gain_r.minCoeff(), corrected_tables_.gain_gr.minCoeff(),
                      corrected_tables_.gain_gb.minCoeff(), corrected_tables_.gain_b.minCoeff()});
  // The floor limits the brightening to a factor of 5 and also covers a NaN minimum.
  m = std::max(NanAsZero(m), 0.2f);
  // Lifts the smallest gain to 1 where the floor allows. Dividing all four tables by one number
  // keeps the colour ratios: with m = 0.8, a red of 0.8 becomes 1 and a green of 1.2 becomes 1.5.
  if (m < 1.0f) {
    corrected_tables_.gain_r /= m;
    corrected_tables_.gain_gr /= m;
    corrected_tables_.gain_gb /= m;
    corrected_tables_.gain_b /= m;
  }
}

}  // namespace dimlo
