// ispture/shading/dimlo2/dimlo_impl_bvqpro.h
//
// The second version of the shading correction: floored logarithms instead of
// floored inputs, squared weights in the fit, residual gradients smoothed and
// reduced to their component along the tint profile's own gradient, and an
// optional normalisation by the centre of the grid.
#pragma once

#include <Eigen/Core>

#include "ispture/export.h"
#include "ispture/shading/dimlo2/dimlo.h"
#include "ispture/shading/dimlo2/dimlo_common.h"

namespace dimlo {

class ISPTURE_EXPORT DimloImplBvqPro : public Dimlo {
 public:
  // Ends the process unless lsc_height > 4 and lsc_width > 4.
  DimloImplBvqPro(int lsc_height, int lsc_width);

  void SetTuningParameters(const TuningParameters& params) override;
  const TuningParameters& GetTuningParameters() const override;
  DebugSettings* MutableDebugSettings() override;
  bool SetDimloTablesAndCrop(const DimloTables& tables, const SensorCrop& crop) override;
  const LscTables& ComputeCorrectedTables(LscTables base_tables, LscStats lsc_stats) override;
  ~DimloImplBvqPro() override;
  Version GetVersion() override;
  void SetState(const DimloState& state) override;
  DimloState GetState() override;

  // The filter of the projections, as the frame uses it when it is enabled.
  void TemporalFilter(float prj_u, float prj_v);
  // The gradient weights of a frame whose differences are already estimated.
  void CalcGradientWeights(const LscStats& lsc_stats);

 private:
  friend class DimloTestPeer;  // the unit tests look at the frame's intermediate grids

  static void CreateUnitTintProfile(const Eigen::ArrayXXf& gx, const Eigen::ArrayXXf& gy,
                                    Eigen::ArrayXXf& ux, Eigen::ArrayXXf& uy);
  void EstimateStatsGradients(const LscTables& base_tables, const LscStats& lsc_stats);
  void FitLearnedTintProfile();
  void ConstrainGradientResiduals();
  void ConstrainTintGradientResidual(const Eigen::ArrayXXf& ux, const Eigen::ArrayXXf& uy,
                                     const Eigen::ArrayXXf& rx, const Eigen::ArrayXXf& ry,
                                     Eigen::ArrayXXf& fx, Eigen::ArrayXXf& fy);
  void IntegrateGradientResidue(const Eigen::ArrayXXf& gx, const Eigen::ArrayXXf& gy,
                                Eigen::ArrayXXf& correction, Eigen::ArrayXXf& filtered_residue);
  void LogToLinear();
  void RemoveColorShading(const LscTables& base_tables);

  DimloCommon common_;
  Eigen::ArrayXXf unit_tint_x_u_, unit_tint_y_u_, unit_tint_x_v_, unit_tint_y_v_;
  Eigen::ArrayXXf full_residual_x_u_, full_residual_y_u_, full_residual_x_v_, full_residual_y_v_;
  Eigen::ArrayXXf residual_dot_;
};

}  // namespace dimlo
