// The learned tint profile on the algorithm's grids.
#include "ispture/shading/dimlo2/tint_profile.h"

#include <cmath>
#include <vector>

#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

// Thirteen samples span twelve steps, so callers of Positions pass the sample count less one.
constexpr int kProfileRows = 13;
constexpr int kProfileColumns = 17;

// Positions, in profile samples, of `count` points of a crop: (margin + crop_size *
// (k + offset) / divisor) * (samples - 1) / sensor_size, in that order of operations.
std::vector<float> Positions(int count, float offset, float divisor, float crop_size, float margin,
                             float profile_steps, float sensor_size) {
  // Offset 0 with divisor count - 1 puts the first and last points on the crop's edges; offset 0.5
  // with divisor count gives cell centres. For 33 points over an uncropped width of 4000, k = 16
  // gives 4000 * 16 / 32 * 16 / 4000 = 8.
  std::vector<float> positions(count);
  for (int k = 0; k < count; ++k) {
    positions[k] =
        (crop_size * (static_cast<float>(k) + offset) / divisor + margin) * profile_steps / sensor_size;
  }
  return positions;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

bool TintProfile::ValidateAndGenerateResampledTints(int lsc_height, int lsc_width,
                                                    const SensorCrop& crop,
                                                    const DimloTables& tables,
                                                    TintProfile* profile) {
  // A grid of one row or column would make the divisor of Positions zero below.
  if (lsc_height < 2 || lsc_width < 2 || profile == nullptr) return false;
  const auto& u = tables.tint_profile_u;
  const auto& v = tables.tint_profile_v;
  if (u.cols() != kProfileColumns || u.rows() != kProfileRows) return false;
  if (v.cols() != kProfileColumns || v.rows() != kProfileRows) return false;
  if (crop.width < 0 || crop.height < 0) return false;
  // The right margin is not tested by itself further down: if it is not finite, crop_width is not
  // finite either and is refused. The bottom margin is covered the same way by crop_height.
  const float crop_width = crop.width - crop.margin_left - crop.margin_right;
  const float crop_height = crop.height - crop.margin_top - crop.margin_bottom;
  if (crop_width < 0 || crop_height < 0) return false;
  // Margins that add up to less than zero end here. NaN gets past these comparisons, which are
  // false for it, and is caught by the finite tests that follow.
  if (crop_width > crop.width || crop_height > crop.height) return false;
  // Positions are divided by the sensor size, and a value that is not finite would
  // reach every programmed gain: refuse those too.
  if (!(crop.width > 0) || !(crop.height > 0) || !Finite(crop.width) || !Finite(crop.height) ||
      !Finite(crop_width) || !Finite(crop_height) || !Finite(crop.margin_left) ||
      !Finite(crop.margin_top) || !u.isFinite().all() || !v.isFinite().all()) {
    return false;
  }
  const std::vector<float> x = Positions(lsc_width, 0.0f, static_cast<float>(lsc_width - 1), crop_width,
                                         crop.margin_left, kProfileColumns - 1, crop.width);
  const std::vector<float> y = Positions(lsc_height, 0.0f, static_cast<float>(lsc_height - 1),
                                         crop_height, crop.margin_top, kProfileRows - 1, crop.height);
  // The first write to *profile comes after the last check, which is what leaves a refused profile
  // untouched.
  ResampleBicubic(x, y, u, &profile->tint_u);
  ResampleBicubic(x, y, v, &profile->tint_v);
  return true;
}

bool TintProfile::GetFromDimloTablesAndCrop(int lsc_height, int lsc_width, const SensorCrop& crop,
                                            const DimloTables& tables, TintProfile* profile) {
  // Checks the arguments and fills tint_u and tint_v, so the code below can rely on a non-null
  // profile and tables of the right size.
  if (!ValidateAndGenerateResampledTints(lsc_height, lsc_width, crop, tables, profile)) {
    return false;
  }
  // For 33 x 25 grid points this gives 64 x 48 cells. Both counts are at least 2, so the
  // differences below have at least one column and one row.
  const int stats_width = 2 * lsc_width - 2, stats_height = 2 * lsc_height - 2;
  const float crop_width = crop.width - crop.margin_left - crop.margin_right;
  const float crop_height = crop.height - crop.margin_top - crop.margin_bottom;
  const std::vector<float> xs =
      Positions(stats_width, 0.5f, static_cast<float>(stats_width), crop_width, crop.margin_left,
                kProfileColumns - 1, crop.width);
  const std::vector<float> ys =
      Positions(stats_height, 0.5f, static_cast<float>(stats_height), crop_height, crop.margin_top,
                kProfileRows - 1, crop.height);
  // Resamples one learned table at the cell centres and keeps the neighbour differences, while the
  // samples themselves are dropped.
  const auto differences = [&](const Eigen::ArrayXXf& learned, Eigen::ArrayXXf& grad_x,
                               Eigen::ArrayXXf& grad_y) {
    Eigen::ArrayXXf s;
    ResampleBicubic(xs, ys, learned, &s);
    // Column j holds s(j + 1) - s(j), so a profile rising to the right gives positive values.
    grad_x = s.rightCols(stats_width - 1) - s.leftCols(stats_width - 1);
    grad_y = s.bottomRows(stats_height - 1) - s.topRows(stats_height - 1);
  };
  differences(tables.tint_profile_u, profile->tint_u_grad_x, profile->tint_u_grad_y);
  differences(tables.tint_profile_v, profile->tint_v_grad_x, profile->tint_v_grad_y);
  return true;
}

}  // namespace dimlo
