// ispture/shading/dimlo2/dimlo_common.h
//
// What both algorithm versions keep between frames, and the frame steps they
// share: the size contract of a frame, the temporal filter of the tint
// projections, the residue integration, the log-to-linear step and the table
// correction. Each version owns one DimloCommon and adds its own conditioning.
#pragma once

#include <Eigen/Core>

#include "ispture/export.h"
#include "ispture/shading/dimlo2/dimlo.h"
#include "ispture/shading/dimlo2/tint_profile.h"

namespace dimlo {

class ISPTURE_EXPORT DimloCommon {
 public:
  // Ends the process unless lsc_height > 4 and lsc_width > 4.
  DimloCommon(int lsc_height, int lsc_width);

  // The size contract of a frame: base tables of H x W and statistics of h x w.
  // A frame that breaks it is refused with an error line (at most one a second):
  // the corrected tables become the base tables, and false is returned.
  bool AcceptFrame(const LscTables& base_tables, const LscStats& lsc_stats);

  // Values that are not finite carry no measurement and count as 0.
  static void ZeroNonFinite(LscTables& tables);
  static void ZeroNonFinite(LscStats& stats);
  static void ZeroNonFinite(Eigen::ArrayXXf& grid);

  // Clamps every element to [-limit, +limit] (a not-a-number element counts as 0).
  static void ClampToLimit(Eigen::ArrayXXf& grid, float limit);

  // The temporal filter of the projections (without the enable test).
  void TemporalFilter(float prj_u, float prj_v);
  // Filters prj_u_ and prj_v_ when the filter is enabled (else sets the gain to
  // 1), and logs the projections when debugging is on.
  void FilterProjections();

  // One chroma's residue surface: nine anchored integrations averaged, smoothed
  // and temporally filtered as the tuning asks.
  void IntegrateGradientResidue(const Eigen::ArrayXXf& gx, const Eigen::ArrayXXf& gy,
                                Eigen::ArrayXXf& correction, Eigen::ArrayXXf& filtered_residue);
  // correction += projection x tint, for both chromas.
  void AddTintProfile();
  // The log shading estimates become gain multipliers of mean 1 (over the whole
  // grid, or over its central 5 x 5 block).
  void LogToLinear(bool central_normalization);
  void RemoveColorShading(const LscTables& base_tables);

  const int lsc_height_, lsc_width_, stats_height_, stats_width_;
  TuningParameters params_;
  DebugSettings debug_settings_;
  TintProfile tint_profile_;
  float prj_u_ = 0.0f, prj_v_ = 0.0f;
  float prev_prj_u_ = 0.0f, prev_prj_v_ = 0.0f;
  bool has_prev_prj_ = false;
  float temporal_update_gain_ = 1.0f;
  Eigen::ArrayXXf filtered_residue_u_, filtered_residue_v_;
  LscTables corrected_tables_;

  // Scratch that each frame overwrites before reading it.
  Eigen::ArrayXXf stats_u_, stats_v_;
  Eigen::ArrayXXf stats_grad_x_u_, stats_grad_x_v_, stats_grad_y_u_, stats_grad_y_v_;
  Eigen::ArrayXXf weight_x_, weight_y_;
  Eigen::ArrayXXf residual_x_u_, residual_x_v_, residual_y_u_, residual_y_v_;
  Eigen::ArrayXXf lsc_grad_x_u_, lsc_grad_y_u_, lsc_grad_x_v_, lsc_grad_y_v_;
  Eigen::ArrayXXf correction_u_, correction_v_;
  Eigen::ArrayXXf integration_scratch_, log_estimate_;
};

}  // namespace dimlo
