// ispture/shading/dimlo2/dimlo_impl_bvq.h
//
// The first version of the shading correction: inputs floored and the statistics
// smoothed, gradients weighted once into the differences and again in the fit,
// the residue integrated from the clamped residual edge gradients.
#pragma once

#include "ispture/export.h"
#include "ispture/shading/dimlo2/dimlo.h"
#include "ispture/shading/dimlo2/dimlo_common.h"

namespace dimlo {

class ISPTURE_EXPORT DimloImplBvq : public Dimlo {
 public:
  // Ends the process unless lsc_height > 4 and lsc_width > 4.
  DimloImplBvq(int lsc_height, int lsc_width);

  void SetTuningParameters(const TuningParameters& params) override;
  const TuningParameters& GetTuningParameters() const override;
  DebugSettings* MutableDebugSettings() override;
  bool SetDimloTablesAndCrop(const DimloTables& tables, const SensorCrop& crop) override;
  const LscTables& ComputeCorrectedTables(LscTables base_tables, LscStats lsc_stats) override;
  ~DimloImplBvq() override;
  Version GetVersion() override;
  void SetState(const DimloState& state) override;
  DimloState GetState() override;

  // The filter of the projections, as the frame uses it when it is enabled.
  void TemporalFilter(float prj_u, float prj_v);

 private:
  friend class DimloTestPeer;  // the unit tests look at the frame's intermediate grids

  void EstimateStatsGradients(const LscTables& base_tables, const LscStats& lsc_stats);
  void FitLearnedTintProfile();
  void IntegrateGradientResidue();
  void LogToLinear();
  void RemoveColorShading(const LscTables& base_tables);

  DimloCommon common_;
};

}  // namespace dimlo
