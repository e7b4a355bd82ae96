// ispture/shading/dimlo2/tint_profile.h
//
// The learned tint profile: how the red-over-green (u) and blue-over-green (v)
// tint varies over the whole sensor, tuned as two 13 x 17 grids, carried over to
// the lens-shading grid and the statistics grid of the frame's crop.
//
// Example:
//   dimlo::DimloTables tables{u, v};                     // both 13 x 17
//   dimlo::SensorCrop crop{4000, 3000, 0, 0, 0, 0};
//   dimlo::TintProfile profile;
//   dimlo::TintProfile::GetFromDimloTablesAndCrop(25, 33, crop, tables, &profile);
//   // profile.tint_u: 25 x 33, profile.tint_u_grad_x: 48 x 63
#pragma once

#include <Eigen/Core>

#include "ispture/export.h"

namespace dimlo {

// The learned profile as tuned: 13 rows x 17 columns each, log domain.
struct DimloTables {
  Eigen::ArrayXXf tint_profile_u;
  Eigen::ArrayXXf tint_profile_v;
};

// Where the frame sits on the sensor, in sensor units: the whole area the
// profile covers and what is cut off on each side.
struct SensorCrop {
  float width = 0.0f;
  float height = 0.0f;
  float margin_left = 0.0f;
  float margin_right = 0.0f;
  float margin_top = 0.0f;
  float margin_bottom = 0.0f;
};

class ISPTURE_EXPORT TintProfile {
 public:
  Eigen::ArrayXXf tint_u;         // H x W, the u profile at the lens-shading grid points
  Eigen::ArrayXXf tint_v;         // H x W
  Eigen::ArrayXXf tint_u_grad_x;  // (2H - 2) x (2W - 3), differences between statistics cells
  Eigen::ArrayXXf tint_u_grad_y;  // (2H - 3) x (2W - 2)
  Eigen::ArrayXXf tint_v_grad_x;
  Eigen::ArrayXXf tint_v_grad_y;

  // GetFromDimloTablesAndCrop()
  //
  // Computes all six grids for a lens-shading grid of lsc_height x lsc_width.
  // False (and *profile untouched) when ValidateAndGenerateResampledTints refuses.
  static bool GetFromDimloTablesAndCrop(int lsc_height, int lsc_width, const SensorCrop& crop,
                                        const DimloTables& tables, TintProfile* profile);

  // ValidateAndGenerateResampledTints()
  //
  // Checks the arguments and computes tint_u and tint_v only. Refused: a grid
  // below 2 x 2, a null profile, tables that are not 13 x 17 or hold a value that
  // is not finite, a sensor size that is not positive and finite, margins that are
  // not finite, and a crop larger than the sensor or of negative size.
  static bool ValidateAndGenerateResampledTints(int lsc_height, int lsc_width,
                                                const SensorCrop& crop, const DimloTables& tables,
                                                TintProfile* profile);
};

}  // namespace dimlo
