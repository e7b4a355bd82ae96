// ispture/shading/dimlo2/dimlo.h
//
// The dynamic lens-shading correction: once per frame it turns base lens-shading
// gain tables and the frame's shading statistics into corrected tables from which
// the residual colour shading (tint) has been removed. Two versions share this
// interface; dimlo::Create picks one.
//
// These value types are plain grids for the algorithm; they are not the tuning
// messages of the same short names in the kestcam schemas.
//
// Example:
//   auto dimlo = dimlo::Create(dimlo::Version::kBvq, 25, 33);
//   dimlo->SetDimloTablesAndCrop(tint_tables, crop);
//   const dimlo::LscTables& out = dimlo->ComputeCorrectedTables(base, stats);
//   // base: four 25 x 33 gain grids; stats: three 48 x 64 grids
#pragma once

#include <Eigen/Core>

#include <memory>

#include "ispture/export.h"
#include "ispture/shading/dimlo2/tint_profile.h"

namespace dimlo {

// Gain tables on the lens-shading grid (H x W each).
struct ISPTURE_EXPORT LscTables {
  Eigen::ArrayXXf gain_r;
  Eigen::ArrayXXf gain_gr;
  Eigen::ArrayXXf gain_gb;
  Eigen::ArrayXXf gain_b;

  // All four grids get rows x columns, contents unspecified.
  void Resize(int rows, int columns);
};

// A frame's statistics on the statistics grid ((2H - 2) x (2W - 2) each): the
// measured red-to-green and blue-to-green ratios (without lens-shading gains) and
// a confidence in [0, 1] per cell.
struct ISPTURE_EXPORT LscStats {
  Eigen::ArrayXXf ratio_rg;
  Eigen::ArrayXXf ratio_bg;
  Eigen::ArrayXXf confidence;

  void Resize(int rows, int columns);
};

// The per-frame tuning, with the defaults of a new instance.
struct TuningParameters {
  float sat_ratio_threshold = 0.6f;  // kept for the caller; the algorithm does not read it
  float gradient_threshold = 0.04f;  // scale of the gradient-magnitude weight
  float limiter_threshold = 0.01f;   // bound on each residual gradient
  bool filter_residuals = true;      // 3 x 3 smoothing of the integrated residue
  float prj_delta_threshold = 0.15f; // projection change that counts as a scene change
  float tint_update_gain = 0.15f;    // steady-state temporal update gain
  bool enable_temporal_filter = true;
  bool enable_central_normalization = false;  // second version only
};

// With `enable`, each frame logs its tint projections, and a
// `tint_visualization_gain` other than 1 exaggerates the applied correction.
struct DebugSettings {
  bool enable = false;
  float tint_visualization_gain = 1.0f;
};

// What a caller may carry from one instance to the next: the filtered tint
// projections of the last frame.
struct DimloState {
  float prj_u = 0.0f;
  float prj_v = 0.0f;
};

enum class Version : int {
  kBvq = 1,
  kBvqPro = 2,
};

class ISPTURE_EXPORT Dimlo {
 public:
  virtual void SetTuningParameters(const TuningParameters& params) = 0;
  virtual const TuningParameters& GetTuningParameters() const = 0;
  // The instance's own record; written by the caller before the frame it affects.
  virtual DebugSettings* MutableDebugSettings() = 0;
  // Installs the learned tint profile for a crop; false (profile kept) when the
  // tables or the crop are refused.
  virtual bool SetDimloTablesAndCrop(const DimloTables& tables, const SensorCrop& crop) = 0;
  // One frame. The result stays valid until the next call or the destruction of
  // the instance. A frame whose tables or statistics do not fit the instance's
  // grids is not computed: the base tables come back unchanged.
  virtual const LscTables& ComputeCorrectedTables(LscTables base_tables, LscStats lsc_stats) = 0;
  virtual ~Dimlo();
  virtual Version GetVersion() = 0;
  // Seeds the temporal filter of the next frame with the given projections.
  virtual void SetState(const DimloState& state) = 0;
  // The projections of the last computed frame (0 before the first).
  virtual DimloState GetState() = 0;
};

// Create()
//
// A new instance of `version` for a lens-shading grid of lsc_height x lsc_width
// (both above 4); an unknown version gives an empty pointer.
ISPTURE_EXPORT std::unique_ptr<Dimlo> Create(Version version, int lsc_height, int lsc_width);

}  // namespace dimlo
